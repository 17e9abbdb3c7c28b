// The clipboard: the text the user cut or copied, for pasting. The program
// reads and writes the general clipboard; the SDL window installs one that
// is the desktop's own, the headless screen a fresh in-memory one, and until
// one is installed an in-memory one serves. Main thread only.
#pragma once

#include <memory>
#include <string>

namespace ui {

class Clipboard {
public:
    virtual ~Clipboard();

    // The clipboard the program uses.
    static Clipboard& general();
    // Installs the general clipboard (null: a new, empty in-memory one).
    static void setGeneral(std::shared_ptr<Clipboard> clipboard);

    // The text on the clipboard; empty when it holds none.
    virtual std::string text() const = 0;
    // Puts text on the clipboard (replacing what was there).
    virtual void setText(const std::string& text) = 0;
    virtual bool hasText() const { return !text().empty(); }
};

// A clipboard that lives in memory only.
class MemoryClipboard : public Clipboard {
public:
    std::string text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

}  // namespace ui
