// Table items: the plain values behind table rows, one per row.
//
// An item carries a row's text, caption, subtitle, image address, link and
// the like; a table data source hands it to a cell of the matching class,
// which shows it. Several classes only name a kind that selects a different
// look in the same cell.
//
// Items archive to a keyed archive: a core::Value dictionary holding the
// class name under "$class" and each archived field under its key (a key is
// written only when its value is set). The archive is a property list, so it
// is stored with the platform's plist writer. Fields that are not archived
// (default images, styles, views and controls, the More button's busy flag,
// the activity text, the styled item's text, margin and padding, the linked
// item's accessory address) come back with their initial values.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "toolkit/style/KXStyle.h"

namespace ui {
class View;
class Control;
}  // namespace ui
class KXStyledText;

class KXTableItem : public std::enable_shared_from_this<KXTableItem> {
public:
    static constexpr const char* kClassKey = "$class";

    KXTableItem();
    virtual ~KXTableItem();
    KXTableItem(const KXTableItem&) = delete;
    KXTableItem& operator=(const KXTableItem&) = delete;

    // The class name (the archive's "$class").
    virtual const char* className() const { return "KXTableItem"; }

    // Free data of the owner; data sources find an item's row by it.
    const std::shared_ptr<void>& userInfo() const { return userInfo_; }
    void setUserInfo(std::shared_ptr<void> info) { userInfo_ = std::move(info); }

    // ---- archiving ----
    // Adds the item's archived fields to `coder` (a dictionary); the base
    // class's fields first.
    virtual void encodeWithCoder(core::Value& coder) const;
    // Sets the fields that `coder` holds; the base class's first.
    virtual void initWithCoder(const core::Value& coder);
    // The whole archive of an item, "$class" included.
    static core::Value archive(const KXTableItem& item);
    // A new item of the archived class with the archived fields; null for a
    // class that is not a table item or for anything but a dictionary.
    static std::shared_ptr<KXTableItem> unarchive(const core::Value& archive);
    // A new, blank item of a class by name (null for an unknown name).
    static std::shared_ptr<KXTableItem> makeItemOfClass(std::string_view name);

protected:
    // A class's archived fields are listed once, in a static `fields(self,
    // visit)` that calls its base class's list first and then `visit(key,
    // field)` for each of its own; encoding visits a const item with a
    // FieldWriter, decoding a mutable one with a FieldReader.
    template <class Self, class Visit>
    static void fields(Self&, const Visit&) {}

    // Writes each field that holds a value under its key.
    struct FieldWriter {
        core::Value& coder;
        void operator()(const char* key, const std::optional<std::string>& value) const;
        // A time in seconds, written as a date.
        void operator()(const char* key, const std::optional<double>& time) const;
    };
    // Sets each field whose key holds a value of its kind (a string; a date
    // for a time); an absent key or another kind leaves the field.
    struct FieldReader {
        const core::Value& coder;
        void operator()(const char* key, std::optional<std::string>& field) const;
        void operator()(const char* key, std::optional<double>& time) const;
    };

private:
    std::shared_ptr<void> userInfo_;
};

using KXTableItemPtr = std::shared_ptr<KXTableItem>;

// A class name given as a template argument.
template <size_t N>
struct KXItemClassName {
    char chars[N];
    constexpr KXItemClassName(const char (&name)[N]) { std::copy_n(name, N, chars); }
};

// A kind of item: the fields of `Base` under a class name of its own, which
// the cells read as another look. Each kind is a class of its own:
// `class KXTableLink : public KXTableItemKind<KXTableTextItem, "KXTableLink"> {};`.
template <class Base, KXItemClassName Name>
class KXTableItemKind : public Base {
public:
    const char* className() const override { return Name.chars; }
};

// An item that opens an address when its row is selected.
class KXTableLinkedItem : public KXTableItem {
public:
    const char* className() const override { return "KXTableLinkedItem"; }
    const std::optional<std::string>& URL() const { return URL_; }
    void setURL(std::optional<std::string> url) { URL_ = std::move(url); }
    // Opened by the row's accessory button; not archived.
    const std::optional<std::string>& accessoryURL() const { return accessoryURL_; }
    void setAccessoryURL(std::optional<std::string> url) { accessoryURL_ = std::move(url); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class Self, class Visit>
    static void fields(Self& self, const Visit& visit) {
        KXTableItem::fields(self, visit);
        visit("URL", self.URL_);
    }

private:
    std::optional<std::string> URL_;
    std::optional<std::string> accessoryURL_;
};

class KXTableTextItem : public KXTableLinkedItem {
public:
    // Constructors of the receiving class (a kind class makes that kind).
    template <class T = KXTableTextItem>
    static std::shared_ptr<T> itemWithText(std::optional<std::string> text,
                                           std::optional<std::string> URL = std::nullopt,
                                           std::optional<std::string> accessoryURL = std::nullopt) {
        auto item = std::make_shared<T>();
        item->setText(std::move(text));
        item->setURL(std::move(URL));
        item->setAccessoryURL(std::move(accessoryURL));
        return item;
    }

    const char* className() const override { return "KXTableTextItem"; }
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class Self, class Visit>
    static void fields(Self& self, const Visit& visit) {
        KXTableLinkedItem::fields(self, visit);
        visit("text", self.text_);
    }

private:
    std::optional<std::string> text_;
};

class KXTableCaptionItem : public KXTableTextItem {
public:
    template <class T = KXTableCaptionItem>
    static std::shared_ptr<T> itemWithTextCaption(std::optional<std::string> text, std::optional<std::string> caption,
                                                  std::optional<std::string> URL = std::nullopt,
                                                  std::optional<std::string> accessoryURL = std::nullopt) {
        auto item = itemWithText<T>(std::move(text), std::move(URL), std::move(accessoryURL));
        item->setCaption(std::move(caption));
        return item;
    }

    const char* className() const override { return "KXTableCaptionItem"; }
    const std::optional<std::string>& caption() const { return caption_; }
    void setCaption(std::optional<std::string> caption) { caption_ = std::move(caption); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class Self, class Visit>
    static void fields(Self& self, const Visit& visit) {
        KXTableTextItem::fields(self, visit);
        visit("caption", self.caption_);
    }

private:
    std::optional<std::string> caption_;
};

class KXTableRightCaptionItem : public KXTableItemKind<KXTableCaptionItem, "KXTableRightCaptionItem"> {};

class KXTableSubtextItem : public KXTableItemKind<KXTableCaptionItem, "KXTableSubtextItem"> {};

class KXTableSubtitleItem : public KXTableTextItem {
public:
    template <class T = KXTableSubtitleItem>
    static std::shared_ptr<T> itemWithTextSubtitle(std::optional<std::string> text,
                                                   std::optional<std::string> subtitle,
                                                   std::optional<std::string> imageURL = std::nullopt,
                                                   gfx::Image defaultImage = {},
                                                   std::optional<std::string> URL = std::nullopt,
                                                   std::optional<std::string> accessoryURL = std::nullopt) {
        auto item = itemWithText<T>(std::move(text), std::move(URL), std::move(accessoryURL));
        item->setSubtitle(std::move(subtitle));
        item->setImageURL(std::move(imageURL));
        item->setDefaultImage(std::move(defaultImage));
        return item;
    }

    const char* className() const override { return "KXTableSubtitleItem"; }
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    void setSubtitle(std::optional<std::string> subtitle) { subtitle_ = std::move(subtitle); }
    const std::optional<std::string>& imageURL() const { return imageURL_; }
    void setImageURL(std::optional<std::string> url) { imageURL_ = std::move(url); }
    // Not archived.
    const gfx::Image& defaultImage() const { return defaultImage_; }
    void setDefaultImage(gfx::Image image) { defaultImage_ = std::move(image); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class Self, class Visit>
    static void fields(Self& self, const Visit& visit) {
        KXTableTextItem::fields(self, visit);
        visit("subtitle", self.subtitle_);
        visit("imageURL", self.imageURL_);
    }

private:
    std::optional<std::string> subtitle_;
    std::optional<std::string> imageURL_;
    gfx::Image defaultImage_;
};

// The "load more" row; made with the subtitle constructors.
class KXTableMoreButton : public KXTableItemKind<KXTableSubtitleItem, "KXTableMoreButton"> {
public:
    // The row is busy (not archived).
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool on) { isLoading_ = on; }

private:
    bool isLoading_ = false;
};

class KXTableMessageItem : public KXTableTextItem {
public:
    template <class T = KXTableMessageItem>
    static std::shared_ptr<T> itemWithTitle(std::optional<std::string> title, std::optional<std::string> caption,
                                            std::optional<std::string> text, std::optional<double> timestamp,
                                            std::optional<std::string> imageURL = std::nullopt,
                                            std::optional<std::string> URL = std::nullopt) {
        auto item = itemWithText<T>(std::move(text), std::move(URL));
        item->setTitle(std::move(title));
        item->setCaption(std::move(caption));
        item->setTimestamp(timestamp);
        item->setImageURL(std::move(imageURL));
        return item;
    }

    const char* className() const override { return "KXTableMessageItem"; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& caption() const { return caption_; }
    void setCaption(std::optional<std::string> caption) { caption_ = std::move(caption); }
    // Seconds since 1970.
    const std::optional<double>& timestamp() const { return timestamp_; }
    void setTimestamp(std::optional<double> time) { timestamp_ = time; }
    const std::optional<std::string>& imageURL() const { return imageURL_; }
    void setImageURL(std::optional<std::string> url) { imageURL_ = std::move(url); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class Self, class Visit>
    static void fields(Self& self, const Visit& visit) {
        KXTableTextItem::fields(self, visit);
        visit("title", self.title_);
        visit("caption", self.caption_);
        visit("timestamp", self.timestamp_);
        visit("imageURL", self.imageURL_);
    }

private:
    std::optional<std::string> title_;
    std::optional<std::string> caption_;
    std::optional<double> timestamp_;
    std::optional<std::string> imageURL_;
};

// Kinds of text item.
class KXTableLongTextItem : public KXTableItemKind<KXTableTextItem, "KXTableLongTextItem"> {};
class KXTableGrayTextItem : public KXTableItemKind<KXTableTextItem, "KXTableGrayTextItem"> {};
class KXTableSummaryItem : public KXTableItemKind<KXTableTextItem, "KXTableSummaryItem"> {};
class KXTableLink : public KXTableItemKind<KXTableTextItem, "KXTableLink"> {};
class KXTableButton : public KXTableItemKind<KXTableTextItem, "KXTableButton"> {};

class KXTableImageItem : public KXTableTextItem {
public:
    template <class T = KXTableImageItem>
    static std::shared_ptr<T> itemWithTextImageURL(std::optional<std::string> text,
                                                   std::optional<std::string> imageURL, gfx::Image defaultImage = {},
                                                   KXStylePtr imageStyle = nullptr,
                                                   std::optional<std::string> URL = std::nullopt) {
        auto item = itemWithText<T>(std::move(text), std::move(URL));
        item->setImageURL(std::move(imageURL));
        item->setDefaultImage(std::move(defaultImage));
        item->setImageStyle(std::move(imageStyle));
        return item;
    }

    const char* className() const override { return "KXTableImageItem"; }
    const std::optional<std::string>& imageURL() const { return imageURL_; }
    void setImageURL(std::optional<std::string> url) { imageURL_ = std::move(url); }
    // Not archived.
    const gfx::Image& defaultImage() const { return defaultImage_; }
    void setDefaultImage(gfx::Image image) { defaultImage_ = std::move(image); }
    // Its first image style gives the image's size and content mode; not archived.
    const KXStylePtr& imageStyle() const { return imageStyle_; }
    void setImageStyle(KXStylePtr style) { imageStyle_ = std::move(style); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class Self, class Visit>
    static void fields(Self& self, const Visit& visit) {
        KXTableTextItem::fields(self, visit);
        visit("imageURL", self.imageURL_);
    }

private:
    std::optional<std::string> imageURL_;
    gfx::Image defaultImage_;
    KXStylePtr imageStyle_;
};

class KXTableRightImageItem : public KXTableItemKind<KXTableImageItem, "KXTableRightImageItem"> {};

// A busy row with a message.
class KXTableActivityItem : public KXTableItem {
public:
    static std::shared_ptr<KXTableActivityItem> itemWithText(std::optional<std::string> text);

    const char* className() const override { return "KXTableActivityItem"; }
    // Not archived.
    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text) { text_ = std::move(text); }

private:
    std::optional<std::string> text_;
};

class KXTableStyledTextItem : public KXTableLinkedItem {
public:
    static std::shared_ptr<KXTableStyledTextItem> itemWithText(std::shared_ptr<KXStyledText> text,
                                                               std::optional<std::string> URL = std::nullopt,
                                                               std::optional<std::string> accessoryURL = std::nullopt);

    KXTableStyledTextItem();
    const char* className() const override { return "KXTableStyledTextItem"; }
    const std::shared_ptr<KXStyledText>& text() const { return text_; }
    void setText(std::shared_ptr<KXStyledText> text) { text_ = std::move(text); }
    // Where the label sits in the cell (initially 0 all round).
    const gfx::EdgeInsets& margin() const { return margin_; }
    void setMargin(gfx::EdgeInsets margin) { margin_ = margin; }
    // The label's content inset (initially 6 all round).
    const gfx::EdgeInsets& padding() const { return padding_; }
    void setPadding(gfx::EdgeInsets padding) { padding_ = padding; }

private:
    std::shared_ptr<KXStyledText> text_;
    gfx::EdgeInsets margin_;
    gfx::EdgeInsets padding_;
};

// A row that shows a caption beside a view of the owner's: the caption is
// archived, the view is not. `Self` is the item class its constructor makes.
template <class Self>
class KXTableCaptionedViewItem : public KXTableItem {
public:
    static std::shared_ptr<Self> itemWithCaption(std::optional<std::string> caption, std::shared_ptr<ui::View> view) {
        auto item = std::make_shared<Self>();
        item->setCaption(std::move(caption));
        item->setHeldView(std::move(view));
        return item;
    }

    const std::optional<std::string>& caption() const { return caption_; }
    void setCaption(std::optional<std::string> caption) { caption_ = std::move(caption); }

    void encodeWithCoder(core::Value& coder) const override { fields(*this, FieldWriter{coder}); }
    void initWithCoder(const core::Value& coder) override { fields(*this, FieldReader{coder}); }

protected:
    template <class S, class Visit>
    static void fields(S& self, const Visit& visit) {
        KXTableItem::fields(self, visit);
        visit("caption", self.caption_);
    }

    const std::shared_ptr<ui::View>& heldView() const { return view_; }
    void setHeldView(std::shared_ptr<ui::View> view) { view_ = std::move(view); }

private:
    std::optional<std::string> caption_;
    std::shared_ptr<ui::View> view_;
};

class KXTableControlItem : public KXTableCaptionedViewItem<KXTableControlItem> {
public:
    const char* className() const override { return "KXTableControlItem"; }
    // A platform control (or text view, or editor); not archived.
    const std::shared_ptr<ui::View>& control() const { return heldView(); }
    void setControl(std::shared_ptr<ui::View> control) { setHeldView(std::move(control)); }
};

class KXTableViewItem : public KXTableCaptionedViewItem<KXTableViewItem> {
public:
    const char* className() const override { return "KXTableViewItem"; }
    // Not archived.
    const std::shared_ptr<ui::View>& view() const { return heldView(); }
    void setView(std::shared_ptr<ui::View> view) { setHeldView(std::move(view)); }
};
