// The search bar: a rounded search field with a magnifier, a placeholder and
// a clear button while editing, on a tinted strip, with a Cancel button that
// shows on demand. Return in the field is the search button. Escape presses
// Cancel while it shows.
//
// The delegate (held weakly) hears, in the platform's order: should begin,
// did begin, should change the text in a range (the field's rule), text did
// change (after typing, pasting and clearing, with the new text), search
// button clicked, cancel button clicked, should end, did end. The program's
// setText reports nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/TextField.h"

namespace ui {

class SearchBar;
class Button;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate();
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) {}
    virtual bool searchBarShouldEndEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar& bar, TextRange range, const std::string& text) {
        return true;
    }
    virtual void searchBarTextDidChange(SearchBar& bar, const std::string& text) {}
    virtual void searchBarSearchButtonClicked(SearchBar& bar) {}
    virtual void searchBarCancelButtonClicked(SearchBar& bar) {}
};

class SearchBar : public View {
public:
    static constexpr double kHeight = 44;

    explicit SearchBar(const Rect& frame = {});
    ~SearchBar() override;

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::string& text() const;
    void setText(std::string text);
    const std::string& placeholder() const;
    void setPlaceholder(std::string placeholder);
    // The strip's colour (none: the standard grey); the Cancel button's ink follows.
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool shows, bool animated = false);

    // The field inside (keyboard traits, selection …) and the Cancel button.
    TextField& searchField() const { return *field_; }
    Button& cancelButton() const { return *cancel_; }
    bool isEditing() const { return field_->isEditing(); }

    // ---- View / Responder ----
    // Focus goes to the field.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool keyDown(const KeyEvent& event) override;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void drawRect(gfx::Context& ctx, const Rect& dirty) override;
    std::string describe() const override;

    class FieldRelay;

private:
    void cancelPressed();
    Color stripColor() const;

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::optional<Color> tint_;
    bool showsCancel_ = false;
    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<FieldRelay> relay_;
};

}  // namespace ui
