// The Search tab as a user opens it: logged in to the demo forum from its
// guest screen, the tab tapped in the forum's tab bar; the form's keyword
// field has the keyboard at once, so the words typed go into it.
#include <gtest/gtest.h>

#include <string>

#include "forum_screens_support.h"
#include "search_test_support.h"
#include "shell/ScriptPlayer.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

namespace {

class SearchTabTest : public searchtest::SearchFixture<forumtest::ForumScreensTest> {
protected:
    std::string dataFile() const override { return "../demo_forum.json"; }
    bool inProcess() const override { return true; }
};

// The dump's line of the keyword field (found by its placeholder).
std::string keywordField(const std::string& dump) {
    const size_t at = dump.find("placeholder=\"What do you want to search?\"");
    if (at == std::string::npos) return std::string();
    const size_t start = dump.rfind('\n', at);
    return dump.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
}

TEST_F(SearchTabTest, TheFormTakesTheKeyboardWhenItsTabIsFirstOpened) {
    shell::ScriptPlayer player(*screen, dir.path() + "/search-tab");
    // The forum entered as a guest; then the user logs in.
    ASSERT_TRUE(logInFromGuestScreen(player));
    ASSERT_TRUE(play(player, R"([
        {"tap": "Search"},
        {"wait": "What do you want to search?"}
    ])"));
    const std::string shown = screen->window().dumpTree();
    EXPECT_NE(shown.find("screen=ZBNewSearchController"), std::string::npos) << shown;
    EXPECT_NE(keywordField(shown).find("first-responder"), std::string::npos) << shown;

    // Typing straight away fills the keyword field, and the title follows it.
    ASSERT_TRUE(play(player, R"([{"type": "bike"}])"));
    const std::string typed = screen->window().dumpTree();
    const std::string field = keywordField(typed);
    EXPECT_NE(field.find("first-responder \"bike\""), std::string::npos) << typed;
    EXPECT_NE(typed.find("\"Search \\\"bike\\\"\""), std::string::npos) << typed;
}

}  // namespace
