/*
 * Shows a one-field prompt and returns at once; the click handler later builds the markup, and the
 * optional second handler reports that the prompt has gone.
 */
#include "compose/LinkPrompt.h"

#include <vector>

#include "services/NSStringZubrik.h"
#include "ui/AlertTextField.h"
#include "ui/AlertView.h"

namespace compose {

std::shared_ptr<ui::AlertView> askForLink(const char* title, const char* format,
                                          std::function<void(const std::string& markup)> insert,
                                          std::function<void()> dismissed) {
    auto tr = [](const char* english) { return NSStringZubrik::ZBdisplayInEnglish(english); };
    auto prompt = std::make_shared<ui::AlertView>(tr(title), "", tr("Cancel"), std::vector<std::string>{tr("OK")});
    prompt->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    if (ui::AlertTextField* field = prompt->textFieldAtIndex(0)) field->setText("http://");
    // Copied because the click comes after this function has returned, when the caller's pointer
    // may no longer be valid.
    const std::string pattern = format;
    prompt->setClickedHandler([pattern, insert = std::move(insert)](ui::AlertView& alert, int index) {
        if (index == alert.cancelButtonIndex()) return;
        ui::AlertTextField* field = alert.textFieldAtIndex(0);
        std::string markup = pattern;
        // `format` must contain "%@", since replace throws when find has no match. Only the first
        // one is replaced: "a%@b" with "x" gives "axb".
        markup.replace(markup.find("%@"), 2, field ? field->text() : std::string());
        insert(markup);
    });
    if (dismissed)
        prompt->setDidDismissHandler([dismissed = std::move(dismissed)](ui::AlertView& alert, int index) {
            if (index != alert.cancelButtonIndex()) dismissed();
        });
    (void)prompt->show();
    return prompt;
}

}  // namespace compose
