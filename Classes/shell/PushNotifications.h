// Push notifications: the payload a push carries, what each payload opens,
// and the saved forum state that comes back when the opened screen closes.
//
// A payload is a dictionary: aps.alert (the shown text), type ("pm", "conv",
// "sub", "bc"), fid (directory forum id), uid (the user's id in that forum),
// did (message, topic or conversation id), pid (a post, "sub"), pos (a
// position, "conv"), tid and url (a topic or address, "bc").
//
// There is no push service on this machine: registering says so once in the
// log. A payload reaches AppDelegate::openNotification through the program's
// --open-payload FILE option (parked at launch like a launching push) and the
// scripted mode's "deliver" step.
#pragma once

#include <string>
#include <string_view>

#include "core/Value.h"

namespace shell {

inline constexpr int kPushAlertTag = 102;
inline constexpr int kPushNoAccountAlertTag = 104;

// Settings.
inline constexpr const char* kCurrentStateKey = "CurrentStateKey";
inline constexpr const char* kNotificationLoadingKey = "NotificationLoadingKey";
inline constexpr const char* kPushInfoKey = "pushInfoKey";
inline constexpr const char* kCurrentTokenKey = "VTRS_currentToken";

// Posted by a notification screen's Close: the saved state comes back.
inline constexpr const char* kPushNotificationDoneNotification = "NOTIFY_PUSHNOTIFICATIONDONE";

namespace PushNotifications {

// Token bytes as text: two upper-case hexadecimal digits per byte.
std::string stringWithDeviceToken(std::string_view bytes);

// Asks for push registration. Nothing here delivers pushes: the first call
// of the process writes one log line that says so.
void registerForRemoteNotifications();

// The title a notification screen shows, taken from the alert text: for "pm"
// and "conv" after the words `a message "` (any case), for "sub" after
// `replied to "` (this case), the text between the first double quote of a
// line and the last one that " -" follows on that line; the whole text
// otherwise. Linear in the text's length.
std::string quotedTitle(std::string_view alert, std::string_view type);

// Title and message of the alert shown for a push that arrives while the
// program is in front ("New Message", "Subscribed Topic", "Conversation" or
// ""; "Forum - message" splits at the first " - ").
struct ActiveAlertTexts {
    std::string title;
    std::string message;
};
ActiveAlertTexts activeAlertTexts(std::string_view alert, std::string_view type);

// The saved account record of `VTRL_accountsArray` a payload opens with: the
// first record of the forum `fid` whose stored user id ("accountStr:%@:%@")
// equals `uid`, or the forum's first record for a broadcast. Null when none.
core::Value matchingAccount(const core::Value& payload);

// The current forum state kept under CurrentStateKey while a notification
// screen is up; saving keeps an existing one, restoring forgets it.
void saveCurrentState();
void recoverCurrentState();

}  // namespace PushNotifications

}  // namespace shell
