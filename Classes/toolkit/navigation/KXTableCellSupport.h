// What the toolkit's table cells share: the style sheet's colours and fonts
// and the text measurement the row heights use. Internal to the cells.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "graphics/Text.h"
#include "toolkit/style/KXDefaultStyleSheet.h"
#include "ui/TableViewCell.h"

namespace KXTableCellSupport {

// The global sheet when it is a default sheet (or derived), else a default
// sheet kept for the cells.
std::shared_ptr<const KXDefaultStyleSheet> sheet();

// The height of the text in the font within the width (height unbounded).
double measuredHeight(const std::string& text, const gfx::Font& font, double width, gfx::LineBreak mode);

// The sheet's selection style for rows that can be selected.
ui::TableViewCellSelectionStyle selectionStyle();

// A string that is set and not empty.
inline bool hasText(const std::optional<std::string>& s) { return s && !s->empty(); }

}  // namespace KXTableCellSupport
