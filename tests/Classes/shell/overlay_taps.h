// Taps on an alert's or an action sheet's buttons as a finger does: the
// button is found by the title it shows, the front-most view showing it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "shell_test_support.h"

namespace shelltest {

// Taps the button at `index` of `overlay` (an alert or an action sheet that
// is up), by its title.
template <class Overlay>
::testing::AssertionResult tapButtonAt(backend::HeadlessScreen& screen, const Overlay& overlay, int index) {
    if (index < 0 || index >= overlay.numberOfButtons())
        return ::testing::AssertionFailure() << "no button " << index << "\n" << screen.window().dumpTree();
    return tapText(screen, overlay.buttonTitleAtIndex(index));
}

}  // namespace shelltest
