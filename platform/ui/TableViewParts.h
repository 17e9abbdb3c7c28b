// Private to platform/ui: the small views tables and cells are made of —
// cell backgrounds (plain and grouped shapes, selection gradients), accessory
// glyphs and the detail button, the editing controls, the delete
// confirmation button, the reorder grip, section header and footer views and
// the section index.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "ui/Control.h"
#include "ui/TableViewCell.h"

namespace ui {
namespace tableparts {

// A dump line for a part under a plain name (the frame and states as
// View::describe gives them), with `extra` words after it.
std::string describeAs(const View& view, const std::string& name, const std::string& extra = {});

// Corner radius of grouped sections and their side margin (phone).
inline constexpr double kGroupRadius = 8;
inline constexpr double kGroupMargin = 10;
inline constexpr double kGroupMarginWide = 45;  // tables wider than 400 points
inline constexpr double kIndexWidth = 28;
inline constexpr double kEditingIndent = 32;
inline constexpr double kReorderWidth = 36;

// The selection look: a blue or grey gradient.
Color selectionTop(TableViewCellSelectionStyle style);
Color selectionBottom(TableViewCellSelectionStyle style);
// The check mark's and the Value1 detail's ink.
Color accentInk();

// A cell's background: a filled rectangle (plain) or the grouped shape for
// its position, with a border and, above the next cell, a separator.
class CellBackground : public View {
public:
    CellBackground(Color top, Color bottom, bool grouped, TableViewCellGroupPosition position, Color border);
    void setShape(bool grouped, TableViewCellGroupPosition position, Color border);
    void setFill(Color top, Color bottom);
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;

private:
    Color top_, bottom_;
    bool grouped_;
    TableViewCellGroupPosition position_;
    Color border_;
};

// The disclosure chevron or the check mark.
class AccessoryGlyph : public View {
public:
    explicit AccessoryGlyph(TableViewCellAccessoryType kind);
    void setHighlighted(bool on);
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;

private:
    TableViewCellAccessoryType kind_;
    bool highlighted_ = false;
};

// The blue round button with a chevron; the cell wires its tap to the table.
// Every row's button draws the same pixels: they share one drawing
// (SharedDrawings.h), made once and taken by the rows that come into view.
class DetailButton : public Control {
public:
    DetailButton();
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string drawingKey() const override;
    std::string describe() const override;
};

// The round delete (red, minus) or insert (green, plus) control of editing
// mode; the minus stands upright while the delete confirmation shows.
class EditingControl : public Control {
public:
    explicit EditingControl(TableViewCellEditingStyle style);
    TableViewCellEditingStyle editingStyle() const { return style_; }
    void setTurned(bool turned);
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;

private:
    TableViewCellEditingStyle style_;
    bool turned_ = false;
};

// The red button that confirms a deletion.
class DeleteButton : public Control {
public:
    explicit DeleteButton(std::string title);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    Size sizeThatFits(Size size) const override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;

private:
    std::string title_;
};

// The grip that moves a row. It owns drags (the table does not scroll while
// a row moves); its touches go to the table.
class ReorderControl : public Control {
public:
    ReorderControl();
    bool ownsGesture(const GestureRecognizer& recognizer) const override;
    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;
};

// The default section header or footer for a title: a grey strip with white
// bold text (plain tables), or a grey caption with a white shadow (grouped).
class SectionTitleView : public View {
public:
    SectionTitleView(std::string title, bool grouped, bool footer);
    const std::string& title() const { return title_; }
    // How far a grouped title sits from the edges (the group's margin and 10).
    void setTextInset(double inset);
    // The height the title needs at `width` (grouped footers wrap).
    static double heightFor(const std::string& title, bool grouped, bool footer, double width);
    // The title's ink and its shadow (none: the platform's).
    void setTitleColors(std::optional<Color> ink, std::optional<Color> shadow);
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    void drawnTexts(std::vector<DrawnText>& out) const override;
    std::string describe() const override;

private:
    Color ink() const;
    gfx::Font font() const;
    Rect titleRect() const;

    std::string title_;
    bool grouped_;
    bool footer_;
    double inset_ = 20;
    std::optional<Color> ink_;
    std::optional<Color> shadow_;
};

// The section index at the right edge: titles spread down the view; touching
// or dragging over it chooses the title under the finger.
class SectionIndexView : public Control {
public:
    SectionIndexView();
    void setTitles(std::vector<std::string> titles);
    const std::vector<std::string>& titles() const { return titles_; }
    // The title index under a point (view coordinates), clamped to the list.
    int indexAt(Point p) const;
    // Where a title is drawn (view coordinates).
    Rect rectForTitle(size_t index) const;
    std::function<void(int)> onChoose;

    bool ownsGesture(const GestureRecognizer& recognizer) const override;
    bool beginTracking(Point location, const Touch& touch) override;
    bool continueTracking(Point location, const Touch& touch) override;
    void endTracking(Point location, const Touch& touch) override;
    void cancelTracking() override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;

private:
    void choose(int index);
    std::vector<std::string> titles_;
    int last_ = -1;
};

}  // namespace tableparts
}  // namespace ui
