// The toolkit's growing text editor in its faces: empty with a placeholder,
// one line, grown to several lines, capped at a maximum (scrolling inside)
// and with the extra empty line the composer asks for.
#include <memory>
#include <string>

#include "Gallery.h"
#include "graphics/Font.h"
#include "toolkit/navigation/KXTextEditor.h"
#include "ui/Label.h"

namespace {

// Builds one gallery page that stacks five text editors, each under a caption, and registers it
// during static initialisation. A table of samples drives a single loop, so a new case needs just
// another row in it. Each editor starts with height 0, and the height it has after its text is set
// decides where the next caption goes.
std::shared_ptr<ui::View> buildEditorPage(ui::Size size) {
    auto page = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    page->setBackgroundColor(ui::Color(0.93, 0.93, 0.95));
    struct Sample {
        const char* caption;
        const char* text;
        // The samples without a cap pass 0; the capped one passes 3 for a text of five lines.
        int maxLines;
        bool extraLine;
    };
    const Sample samples[] = {
        {"Empty, with a placeholder", "", 0, false},
        {"One line", "A short reply", 0, false},
        {"Grown with the text", "A longer message that wraps onto more lines as it is typed, growing the editor", 0,
         false},
        {"At most three lines", "one\ntwo\nthree\nfour\nfive", 3, false},
        {"With the extra line", "Dear all,\nthanks", 0, true},
    };
    double y = 10;
    for (const Sample& s : samples) {
        auto caption = ui::View::make<ui::Label>(ui::Rect(12, y, size.width - 24, 18));
        caption->setText(s.caption);
        caption->setFont(gfx::Font::boldSystem(13));
        caption->setBackgroundColor(std::nullopt);
        page->addSubview(caption);
        y += 20;
        auto editor = ui::View::make<KXTextEditor>(ui::Rect(8, y, size.width - 16, 0));
        editor->setBackgroundColor(ui::Color::white());
        editor->setFont(gfx::Font::system(15));
        editor->setPlaceholder("Message");
        editor->setMaxNumberOfLines(s.maxLines);
        editor->setShowsExtraLine(s.extraLine);
        page->addSubview(editor);
        editor->sizeToFit();
        editor->setText(s.text);
        // Has to follow setText, so that the frame read here reflects the text. An editor reaching
        // from 30 to 66 would put the next caption at 78.
        y = editor->frame().maxY() + 12;
    }
    return page;
}

const bool editorPageRegistered = gallery::addPage("toolkit-text-editor", 72, buildEditorPage);

}  // namespace
