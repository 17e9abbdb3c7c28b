#include "cells/ForumTree.h"

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/Text.h"
#include "services/ForumRef.h"
#include "services/Records.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

namespace forums {

// The forum's text for one row: no control characters, and a name that shows
// nothing counts as none.
std::string forumNodeName(const core::Value& node) {
    return core::text::singleLine(records::ForumNode(node).name());
}

std::string forumRowTitle(const core::Value& node) {
    std::string name = forumNodeName(node);
    return name.empty() ? std::string("Forum") : name;
}

int64_t forumNodeID(const core::Value& node) { return records::ForumNode(node).forumNumber(); }

bool isCategoryWithChildren(const core::Value& node) {
    const records::ForumNode forum(node);
    return forum.isSubOnly() && forum.hasChildren();
}

const core::Value* CategoryLayout::nodeAt(const core::Value& tree, int section, int row) const {
    if (sectioned()) {
        if (section < 0 || size_t(section) >= tree.size()) return nullptr;
        const core::Value& children = tree[size_t(section)]["child"];
        if (row < 0 || size_t(row) >= children.size()) return nullptr;
        return &children[size_t(row)];
    }
    if (section != 0 || row < 0 || size_t(row) >= tree.size()) return nullptr;
    return &tree[size_t(row)];
}

void checkSubonly(const core::Value& top, CategoryLayout& layout, size_t maxSections) {
    if (maxSections > 0 && top.size() > maxSections) layout.useSectionTitleMode = false;
    for (const auto& node : top.items()) {
        if (!isCategoryWithChildren(node)) {
            layout.subOnly = false;
            layout.useSectionTitleMode = false;
            return;
        }
    }
}

namespace {

// The by-name list in making: the entries and, beside them, their names (the
// forum_name each entry holds), so that sorting and sectioning need not read
// them back out of the entries.
struct Flattened {
    std::vector<core::Value> entries;
    std::vector<std::string> names;
};

void flattenNodes(const core::Value& nodes, Flattened& out, core::Value& names, LinkForums links,
                  ChildLists children) {
    if (!nodes.isArray()) return;
    for (const auto& node : nodes.items()) {
        if (!node.isDict()) continue;
        const records::ForumNode forum(node);
        std::string name = forumNodeName(node);
        // Any id sent names its forum, an empty one too (the light list keys alike).
        const core::Value& id = forum.forumIDValue();
        if (!name.empty() && !id.isNull()) names.set(id.stringValue(), core::Value(name));
        flattenNodes(forum.childList(), out, names, links, children);
        if (forum.isSubOnly() || (forum.isLink() && links == LinkForums::Leave)) continue;
        core::Value entry = node;
        if (children == ChildLists::Drop) entry.remove("child");
        entry.set("forum_name", core::Value(name));
        out.entries.push_back(std::move(entry));
        out.names.push_back(std::move(name));
    }
}

// A name's text without a copy when it is a string (the by-name list's names
// are); `spare` holds the text of anything else.
const std::string& nameText(const core::Value& name, std::string& spare) {
    if (name.isString()) return name.str();
    spare = name.stringValue();
    return spare;
}

// The section letter of a name whose first character is `first`.
std::string letterOf(char32_t first) {
    if (first < 0x80) return std::string(1, first >= 'a' && first <= 'z' ? char(first - 32) : char(first));
    return core::text::uppercase(core::text::fromCodePoint(first));
}

// The first character of a name (nothing when it is empty).
std::optional<char32_t> firstCharacter(std::string_view name) {
    if (name.empty()) return std::nullopt;
    size_t at = 0;
    return core::text::decodeAt(name, at);
}

// The sort keys of a list of names: each name folded once, all of them into
// one text, and a small key per position that the sort moves. No name
// (addNameless) sorts last.
class SortKeys {
public:
    explicit SortKeys(size_t count = 0) {
        keys_.reserve(count);
        raw_.reserve(count);
        firsts_.reserve(count);
        lowFolds_.fill(kUnknown);
    }

    size_t size() const { return keys_.size(); }
    // The first character of the name at a position (nothing when it has
    // none or it is empty), kept so that sections need not read names again.
    std::optional<char32_t> first(uint32_t at) const {
        return firsts_[at] == kNoFirst ? std::nullopt : std::optional<char32_t>(firsts_[at]);
    }

    void addNameless() { add(std::nullopt); }
    void add(std::optional<std::string_view> name) {
        Key key;
        key.at = uint32_t(keys_.size());
        if (name) {
            key.named = true;
            key.valid = core::text::isValidUtf8(*name);
            if (key.valid) {
                key.foldedAt = folded_.size();
                fold(*name);
                key.foldedSize = uint32_t(folded_.size() - key.foldedAt);
            }
        }
        keys_.push_back(key);
        raw_.push_back(name.value_or(std::string_view()));
        const std::optional<char32_t> first = name ? firstCharacter(*name) : std::nullopt;
        firsts_.push_back(first ? *first : kNoFirst);
    }

    // The order of ZBCompareForumName, each name folded once rather than at
    // every comparison: named entries first; two valid UTF-8 names by their
    // case-folded text, others by their bytes; equal names keep their order.
    std::vector<uint32_t> order() {
        for (Key& key : keys_)
            if (key.valid) key.prefix = prefixOf(folded(key));
        // Equal keys are ordered by position: the sort is stable without the
        // buffer of a stable sort.
        std::sort(keys_.begin(), keys_.end(), [this](const Key& a, const Key& b) {
            if (a.named != b.named) return a.named;
            if (a.named) {
                int c;
                if (a.valid && b.valid)
                    c = a.prefix != b.prefix ? (a.prefix < b.prefix ? -1 : 1) : folded(a).compare(folded(b));
                else
                    c = raw_[a.at].compare(raw_[b.at]);
                if (c != 0) return c < 0;
            }
            return a.at < b.at;
        });
        std::vector<uint32_t> out(keys_.size());
        for (size_t i = 0; i < keys_.size(); ++i) out[i] = keys_[i].at;
        return out;
    }

private:
    // A position being sorted, with the first eight bytes of its folded name
    // (big-endian, zero-padded): two different prefixes order two folded
    // names as their whole texts do (bytes compare unsigned), so most
    // comparisons read this small array alone; the rest read the folded
    // names, which lie side by side in one text.
    struct Key {
        uint64_t prefix = 0;
        size_t foldedAt = 0;
        uint32_t foldedSize = 0;
        uint32_t at = 0;
        bool named = false;
        bool valid = false;
    };

    std::string_view folded(const Key& key) const {
        return std::string_view(folded_).substr(key.foldedAt, key.foldedSize);
    }

    static uint64_t prefixOf(std::string_view folded) {
        uint64_t prefix = 0;
        for (size_t i = 0; i < 8; ++i)
            prefix = (prefix << 8) | (i < folded.size() ? uint64_t(static_cast<unsigned char>(folded[i])) : 0);
        return prefix;
    }

    // core::text::casefold appended: letters A to Z here, every other
    // character's folding (which reads no neighbours) asked for once per
    // sort and kept.
    void fold(std::string_view name) {
        for (size_t i = 0; i < name.size();) {
            const unsigned char b = static_cast<unsigned char>(name[i]);
            if (b < 0x80) {
                folded_ += (b >= 'A' && b <= 'Z') ? char(b + 32) : char(b);
                ++i;
                continue;
            }
            const size_t start = i;
            const char32_t c = core::text::decodeAt(name, i);
            uint32_t known = c < lowFolds_.size() ? lowFolds_[c] : kUnknown;
            if (known == kUnknown && c >= lowFolds_.size()) {
                const auto at = highFolds_.find(c);
                if (at != highFolds_.end()) known = at->second;
            }
            if (known == kUnknown) {
                const std::string one = core::text::casefold(name.substr(start, i - start));
                known = uint32_t(pool_.size() << 8 | one.size());
                pool_ += one;
                if (c < lowFolds_.size())
                    lowFolds_[c] = known;
                else
                    highFolds_.emplace(c, known);
            }
            folded_.append(pool_, known >> 8, known & 0xFF);
        }
    }

    // A character's folding: its place in pool_ (shifted by 8) and its length.
    static constexpr uint32_t kUnknown = UINT32_MAX;
    std::array<uint32_t, 0x800> lowFolds_;  // the characters of one or two bytes
    std::unordered_map<char32_t, uint32_t> highFolds_;
    std::string pool_;

    static constexpr char32_t kNoFirst = UINT32_MAX;

    std::vector<Key> keys_;
    std::vector<std::string_view> raw_;
    std::vector<char32_t> firsts_;
    std::string folded_;
};

template <typename T>
std::vector<T> inOrder(std::vector<T>& from, const std::vector<uint32_t>& order) {
    std::vector<T> out;
    out.reserve(order.size());
    for (uint32_t at : order) out.push_back(std::move(from[at]));
    return out;
}

// The letter sections of names in list order, from their first characters:
// `firstAt(i)` answers the i-th name's (nothing for an empty name).
template <typename FirstAt>
SectionRows sectionRowsOfFirsts(size_t count, FirstAt firstAt) {
    SectionRows out;
    // The letter of the last first character seen, made again only when the
    // first character changes (sorted names share it in long runs).
    std::optional<char32_t> lastFirst;
    std::string letter;
    for (size_t i = 0; i < count; ++i) {
        const std::optional<char32_t> first = firstAt(i);
        if (i == 0 || first != lastFirst) {
            letter = first ? letterOf(*first) : std::string(kNoNameSection);
            lastFirst = first;
        }
        if (out.letters.empty() || out.letters.back() != letter) {
            out.letters.push_back(letter);
            out.rows.emplace_back();
        }
        out.rows.back().push_back(i);
    }
    return out;
}

// The same, `nameAt(i)` answering the i-th name.
template <typename NameAt>
SectionRows sectionRowsOf(size_t count, NameAt nameAt) {
    return sectionRowsOfFirsts(count, [&](size_t i) { return firstCharacter(nameAt(i)); });
}

core::Value sectionIndexArray(const SectionRows& rows) {
    core::Value out = core::Value::array();
    for (size_t i = 0; i < rows.sectionCount(); ++i)
        out.push(core::Value{{"section", core::Value(rows.letters[i])}, {"number", core::Value(int64_t(rows.rows[i].size()))}});
    return out;
}

}  // namespace

void prepareFlattenDictArray(const core::Value& nodes, core::Value& flatten, core::Value& names, LinkForums links,
                             ChildLists children) {
    Flattened made;
    flattenNodes(nodes, made, names, links, children);
    for (core::Value& entry : made.entries) flatten.push(std::move(entry));
}

void sortFlattenArray(core::Value& flatten) {
    if (!flatten.isArray()) return;
    // The entries' own texts are read in place: the list does not change
    // while its order is found.
    const size_t n = flatten.size();
    SortKeys keys(n);
    for (size_t i = 0; i < n; ++i) {
        const core::Value& name = flatten[i]["forum_name"];
        if (name.isString() || name.isData())
            keys.add(name.isString() ? std::string_view(name.str()) : std::string_view(name.bytes()));
        else
            keys.addNameless();
    }
    const std::vector<uint32_t> order = keys.order();
    std::vector<core::Value> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) entries.push_back(std::move(*flatten.at(i)));
    flatten = core::Value(inOrder(entries, order));
}

std::string sectionLetter(std::string_view name) {
    const std::optional<char32_t> first = firstCharacter(name);
    return first ? letterOf(*first) : std::string(kNoNameSection);
}

SectionRows sectionRows(const core::Value& flatten) {
    std::string spare;
    return sectionRowsOf(flatten.size(), [&](size_t i) {
        return std::string_view(nameText(flatten[i]["forum_name"], spare));
    });
}

size_t SectionRows::position(int section, int row) const {
    if (section < 0 || size_t(section) >= rows.size()) return core::text::npos;
    if (row < 0 || size_t(row) >= rows[size_t(section)].size()) return core::text::npos;
    return rows[size_t(section)][size_t(row)];
}

int SectionRows::sectionForLetter(const std::string& letter) const {
    for (size_t i = 0; i < letters.size(); ++i)
        if (letters[i] == letter) return int(i);
    return -1;
}

core::Value prepareSectionIndexArray(const core::Value& flatten) { return sectionIndexArray(sectionRows(flatten)); }

ForumLists buildForumLists(const core::Value& tree, LinkForums links, ChildLists children) {
    ForumLists lists;
    lists.tree = tree.isArray() ? tree : core::Value::array();
    // Flattened, sorted and sectioned with the names kept beside the
    // entries: no entry is read back for its name.
    Flattened made;
    flattenNodes(lists.tree, made, lists.names, links, children);
    std::vector<uint32_t> order;
    {
        SortKeys keys(made.names.size());
        for (const std::string& name : made.names) keys.add(std::string_view(name));
        order = keys.order();
    }
    lists.flatten = core::Value(inOrder(made.entries, order));
    const std::vector<std::string> names = inOrder(made.names, order);
    lists.rows = sectionRowsOf(names.size(), [&](size_t i) { return std::string_view(names[i]); });
    lists.sections = sectionIndexArray(lists.rows);
    return lists;
}

namespace {

// A node's fields that the light walk reads, found in one pass over its
// entries (a dictionary's keys are unique).
struct NodeFields {
    const core::Value* name = nullptr;
    const core::Value* id = nullptr;
    const core::Value* child = nullptr;
    const core::Value* url = nullptr;
    const core::Value* subOnly = nullptr;
    const core::Value* parentID = nullptr;

    explicit NodeFields(const core::Value& node) {
        for (const auto& [key, value] : node.entries()) {
            if (key.size() < 3) continue;
            switch (key[0]) {
                case 'f':
                    if (key == "forum_name") name = &value;
                    else if (key == "forum_id") id = &value;
                    break;
                case 'c':
                    if (key == "child") child = &value;
                    break;
                case 'u':
                    if (key == "url") url = &value;
                    break;
                case 's':
                    if (key == "sub_only") subOnly = &value;
                    break;
                case 'p':
                    if (key == "parent_id") parentID = &value;
                    break;
                default:
                    break;
            }
        }
    }
    static const core::Value& of(const core::Value* v) {
        static const core::Value kNothing;
        return v ? *v : kNothing;
    }
};

// True when forumNodeName gives the text as it stands: valid UTF-8 (so a
// name sent as data decodes to its own bytes: without an escape it cannot
// be ISO-2022-JP), no tab, line break or other control character, and no
// white space or format character at either end.
bool showsAsItStands(std::string_view s) {
    if (s.empty()) return true;
    if (!core::text::isValidUtf8(s)) return false;
    char32_t first = 0, last = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t c;
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            c = b;
            ++i;
        } else {
            c = core::text::decodeAt(s, i);
            if (c <= 0x9F || core::text::isNewline(c)) return false;
        }
        if (first == 0) first = c;
        last = c;
    }
    const auto edge = [](char32_t c) { return core::text::isSpaceOrNewline(c) || core::text::isControl(c); };
    return !edge(first) && !edge(last);
}

// The texts of a light list that are not the tree's own: names made fit for
// a row, numbers written out. Elements of a deque never move.
using MadeTexts = std::deque<std::string>;

std::string_view keepText(MadeTexts& made, std::string text) {
    if (text.empty()) return {};
    made.push_back(std::move(text));
    return made.back();
}

// forumNodeName of a node, as a view of its own text when that shows as it
// stands (no copy), else of the made text.
std::string_view nodeNameView(const core::Value& node, const core::Value& name, MadeTexts& made) {
    if (name.isString() && showsAsItStands(name.str())) return name.str();
    if (name.isData() && showsAsItStands(name.bytes())) return name.bytes();
    if (!name.isString() && !name.isData()) return {};
    return keepText(made, forumNodeName(node));
}

// A value's text as the name table keys it (stringValue): the string itself,
// or the text of anything else kept in `made`.
std::string_view idView(const core::Value& id, MadeTexts& made) {
    if (id.isString()) return id.str();
    if (id.isNull()) return {};
    return keepText(made, id.stringValue());
}

// The same, for a look-up only: `spare` holds the text of anything but a string.
std::string_view idLookup(const core::Value& v, std::string& spare) {
    if (v.isString()) return v.str();
    spare = v.stringValue();
    return spare;
}

// The walk that makes the light entries, in the order flattenNodes makes the
// full ones. A parent is named through the structure when the node's
// parent_id is the id of the node it sits in (what the name table answers,
// ids being unique in a forum's tree); the other entries are listed and named
// through a table made afterwards, only when one of them can have a name.
struct LightWalk {
    LightWalk(ForumNameList& into, MadeTexts& texts, LinkForums kept) : list(into), made(texts), links(kept) {}

    ForumNameList& list;
    MadeTexts& made;
    // The entries' sort keys, made while their names are at hand.
    SortKeys keys;
    LinkForums links;
    std::vector<size_t> unresolved;
    bool tableNeeded = false;   // an unresolved entry names a parent id
    bool namedEmptyID = false;  // a named node whose id is the empty text
    std::string spare;

    void walk(const core::Value& nodes, std::string_view aboveID, uint32_t aboveSlot) {
        const std::vector<core::Value>& items = nodes.items();
        for (size_t i = 0; i < items.size(); ++i) {
            // The nodes of a tree lie apart on the heap: the next ones are
            // asked for while this one is read (a dictionary's record, then
            // its entries).
            if (i + 2 < items.size()) __builtin_prefetch(&items[i + 2].entries());
            if (i + 1 < items.size()) __builtin_prefetch(items[i + 1].entries().data());
            const core::Value& node = items[i];
            if (!node.isDict()) continue;
            const NodeFields f(node);
            const std::string_view name = nodeNameView(node, NodeFields::of(f.name), made);
            const bool hasID = f.id && !f.id->isNull();
            const std::string_view id = hasID ? idView(*f.id, made) : std::string_view();
            if (!name.empty() && hasID && id.empty()) namedEmptyID = true;
            if (f.child && f.child->isArray() && !f.child->empty()) {
                uint32_t slot = ForumEntry::kNoParent;
                if (!name.empty() && hasID) {
                    slot = uint32_t(list.parentNames.size());
                    list.parentNames.push_back(name);
                }
                walk(*f.child, id, slot);
            }
            const bool link = f.url && f.url->isString() && !f.url->str().empty();
            if ((f.subOnly && f.subOnly->boolValue()) || (link && links == LinkForums::Leave)) continue;
            ForumEntry entry;
            entry.name = name;
            entry.id = id;
            entry.node = &node;
            const std::string_view parentID = idLookup(NodeFields::of(f.parentID), spare);
            if (!parentID.empty() && parentID == aboveID) {
                // The forum it sits in (nameless: no second line).
                entry.parent = aboveSlot;
            } else {
                unresolved.push_back(list.entries.size());
                if (!parentID.empty()) tableNeeded = true;
            }
            list.entries.push_back(entry);
            keys.add(name);
        }
    }
};

// The name table of a tree as prepareFlattenDictArray fills it (forum id to
// name, every named node at any depth, the later of two nodes of one id
// winning), for the ids asked for alone: names as views (see nodeNameView).
void wantedNames(const core::Value& nodes, std::unordered_map<std::string, std::string_view>& wanted,
                 MadeTexts& made, std::string& spare) {
    if (!nodes.isArray()) return;
    for (const auto& node : nodes.items()) {
        if (!node.isDict()) continue;
        const NodeFields f(node);
        if (f.id && !f.id->isNull()) {
            const auto at = wanted.find(std::string(idLookup(*f.id, spare)));
            if (at != wanted.end()) {
                const std::string_view name = nodeNameView(node, NodeFields::of(f.name), made);
                if (!name.empty()) at->second = name;
            }
        }
        if (f.child) wantedNames(*f.child, wanted, made, spare);
    }
}

// The name table of a tree (forum id to name), as prepareFlattenDictArray fills it.
void treeNameTable(const core::Value& nodes, core::Value& names) {
    if (!nodes.isArray()) return;
    for (const auto& node : nodes.items()) {
        if (!node.isDict()) continue;
        const core::Value& id = node["forum_id"];
        if (!id.isNull()) {
            std::string name = forumNodeName(node);
            if (!name.empty()) names.set(id.stringValue(), core::Value(std::move(name)));
        }
        treeNameTable(node["child"], names);
    }
}

// Names the entries' parents, one slot per parent id, from the names of the
// ids (an id without a name: no parent).
template <typename Indexes, typename NameOf>
void nameEntryParents(ForumNameList& list, const Indexes& which, NameOf nameOf) {
    std::unordered_map<std::string, uint32_t> slots;
    std::string spare;
    for (size_t i : which) {
        ForumEntry& entry = list.entries[i];
        const std::string_view parentID = idLookup((*entry.node)["parent_id"], spare);
        const std::optional<std::string_view> name = nameOf(parentID);
        if (!name) {
            entry.parent = ForumEntry::kNoParent;
            continue;
        }
        auto [at, made] = slots.try_emplace(std::string(parentID), uint32_t(list.parentNames.size()));
        if (made) list.parentNames.push_back(*name);
        entry.parent = at->second;
    }
}

}  // namespace

ForumNameList buildForumNameList(const core::Value& tree, LinkForums links) {
    ForumNameList list;
    list.source = tree.isArray() ? tree : core::Value::array();
    auto made = std::make_shared<MadeTexts>();
    LightWalk walk(list, *made, links);
    walk.walk(list.source, {}, ForumEntry::kNoParent);
    if (!walk.unresolved.empty() && (walk.tableNeeded || walk.namedEmptyID)) {
        // The name table's entries of the ids asked for, and no others.
        std::unordered_map<std::string, std::string_view> wanted;
        std::string spare;
        for (size_t i : walk.unresolved)
            wanted.emplace(std::string(idLookup((*list.entries[i].node)["parent_id"], spare)), std::string_view());
        wantedNames(list.source, wanted, *made, spare);
        nameEntryParents(list, walk.unresolved, [&](std::string_view id) -> std::optional<std::string_view> {
            const auto at = wanted.find(std::string(id));
            if (at == wanted.end() || at->second.empty()) return std::nullopt;
            return at->second;
        });
    }
    const std::vector<uint32_t> order = walk.keys.order();
    list.entries = inOrder(list.entries, order);
    list.rows = sectionRowsOfFirsts(order.size(), [&](size_t i) { return walk.keys.first(order[i]); });
    list.madeTexts = std::move(made);
    return list;
}

ForumNameList forumNameListOf(const ForumLists& lists) {
    ForumNameList list;
    list.source = lists.flatten.isArray() ? lists.flatten : core::Value::array();
    auto made = std::make_shared<MadeTexts>();
    list.entries.reserve(list.source.size());
    for (const core::Value& record : list.source.items()) {
        ForumEntry entry;
        const core::Value& name = record["forum_name"];
        entry.name = name.isString() ? std::string_view(name.str()) : keepText(*made, name.stringValue());
        entry.id = idView(record["forum_id"], *made);
        entry.node = &record;
        list.entries.push_back(entry);
    }
    std::vector<size_t> all(list.entries.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    nameEntryParents(list, all, [&](std::string_view id) -> std::optional<std::string_view> {
        const core::Value& name = lists.names[id];
        if (!name.isString()) return std::nullopt;
        return keepText(*made, name.str());
    });
    size_t sectioned = 0;
    for (const auto& section : lists.rows.rows) sectioned += section.size();
    list.rows = sectioned == list.entries.size() ? lists.rows : sectionRows(list.entries);
    list.madeTexts = std::move(made);
    return list;
}

ForumLists forumListsOf(const ForumNameList& list) {
    ForumLists lists;
    lists.tree = list.source.isArray() ? list.source : core::Value::array();
    std::vector<core::Value> flatten;
    flatten.reserve(list.entries.size());
    for (const ForumEntry& entry : list.entries) {
        core::Value record = entry.node ? *entry.node : core::Value::dict();
        record.remove("child");
        record.set("forum_name", core::Value(entry.name));
        flatten.push_back(std::move(record));
    }
    lists.flatten = core::Value(std::move(flatten));
    treeNameTable(lists.tree, lists.names);
    lists.rows = list.rows;
    lists.sections = sectionIndexArray(lists.rows);
    return lists;
}

SectionRows sectionRows(const std::vector<ForumEntry>& entries) {
    return sectionRowsOf(entries.size(), [&](size_t i) { return entries[i].name; });
}

core::Status storeForumLists(const ForumLists& lists, const ForumRef& forum) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const core::Value minusOne("-1");
    for (core::Status written : {cache.SaveForumArrayLongTermForumURLKeyForumID(lists.tree, forum, kForumArrayKey, minusOne),
                                 cache.SaveForumArrayLongTermForumURLKeyForumID(lists.flatten, forum,
                                                                                kForumFlattenArrayKey, minusOne),
                                 cache.SaveForumArrayLongTermForumURLKeyForumID(lists.sections, forum,
                                                                                kForumSectionIndexKey, minusOne),
                                 cache.SaveForumDictLongTermForumURLKeyForumID(lists.names, forum, kForumNameDictKey,
                                                                               minusOne)})
        if (!written.ok()) return written;
    return core::okStatus();
}

std::optional<ForumLists> loadForumLists(const std::string& forumURL, LinkForums links, ChildLists children) {
    ZBCacheManager& cache = ZBCacheManager::sharedInstance();
    const core::Value minusOne("-1");
    core::Value tree = cache.LoadForumArrayLongTermKeyForumID(forumURL, kForumArrayKey, minusOne);
    if (!tree.isArray() || tree.empty()) return std::nullopt;
    core::Value flatten = cache.LoadForumArrayLongTermKeyForumID(forumURL, kForumFlattenArrayKey, minusOne);
    core::Value names = cache.LoadForumDictLongTermKeyForumID(forumURL, kForumNameDictKey, minusOne);
    if (!flatten.isArray() || !names.isDict()) return buildForumLists(tree, links, children);
    ForumLists lists;
    lists.tree = std::move(tree);
    lists.flatten = std::move(flatten);
    lists.names = std::move(names);
    lists.rows = sectionRows(lists.flatten);
    lists.sections = sectionIndexArray(lists.rows);
    return lists;
}

void filterForumLists(ForumLists& lists, const std::string& text) {
    if (!text.empty()) {
        core::Value kept = core::Value::array();
        for (const auto& entry : lists.flatten.items()) {
            const std::string name = entry["forum_name"].stringValue();
            if (!name.empty() && core::text::containsIgnoringCase(name, text)) kept.push(entry);
        }
        lists.flatten = std::move(kept);
    }
    lists.rows = sectionRows(lists.flatten);
    lists.sections = sectionIndexArray(lists.rows);
}

bool updateSubforumReadStatus(core::Value& node, int64_t id) {
    if (!node.isDict()) return false;
    if (forumNodeID(node) == id && node.has("forum_id")) {
        node.set("new_post", core::Value(false));
        return true;
    }
    core::Value* children = node.find("child");
    return children && updateSubforumReadStatusInList(*children, id);
}

bool updateSubforumReadStatusInList(core::Value& nodes, int64_t id) {
    if (!nodes.isArray()) return false;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (updateSubforumReadStatus(*nodes.at(i), id)) return true;
    return false;
}

void updateForumsReadStatus(core::Value& node) {
    if (!node.isDict()) return;
    node.set("new_post", core::Value(false));
    if (core::Value* children = node.find("child")) clearAllReadMarks(*children);
}

void clearAllReadMarks(core::Value& nodes) {
    if (!nodes.isArray()) return;
    for (size_t i = 0; i < nodes.size(); ++i) updateForumsReadStatus(*nodes.at(i));
}

bool setSubscribedForForumID(core::Value& nodes, int64_t id, bool subscribed) {
    if (!nodes.isArray()) return false;
    bool found = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        core::Value& node = *nodes.at(i);
        if (!node.isDict()) continue;
        if (node.has("forum_id") && forumNodeID(node) == id) {
            node.set("is_subscribed", core::Value(subscribed));
            found = true;
        }
        if (core::Value* children = node.find("child")) found = setSubscribedForForumID(*children, id, subscribed) || found;
    }
    return found;
}

void unsubscribeAllTopLevel(core::Value& nodes) {
    if (!nodes.isArray()) return;
    for (size_t i = 0; i < nodes.size(); ++i) {
        core::Value& node = *nodes.at(i);
        if (!node.isDict()) continue;
        node.set("is_subscribed", core::Value("0"));
        if (core::Value* children = node.find("child"); children && children->isArray())
            for (size_t k = 0; k < children->size(); ++k)
                if (children->at(k)->isDict()) children->at(k)->set("is_subscribed", core::Value(false));
    }
}

}  // namespace forums
