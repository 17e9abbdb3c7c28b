// The settings opened from their tab on a phone, turned sideways, then in
// the windows of a tablet sideways, the tablet upright and the phone: each
// main-list row's value ends at the row's content edge, beside the
// disclosure arrow, as the window changes; the colour editor reached from
// the Colors page takes the screen's whole width at every size.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "settings_app_fixture.h"
#include "shell/ScriptPlayer.h"
#include "tried_windows.h"
#include "ui/Window.h"

namespace {

class SettingsWidthsTest : public settingstest::SettingsAppTest {
protected:
    void TearDown() override {
        shelltest::backToAPhonesWindow(screen.get());
        SettingsAppTest::TearDown();
    }
};

struct ValueRow {
    double labelMaxX = -1;     // the value label's right edge, in the row's content
    double contentWidth = -1;  // the row's content view
    double contentMaxX = -1;   // the content view's right edge, in the row
    double arrowX = -1;        // the disclosure arrow's left edge, in the row (-1: none)
};

// The row showing the value `text` as the dump shows it: the label's
// parent is the row's content view, a sibling of the arrow.
ValueRow readValueRow(const std::string& dump, const std::string& text) {
    static const std::regex kFrame(R"(^( *)(\S+) \(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\))");
    struct Line {
        size_t indent;
        std::string kind;
        double x, w;
        std::string text;
    };
    std::vector<Line> lines;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, kFrame)) continue;
        lines.push_back({size_t(m[1].length()), m[2], std::stod(m[3]), std::stod(m[5]), line});
    }
    ValueRow row;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != "Label" || lines[i].text.find("\"" + text + "\"") == std::string::npos) continue;
        row.labelMaxX = lines[i].x + lines[i].w;
        size_t content = i;
        while (content > 0 && lines[content].indent >= lines[i].indent) --content;
        row.contentWidth = lines[content].w;
        row.contentMaxX = lines[content].x + lines[content].w;
        for (size_t j = content + 1; j < lines.size() && lines[j].indent >= lines[content].indent; ++j)
            if (lines[j].indent == lines[content].indent && lines[j].kind.find("Disclosure") != std::string::npos)
                row.arrowX = lines[j].x;
        break;
    }
    return row;
}

TEST_F(SettingsWidthsTest, ValuesSitBesideTheArrowsAtEveryWidth) {
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    // Each value ends at its row's content edge, the arrow just beyond.
    auto expectValuesBesideArrows = [&] {
        const std::string dump = screen->window().dumpTree();
        for (const char* value : {"Classic", "In App"}) {
            SCOPED_TRACE(value);
            const ValueRow row = readValueRow(dump, value);
            ASSERT_GT(row.labelMaxX, 0) << dump;
            EXPECT_EQ(row.labelMaxX, row.contentWidth) << dump;
            ASSERT_GT(row.arrowX, 0) << dump;
            EXPECT_LE(row.contentMaxX, row.arrowX) << dump;
            EXPECT_GE(row.contentMaxX, row.arrowX - 10) << dump;
        }
    };
    // Opened in the phone's window the program starts in.
    ASSERT_TRUE(play(player, R"([{"tap": "Settings"}, {"wait": "Colors"}])"));
    expectValuesBesideArrows();
    // The phone turned sideways: the rows laid out for its width.
    ASSERT_TRUE(play(player, R"([{"rotate": "landscape"}, {"wait": "Colors"}])"));
    ASSERT_EQ(screen->window().bounds().width(), 480);
    expectValuesBesideArrows();
    // Then the window takes each size in turn with the list shown.
    for (const shelltest::TriedWindow& window : {shelltest::kTabletAndPhoneWindows[1],
                                                 shelltest::kTabletAndPhoneWindows[0],
                                                 shelltest::kTabletAndPhoneWindows[2]}) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(play(player, std::string(R"([{"resize": )") + window.resize + R"(}, {"wait": "Colors"}])"));
        ASSERT_EQ(screen->window().bounds().width(), window.width);
        expectValuesBesideArrows();
    }
}

// The colour editor is a page of the settings' navigation, not a sheet: at
// every size it takes the whole screen under the bar, as the pages before it.
TEST_F(SettingsWidthsTest, TheColourEditorTakesTheWholeWidth) {
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    static const std::regex kEditor(
        R"(shell::ScreenView \(([-\d.]+),[-\d.]+,([-\d.]+),[-\d.]+\) screen=ZBColorSchemeSettingsController)");
    ASSERT_TRUE(play(player, R"([{"tap": "Settings"}, {"wait": "Colors"}])"));
    for (const shelltest::TriedWindow& window : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(play(player, std::string(R"([{"resize": )") + window.resize + R"(}, {"wait": "Colors"},
            {"tap": "Colors"}, {"wait": "Color Editor"}, {"tap": "Color Editor"}, {"wait": "Navigation Background"}])"));
        const std::string dump = screen->window().dumpTree();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(dump, m, kEditor)) << dump;
        EXPECT_EQ(std::stod(m[1]), 0) << dump;
        EXPECT_EQ(std::stod(m[2]), window.width) << dump;
        ASSERT_TRUE(play(player, R"([{"back": true}, {"wait": "Color Editor"}, {"back": true}, {"wait": "Colors"}])"));
    }
}

}  // namespace
