#include "cells/ForumTree.h"

#include <algorithm>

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

void prepareFlattenDictArray(const core::Value& nodes, core::Value& flatten, core::Value& names, LinkForums links,
                             ChildLists children) {
    if (!nodes.isArray()) return;
    for (const auto& node : nodes.items()) {
        if (!node.isDict()) continue;
        const std::string name = forumNodeName(node);
        const core::Value& id = node["forum_id"];
        if (!name.empty() && !id.isNull()) names.set(id.stringValue(), core::Value(name));
        if (node["child"].isArray()) prepareFlattenDictArray(node["child"], flatten, names, links, children);
        const bool link = node["url"].isString() && !node["url"].str().empty();
        if (node["sub_only"].boolValue() || (link && links == LinkForums::Leave)) continue;
        core::Value entry = node;
        entry.set("forum_name", core::Value(name));
        if (children == ChildLists::Drop) entry.remove("child");
        flatten.push(std::move(entry));
    }
}

void sortFlattenArray(core::Value& flatten) {
    if (!flatten.isArray()) return;
    // The order of ZBCompareForumName, with each name folded once rather
    // than at every comparison: named entries first; two valid UTF-8 names
    // by their case-folded text, others by their bytes.
    struct SortKey {
        bool named = false;
        bool valid = false;
        std::string raw;
        std::string folded;
        size_t at = 0;
    };
    std::vector<SortKey> keys(flatten.size());
    for (size_t i = 0; i < flatten.size(); ++i) {
        SortKey& k = keys[i];
        k.at = i;
        const core::Value& name = flatten[i]["forum_name"];
        if (!name.isString() && !name.isData()) continue;
        k.named = true;
        k.raw = name.isString() ? name.str() : name.bytes();
        k.valid = core::text::isValidUtf8(k.raw);
        if (k.valid) k.folded = core::text::casefold(k.raw);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (!a.named || !b.named) return a.named && !b.named;
        const int c = a.valid && b.valid ? a.folded.compare(b.folded) : a.raw.compare(b.raw);
        return c < 0;
    });
    std::vector<core::Value> items;
    items.reserve(keys.size());
    for (const SortKey& k : keys) items.push_back(flatten[k.at]);
    flatten = core::Value(std::move(items));
}

std::string sectionLetter(const std::string& name) {
    if (name.empty()) return kNoNameSection;
    size_t i = 0;
    const char32_t first = core::text::decodeAt(name, i);
    return core::text::uppercase(core::text::fromCodePoint(first));
}

SectionRows sectionRows(const core::Value& flatten) {
    SectionRows out;
    for (size_t i = 0; i < flatten.size(); ++i) {
        const std::string letter = sectionLetter(flatten[i]["forum_name"].stringValue());
        if (out.letters.empty() || out.letters.back() != letter) {
            out.letters.push_back(letter);
            out.rows.emplace_back();
        }
        out.rows.back().push_back(i);
    }
    return out;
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

core::Value prepareSectionIndexArray(const core::Value& flatten) {
    const SectionRows rows = sectionRows(flatten);
    core::Value out = core::Value::array();
    for (size_t i = 0; i < rows.sectionCount(); ++i)
        out.push(core::Value{{"section", core::Value(rows.letters[i])}, {"number", core::Value(int64_t(rows.rows[i].size()))}});
    return out;
}

ForumLists buildForumLists(const core::Value& tree, LinkForums links, ChildLists children) {
    ForumLists lists;
    lists.tree = tree.isArray() ? tree : core::Value::array();
    prepareFlattenDictArray(lists.tree, lists.flatten, lists.names, links, children);
    sortFlattenArray(lists.flatten);
    lists.sections = prepareSectionIndexArray(lists.flatten);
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
    lists.sections = prepareSectionIndexArray(lists.flatten);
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
    lists.sections = prepareSectionIndexArray(lists.flatten);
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
