// A reader's taps on a conversation: its sheet opened with the bar's action
// button, and a message's row.
#pragma once

#include <gtest/gtest.h>

#include "messages/ZBConversationController.h"
#include "shell/ZBTableView.h"
#include "shell_test_support.h"
#include "ui/ActionSheet.h"
#include "ui/BarButtonItem.h"
#include "ui/Window.h"

namespace messagestest {

// The conversation's sheet, opened with the bar's action button.
inline ::testing::AssertionResult openSheet(backend::HeadlessScreen& screen, messages::ZBConversationController& s) {
    auto item = s.navigationItem().rightBarButtonItem();
    if (!item || !item->view()) return ::testing::AssertionFailure() << "no action button\n" << screen.window().dumpTree();
    shelltest::tapView(screen, *item->view());
    if (!s.shownSheet()) return ::testing::AssertionFailure() << "no sheet\n" << screen.window().dumpTree();
    return ::testing::AssertionSuccess();
}

// A message's row tapped (the first message is row 1, under the participants).
inline bool tapMessage(backend::HeadlessScreen& screen, messages::ZBConversationController& s, int index) {
    return shelltest::tapRow(screen, *s.table(), ui::IndexPath{0, index + 1});
}

}  // namespace messagestest
