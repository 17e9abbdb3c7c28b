// The desktop's keys for a window's screens: what a key does when no view on
// the focus path took it (Window::handleKey asks here last).
//
//   Escape                 the front alert or sheet answers it (cancel); else
//                          back in the front-most navigation stack; else the
//                          front presented screen's close button (a gallery's
//                          Done) or its Cancel button
//   Alt+Left, Backspace    back in the front-most navigation stack
//                          (Backspace only while no text field has the focus)
//   Up, Down               move a selection through the front-most list's rows
//   Return                 opens the selected row, as a tap on it does
//   PageUp, PageDown,      scroll the front-most list by a page (Space down,
//   Space, Home, End       Shift+Space up), to its top or its end
//   F5                     refreshes the front-most list as a pull does
//   Tab, Shift+Tab         the focus to the next (previous) visible field
//
// While a text field has the focus, keys that edit text (Space, Backspace,
// Home, End, arrows, Return) stay the field's: only Escape, Alt+Left, F5 and
// Tab act here. While an alert or a sheet is up it gets every key.
// Ctrl+Q and Ctrl+W close the program (ui::Application::close) wherever the
// focus is; the window answers them before the focus path.
#pragma once

#include "ui/Event.h"

namespace ui {

class NavigationController;
class ScrollView;
class TableView;
class View;
class ViewController;
class Window;

// The front-most navigation stack: through presented screens, selected tabs
// and the tops of navigation stacks (null: none).
NavigationController* frontNavigationController(const Window& window);
// The screen in front: the top of the front-most stack, or the front-most
// presented screen (the root when nothing is presented).
ViewController* frontScreen(const Window& window);
// The front-most shown table of the front screen (null: none), and the
// front-most shown scroll view there (a table first).
TableView* frontTableView(const Window& window);
ScrollView* frontScrollView(const Window& window);
// The front-most shown alert or action sheet in the window (null: none).
View* frontAlertOrSheet(const Window& window);

// Goes back in the front-most navigation stack; false when it has one screen.
bool goBack(Window& window);

// Whether the key closes the program (Ctrl+Q, Ctrl+W).
bool isCloseKey(const KeyEvent& event);
// A key pressed that no view took: what the desktop's keys do (above).
// Answers whether it did something.
bool performKeyCommand(Window& window, const KeyEvent& event);

}  // namespace ui
