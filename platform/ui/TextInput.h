// What the text inputs (TextField, TextView, the search bar's field) share:
// ranges of characters, the traits of the keyboard they ask for, and moving
// the focus from one input to the next.
//
// On the desktop the keyboard is a real one: the traits are kept as data
// (the growing editor copies them from its field to its text view) and only
// the number pad changes what a field takes (digits only). Nothing is
// capitalised or corrected automatically.
#pragma once

#include <cstddef>

#include "ui/Responder.h"

namespace ui {

class Responder;
class View;

// A run of characters (code points): `length` characters from `location`.
struct TextRange {
    size_t location = 0;
    size_t length = 0;

    size_t end() const { return location + length; }
    bool empty() const { return length == 0; }
    bool operator==(const TextRange& o) const { return location == o.location && length == o.length; }
    bool operator!=(const TextRange& o) const { return !(*this == o); }
};

// The platform's numbering.
enum class KeyboardType { Default = 0, NumberPad = 4, EmailAddress = 7 };
enum class ReturnKeyType { Default = 0, Go = 1, Next = 4, Search = 6, Send = 7, Done = 9 };
enum class AutocapitalizationType { None = 0, Words = 1, Sentences = 2, AllCharacters = 3 };
enum class AutocorrectionType { Default = 0, No = 1, Yes = 2 };
enum class KeyboardAppearance { Default = 0, Alert = 1 };

// The keyboard traits of a text input.
class TextInputTraits {
public:
    virtual ~TextInputTraits();

    KeyboardType keyboardType() const { return keyboardType_; }
    // The number pad limits what is typed or pasted to the digits 0-9.
    virtual void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    // Whether Return works only while there is text.
    bool enablesReturnKeyAutomatically() const { return returnNeedsText_; }
    void setEnablesReturnKeyAutomatically(bool on) { returnNeedsText_ = on; }
    AutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
    void setAutocapitalizationType(AutocapitalizationType type) { autocapitalization_ = type; }
    AutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(AutocorrectionType type) { autocorrection_ = type; }
    KeyboardAppearance keyboardAppearance() const { return appearance_; }
    void setKeyboardAppearance(KeyboardAppearance a) { appearance_ = a; }
    // Secure entry: drawn as bullets, never copied or cut.
    bool isSecureTextEntry() const { return secure_; }
    virtual void setSecureTextEntry(bool on) { secure_ = on; }

    // Copies every trait from another input (the growing editor's swap).
    void copyTraitsFrom(const TextInputTraits& other);
    // What the window's text input is told: secure, number pad, e-mail or default.
    TextInputKind inputKind() const;

private:
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    bool returnNeedsText_ = false;
    AutocapitalizationType autocapitalization_ = AutocapitalizationType::Sentences;
    AutocorrectionType autocorrection_ = AutocorrectionType::Default;
    KeyboardAppearance appearance_ = KeyboardAppearance::Default;
    bool secure_ = false;
};

// Tab: moves the focus to the next text input (backwards: the previous one)
// under `root` in the order of the view tree, wrapping around; inputs that
// are hidden, disabled, not in a window or under a modal layer (a presented
// screen, an alert or a sheet above them: Window::acceptsFocus) are skipped,
// so Tab stays on the front-most screen. `current` is where the focus is now
// (may be null: the first input). False when there is no other.
bool focusNextTextInput(View& root, const Responder* current, bool backwards);

}  // namespace ui
