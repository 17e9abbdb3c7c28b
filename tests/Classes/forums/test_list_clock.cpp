// One clock on the desktop: the status bar writes the time of day the way
// the lists write their times (the user's locale's short time), so a list
// in 12-hour times never sits under a 24-hour status bar.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "forum_screens_support.h"
#include "forums/ZBTopicsController.h"
#include "ui/TextColours.h"
#include "ui/Window.h"

namespace {

class ListClockTest : public forumtest::TopicListsTest {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
};

// How a text writes a time of day: "5:08 AM" is 12-hour, "17:08" 24-hour;
// "" when it holds none.
std::string clockStyle(const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("(\\d{1,2}):(\\d\\d)( ?([AaPp][Mm]))?"))) return "";
    return m[3].matched ? "12-hour" : "24-hour";
}

TEST_F(ListClockTest, TheStatusBarWritesTheTimeAsTheListsDo) {
    auto list = openTopicList(5, "Off-Topic");
    ASSERT_NE(list, nullptr);
    screen->advance(0.5);
    const std::vector<ui::ShownText> texts = ui::shownTexts(screen->window());
    const std::string dump = ui::dumpTextColours(screen->window());
    std::string statusStyle;
    std::vector<std::string> rowStyles;
    // A row's time: "Today 5:08 PM", or the day before it ("Dec 17, 11:45 PM")
    // when the test runs just after midnight.
    const std::regex rowTime("^(Today|[A-Z][a-z]{2} \\d{1,2},)");
    for (const ui::ShownText& t : texts) {
        if (t.view == "StatusBar") statusStyle = clockStyle(t.text);
        else if (t.view == "Label" && std::regex_search(t.text, rowTime)) rowStyles.push_back(clockStyle(t.text));
    }
    ASSERT_FALSE(statusStyle.empty()) << dump;
    ASSERT_FALSE(rowStyles.empty()) << dump;
    for (const std::string& style : rowStyles) EXPECT_EQ(style, statusStyle) << dump;
}

}  // namespace
