// The settings screens, registered with the shell by class name:
// ZBSettingsController (the root) and ZBSettingsOptionController (an option
// page) and the pages they push.
//
//
// The root (ZBSettingsController), every option page (ZBSettingsOptionController,
// by option type), ZBPushOptionController and ZBAboutViewController are built on
// screen-free tables beside them: settingsSections and detailText (the root's
// rows and their values, from a RootFacts of the device: multitasking, first
// language, identity), feedbackBody, and optionSections / choiceKey / switchKey
// (a page's rows and the key each choice or switch writes). A screen rebuilds its
// rows from them at each appearance and after each change; it never keeps a
// value of the settings store. The lock code is read from and written to the
// credential store (shell/AppLock.h) only, and held by a page only while a code
// flow compares it. Every update_push_status goes through one queue
// (sendPushStatus): in order on one road worker, with nothing about them in the
// log. The theme list is resources/ColorThemes.json; the colour editor changes
// the theme only through ZBColorManager (shell/ThemeColors.h).
#pragma once

namespace settings {

// Main thread, at start (and by tests after clearing the registry).
void registerScreens();

}  // namespace settings
