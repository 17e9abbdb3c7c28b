/*
 * Turns table items into property-list dictionaries and back. Archiving stores the item's virtual
 * class name first, then lets the item add its own fields through FieldWriter. Unarchiving looks
 * that name up in a table of factories, makes a blank item of the class and has it read its fields
 * through FieldReader. Both directions walk the same field list in each class, so keys can't drift
 * apart, but a class missing from the factory table can be archived and not restored.
 */
#include "toolkit/navigation/KXTableItem.h"

#include <functional>
#include <map>

namespace {

using KXItemMaker = std::function<std::shared_ptr<KXTableItem>()>;

// Built once, on first use. The transparent std::less<> lets makeItemOfClass search with a
// string_view without building a string.
const std::map<std::string, KXItemMaker, std::less<>>& kxItemClasses() {
    static const std::map<std::string, KXItemMaker, std::less<>> classes = [] {
        std::map<std::string, KXItemMaker, std::less<>> m;
        auto add = [&m](auto tag) {
            using T = typename decltype(tag)::type;
            // The key comes from a temporary instance's className(), the same virtual call
            // archive() makes, so the two names match. A kind class that failed to override it
            // would replace its base's entry here.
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

// The base has no archived fields, and userInfo is left out. KXTableActivityItem inherits this
// pair, so its archive holds the class name alone.
void KXTableItem::encodeWithCoder(core::Value& coder) const {}
void KXTableItem::initWithCoder(const core::Value& coder) {}

// A KXTableLink with text "Home" and no URL gives {"$class": "KXTableLink", "text": "Home"}.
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
    // The item is newly made, so a field whose key is absent keeps its constructor's value.
    if (item) item->initWithCoder(archive);
    return item;
}

// ---- fields ----

void KXTableItem::FieldWriter::operator()(const char* key, const std::optional<std::string>& value) const {
    // Tests for presence, not content: a set but empty string is still written and comes back set.
    if (value) coder.set(key, core::Value(*value));
}

void KXTableItem::FieldWriter::operator()(const char* key, const std::optional<double>& time) const {
    if (time) coder.set(key, core::Value::date(*time));
}

void KXTableItem::FieldReader::operator()(const char* key, std::optional<std::string>& field) const {
    const core::Value& v = coder[key];
    if (v.isString()) field = v.stringValue();
}

void KXTableItem::FieldReader::operator()(const char* key, std::optional<double>& time) const {
    const core::Value& v = coder[key];
    if (v.isDate()) time = v.dateValue();
}

// ---- constructors ----

std::shared_ptr<KXTableActivityItem> KXTableActivityItem::itemWithText(std::optional<std::string> text) {
    auto item = std::make_shared<KXTableActivityItem>();
    item->setText(std::move(text));
    return item;
}

// Padding isn't archived, so a restored item gets these 6 points again, whatever it had before.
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
