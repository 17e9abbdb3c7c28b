// The list table of the forum screens: a table whose area above the first row
// shows the navigation-bar colour (a label tagged kHeaderBackgroundTag spanning
// the screen's long side), so a list pulled down shows that colour; and the
// theme colours the list screens read when they build their views.
#pragma once

#include <memory>

#include "ui/TableView.h"

namespace shell {

// The theme colours of the list screens (the built-in palette).
namespace listColors {
gfx::Color navBar();          // navigation bars, table header background, search tint
gfx::Color forumBackground(); // screen and table backgrounds
gfx::Color title();           // row titles
gfx::Color text();            // status and footer labels
gfx::Color separator();       // table separators
gfx::Color tabStrip();        // pull-to-refresh views
}  // namespace listColors

class ZBTableView : public ui::TableView {
public:
    static constexpr int kHeaderBackgroundTag = 9958;

    explicit ZBTableView(const ui::Rect& frame = {}, ui::TableViewStyle style = ui::TableViewStyle::Plain);
    ~ZBTableView() override;

    // Removes every label subview except the header background. From a worker
    // it runs on the main thread while the caller waits.
    void removeLabelsExceptHeaderBackground();
};

}  // namespace shell
