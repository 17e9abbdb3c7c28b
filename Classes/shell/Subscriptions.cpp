/*
 * Decides how a subscription is to be notified and tells the user when the forum refuses it. Modes
 * are the numbers 0 to 4, and a forum offers them as digits in a string. subscribePlan weighs that
 * offer against the stored default, and makeNotificationModeSheet lets the user pick from the same
 * offer. The forum's reply is then judged by subscriptionDone and a refusal put into words by
 * sayRefusedSubscription.
 */
#include "shell/Subscriptions.h"

#include "core/Settings.h"
#include "services/NSStringZubrik.h"
#include "services/ZBDataManager.h"
#include "ui/ActionSheet.h"

namespace shell {

namespace {

// The position is the mode's number, so the order must stay in step with the range 0 to 4 used
// below.
constexpr const char* kSubscriptionModeTitles[] = {"No Notification", "Instantly", "Daily", "Weekly",
                                                   "Only when offline"};

}  // namespace

// The result is ascending and free of duplicates whatever the order of the offer, and other
// characters are ignored: "310" gives 0, 1, 3.
std::vector<int64_t> offeredModes(const std::string& offer) {
    std::vector<int64_t> out;
    for (int64_t m = 0; m <= 4; ++m)
        if (offer.find(char('0' + m)) != std::string::npos) out.push_back(m);
    return out;
}

std::string modeTitle(int64_t mode) {
    if (mode < 0 || mode > 4) return {};
    return NSStringZubrik::ZBdisplayInEnglish(kSubscriptionModeTitles[mode]);
}

SubscribePlan subscribePlan(const std::optional<std::string>& offer, std::optional<int64_t> defaultType) {
    SubscribePlan plan;
    if (!offer || !defaultType) return plan;
    // The asking value is a marker rather than a mode, so it's handled before the offer is
    // searched.
    if (*defaultType == kAskSubscriptionType) {
        plan.askMode = true;
        return plan;
    }
    // A default that the forum doesn't offer leaves the plan as it was created: with "013", 1 is
    // taken and 2 is not.
    if (offer->find(std::to_string(*defaultType)) != std::string::npos) plan.mode = *defaultType;
    return plan;
}

std::optional<int64_t> defaultSubscriptionType() {
    core::Settings& settings = core::Settings::shared();
    // Mode 0 is a real choice, so a missing setting has to be told apart from a stored 0.
    if (!settings.exists("DefaultSubscriptionType")) return std::nullopt;
    return settings.integerForKey("DefaultSubscriptionType");
}

bool subscriptionDone(const core::Value& answer) {
    if (answer.isDict()) return answer["result"].integerValue() == 1;
    return answer.isNumber() && answer.integerValue() == 1;
}

void sayRefusedSubscription(const core::Value& answer, bool subscribe, Subscribed what) {
    const bool topic = what == Subscribed::Topic;
    const char* message = subscribe ? (topic ? "The forum did not subscribe you to this topic."
                                             : "The forum did not subscribe you to this forum.")
                                    : (topic ? "The forum did not unsubscribe you from this topic."
                                             : "The forum did not unsubscribe you from this forum.");
    ZBDataManager::sayRefusal(answer, NSStringZubrik::ZBdisplayInEnglish(subscribe ? "Thread Error" : "Topic Error"),
                              NSStringZubrik::ZBdisplayInEnglish(message));
}

std::shared_ptr<ui::ActionSheet> makeNotificationModeSheet(const std::string& title, const std::string& modes,
                                                           std::function<void(int64_t mode)> choose) {
    auto sheet = std::make_shared<ui::ActionSheet>(title);
    const std::vector<int64_t> offered = offeredModes(modes);
    for (int64_t m : offered) sheet->addButtonWithTitle(modeTitle(m));
    // Cancel is added last so that the indexes of the mode buttons match the positions in offered.
    // With "013", index 2 means mode 3 and Cancel is 3.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(NSStringZubrik::ZBdisplayInEnglish("Cancel")));
    // The handler keeps its own copy of the offered modes because it runs after this function has
    // returned.
    sheet->setClickedHandler([offered, choose = std::move(choose)](ui::ActionSheet& shown, int index) {
        if (index == shown.cancelButtonIndex() || index < 0 || size_t(index) >= offered.size()) return;
        choose(offered[size_t(index)]);
    });
    return sheet;
}

}  // namespace shell
