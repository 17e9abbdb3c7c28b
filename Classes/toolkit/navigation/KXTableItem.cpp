#include "toolkit/navigation/KXTableItem.h"

#include <functional>
#include <map>

namespace {

void kxItemEncodeString(core::Value& coder, const char* key, const std::optional<std::string>& value) {
    if (value) coder.set(key, core::Value(*value));
}

// A stored string field; a key that is absent or not a string leaves the field.
void kxItemDecodeString(const core::Value& coder, const char* key, std::optional<std::string>& field) {
    const core::Value& v = coder[key];
    if (v.isString()) field = v.stringValue();
}

using KXItemMaker = std::function<std::shared_ptr<KXTableItem>()>;

const std::map<std::string, KXItemMaker, std::less<>>& kxItemClasses() {
    static const std::map<std::string, KXItemMaker, std::less<>> classes = [] {
        std::map<std::string, KXItemMaker, std::less<>> m;
        auto add = [&m](auto tag) {
            using T = typename decltype(tag)::type;
            m[T().className()] = [] { return std::make_shared<T>(); };
        };
        add(std::type_identity<KXTableItem>());
        add(std::type_identity<KXTableLinkedItem>());
        add(std::type_identity<KXTableTextItem>());
        add(std::type_identity<KXTableCaptionItem>());
        add(std::type_identity<KXTableRightCaptionItem>());
        add(std::type_identity<KXTableSubtextItem>());
        add(std::type_identity<KXTableSubtitleItem>());
        add(std::type_identity<KXTableMoreButton>());
        add(std::type_identity<KXTableMessageItem>());
        add(std::type_identity<KXTableLongTextItem>());
        add(std::type_identity<KXTableGrayTextItem>());
        add(std::type_identity<KXTableSummaryItem>());
        add(std::type_identity<KXTableLink>());
        add(std::type_identity<KXTableButton>());
        add(std::type_identity<KXTableImageItem>());
        add(std::type_identity<KXTableRightImageItem>());
        add(std::type_identity<KXTableActivityItem>());
        add(std::type_identity<KXTableStyledTextItem>());
        add(std::type_identity<KXTableControlItem>());
        add(std::type_identity<KXTableViewItem>());
        return m;
    }();
    return classes;
}

}  // namespace

// ---- KXTableItem ----

KXTableItem::KXTableItem() = default;
KXTableItem::~KXTableItem() = default;

void KXTableItem::encodeWithCoder(core::Value& coder) const {}
void KXTableItem::initWithCoder(const core::Value& coder) {}

core::Value KXTableItem::archive(const KXTableItem& item) {
    core::Value coder = core::Value::dict();
    coder.set(kClassKey, core::Value(std::string(item.className())));
    item.encodeWithCoder(coder);
    return coder;
}

std::shared_ptr<KXTableItem> KXTableItem::makeItemOfClass(std::string_view name) {
    const auto& classes = kxItemClasses();
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second();
}

std::shared_ptr<KXTableItem> KXTableItem::unarchive(const core::Value& archive) {
    if (!archive.isDict()) return nullptr;
    const core::Value& name = archive[kClassKey];
    if (!name.isString()) return nullptr;
    auto item = makeItemOfClass(name.stringValue());
    if (item) item->initWithCoder(archive);
    return item;
}

// ---- fields ----

void KXTableLinkedItem::encodeWithCoder(core::Value& coder) const {
    KXTableItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "URL", URL_);
}

void KXTableLinkedItem::initWithCoder(const core::Value& coder) {
    KXTableItem::initWithCoder(coder);
    kxItemDecodeString(coder, "URL", URL_);
}

void KXTableTextItem::encodeWithCoder(core::Value& coder) const {
    KXTableLinkedItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "text", text_);
}

void KXTableTextItem::initWithCoder(const core::Value& coder) {
    KXTableLinkedItem::initWithCoder(coder);
    kxItemDecodeString(coder, "text", text_);
}

void KXTableCaptionItem::encodeWithCoder(core::Value& coder) const {
    KXTableTextItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "caption", caption_);
}

void KXTableCaptionItem::initWithCoder(const core::Value& coder) {
    KXTableTextItem::initWithCoder(coder);
    kxItemDecodeString(coder, "caption", caption_);
}

void KXTableSubtitleItem::encodeWithCoder(core::Value& coder) const {
    KXTableTextItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "subtitle", subtitle_);
    kxItemEncodeString(coder, "imageURL", imageURL_);
}

void KXTableSubtitleItem::initWithCoder(const core::Value& coder) {
    KXTableTextItem::initWithCoder(coder);
    kxItemDecodeString(coder, "subtitle", subtitle_);
    kxItemDecodeString(coder, "imageURL", imageURL_);
}

void KXTableMessageItem::encodeWithCoder(core::Value& coder) const {
    KXTableTextItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "title", title_);
    kxItemEncodeString(coder, "caption", caption_);
    if (timestamp_) coder.set("timestamp", core::Value::date(*timestamp_));
    kxItemEncodeString(coder, "imageURL", imageURL_);
}

void KXTableMessageItem::initWithCoder(const core::Value& coder) {
    KXTableTextItem::initWithCoder(coder);
    kxItemDecodeString(coder, "title", title_);
    kxItemDecodeString(coder, "caption", caption_);
    const core::Value& time = coder["timestamp"];
    if (time.isDate()) timestamp_ = time.dateValue();
    kxItemDecodeString(coder, "imageURL", imageURL_);
}

void KXTableImageItem::encodeWithCoder(core::Value& coder) const {
    KXTableTextItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "imageURL", imageURL_);
}

void KXTableImageItem::initWithCoder(const core::Value& coder) {
    KXTableTextItem::initWithCoder(coder);
    kxItemDecodeString(coder, "imageURL", imageURL_);
}

void KXTableControlItem::encodeWithCoder(core::Value& coder) const {
    KXTableItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "caption", caption_);
}

void KXTableControlItem::initWithCoder(const core::Value& coder) {
    KXTableItem::initWithCoder(coder);
    kxItemDecodeString(coder, "caption", caption_);
}

void KXTableViewItem::encodeWithCoder(core::Value& coder) const {
    KXTableItem::encodeWithCoder(coder);
    kxItemEncodeString(coder, "caption", caption_);
}

void KXTableViewItem::initWithCoder(const core::Value& coder) {
    KXTableItem::initWithCoder(coder);
    kxItemDecodeString(coder, "caption", caption_);
}

// ---- constructors ----

std::shared_ptr<KXTableActivityItem> KXTableActivityItem::itemWithText(std::optional<std::string> text) {
    auto item = std::make_shared<KXTableActivityItem>();
    item->setText(std::move(text));
    return item;
}

KXTableStyledTextItem::KXTableStyledTextItem() : padding_(6, 6, 6, 6) {}

std::shared_ptr<KXTableStyledTextItem> KXTableStyledTextItem::itemWithText(std::shared_ptr<KXStyledText> text,
                                                                           std::optional<std::string> URL,
                                                                           std::optional<std::string> accessoryURL) {
    auto item = std::make_shared<KXTableStyledTextItem>();
    item->setText(std::move(text));
    item->setURL(std::move(URL));
    item->setAccessoryURL(std::move(accessoryURL));
    return item;
}

std::shared_ptr<KXTableControlItem> KXTableControlItem::itemWithCaption(std::optional<std::string> caption,
                                                                        std::shared_ptr<ui::View> control) {
    auto item = std::make_shared<KXTableControlItem>();
    item->setCaption(std::move(caption));
    item->setControl(std::move(control));
    return item;
}

std::shared_ptr<KXTableViewItem> KXTableViewItem::itemWithCaption(std::optional<std::string> caption,
                                                                  std::shared_ptr<ui::View> view) {
    auto item = std::make_shared<KXTableViewItem>();
    item->setCaption(std::move(caption));
    item->setView(std::move(view));
    return item;
}
