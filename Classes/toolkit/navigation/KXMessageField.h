// The header rows of the message composer, described by small model objects:
// a title, whether the row must be filled, and what the row held at the last
// send. Each knows which view edits it and how to save that view's contents
// into a plain value and put them back.
//
// KXMessageRecipientField: a token row (a picker field searching the
// composer's data source). KXMessageTextField: a one-line text row (a picker
// field without a data source); it also carries the body in the list handed
// to the composer's delegate. KXMessageSubjectField marks the subject row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Value.h"
#include "toolkit/navigation/KXObject.h"

namespace ui {
class View;
}
class KXMessageController;

class KXMessageField {
public:
    KXMessageField(std::string title, bool required);
    virtual ~KXMessageField();

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool required() const { return required_; }
    void setRequired(bool required) { required_ = required; }

    // "<title>" here; the subclasses add what they hold.
    virtual std::string description() const;
    // The view that edits the row (the composer owns it); null: no row.
    virtual std::shared_ptr<ui::View> createViewForController(KXMessageController& controller);
    // The view's contents as a plain value (null: nothing to keep).
    virtual core::Value persistField(ui::View& view) const;
    virtual void restoreField(ui::View& view, const core::Value& data) const;

private:
    std::string title_;
    bool required_ = false;
};

using KXMessageFieldPtr = std::shared_ptr<KXMessageField>;

class KXMessageRecipientField : public KXMessageField {
public:
    using KXMessageField::KXMessageField;
    ~KXMessageRecipientField() override;

    // The token objects as of the last send or draft save.
    const std::vector<KXObject>& recipients() const { return recipients_; }
    void setRecipients(std::vector<KXObject> recipients) { recipients_ = std::move(recipients); }

    std::string description() const override;
    std::shared_ptr<ui::View> createViewForController(KXMessageController& controller) override;
    // {"cells": [archive of every token whose object is an item], "text": typed text}.
    core::Value persistField(ui::View& view) const override;
    // Replaces the tokens with the archived ones, in order, then sets the text.
    void restoreField(ui::View& view, const core::Value& data) const override;

private:
    std::vector<KXObject> recipients_;
};

class KXMessageTextField : public KXMessageField {
public:
    using KXMessageField::KXMessageField;
    ~KXMessageTextField() override;

    // The row's text as of the last send.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }

    std::string description() const override;
    std::shared_ptr<ui::View> createViewForController(KXMessageController& controller) override;
    // The view's text.
    core::Value persistField(ui::View& view) const override;
    void restoreField(ui::View& view, const core::Value& data) const override;

private:
    std::string text_;
};

class KXMessageSubjectField : public KXMessageTextField {
public:
    using KXMessageTextField::KXMessageTextField;
    ~KXMessageSubjectField() override;
};
