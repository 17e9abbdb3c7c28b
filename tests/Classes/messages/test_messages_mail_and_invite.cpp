// Mail links in a private message and in a conversation, and inviting
// members to a conversation, against the fake forum's messages_links.json
// answered in process, as alice. A tap on a mail address or a mailto: link in the drawn text goes
// to the desktop's mail program as a mailto: address (seen through a
// recording launcher), never to the browser as a web address. An invitation
// opens the composer with the keyboard in its To: field, sends the names
// typed there with the conversation's id, closes the composer and reloads
// nothing; the new members show once the conversation is loaded again. A
// name the forum does not know keeps the composer open with the forum's text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compose/ZBConversationComposeController.h"
#include "core/Launch.h"
#include "core/Settings.h"
#include "core/Worker.h"
#include "conversation_taps.h"
#include "forum_screens_support.h"
#include "messages/ConversationRules.h"
#include "messages/MessagesScreens.h"
#include "messages/ZBConversationController.h"
#include "messages/ZBMPViewController.h"
#include "shell/ActivityLabel.h"
#include "shell/Screens.h"
#include "shell/ZBTableView.h"
#include "toolkit/navigation/KXPickerTextField.h"
#include "toolkit/style/KXStyledNode.h"
#include "toolkit/style/KXStyledText.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/BarButtonItem.h"
#include "ui/Event.h"
#include "ui/MenuController.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"
#include "overlay_taps.h"

namespace {

using compose::ZBConversationComposeController;
using messages::ZBConversationController;
using messages::ZBMPViewController;

// The links drawn in a view and its subviews, in drawing order, each with
// the label that draws it.
void linksIn(ui::View& v, std::vector<std::pair<KXStyledTextLabel*, KXStyledLinkNode*>>& out) {
    auto* label = dynamic_cast<KXStyledTextLabel*>(&v);
    std::function<void(KXStyledNode*)> walk = [&](KXStyledNode* first) {
        for (KXStyledNode* n = first; n; n = n->nextSibling().get()) {
            if (auto* link = dynamic_cast<KXStyledLinkNode*>(n)) out.push_back({label, link});
            if (auto* e = dynamic_cast<KXStyledElement*>(n)) walk(e->firstChild().get());
        }
    };
    if (label && label->text()) walk(label->text()->rootNode().get());
    for (const auto& child : v.subviews()) linksIn(*child, out);
}

class MessagesMailAndInviteTest : public forumtest::ForumScreensTest {
protected:
    std::string dataFile() const override { return "messages_links.json"; }
    bool inProcess() const override { return true; }
    void SetUp() override {
        ForumScreensTest::SetUp();
        loginAs("alice", "secret");
        messages::registerScreens();
        compose::registerMessageComposer();
        launcher = std::make_shared<core::RecordingLauncher>();
        launcher->setAvailable({"xdg-email", "xdg-open"});
        core::ProgramLauncher::setShared(launcher);
    }
    void TearDown() override {
        core::ProgramLauncher::setShared(nullptr);
        core::Settings::shared().remove(messages::kReplyConversationResultKey);
        ForumScreensTest::TearDown();
    }
    std::vector<std::string> calls(const std::string& method) {
        return loggedParams(method);
    }
    bool idle(ui::ViewController& s) {
        return waitUntil([&] {
            return core::liveWorkers() == 0 && s.view()->viewWithTag(shell::kActivityLabelViewTag) == nullptr;
        });
    }
    std::shared_ptr<ZBConversationController> openConversation(const std::string& id, const std::string& title) {
        auto s = std::dynamic_pointer_cast<ZBConversationController>(shell::makeScreen(
            "ZBConversationController", core::Value{{"conversationID", id}, {"conversationTitle", title}}));
        EXPECT_NE(s, nullptr);
        if (!s) return s;
        show(s);
        EXPECT_TRUE(waitUntil([&] { return s->isLoaded() && !s->isLoading(); })) << screen->window().dumpTree();
        EXPECT_TRUE(idle(*s));
        return s;
    }
    // Taps each link drawn in `shown` (mail addresses and mailto: links)
    // where it shows, as a finger does, and answers what the desktop was
    // asked to start, one argument list a tap.
    std::vector<std::vector<std::string>> tapEveryLink(ui::View& shown, size_t expected) {
        std::vector<std::pair<KXStyledTextLabel*, KXStyledLinkNode*>> links;
        linksIn(shown, links);
        EXPECT_EQ(links.size(), expected) << ui::dumpViewTree(shown);
        for (auto [label, link] : links) {
            const size_t before = launcher->launched().size();
            EXPECT_TRUE(tapLink(*label, *link)) << link->URL();
            EXPECT_TRUE(waitUntil([&] { return launcher->launched().size() == before + 1; })) << link->URL();
        }
        return launcher->launched();
    }
    // Brings the link into view (scrolling what holds it) and taps its middle.
    ::testing::AssertionResult tapLink(KXStyledTextLabel& label, KXStyledLinkNode& link) {
        label.text()->layoutIfNeeded();
        KXStyledFrame* frame = label.text()->getFrameForNode(&link);
        if (!frame) return ::testing::AssertionFailure() << "the link is not drawn\n" << ui::dumpViewTree(label);
        const gfx::EdgeInsets inset = label.contentInset();
        const gfx::Point at{frame->bounds().midX() + inset.left, frame->bounds().midY() + inset.top};
        for (ui::View* v = label.superview(); v; v = v->superview())
            if (auto* scroll = dynamic_cast<ui::ScrollView*>(v)) {
                scroll->scrollRectToVisible(gfx::Rect{label.convertPointTo(at, scroll), {1, 1}}, false);
                break;
            }
        screen->runTurn();
        screen->tap(label.convertPointTo(at, nullptr));
        screen->runTurn();
        return ::testing::AssertionSuccess();
    }
    // The composer presented over `s`, once it shows.
    ZBConversationComposeController* shownComposer(ui::ViewController& s) {
        ZBConversationComposeController* composer = nullptr;
        const bool shown = waitUntil([&] {
            auto* nav = dynamic_cast<ui::NavigationController*>(s.presentedViewController());
            composer = nav ? dynamic_cast<ZBConversationComposeController*>(nav->topViewController()) : nullptr;
            return composer && composer->appearanceState() == ui::AppearanceState::Appeared;
        });
        return shown ? composer : nullptr;
    }
    // "Invite" from the conversation's sheet, the names typed into To: and sent.
    ZBConversationComposeController* invite(ZBConversationController& s, const std::vector<std::string>& names) {
        EXPECT_TRUE(messagestest::openSheet(*screen, s));
        ui::ActionSheet* sheet = s.shownSheet();
        if (!sheet) return nullptr;
        int button = -1;
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == "Invite") button = i;
        EXPECT_GE(button, 0);
        if (button < 0) return nullptr;
        EXPECT_TRUE(shelltest::tapButtonAt(*screen, *sheet, button));
        ZBConversationComposeController* composer = shownComposer(s);
        EXPECT_NE(composer, nullptr) << screen->window().dumpTree();
        if (!composer) return nullptr;
        // The To: field has the keyboard: the names are typed straight away.
        auto* to = dynamic_cast<KXPickerTextField*>(composer->viewForFieldAtIndex(0));
        EXPECT_TRUE(to && to->isFirstResponder()) << screen->window().dumpTree();
        for (const std::string& name : names) {
            EXPECT_TRUE(screen->text(name));
            screen->runTurn();
            screen->key(ui::key::Return);
            screen->runTurn();
        }
        auto send = composer->navigationItem().rightBarButtonItem();
        EXPECT_TRUE(send && send->isEnabled()) << screen->window().dumpTree();
        if (send && send->isEnabled() && send->view()) shelltest::tapView(*screen, *send->view());
        return composer;
    }
    std::string participantsRow(ZBConversationController& s) {
        screen->runTurn();
        auto cell = s.tableViewCellForRowAtIndexPath(*s.table(), ui::IndexPath{0, 0});
        return cell ? ui::dumpViewTree(*cell) : std::string();
    }

    std::shared_ptr<core::RecordingLauncher> launcher;
};

// Every launch is the mail program or the opener handed one mailto: address.
void expectMailOnly(const std::vector<std::vector<std::string>>& launched, const std::vector<std::string>& addresses) {
    ASSERT_EQ(launched.size(), addresses.size());
    for (size_t i = 0; i < launched.size(); ++i) {
        SCOPED_TRACE(addresses[i]);
        ASSERT_FALSE(launched[i].empty());
        EXPECT_EQ(launched[i].back(), "mailto:" + addresses[i]);
        for (const std::string& arg : launched[i]) EXPECT_EQ(arg.find("http"), std::string::npos) << arg;
    }
}

TEST_F(MessagesMailAndInviteTest, MailLinksInAMessageOpenTheMailProgram) {
    auto v = std::dynamic_pointer_cast<ZBMPViewController>(shell::makeScreen(
        "ZBMPViewController", core::Value{{"msgID", "700001"}, {"boxID", "1"}, {"title", "Where to write"}}));
    ASSERT_NE(v, nullptr);
    show(v);
    ASSERT_TRUE(waitUntil([&] { return v->isLoaded() && !v->isLoading(); })) << screen->window().dumpTree();
    ASSERT_TRUE(idle(*v));
    const size_t depth = nav()->viewControllers().size();
    expectMailOnly(tapEveryLink(*v->view(), 2), {"bob@example.org", "desk@example.org"});
    // Nothing opened inside the program, and no alert.
    EXPECT_EQ(nav()->viewControllers().size(), depth);
    EXPECT_EQ(topAlert(), nullptr);
}

TEST_F(MessagesMailAndInviteTest, MailLinksInAConversationOpenTheMailProgramAndSelectNoMessage) {
    auto s = openConversation("811", "Contact details");
    ASSERT_NE(s, nullptr);
    const size_t depth = nav()->viewControllers().size();
    expectMailOnly(tapEveryLink(*s->table(), 2), {"cleo@example.org", "desk@example.org"});
    EXPECT_EQ(nav()->viewControllers().size(), depth);
    EXPECT_EQ(topAlert(), nullptr);
    // The taps only opened the links: no message is chosen, no menu shows.
    EXPECT_EQ(s->selectedIndex(), ZBConversationController::kNoSelection);
    EXPECT_TRUE(ui::MenuController::shared().menuItems().empty());
    // The next tap on the message chooses it.
    ASSERT_TRUE(messagestest::tapMessage(*screen, *s, 0));
    screen->runTurn();
    EXPECT_EQ(s->selectedIndex(), 0);
}

TEST_F(MessagesMailAndInviteTest, InvitingSendsTheTypedNamesAndReloadsNothing) {
    auto s = openConversation("812", "Planning");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(calls("get_conversation").size(), 1u);
    const std::string before = participantsRow(*s);
    EXPECT_NE(before.find("bob"), std::string::npos) << before;
    EXPECT_EQ(before.find("cleo"), std::string::npos) << before;

    ASSERT_NE(invite(*s, {"cleo", "dan"}), nullptr);
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr && core::liveWorkers() == 0; }))
        << screen->window().dumpTree();
    EXPECT_EQ(calls("invite_participant"),
              (std::vector<std::string>{R"([[{"base64":"cleo"},{"base64":"dan"}],"812"])"}));
    // An invitation sets no mark and loads nothing: the row stays as it was.
    screen->advance(0.5);
    ASSERT_TRUE(idle(*s));
    EXPECT_EQ(calls("get_conversation").size(), 1u);
    EXPECT_FALSE(core::Settings::shared().boolForKey(messages::kReplyConversationResultKey));
    EXPECT_EQ(participantsRow(*s), before);

    // Loaded again (Refresh on the conversation's sheet), the conversation names its new members.
    ASSERT_TRUE(messagestest::openSheet(*screen, *s));
    ASSERT_TRUE(forumtest::tapButton(*screen, s->shownSheet(), "Refresh"));
    ASSERT_TRUE(waitUntil([&] { return calls("get_conversation").size() == 2u && s->isLoaded() && !s->isLoading(); }));
    ASSERT_TRUE(idle(*s));
    const std::string after = participantsRow(*s);
    for (const char* name : {"bob", "cleo", "dan"}) EXPECT_NE(after.find(name), std::string::npos) << name << "\n" << after;
}

TEST_F(MessagesMailAndInviteTest, AnUnknownNameKeepsTheComposerOpenWithTheForumsText) {
    auto s = openConversation("812", "Planning");
    ASSERT_NE(s, nullptr);
    const std::string before = participantsRow(*s);
    ZBConversationComposeController* composer = invite(*s, {"nobody"});
    ASSERT_NE(composer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return calls("invite_participant").size() == 1u && topAlert() != nullptr; }))
        << screen->window().dumpTree();
    EXPECT_NE(topAlert()->message().find("Unknown recipient: nobody"), std::string::npos) << topAlert()->message();
    ASSERT_TRUE(shelltest::tapButtonAt(*screen, *topAlert(), 0));
    ASSERT_TRUE(idle(*s));
    // The composer stays with the name, and the conversation is as it was.
    EXPECT_NE(s->presentedViewController(), nullptr);
    EXPECT_EQ(calls("get_conversation").size(), 1u);
    auto cancel = composer->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(cancel && cancel->view());
    shelltest::tapView(*screen, *cancel->view());
    ASSERT_TRUE(waitUntil([&] { return s->presentedViewController() == nullptr; }));
    EXPECT_EQ(participantsRow(*s), before);
}

}  // namespace
