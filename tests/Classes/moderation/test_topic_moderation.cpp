// The topic list's moderation sheet and results against the moderation
// forum's data in process, on the manual clock: the
// entries each record allows, every action end to end (the list changes only
// once the forum has answered), refusals, a topic deleted from its
// thread page, and the delete dialog and the move picker opened on a tablet
// upright, sideways and turned, and on a phone.
#include <gtest/gtest.h>

#include <regex>

#include "core/Settings.h"
#include "core/Worker.h"
#include "forums/TopicLoading.h"
#include "forums/ZBTopicsController.h"
#include "moderation/ZBModeration.h"
#include "moderation/screens/ZBMoveController.h"
#include "moderation/screens/ZBThreadDeleteController.h"
#include "moderation_test_support.h"
#include "shell/ScriptPlayer.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "toolkit/style/KXTabBar.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/BarButtonItem.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

namespace {

using forums::TopicList;
using forums::ZBTopicsController;
using modtest::ModerationTest;

class TopicListModerationTest : public ModerationTest {
protected:
    bool inProcess() const override { return true; }
    std::shared_ptr<ZBTopicsController> openForum() {
        core::Value node{{"forum_id", 30}, {"forum_name", core::Value::data("Moderated Forum")}};
        auto s = std::dynamic_pointer_cast<ZBTopicsController>(shell::makeScreen("ZBTopicsController", node));
        show(s);
        EXPECT_TRUE(waitUntil([&] { return s->cellsPrepared(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
        return s;
    }
    // The row's moderation sheet, opened with the detail button at the row's end.
    ui::ActionSheet* moderationSheetOf(ZBTopicsController& s, TopicList list, int row) {
        if (!shelltest::tapRow(*screen, *s.table(list), {0, row}, true)) return nullptr;
        return s.moderationSheet();
    }
    static std::vector<std::string> ids(const ZBTopicsController& s) {
        std::vector<std::string> out;
        for (const auto& t : s.list(TopicList::Normal).items()) out.push_back(t["topic_id"].stringValue());
        return out;
    }
    void choose(ZBTopicsController& s, int row, const std::string& entry) {
        ASSERT_TRUE(forumtest::tapButton(*screen, moderationSheetOf(s, TopicList::Normal, row), entry));
    }
};

TEST_F(TopicListModerationTest, TheSheetOffersWhatTheRecordAllows) {
    auto s = openForum();
    ASSERT_EQ(ids(*s), (std::vector<std::string>{"3001", "3002", "3003", "3004", "3005", "3006"}));
    struct Case {
        int row;
        std::vector<std::string> entries;  // empty: no detail button
    };
    const Case cases[] = {
        {0, {"Delete", "Approve", "Lock", "Stick", "Move", "Ban User", "Cancel"}},
        {1, {"Undelete", "Unapprove", "Unlock", "Stick", "Move", "Ban User", "Cancel"}},  // deleted, approved, locked
        {2, {"Lock", "Cancel"}},                                                          // only can_close
        {3, {}},
        {4, {"Delete", "Approve", "Lock", "Stick", "Move", "Cancel"}},                    // not can_ban
        {5, {"Delete", "Approve", "Lock", "Stick", "Move", "Cancel"}},                    // already banned
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto& cell = s->cells(TopicList::Normal)[size_t(c.row)];
        EXPECT_EQ(cell->accessoryType(), c.entries.empty() ? ui::TableViewCellAccessoryType::DisclosureIndicator
                                                           : ui::TableViewCellAccessoryType::DetailDisclosureButton);
        if (c.entries.empty()) continue;
        ui::ActionSheet* sheet = moderationSheetOf(*s, TopicList::Normal, c.row);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->tag(), ZBTopicsController::kModerationSheetTag);
        EXPECT_EQ(modtest::sheetEntries(*sheet), c.entries);
        EXPECT_EQ(s->moderationTopicIndex(), c.row);
        if (c.row == 2) {
            EXPECT_EQ(sheet->title(), "Moderate <Close only>");
        }
        // While it is open there is no way back and no forum sheet.
        EXPECT_TRUE(s->navigationItem().hidesBackButton());
        ASSERT_NE(s->navigationItem().rightBarButtonItem(), nullptr);
        EXPECT_FALSE(s->navigationItem().rightBarButtonItem()->isEnabled());
        ASSERT_TRUE(forumtest::tapButton(*screen, sheet, sheet->cancelButtonIndex()));
        EXPECT_FALSE(s->navigationItem().hidesBackButton());
        EXPECT_TRUE(s->navigationItem().rightBarButtonItem()->isEnabled());
        screen->advance(0.5);
    }
}

TEST_F(TopicListModerationTest, EachActionChangesTheListOnlyAfterTheForumsAnswer) {
    auto s = openForum();
    const core::Value& list = s->list(TopicList::Normal);
    struct Case {
        const char* entry;
        int row;
        const char* method;
        std::function<void()> answerPrompts;
        std::function<void(const ZBTopicsController&)> expect;
    };
    auto field = [](const ZBTopicsController& t, size_t row, const char* key) {
        return t.list(TopicList::Normal)[row][key].stringValue();
    };
    const Case cases[] = {
        {"Lock", 0, "m_close_topic", nullptr,
         [&](const ZBTopicsController& t) { EXPECT_EQ(field(t, 0, "is_closed"), "1"); }},
        {"Unlock", 1, "m_close_topic", nullptr,
         [&](const ZBTopicsController& t) { EXPECT_EQ(field(t, 1, "is_closed"), "0"); }},
        {"Approve", 0, "m_approve_topic", nullptr,
         [&](const ZBTopicsController& t) { EXPECT_EQ(field(t, 0, "is_approved"), "1"); }},
        {"Unapprove", 1, "m_approve_topic", nullptr,
         [&](const ZBTopicsController& t) { EXPECT_EQ(field(t, 1, "is_approved"), "0"); }},
        {"Undelete", 1, "m_undelete_topic", nullptr,
         [&](const ZBTopicsController& t) { EXPECT_EQ(field(t, 1, "is_deleted"), "0"); }},
        // A plain delete asks first; on this phpBB-like forum the row stays, marked.
        {"Delete", 4, "m_delete_topic",
         [this] {
             ASSERT_TRUE(waitForAlert("Are you sure you want to delete this topic?"));
             ASSERT_TRUE(answer(1));
         },
         [&](const ZBTopicsController& t) { EXPECT_EQ(field(t, 4, "is_deleted"), "1"); }},
        // Every topic of the author is marked banned and deleted.
        {"Ban User", 0, "m_ban_user",
         [this] {
             ASSERT_TRUE(waitForAlert("Ban \"alice\""));
             ASSERT_TRUE(answer(1, std::string("")));
             ASSERT_TRUE(waitForAlert("Also delete posts and threads started by alice?"));
             ASSERT_TRUE(answer(0));
         },
         [&](const ZBTopicsController& t) {
             for (size_t row : {size_t(0), size_t(2), size_t(4)}) {
                 EXPECT_EQ(field(t, row, "is_ban"), "1");
                 EXPECT_EQ(field(t, row, "is_deleted"), "1");
             }
             EXPECT_EQ(field(t, 3, "is_ban"), "");
         }},
        // Stuck: the row leaves the normal list and the sticky list is fetched again.
        {"Stick", 4, "m_stick_topic", nullptr,
         [&](const ZBTopicsController& t) {
             EXPECT_EQ(ids(t), (std::vector<std::string>{"3001", "3002", "3003", "3004", "3006"}));
             EXPECT_FALSE(t.isLoaded(TopicList::Sticky));
         }},
        {"Move", 0, "m_move_topic",
         [this] {
             moderation::ZBMoveController* picker = nullptr;
             ASSERT_TRUE(waitUntil(
                 [&] { return (picker = forumtest::loadedMovePicker(*nav()->topViewController())) != nullptr; }));
             EXPECT_EQ(picker->itemID(), "3001");
             EXPECT_EQ(picker->itemForumID(), "30");
             ASSERT_TRUE(shelltest::tapRow(*screen, *picker->table(), {0, 0}));
             ASSERT_TRUE(waitForAlert("Move to \"Archive\"?"));
             ASSERT_TRUE(answer(1));
         },
         [&](const ZBTopicsController& t) {
             EXPECT_EQ(ids(t), (std::vector<std::string>{"3002", "3003", "3004", "3006"}));
         }},
    };
    int gate = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::string name = "g" + std::to_string(++gate);
        ASSERT_TRUE(control(std::string(R"({"method":")") + c.method + R"(","hold":")" + name + R"("})"));
        ASSERT_TRUE(control(R"({"action":"clear_log"})"));
        const core::Value before = list;
        const int64_t total = forums::cachedTopicTotal("30", forum);
        choose(*s, c.row, c.entry);
        if (c.answerPrompts) c.answerPrompts();
        ASSERT_TRUE(waitUntil([&] { return !calls(c.method).empty(); }));
        // The forum holds its answer: the turns that run meanwhile change nothing.
        screen->runTurn();
        EXPECT_EQ(list, before);  // not before the answer
        ASSERT_TRUE(control(R"({"action":"release","gate":")" + name + R"("})"));
        ASSERT_TRUE(waitUntil([&] { return !(list == before); }));
        c.expect(*s);
        EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "30", forum), list);
        EXPECT_EQ(s->table(TopicList::Normal)->numberOfRowsInSection(0), int(list.size()));
        if (list.size() < before.size()) {
            EXPECT_EQ(forums::cachedTopicTotal("30", forum), total - 1);
        }
        EXPECT_EQ(topAlert(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return s->view()->isUserInteractionEnabled(); }));
    }
}

TEST_F(TopicListModerationTest, AResultOnTheStickyTabChangesOnlyTheStickyList) {
    auto s = openForum();
    const core::Value normal = s->list(TopicList::Normal);
    ASSERT_TRUE(shelltest::tapText(*screen, s->tabBar(TopicList::Normal)->tabItems()[1]->title()));
    ASSERT_TRUE(waitUntil([&] { return s->isLoaded(TopicList::Sticky) && s->cellsPrepared(TopicList::Sticky); }));
    ASSERT_EQ(s->list(TopicList::Sticky).size(), 1u);
    ASSERT_TRUE(forumtest::tapButton(*screen, moderationSheetOf(*s, TopicList::Sticky, 0), "Unstick"));
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Sticky).empty(); }));
    EXPECT_EQ(calls("m_stick_topic"), std::vector<std::string>{R"(["3010",2])"});
    EXPECT_TRUE(forums::cachedTopicList(TopicList::Sticky, "30", forum).empty());
    // The normal list is fetched again when next shown; until then it stays.
    EXPECT_FALSE(s->isLoaded(TopicList::Normal));
    EXPECT_EQ(s->list(TopicList::Normal), normal);
    EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "30", forum), normal);
}

TEST_F(TopicListModerationTest, DeleteOpensTheDialogWhenThereIsAChoiceToMake) {
    auto s = openForum();
    struct Case {
        int row;
        const char* flag;  // a forum flag turned on, or nullptr
        bool dialog;
    };
    const Case cases[] = {
        {4, nullptr, false},                            // a plain confirmation
        {0, nullptr, true},                             // the author can be banned
        {4, "plugin_deleteReason", true},               // reasons
        {4, "VTRS_forumsAdvancedDeleteKey:%@", true},   // soft or hard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.flag ? c.flag : ""));
        setForumFlag("plugin_deleteReason", false);
        setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", false);
        if (c.flag) setForumFlag(c.flag, true);
        choose(*s, c.row, "Delete");
        screen->advance(0.5);
        auto* nav = dynamic_cast<ui::NavigationController*>(s->presentedViewController());
        auto* dialog = nav ? dynamic_cast<moderation::ZBThreadDeleteController*>(nav->topViewController()) : nullptr;
        EXPECT_EQ(dialog != nullptr, c.dialog);
        if (dialog) {
            EXPECT_EQ(dialog->info()["topic_id"].stringValue(), s->list(TopicList::Normal)[size_t(c.row)]["topic_id"].stringValue());
            EXPECT_EQ(dialog->deleteMode(), 1);
            EXPECT_TRUE(dialog->hidesBottomBarWhenPushed());
            dialog->dismiss();
            ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
        } else {
            ASSERT_TRUE(waitForAlert("Are you sure you want to delete this topic?"));
            ASSERT_TRUE(answer(0));
        }
    }
    EXPECT_TRUE(calls("m_delete_topic").empty());
}

// The delete dialog opened in a window of a tablet's size, upright or
// sideways, and of a phone's: the window goes back to the phone's size after.
class DeleteDialogSizeTest : public TopicListModerationTest {
protected:
    void TearDown() override {
        shelltest::backToAPhonesWindow(screen.get());
        TopicListModerationTest::TearDown();
    }
    // The windows a dialog opens in, each resized by a script step.
    struct WindowSize {
        const char* resize;
        double width;  // the screen's width then
    };
    static constexpr WindowSize kWindows[] = {
        {"[800, 1100]", 768},   // a tablet upright
        {"[1100, 800]", 1024},  // the tablet sideways
        {"[320, 480]", 320},    // the phone
    };
    static std::string frameText(double x, double y, double w, double h) {
        auto n = [](double v) { return std::to_string(int(v)); };
        return "(" + n(x) + "," + n(y) + "," + n(w) + "," + n(h) + ")";
    }
    // What the dialog in front shows: the window's view tree from where the
    // dialog is presented.
    std::string dialogDump() {
        screen->runTurn();
        const std::string whole = screen->window().dumpTree();
        const size_t at = whole.find("PresentationHost");
        return at == std::string::npos ? std::string() : whole.substr(at);
    }
    // The dialog's controls, each across a screen `w` points wide: the soft or
    // hard choice, the reason, and the Spam Cleaner's row with its switch at
    // the end (switched off: no line naming who is banned).
    static void expectAcross(const std::string& dump, double w) {
        EXPECT_NE(dump.find("SegmentedControl " + frameText(10, 10, w - 20, 44)), std::string::npos) << w << dump;
        EXPECT_NE(dump.find("PlaceholderTextView " + frameText(10, 64, w - 20, 120)), std::string::npos) << w << dump;
        EXPECT_NE(dump.find("View " + frameText(10, 194, w - 20, 44)), std::string::npos) << w << dump;
        EXPECT_NE(dump.find("Label " + frameText(10, 0, w - 140, 44) + " \"Spam Cleaner\""), std::string::npos)
            << w << dump;
        EXPECT_NE(dump.find("Switch " + frameText(w - 122, 8, 51, 31)), std::string::npos) << w << dump;
        EXPECT_EQ(dump.find(" \"Ban '"), std::string::npos) << w << dump;
    }
};

TEST_F(DeleteDialogSizeTest, TheDialogsControlsReachAcrossTheScreenItOpensOnAndFollowATurn) {
    setForumFlag("plugin_deleteReason", true);
    setForumFlag("VTRS_forumsAdvancedDeleteKey:%@", true);
    auto s = openForum();
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    for (const auto& c : kWindows) {
        SCOPED_TRACE(c.resize);
        ASSERT_TRUE(play(player, std::string(R"([{"resize": )") + c.resize + "}]"));
        // The first row's author may be banned: the Spam Cleaner shows too.
        choose(*s, 0, "Delete");
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() != nullptr; }));
        auto* nav = dynamic_cast<ui::NavigationController*>(s->presentedViewController());
        auto* dialog = nav ? dynamic_cast<moderation::ZBThreadDeleteController*>(nav->topViewController()) : nullptr;
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(core::waitForIdle(15));
        expectAcross(dialogDump(), c.width);
        // The switch turned on by a finger: the ban line comes, as wide.
        shelltest::tapView(*screen, *dialog->spamCleanerSwitch());
        ASSERT_TRUE(core::waitForIdle(15));
        std::string on = dialogDump();
        EXPECT_NE(on.find("Label " + frameText(20, 248, c.width - 40, 50) + " \"Ban "), std::string::npos) << on;
        if (c.width == 768) {
            // Turned sideways with the dialog up: the controls follow.
            ASSERT_TRUE(play(player, R"([{"resize": [1100, 800]}])"));
            on = dialogDump();
            EXPECT_NE(on.find("SegmentedControl " + frameText(10, 10, 1024 - 20, 44)), std::string::npos) << on;
            EXPECT_NE(on.find("Switch " + frameText(1024 - 122, 8, 51, 31)), std::string::npos) << on;
            EXPECT_NE(on.find("Label " + frameText(20, 248, 1024 - 40, 50) + " \"Ban "), std::string::npos) << on;
        }
        ASSERT_TRUE(shelltest::tapText(*screen, "Cancel"));
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
    }
    EXPECT_TRUE(calls("m_delete_topic").empty());
    EXPECT_TRUE(calls("m_ban_user").empty());
}

TEST_F(DeleteDialogSizeTest, TheMovePickersSearchFieldAndForumsReachAcrossTheScreenAndFollowATurn) {
    auto s = openForum();
    // The search field and the forum rows, each as wide as the screen.
    auto expectAcross = [](const std::string& dump, double w) {
        EXPECT_NE(dump.find("SearchBar " + frameText(0, 0, w, 44)), std::string::npos) << w << dump;
        const std::regex row("TableViewCell \\(0,[0-9.]+," + std::to_string(int(w)) + ",");
        EXPECT_TRUE(std::regex_search(dump, row)) << w << dump;
        EXPECT_NE(dump.find("\"Archive\""), std::string::npos) << dump;
    };
    shell::ScriptPlayer player(*screen, dir.path() + "/snaps");
    for (const auto& c : kWindows) {
        SCOPED_TRACE(c.resize);
        ASSERT_TRUE(play(player, std::string(R"([{"resize": )") + c.resize + "}]"));
        choose(*s, 0, "Move");
        moderation::ZBMoveController* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = forumtest::loadedMovePicker(*s)) != nullptr; }));
        ASSERT_TRUE(core::waitForIdle(15));
        expectAcross(dialogDump(), c.width);
        if (c.width == 768) {
            // Turned sideways with the picker up: it follows.
            ASSERT_TRUE(play(player, R"([{"resize": [1100, 800]}])"));
            expectAcross(dialogDump(), 1024);
        }
        ASSERT_TRUE(shelltest::tapText(*screen, "Cancel"));
        ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
    }
    EXPECT_TRUE(calls("m_move_topic").empty());
}

TEST_F(TopicListModerationTest, ARefusalChangesNothingAndSaysSo) {
    auto s = openForum();
    const core::Value before = s->list(TopicList::Normal);
    ASSERT_TRUE(control(R"({"method":"m_close_topic","answer":{"result":false}})"));
    modtest::ResultLog results;
    choose(*s, 0, "Lock");
    ASSERT_TRUE(waitForAlert("The forum did not accept this action."));
    ASSERT_TRUE(core::waitForIdle(15));
    // The list hears the result with everyone else: once it has come, the
    // list has dealt with it.
    ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
    EXPECT_FALSE(results.all()[0].result);
    EXPECT_EQ(s->list(TopicList::Normal), before);
    EXPECT_EQ(forums::cachedTopicList(TopicList::Normal, "30", forum), before);
    ASSERT_TRUE(answer(0));
}

TEST_F(TopicListModerationTest, ATopicDeletedFromItsThreadPageLeavesTheList) {
    core::Settings::shared().set("newLandingBehavior", core::Value(int64_t(0)));
    auto s = openForum();
    auto openAndComeBack = [&](int row, const std::function<void()>& meanwhile) {
        s->openTopicAtRow(row);
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() != s.get(); }));
        meanwhile();
        nav()->popViewController(false);
        ASSERT_TRUE(waitUntil([&] { return nav()->topViewController() == s.get(); }));
    };
    // The thread page deleted its topic.
    openAndComeBack(2, [] { core::Settings::shared().set("DeleteBgRefresh", core::Value(true)); });
    ASSERT_TRUE(waitUntil([&] { return s->list(TopicList::Normal).size() == 5; }));
    EXPECT_EQ(ids(*s), (std::vector<std::string>{"3001", "3002", "3004", "3005", "3006"}));
    EXPECT_FALSE(core::Settings::shared().boolForKey("DeleteBgRefresh"));

    // A list fetched anew holds the forum's topics as they are: the flag goes
    // and no row is dropped.
    openAndComeBack(0, [&] {
        core::Settings::shared().set("DeleteBgRefresh", core::Value(true));
        // The stored list is stale (a new run): it is fetched again.
        core::Settings::shared().remove(forums::topicForceRefreshKey(TopicList::Normal, "30", forum));
    });
    ASSERT_TRUE(waitUntil([&] { return s->isLoaded(TopicList::Normal) && !s->isLoading(TopicList::Normal); }));
    EXPECT_EQ(s->list(TopicList::Normal).size(), 6u);
    EXPECT_FALSE(core::Settings::shared().boolForKey("DeleteBgRefresh"));
    s->viewDidAppear(false);
    EXPECT_EQ(s->list(TopicList::Normal).size(), 6u);
}

}  // namespace
