/*
 * Builds the views for the composer's header rows and turns their contents into plain values and
 * back. The fields keep no pointer to the view they create; it is handed in again for persistField
 * and restoreField, which find out by dynamic_cast what it can hold. Both calls of a class must
 * agree on the shape of the value: a dictionary for recipients, a bare string for text rows.
 */
#include "toolkit/navigation/KXMessageField.h"

#include "toolkit/navigation/KXMessageController.h"
#include "toolkit/navigation/KXPickerTextField.h"
#include "toolkit/navigation/KXTableItem.h"
#include "ui/Button.h"

KXMessageField::KXMessageField(std::string title, bool required) : title_(std::move(title)), required_(required) {}
KXMessageField::~KXMessageField() = default;
KXMessageRecipientField::~KXMessageRecipientField() = default;
KXMessageTextField::~KXMessageTextField() = default;
KXMessageSubjectField::~KXMessageSubjectField() = default;

std::string KXMessageField::description() const { return title_; }

std::shared_ptr<ui::View> KXMessageField::createViewForController(KXMessageController&) { return nullptr; }

core::Value KXMessageField::persistField(ui::View&) const { return {}; }

void KXMessageField::restoreField(ui::View&, const core::Value&) const {}

// ---- recipients

std::string KXMessageRecipientField::description() const {
    // With the title "To" and two items whose texts are Ann and Bob, the result is "To (Ann,
    // Bob)"; with no recipients it is "To ()". An object that is no text item, or has no text, is
    // named by its own description.
    std::string names;
    for (const KXObject& r : recipients_) {
        if (!names.empty()) names += ", ";
        if (auto item = r.itemAs<KXTableTextItem>(); item && item->text()) {
            names += *item->text();
        } else {
            names += r.description();
        }
    }
    return title() + " (" + names + ")";
}

std::shared_ptr<ui::View> KXMessageRecipientField::createViewForController(KXMessageController& controller) {
    auto field = ui::View::make<KXPickerTextField>();
    field->setDataSource(controller.dataSource());
    field->setAutocorrectionType(ui::AutocorrectionType::No);
    field->setAutocapitalizationType(ui::AutocapitalizationType::None);
    field->setRightViewMode(ui::TextFieldViewMode::Always);
    if (controller.showsRecipientPicker()) {
        auto button = ui::View::make<ui::Button>(ui::ButtonType::ContactAdd);
        // The button belongs to a view the composer owns, so a strong pointer in the action would
        // keep the composer alive through its own button. The weak pointer is checked at each tap,
        // and the raw pointer is used only when the composer still exists.
        std::weak_ptr<ui::ViewController> owner = controller.weak_from_this();
        KXMessageController* composer = &controller;
        button->addAction(
            ui::TouchUpInside,
            [owner, composer] {
                if (owner.lock()) composer->showRecipientPicker();
            },
            composer);
        field->setRightView(button);
    }
    return field;
}

core::Value KXMessageRecipientField::persistField(ui::View& view) const {
    core::Value saved = core::Value::dict();
    // The picker is tested first because it has tokens to save as well; a plain text field gives
    // only its text. For a view of neither kind the dictionary stays empty.
    if (auto* picker = dynamic_cast<KXPickerTextField*>(&view)) {
        core::Value cells = core::Value::array();
        for (const KXObject& object : picker->cells()) {
            if (object.item()) cells.push(KXTableItem::archive(*object.item()));
        }
        saved.set("cells", std::move(cells));
        if (picker->hasText()) saved.set("text", core::Value(picker->text()));
    } else if (auto* field = dynamic_cast<ui::TextField*>(&view)) {
        if (!field->text().empty()) saved.set("text", core::Value(field->text()));
    }
    return saved;
}

void KXMessageRecipientField::restoreField(ui::View& view, const core::Value& data) const {
    if (auto* picker = dynamic_cast<KXPickerTextField*>(&view)) {
        // Old tokens go first, even when the data holds no cells, so restoring twice does not
        // double them.
        picker->removeAllCells();
        const core::Value& cells = data["cells"];
        if (cells.isArray()) {
            for (const core::Value& archived : cells.items()) {
                // An archive that gives no item is skipped; the remaining tokens keep their order.
                if (auto item = KXTableItem::unarchive(archived)) picker->addCellWithObject(KXObject(item));
            }
        }
        // Nothing left to stand on: no marker without tokens.
        if (picker->cellViews().empty() && !picker->hasText()) picker->setText("");
    }
    // This is a separate test, not an else branch, so a picker also gets its typed text back once
    // its tokens are in place. Without a saved "text" string this step changes nothing.
    if (auto* field = dynamic_cast<ui::TextField*>(&view); field && data["text"].isString()) {
        field->setText(data["text"].stringValue());
    }
}

// ---- text

std::string KXMessageTextField::description() const { return title() + " " + text_; }

std::shared_ptr<ui::View> KXMessageTextField::createViewForController(KXMessageController&) {
    return ui::View::make<KXPickerTextField>();
}

core::Value KXMessageTextField::persistField(ui::View& view) const {
    // An empty row is saved as an empty string, not as null, so restoring it clears the field.
    // Null data, by contrast, leaves the field as it is.
    if (auto* field = dynamic_cast<ui::TextField*>(&view)) return core::Value(field->text());
    return {};
}

void KXMessageTextField::restoreField(ui::View& view, const core::Value& data) const {
    if (auto* field = dynamic_cast<ui::TextField*>(&view); field && data.isString()) field->setText(data.stringValue());
}
