// The list table of the forum screens: a table whose area above the first row
// shows the navigation-bar colour (a label tagged kHeaderBackgroundTag spanning
// the screen's long side), so a list pulled down shows that colour.
#pragma once

#include <memory>

#include "ui/TableView.h"

namespace shell {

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
