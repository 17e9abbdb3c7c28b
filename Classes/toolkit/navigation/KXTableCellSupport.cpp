/*
 * Gives the table cells their style sheet, text heights and selection style.
 */
#include "toolkit/navigation/KXTableCellSupport.h"

#include "toolkit/style/KXGlobalSheet.h"

namespace KXTableCellSupport {

std::shared_ptr<const KXDefaultStyleSheet> sheet() { return KXGlobalDefaultSheet(); }

double measuredHeight(const std::string& text, const gfx::Font& font, double width, gfx::LineBreak mode) {
    // Empty text takes no room; widths below 1, even negative ones left after margins, are
    // measured as 1.
    if (text.empty()) return 0;
    return gfx::measureText(text, font, width > 1 ? width : 1, 0, mode).height;
}

ui::TableViewCellSelectionStyle selectionStyle() {
    return static_cast<ui::TableViewCellSelectionStyle>(sheet()->tableSelectionStyle());
}

}  // namespace KXTableCellSupport
