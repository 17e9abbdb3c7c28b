#include "cells/ForumTree.h"

#include <algorithm>
#include <optional>
#include <string_view>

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

// The order of ZBCompareForumName, with each name folded once rather than at
// every comparison: named entries first; two valid UTF-8 names by their
// case-folded text, others by their bytes; equal names keep their order.
std::vector<uint32_t> sortedOrder(const std::vector<SortKey>& keys) {
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&keys](uint32_t ia, uint32_t ib) {
        const SortKey& a = keys[ia];
        const SortKey& b = keys[ib];
        if (!a.named || !b.named) return a.named && !b.named;
        const int c = a.valid && b.valid ? a.folded.compare(b.folded) : a.raw.compare(b.raw);
        return c < 0;
    });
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
