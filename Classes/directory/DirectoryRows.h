// What the directory screens share: the section header with the forum count,
// the category row, and opening the next screen for a chosen category.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Value.h"
#include "ui/TableView.h"
#include "ui/TableViewCell.h"
#include "ui/View.h"

namespace ui {
class ViewController;
}
namespace shell {
class ScreenView;
}

namespace directory {

inline constexpr double kCategoryRowHeight = 54;
inline constexpr double kDirectoryHeaderHeight = 20;
inline constexpr int kDirectoryActivityLabelTag = 9995;

// "12,345 forums" (the count grouped by the user's locale, the text through
// the display-language switch).
std::string forumsCountText(int64_t count);
// The 20-point section header showing forumsCountText(count).
std::shared_ptr<ui::View> makeForumsCountHeader(double width, int64_t count);
// A 20-point section header in the list style showing `text` as given.
std::shared_ptr<ui::View> makeTableHeader(double width, const std::string& text);

// A text as the user reads it (through the display-language switch).
std::string displayText(const std::string& text);

// A record's text entry: a text as it stands, data decoded; "" otherwise.
std::string recordText(const core::Value& record, const char* key);

// The forums of a later page that a list does not hold yet (by the integer
// value of `id`), each once, in the page's order.
core::Value forumsNotListed(const core::Value& listed, const core::Value& page);

// A category row: the name (through the display-language switch) in bold
// 16-point type, word-wrapped, at most 35 points high, with a disclosure
// indicator.
std::shared_ptr<ui::TableViewCell> makeCategoryCell(ui::TableView* reuseFrom, const core::Value& record, double width);

// Tints the screen's navigation bar in the list style and, with `barHidden`,
// hides or shows the bar (not animated). Nothing without a navigation
// controller.
void tintNavigationBar(ui::ViewController& screen, std::optional<bool> barHidden = std::nullopt);

// The root view of a screen of the start screen's tabs: the screen's size
// less the tab bar, growing with the window, in the list background.
std::shared_ptr<shell::ScreenView> makeTabScreenRoot(const std::string& className);
// A plain table of such a screen at `top` (tag `tag`, as high as the root
// less the bar above it, growing in width, list background, no separators)
// answering to `screen` as data source and delegate.
std::shared_ptr<ui::TableView> makeTabScreenTable(int tag, double top,
                                                  std::weak_ptr<ui::TableViewDataSource> dataSource,
                                                  std::weak_ptr<ui::TableViewDelegate> delegate);
template <class Screen>
std::shared_ptr<ui::TableView> makeTabScreenTable(Screen& screen, int tag, double top) {
    auto self = std::static_pointer_cast<Screen>(screen.shared_from_this());
    return makeTabScreenTable(tag, top, std::weak_ptr<ui::TableViewDataSource>(self),
                              std::weak_ptr<ui::TableViewDelegate>(self));
}

// Separators and background of a directory table for a row count.
void styleDirectoryTable(ui::TableView& table, int rows);

// Pushes, animated, the next screen for a chosen category record: its
// sub-categories when it has any, else its forum list (entrance type
// `entranceType`: 0 from the top level, 1 from a nested level).
void openCategory(ui::ViewController& from, const core::Value& record, int entranceType);

// The activity label of a directory screen (tag kDirectoryActivityLabelTag)
// with a text, in the middle of the screen's view; hideActivityLabel removes it.
void showActivityLabel(ui::View& host, const std::string& text);
void hideActivityLabel(ui::View& host);
// A shown activity label is shown again with its own text, placed for the
// host's new size.
void replaceActivityLabel(ui::View& host);

}  // namespace directory
