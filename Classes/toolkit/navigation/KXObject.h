// The object of a table row, or of a model change: a table item, a piece of
// styled text, a view (a control, a text view, any view), a plain value (a
// string, a number …), or nothing. Items, styled texts and views compare by
// identity, plain values by value.
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "core/Value.h"

namespace ui {
class View;
}
class KXTableItem;
class KXStyledText;

class KXObject {
public:
    KXObject() = default;
    KXObject(std::nullptr_t) {}
    template <class T, std::enable_if_t<std::is_base_of_v<KXTableItem, T>, int> = 0>
    KXObject(std::shared_ptr<T> item) : item_(std::move(item)) {}
    template <class T, std::enable_if_t<std::is_base_of_v<ui::View, T>, int> = 0>
    KXObject(std::shared_ptr<T> view) : view_(std::move(view)) {}
    KXObject(std::shared_ptr<KXStyledText> text) : styledText_(std::move(text)) {}
    KXObject(core::Value value) : value_(std::move(value)) {}
    KXObject(const char* text) : value_(core::Value(std::string(text))) {}
    KXObject(std::string text) : value_(core::Value(std::move(text))) {}

    bool isNull() const { return !item_ && !view_ && !styledText_ && value_.isNull(); }
    explicit operator bool() const { return !isNull(); }

    const std::shared_ptr<KXTableItem>& item() const { return item_; }
    const std::shared_ptr<ui::View>& view() const { return view_; }
    const std::shared_ptr<KXStyledText>& styledText() const { return styledText_; }
    const core::Value& value() const { return value_; }

    // The item (or view) when it is of class T or derived from it; else null.
    template <class T>
    std::shared_ptr<T> itemAs() const {
        return std::dynamic_pointer_cast<T>(item_);
    }
    template <class T>
    std::shared_ptr<T> viewAs() const {
        return std::dynamic_pointer_cast<T>(view_);
    }

    // Identity for items, styled texts and views; value equality for values.
    bool operator==(const KXObject& o) const {
        return item_ == o.item_ && view_ == o.view_ && styledText_ == o.styledText_ && value_ == o.value_;
    }
    bool operator!=(const KXObject& o) const { return !(*this == o); }

    // What the object says of itself: a string as it stands, a number in
    // decimal, a class name for the others, "(null)" for nothing.
    std::string description() const;

private:
    std::shared_ptr<KXTableItem> item_;
    std::shared_ptr<ui::View> view_;
    std::shared_ptr<KXStyledText> styledText_;
    core::Value value_;
};
