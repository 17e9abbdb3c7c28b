/*
 * Turns a routed link into a screen change on the current navigation stack, and carries the nearby
 * chores of text links: mail, touches and the shared navigator's setup. openLinkInThread builds
 * the routing context, has the address routed and hands the route to actOnRoute, whose switch
 * either returns as soon as it has acted or breaks out to the shell's opener. The LinkAction
 * answered tells the caller which of these happened.
 */
#include "thread/ThreadLinkActions.h"

#include "core/Settings.h"
#include "shell/ForumPush.h"
#include "shell/LinkOpening.h"
#include "shell/Screens.h"
#include "toolkit/style/KXStyledTextLabel.h"
#include "toolkit/style/KXWebController.h"
#include "services/NSStringZubrik.h"
#include "services/ZBCacheManager.h"
#include "ui/AlertView.h"
#include "ui/Opener.h"
#include "ui/NavigationController.h"
#include "ui/ViewController.h"

namespace threadpage {

LinkAction actOnRoute(ui::ViewController& screen, const Route& route, const LinkActionContext& context) {
    ui::NavigationController* nav = screen.navigationController();
    // With no navigation stack there is nothing to push on, so even an outside link ends here.
    if (!nav) return LinkAction::Nothing;
    switch (route.target) {
        case LinkTarget::Topic:
            // The first page, refreshed.
            shell::pushThreadViewControllerWithDict(*nav, topicOpenDict(route), 0, true, false, 1, context.readOnly);
            return LinkAction::Thread;
        case LinkTarget::Post: {
            const core::Value dict = postOpenDict(route, context.readOnly);
            // The post id travels on its own; of the dict only the notification flag is passed on.
            shell::pushThreadViewControllerWithPostID(*nav, route.postID, true, false, dict["notification"].boolValue());
            return LinkAction::Post;
        }
        case LinkTarget::Forum:
            if (!route.forumNode.isDict()) return LinkAction::Nothing;
            shell::pushForumViewControllerWithDict(screen, route.forumNode);
            return LinkAction::Forum;
        case LinkTarget::Member: {
            // An unset callback counts as logged out, and the test comes before the profile screen
            // is built.
            if (!context.loggedIn || !context.loggedIn()) return LinkAction::NotLoggedIn;
            auto profile = shell::makeScreenFor(
                shell::forumOf(screen), "ZBUserInfoController",
                core::Value{{"isOther", true}, {"hasHiddenTabbars", true}, {"userName", route.memberName}});
            nav->pushViewController(profile, true);
            return LinkAction::Profile;
        }
        // These leave the switch instead of returning, which is how they reach the opener below.
        case LinkTarget::Attachment:
        case LinkTarget::Outside: break;
    }
    UINavigationControllerZubrik::openLink(*nav, {route.link, context.longPress});
    return LinkAction::Opener;
}

LinkAction openLinkInThread(ui::ViewController& screen, const std::string& address, const LinkActionContext& context,
                            bool fullPostViewer) {
    RouteContext routeContext = routeContextForForum(context.forumURL);
    routeContext.fullPostViewer = fullPostViewer;
    return actOnRoute(screen, routeLink(address, routeContext), context);
}

void openMailAddress(const std::string& address, ui::View* host) {
    if (address.empty()) return;
    if (ui::MailComposer::canSendMail()) {
        ui::MailMessage mail;
        mail.to.push_back(address);
        const core::Status sent = ui::MailComposer::compose(mail);
        // A composer that fails falls through to the same alert as a device without a mail
        // account.
        if (sent.ok()) return;
    }
    auto alert = std::make_shared<ui::AlertView>(NSStringZubrik::ZBdisplayInEnglish("No Mail Accounts"),
                                                 NSStringZubrik::ZBdisplayInEnglish("Please set up a Mail account in order to send email."),
                                                 NSStringZubrik::ZBdisplayInEnglish("OK"));
    // The host is used only when show() answers false, and it may be null.
    if (!alert->show() && host) alert->showInView(*host);
}

bool touchBeganOnLink(const ui::TouchList& touches) {
    if (touches.empty()) return false;
    // Only the first touch is looked at. The cast gives null for no view or for another kind of
    // view, and the test below then stops before reading the label.
    auto* label = dynamic_cast<KXStyledTextLabel*>(touches.front()->view().get());
    return label && label->highlightedNode() != nullptr;
}

void routeNavigatorLinksTo(const std::shared_ptr<KXNavigatorDelegate>& delegate, bool shakeToReload) {
    KXNavigator& navigator = KXNavigator::navigator();
    if (shakeToReload) navigator.setSupportsShakeToReload(true);
    navigator.setPersistenceMode(2);
    navigator.setDelegate(delegate);
    navigator.URLMap().fromToViewController("*", KXWebController::targetClass());
}

}  // namespace threadpage
