/*
 * Builds a search bar from a text field and a button, and turns what happens in them into calls on
 * the bar's delegate. The field keeps the text, the placeholder and the focus; the bar itself
 * keeps only the tint and whether Cancel shows. Editing events arrive through a relay object set
 * as the field's delegate, while text changes and Cancel presses arrive through actions. Layout
 * places the button first and gives the field the width left over.
 */
#include "ui/SearchBar.h"

#include <algorithm>
#include <cmath>

#include "core/Localization.h"
#include "graphics/Context.h"
#include "graphics/Text.h"
#include "ui/Button.h"
#include "ui/ControlsInternal.h"
#include "ui/Label.h"
#include "ui/Style.h"
#include "ui/TextEditingInternal.h"

namespace ui {

namespace {

constexpr double kFieldHeight = 28;
constexpr double kSearchMargin = 8;

// The magnifier at the field's left end.
class MagnifierView : public View {
public:
    // Interaction is off so that this view does not take touches meant for the field. The 14-point
    // glyph starts at x = 8 and ends at 22, leaving 4 points before the view's right edge.
    MagnifierView() : View(Rect(0, 0, 26, 20)) { setUserInteractionEnabled(false); }
    void drawRect(gfx::Context& ctx, const Rect&) override {
        glyph::draw(ctx, glyph::Kind::Search, Rect(8, 3, 14, 14), Color::grey(0.56));
    }
};

}  // namespace

SearchBarDelegate::~SearchBarDelegate() = default;

// The field's delegate: passes each call on to the bar's delegate.
class SearchBar::FieldRelay : public TextFieldDelegate {
public:
    explicit FieldRelay(SearchBar& bar) : bar_(bar) {}
    // With no delegate, or one already gone, the answer is yes; the other two yes-or-no questions
    // below that ask the delegate work the same way.
    bool textFieldShouldBeginEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldBeginEditing(bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidBeginEditing(bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldEndEditing(bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarTextDidEndEditing(bar_);
    }
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
        auto d = bar_.delegate();
        return !d || d->searchBarShouldChangeTextInRange(bar_, range, text);
    }
    // The answer is false with or without a delegate, and nothing here ends editing: a delegate
    // that wants the focus gone after a search must resign it itself.
    bool textFieldShouldReturn(TextField&) override {
        if (auto d = bar_.delegate()) d->searchBarSearchButtonClicked(bar_);
        return false;
    }

private:
    SearchBar& bar_;
};

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    setContentMode(ContentMode::Redraw);
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(gfx::Font::system(15));
    field_->setLeftView(std::make_shared<MagnifierView>());
    field_->setLeftViewMode(TextFieldViewMode::Always);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setAutocorrectionType(AutocorrectionType::No);
    field_->setAutocapitalizationType(AutocapitalizationType::None);
    relay_ = std::make_shared<FieldRelay>(*this);
    field_->setDelegate(relay_);
    field_->addAction(EditingChanged, [this] {
        if (auto d = delegate()) d->searchBarTextDidChange(*this, field_->text());
    });
    addSubview(field_);

    cancel_ = std::make_shared<Button>(ButtonType::Custom);
    cancel_->setTitle(core::toolkitText("Cancel"));
    cancel_->titleLabel()->setFont(gfx::Font::system(16));
    cancel_->addAction(TouchUpInside, [this] { cancelPressed(); });
    // Must agree with showsCancel_, which starts false: setShowsCancelButton returns early when
    // the value is unchanged.
    cancel_->setHidden(true);
    addSubview(cancel_);
    // Comes last because it dereferences cancel_; it gives the title its colours for the default
    // strip.
    setTintColor(std::nullopt);
}

SearchBar::~SearchBar() = default;

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(std::string text) { field_->setText(std::move(text)); }
const std::string& SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(std::string placeholder) { field_->setPlaceholder(std::move(placeholder)); }

Color SearchBar::stripColor() const { return tint_ ? *tint_ : Color::hex(0xC9C9CE); }

void SearchBar::setTintColor(std::optional<Color> color) {
    tint_ = color;
    // The ink is chosen from the colour actually painted, the default grey included: white on a
    // dark strip, the style's tint otherwise.
    cancel_->setTitleColor(style::isDark(stripColor()) ? Color::white() : style::tint());
    cancel_->setTitleColor(Color::grey(0.5), StateHighlighted);
    setNeedsDisplay();
}

void SearchBar::setShowsCancelButton(bool shows, bool animated) {
    if (shows == showsCancel_) return;
    showsCancel_ = shows;
    cancel_->setHidden(!shows);
    if (animated) {
        // Layout is called directly so that the frames change inside the animation block. The
        // button's hidden state was switched before it, so only the frames are set here.
        View::animate(0.25, [this] { layoutSubviews(); });
    } else {
        setNeedsLayout();
    }
}

void SearchBar::cancelPressed() {
    // Holds the bar until the call returns, as the delegate may drop the last other reference to
    // it.
    ViewPtr keep = sharedPtr();
    if (auto d = delegate()) d->searchBarCancelButtonClicked(*this);
}

bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

bool SearchBar::keyDown(const KeyEvent& e) {
    // Only the press counts; a release, or Escape while Cancel is hidden, goes on to View.
    if (e.down && e.key == key::Escape && showsCancel_) {
        cancelPressed();
        return true;
    }
    return View::keyDown(e);
}

// A width of zero or less means the bar keeps its current width; the proposed height is ignored.
Size SearchBar::sizeThatFits(Size size) const { return Size(size.width > 0 ? size.width : bounds().width(), kHeight); }

// Example for a 320 by 44 bar: without Cancel the field is 304 wide. If the title measures 50.2,
// the button is 51 + 4 = 55 wide at x = 257, the field's right edge is 251 and its width 243. In a
// bar too narrow for both, the field's width stops at 0.
void SearchBar::layoutSubviews() {
    Rect b = bounds();
    double right = b.width() - kSearchMargin;
    if (showsCancel_) {
        double w = std::ceil(cancel_->sizeThatFits(Size(0, 0)).width) + 4;
        cancel_->setFrame(Rect(b.width() - kSearchMargin - w, std::round((b.height() - 30) / 2), w, 30));
        right = b.width() - kSearchMargin - w - 6;
    }
    field_->setFrame(Rect(kSearchMargin, std::round((b.height() - kFieldHeight) / 2), std::max(0.0, right - kSearchMargin),
                          kFieldHeight));
}

void SearchBar::drawRect(gfx::Context& ctx, const Rect&) {
    Rect b = bounds();
    ctx.setFillColor(stripColor());
    ctx.fillRect(b);
    // Painted after the strip, so this translucent bottom line darkens whatever tint is set.
    ctx.setFillColor(Color(0, 0, 0, 0.18));
    ctx.fillRect(Rect(0, b.height() - 0.5, b.width(), 0.5));
}

std::string SearchBar::describe() const {
    std::string out = View::describe() + ' ' + describeQuoted(text());
    if (!placeholder().empty()) out += " placeholder=" + describeQuoted(placeholder());
    if (isEditing()) out += " editing";
    if (showsCancel_) out += " cancel";
    return out;
}

}  // namespace ui
