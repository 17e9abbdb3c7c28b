// Taps on an alert's or an action sheet's buttons as a finger does: the
// button is found by the title it shows, the front-most view showing it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shell/ScriptPlayer.h"
#include "shell_test_support.h"

namespace shelltest {

// Taps the front-most view showing `text` once it shows: an alert or a sheet
// coming in shows its buttons after a turn or two.
inline ::testing::AssertionResult tapTextOnceShown(backend::HeadlessScreen& screen, const std::string& text) {
    runScreenUntil(screen, [&] { return shell::findTextOnScreen(screen.window(), text).has_value(); }, 5);
    return tapText(screen, text);
}

// Taps the button at `index` of `overlay` (an alert or an action sheet that
// is up), by its title.
template <class Overlay>
::testing::AssertionResult tapButtonAt(backend::HeadlessScreen& screen, const Overlay& overlay, int index) {
    if (index < 0 || index >= overlay.numberOfButtons())
        return ::testing::AssertionFailure() << "no button " << index << " of " << overlay.numberOfButtons() << "\n"
                                             << screen.window().dumpTree();
    return tapTextOnceShown(screen, overlay.buttonTitleAtIndex(index));
}

}  // namespace shelltest
