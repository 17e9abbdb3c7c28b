#include "cells/ForumTree.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
        std::string name = forumNodeName(node);
        const core::Value& id = node["forum_id"];
        if (!name.empty() && !id.isNull()) names.set(id.stringValue(), core::Value(name));
        const core::Value& kids = node["child"];
        if (kids.isArray()) flattenNodes(kids, out, names, links, children);
        const core::Value& url = node["url"];
        const bool link = url.isString() && !url.str().empty();
        if (node["sub_only"].boolValue() || (link && links == LinkForums::Leave)) continue;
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

// The sort key of one name: no name (nullopt) sorts last.
struct SortKey {
    bool named = false;
    bool valid = false;
    std::string_view raw;
    std::string folded;

    explicit SortKey(std::optional<std::string_view> name = std::nullopt) {
        if (!name) return;
        named = true;
        raw = *name;
        valid = core::text::isValidUtf8(raw);
        if (valid) folded = core::text::casefold(raw);
    }
};

// A position being sorted, with the first eight bytes of its folded name
// (big-endian, zero-padded): two different prefixes order two folded names as
// their whole texts do (bytes compare unsigned), so most comparisons read
// this small array alone instead of the names spread over the heap.
struct OrderKey {
    uint64_t prefix = 0;
    uint32_t at = 0;
    bool named = false;
    bool valid = false;
};

uint64_t foldedPrefix(const std::string& folded) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = (prefix << 8) | (i < folded.size() ? uint64_t(static_cast<unsigned char>(folded[i])) : 0);
    return prefix;
}

// The order of ZBCompareForumName, with each name folded once rather than at
// every comparison: named entries first; two valid UTF-8 names by their
// case-folded text, others by their bytes; equal names keep their order.
std::vector<uint32_t> sortedOrder(const std::vector<SortKey>& keys) {
    std::vector<OrderKey> sorted(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        sorted[i] = {keys[i].valid ? foldedPrefix(keys[i].folded) : 0, uint32_t(i), keys[i].named, keys[i].valid};
    std::stable_sort(sorted.begin(), sorted.end(), [&keys](const OrderKey& a, const OrderKey& b) {
        if (!a.named || !b.named) return a.named && !b.named;
        if (a.valid && b.valid) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return keys[a.at].folded.compare(keys[b.at].folded) < 0;
        }
        return keys[a.at].raw.compare(keys[b.at].raw) < 0;
    });
    std::vector<uint32_t> order(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i) order[i] = sorted[i].at;
    return order;
}

template <typename T>
std::vector<T> inOrder(std::vector<T>& from, const std::vector<uint32_t>& order) {
    std::vector<T> out;
    out.reserve(order.size());
    for (uint32_t at : order) out.push_back(std::move(from[at]));
    return out;
}

// The letter sections of names in list order; `nameAt(i)` answers the i-th name.
template <typename NameAt>
SectionRows sectionRowsOf(size_t count, NameAt nameAt) {
    SectionRows out;
    // The letter of the last first character seen, made again only when the
    // first character changes (sorted names share it in long runs).
    std::optional<char32_t> lastFirst;
    std::string letter;
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = nameAt(i);
        std::optional<char32_t> first;
        if (!name.empty()) {
            size_t at = 0;
            first = core::text::decodeAt(name, at);
        }
        if (i == 0 || first != lastFirst) {
            letter = sectionLetter(name);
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
    std::vector<SortKey> keys;
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const core::Value& name = flatten[i]["forum_name"];
        if (name.isString() || name.isData())
            keys.emplace_back(name.isString() ? std::string_view(name.str()) : std::string_view(name.bytes()));
        else
            keys.emplace_back();
    }
    const std::vector<uint32_t> order = sortedOrder(keys);
    keys.clear();
    std::vector<core::Value> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) entries.push_back(std::move(*flatten.at(i)));
    flatten = core::Value(inOrder(entries, order));
}

std::string sectionLetter(const std::string& name) {
    if (name.empty()) return kNoNameSection;
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (first < 0x80) return std::string(1, first >= 'a' && first <= 'z' ? char(first - 32) : char(first));
    size_t i = 0;
    const char32_t c = core::text::decodeAt(name, i);
    return core::text::uppercase(core::text::fromCodePoint(c));
}

SectionRows sectionRows(const core::Value& flatten) {
    std::string spare;
    return sectionRowsOf(flatten.size(), [&](size_t i) -> const std::string& {
        return nameText(flatten[i]["forum_name"], spare);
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
    std::vector<SortKey> keys;
    keys.reserve(made.names.size());
    for (const std::string& name : made.names) keys.emplace_back(std::string_view(name));
    const std::vector<uint32_t> order = sortedOrder(keys);
    keys.clear();
    lists.flatten = core::Value(inOrder(made.entries, order));
    const std::vector<std::string> names = inOrder(made.names, order);
    lists.rows = sectionRowsOf(names.size(), [&](size_t i) -> const std::string& { return names[i]; });
    lists.sections = sectionIndexArray(lists.rows);
    return lists;
}

namespace {

// The text of a value as the name table keys it, without a copy for strings.
std::string_view entryIDText(const core::Value& v, std::string& spare) {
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
    LightWalk(ForumNameList& into, LinkForums kept) : list(into), links(kept) {}

    ForumNameList& list;
    LinkForums links;
    std::vector<size_t> unresolved;
    bool tableNeeded = false;   // an unresolved entry names a parent id
    bool namedEmptyID = false;  // a named node whose id is the empty text
    std::string spare;

    void walk(const core::Value& nodes, std::string_view aboveID, uint32_t aboveSlot) {
        for (const auto& node : nodes.items()) {
            if (!node.isDict()) continue;
            std::string name = forumNodeName(node);
            const core::Value& id = node["forum_id"];
            std::string idString = id.stringValue();
            if (!name.empty() && !id.isNull() && idString.empty()) namedEmptyID = true;
            const core::Value& kids = node["child"];
            if (kids.isArray() && !kids.empty()) {
                uint32_t slot = ForumEntry::kNoParent;
                if (!name.empty() && !id.isNull()) {
                    slot = uint32_t(list.parentNames.size());
                    list.parentNames.push_back(name);
                }
                walk(kids, idString, slot);
            }
            const core::Value& url = node["url"];
            const bool link = url.isString() && !url.str().empty();
            if (node["sub_only"].boolValue() || (link && links == LinkForums::Leave)) continue;
            ForumEntry entry;
            entry.name = std::move(name);
            entry.id = std::move(idString);
            entry.node = &node;
            const std::string_view parentID = entryIDText(node["parent_id"], spare);
            if (!parentID.empty() && parentID == aboveID) {
                // The forum it sits in (nameless: no second line).
                entry.parent = aboveSlot;
            } else {
                unresolved.push_back(list.entries.size());
                if (!parentID.empty()) tableNeeded = true;
            }
            list.entries.push_back(std::move(entry));
        }
    }
};

// The name table of a tree (forum id to name, every named node at any depth,
// the later of two nodes of one id winning), as prepareFlattenDictArray fills
// it; with `only`, the entries of those ids alone.
void treeNameTable(const core::Value& nodes, core::Value& names,
                   const std::unordered_set<std::string>* only = nullptr) {
    if (!nodes.isArray()) return;
    for (const auto& node : nodes.items()) {
        if (!node.isDict()) continue;
        const core::Value& id = node["forum_id"];
        if (!id.isNull()) {
            std::string key = id.stringValue();
            if (!only || only->count(key)) {
                std::string name = forumNodeName(node);
                if (!name.empty()) names.set(std::move(key), core::Value(std::move(name)));
            }
        }
        treeNameTable(node["child"], names, only);
    }
}

// Names the entries' parents from a name table, one slot per parent id.
template <typename Indexes>
void nameEntryParents(ForumNameList& list, const Indexes& which, const core::Value& names) {
    std::unordered_map<std::string, uint32_t> slots;
    std::string spare;
    for (size_t i : which) {
        ForumEntry& entry = list.entries[i];
        const std::string_view parentID = entryIDText((*entry.node)["parent_id"], spare);
        const core::Value& name = names[parentID];
        if (!name.isString()) {
            entry.parent = ForumEntry::kNoParent;
            continue;
        }
        auto [at, made] = slots.try_emplace(std::string(parentID), uint32_t(list.parentNames.size()));
        if (made) list.parentNames.push_back(name.str());
        entry.parent = at->second;
    }
}

}  // namespace

ForumNameList buildForumNameList(const core::Value& tree, LinkForums links) {
    ForumNameList list;
    list.source = tree.isArray() ? tree : core::Value::array();
    LightWalk walk(list, links);
    walk.walk(list.source, {}, ForumEntry::kNoParent);
    if (!walk.unresolved.empty() && (walk.tableNeeded || walk.namedEmptyID)) {
        // The name table's entries of the ids asked for, and no others.
        std::unordered_set<std::string> wanted;
        std::string spare;
        for (size_t i : walk.unresolved) wanted.emplace(entryIDText((*list.entries[i].node)["parent_id"], spare));
        core::Value names = core::Value::dict();
        treeNameTable(list.source, names, &wanted);
        nameEntryParents(list, walk.unresolved, names);
    }
    std::vector<SortKey> keys;
    keys.reserve(list.entries.size());
    for (const ForumEntry& e : list.entries) keys.emplace_back(std::string_view(e.name));
    const std::vector<uint32_t> order = sortedOrder(keys);
    keys.clear();
    list.entries = inOrder(list.entries, order);
    list.rows = sectionRows(list.entries);
    return list;
}

ForumNameList forumNameListOf(const ForumLists& lists) {
    ForumNameList list;
    list.source = lists.flatten.isArray() ? lists.flatten : core::Value::array();
    list.entries.reserve(list.source.size());
    for (const core::Value& record : list.source.items()) {
        ForumEntry entry;
        entry.name = record["forum_name"].stringValue();
        entry.id = record["forum_id"].stringValue();
        entry.node = &record;
        list.entries.push_back(std::move(entry));
    }
    std::vector<size_t> all(list.entries.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    nameEntryParents(list, all, lists.names);
    size_t sectioned = 0;
    for (const auto& section : lists.rows.rows) sectioned += section.size();
    list.rows = sectioned == list.entries.size() ? lists.rows : sectionRows(list.entries);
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
    return sectionRowsOf(entries.size(), [&](size_t i) -> const std::string& { return entries[i].name; });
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
