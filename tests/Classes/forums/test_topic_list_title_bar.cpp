// The title on the bar of a screen with a back button, opened from the forum
// index by a tap on a forum's row, in each window the program is tried in: the
// text centred on the bar whenever it fits between the back button and the
// right items, moved aside (whole) when only the room beside them holds it,
// cut to that room when nothing does, and never over either side.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "forums/ForumScreens.h"
#include "forums/ZBTopicsController.h"
#include "graphics/Text.h"
#include "json/Json.h"
#include "shell/ScriptPlayer.h"
#include "shell/UIViewControllerZubrik.h"
#include "stored_dump_support.h"
#include "tried_windows.h"
#include "ui/Label.h"

namespace {

// Titles of growing length, so that across the windows some are centred, some moved aside and some
// cut. Their order also gives the forum ids: SetUp numbers them from 11, which makes "Garden"
// forum 11 and the longest title forum 15.
const char* const kTitles[] = {
    "Garden",
    "Garden tools",
    "Garden tools and sheds",
    "Seeds, bulbs and cuttings swapped between neighbours in spring",
    "A forum whose name runs on well past the width of any bar it is shown in, upright or sideways, on the "
    "phone or on the tablet, whichever way it is turned",
};

// The frames of the bar's pieces as the view-tree dump gives them (in the
// bar's own space).
struct BarDump {
    double width = 0;
    double backMaxX = -1;      // the back button's right edge (-1: none)
    double rightMinX = -1;     // the right items' left edge (-1: none)
    double labelX = 0, labelWidth = 0;  // the title label, in the bar
    bool hasTitleView = false;
};

// Reads the dump once, top to bottom, taking indentation as depth in the tree. Lines are skipped
// until the navigation bar that quotes the title; then its direct children give the button edges
// and the title view, and the first label below the title view gives the text's frame. When no
// such bar is found, width stays 0 and hasTitleView false, which the test's assertions report with
// the dump.
BarDump readBar(const std::string& dump, const std::string& title) {
    static const std::regex kFrame(R"(^( *)(\S+) \(([-\d.]+),([-\d.]+),([-\d.]+),([-\d.]+)\))");
    BarDump bar;
    std::istringstream in(dump);
    std::string line;
    size_t barIndent = std::string::npos;
    double titleViewX = 0;
    bool wantLabel = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, kFrame)) continue;
        const size_t indent = m[1].length();
        const std::string kind = m[2];
        const double x = std::stod(m[3]), w = std::stod(m[5]);
        if (barIndent == std::string::npos) {
            // Only the first 40 characters are compared, and no closing quote is asked for, so a
            // line that shows just the start of a long title still matches.
            if (kind == "NavigationBar" && line.find("\"" + title.substr(0, 40)) != std::string::npos) {
                barIndent = indent;
                bar.width = w;
            }
            continue;
        }
        // A line indented no deeper than the bar is outside its subtree, so buttons elsewhere in
        // the window are not mixed in.
        if (indent <= barIndent) break;
        if (indent != barIndent + 2) {
            if (wantLabel && kind == "Label") {
                // The label's x is relative to the title view, so the view's own x is added: a
                // view at 60 with its label at 10 puts the text at 70 on the bar. Clearing
                // wantLabel keeps later labels from overwriting it.
                bar.labelX = titleViewX + x;
                bar.labelWidth = w;
                wantLabel = false;
            }
            continue;
        }
        if (kind == "BarItemButton" && line.find(" hidden") == std::string::npos) {
            // The button's middle decides its side: on a bar 320 wide, one at 5 and 50 wide has
            // its middle at 30 and counts as back; one at 280 and 30 wide has it at 295 and counts
            // as right.
            if (x + w / 2 < bar.width / 2)
                bar.backMaxX = std::max(bar.backMaxX, x + w);
            else
                bar.rightMinX = bar.rightMinX < 0 ? x : std::min(bar.rightMinX, x);
        } else if (kind == "UIViewControllerZubrik::TitleView") {
            bar.hasTitleView = true;
            titleViewX = x;
            wantLabel = true;
        }
    }
    if (bar.rightMinX < 0) bar.rightMinX = bar.width;
    return bar;
}

class TopicListTitleBarTest : public dumptest::StoredDumpTest {
protected:
    void SetUp() override {
        StoredDumpTest::SetUp();
        forums::registerScreens();
        core::Value nodes = core::Value::array();
        int id = 11;
        for (const char* title : kTitles)
            nodes.push(core::Value{{"forum_id", std::to_string(id++)},
                                   {"forum_name", core::Value::data(title)},
                                   {"sub_only", false}});
        forum.answer("get_forum", nodes);
        core::Value topics = core::Value::array();
        topics.push(core::Value{{"topic_id", "901"},
                                {"forum_id", "11"},
                                {"topic_title", core::Value::data("A first topic")},
                                {"topic_author_name", core::Value::data("gardener")},
                                {"short_content", core::Value::data("Its preview")},
                                {"last_reply_time", core::Value::date(dumptest::kRecordTime)},
                                {"reply_number", 1}});
        forum.answer("get_topic", core::Value{{"can_post", true}, {"topics", topics}, {"total_topic_num", 1}});
    }
};

TEST_F(TopicListTitleBarTest, TitleCentredWhenItFitsAndNeverOverTheSides) {
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    bool sawCentred = false, sawMovedAside = false, sawCut = false;
    for (const shelltest::TriedWindow& window : shelltest::kTabletAndPhoneWindows) {
        SCOPED_TRACE(window.resize);
        ASSERT_TRUE(player.play(*json::parse(std::string(R"([{"resize": )") + window.resize + "}]")).ok());
        auto index = open("ZBCategoriesController");
        ASSERT_NE(index, nullptr);
        for (const char* title : kTitles) {
            SCOPED_TRACE(title);
            ASSERT_TRUE(shelltest::tapText(*screen, title));
            ASSERT_TRUE(waitUntil([&] { return nav().topViewController() != index.get(); }));
            auto* list = dynamic_cast<forums::ZBTopicsController*>(nav().topViewController());
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(settled(*list));

            const std::string dump = screen->window().dumpTree();
            const BarDump bar = readBar(dump, title);
            ASSERT_TRUE(bar.hasTitleView) << dump;
            ASSERT_GT(bar.backMaxX, 0) << dump;
            ASSERT_EQ(bar.width, window.width) << dump;
            const ui::Label& label = UIViewControllerZubrik::titleViewOf(*list)->titleLabel();
            const double textWidth = gfx::lineWidth(title, label.font());
            const double mid = bar.width / 2, labelMid = bar.labelX + bar.labelWidth / 2;
            // Never over the back button or the right items.
            EXPECT_GE(bar.labelX, bar.backMaxX) << dump;
            EXPECT_LE(bar.labelX + bar.labelWidth, bar.rightMinX) << dump;
            if (label.numberOfLines() == 1) {
                // The narrower side limits a centred text. With the back button ending at 60 and
                // right items from 280 on a bar of 320, that is 2 * min(100, 120) = 200, while the
                // room between them is 220. So text up to 170 must be centred, over 184 and up to
                // 190 moved aside whole, and over 220 cut; widths between these ranges are held
                // only to the two edge checks above.
                const double centredRoom = 2 * std::min(mid - bar.backMaxX, bar.rightMinX - mid);
                if (textWidth + 30 <= centredRoom) {
                    EXPECT_NEAR(labelMid, mid, 1) << dump;
                    sawCentred = true;
                } else if (textWidth + 30 <= bar.rightMinX - bar.backMaxX && textWidth > centredRoom - 16) {
                    // Moved aside, whole.
                    EXPECT_GE(bar.labelWidth, textWidth) << dump;
                    sawMovedAside = true;
                } else if (textWidth > bar.rightMinX - bar.backMaxX) {
                    EXPECT_LT(bar.labelWidth, textWidth) << dump;
                    sawCut = true;
                }
            }
            ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
            ASSERT_TRUE(waitUntil([&] { return nav().topViewController() == index.get(); }));
            screen->advance(1);
        }
        // This second step back leaves the index itself, so the next window opens a new one at its
        // own size. Holding index keeps the address compared here valid after the pop.
        ASSERT_TRUE(shelltest::playSteps(*screen, R"([{"back": true}])"));
        ASSERT_TRUE(waitUntil([&] { return nav().topViewController() != index.get(); }));
    }
    // The branches above run only for some widths, so these flags prove that all three outcomes
    // were met somewhere among the windows.
    EXPECT_TRUE(sawCentred);
    EXPECT_TRUE(sawMovedAside);
    EXPECT_TRUE(sawCut);
}

}  // namespace
