// The forum tree of a forum (the `get_forum` answer) and the lists built from
// it: the category layout, the flattened by-name list sorted without regard to
// case, its letter sections, the name table, the name filter, the read-mark
// search and the subscription marks. Nodes are dictionaries keyed by the
// connector's field names (forum_id, forum_name, child, sub_only, url,
// logo_url, new_post, is_subscribed, can_subscribe, is_protected …); fields
// not named here are kept as they came.
//
// Every entry of the by-name list belongs to exactly one letter section: an
// entry with an empty name to the section "#". Rows are looked up through each
// section's own list of positions, so a letter that has two sections (its
// names not consecutive) and entries without a name never hide a row. The
// stored section records keep their shape {section, number}.
//
// This is the one keeper of the forum tree's lists and of their four cache
// records (storeForumLists / loadForumLists): the forum index and the forum
// picker of a move (ZBMoveController) both build, write and read them here.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"

struct ForumRef;

namespace forums {

// The long-term cache records (forum id "-1").
inline constexpr const char* kForumArrayKey = "connection_forumArray";
inline constexpr const char* kForumFlattenArrayKey = "connection_forumFlattenArray";
inline constexpr const char* kForumSectionIndexKey = "connection_forumSectionIndex";
inline constexpr const char* kForumNameDictKey = "connection_forumNameDict";
inline constexpr const char* kNoNameSection = "#";

// The node's decoded name made fit for one line (core::text::singleLine): ""
// when it has none, it does not decode or it shows nothing (only white space).
std::string forumNodeName(const core::Value& node);
// The name a row shows: the decoded name, or "Forum" when there is none.
std::string forumRowTitle(const core::Value& node);
// The integer value of the node's forum_id (0 when it has none).
int64_t forumNodeID(const core::Value& node);
// A category with sub-forums: sub_only true and a non-empty child list.
bool isCategoryWithChildren(const core::Value& node);

// The category layout flags; both start true and are only ever cleared.
struct CategoryLayout {
    bool subOnly = true;
    bool useSectionTitleMode = true;
    // One section per top-level node, its children as rows.
    bool sectioned() const { return subOnly && useSectionTitleMode; }
    // The node a row of `tree` shows: a top-level node's child when
    // sectioned, else a top-level node in one section; none off the tree.
    const core::Value* nodeAt(const core::Value& tree, int section, int row) const;
};
// More than `maxSections` top-level nodes (0: no limit) clears
// useSectionTitleMode; any top-level node that is not a category with
// sub-forums clears both.
void checkSubonly(const core::Value& top, CategoryLayout& layout, size_t maxSections = 3);

// Which nodes the by-name list holds: the forum index leaves out categories
// and link forums; the guest screen and the forum picker keep link forums.
enum class LinkForums { Leave, Keep };
// Whether a flattened entry keeps the node's `child` list (the forum index
// opens sub-forums from it; the forum picker has no use for it).
enum class ChildLists { Keep, Drop };

// Appends a flattened entry (forum_name decoded to text) of every node, at any
// depth, that is neither a category nor (unless kept) a link forum, children
// before their parent, and fills the name table with every named node.
void prepareFlattenDictArray(const core::Value& nodes, core::Value& flatten, core::Value& names, LinkForums links,
                             ChildLists children = ChildLists::Keep);
// Sorts by name without regard to case (stable).
void sortFlattenArray(core::Value& flatten);
// The section letter of a name: its first character in upper case, "#" when empty.
std::string sectionLetter(std::string_view name);
// The letter sections of a sorted flattened list: one per run of consecutive
// entries with the same letter.
core::Value prepareSectionIndexArray(const core::Value& flatten);

// Positions in the flattened list of each section's rows.
struct SectionRows {
    std::vector<std::string> letters;
    std::vector<std::vector<size_t>> rows;
    size_t sectionCount() const { return letters.size(); }
    // The position of a row (npos outside the sections).
    size_t position(int section, int row) const;
    // The first section whose letter equals the title (-1 when none).
    int sectionForLetter(const std::string& letter) const;
};
SectionRows sectionRows(const core::Value& flatten);

// Everything built from one tree.
struct ForumLists {
    core::Value tree = core::Value::array();
    core::Value flatten = core::Value::array();
    core::Value sections = core::Value::array();
    core::Value names = core::Value::dict();
    // The positions of each section's rows in flatten (what sections counts).
    SectionRows rows;
};
ForumLists buildForumLists(const core::Value& tree, LinkForums links, ChildLists children = ChildLists::Keep);

// The by-name list in its light form, as the forum picker keeps it: an entry
// holds what the order, the sections, the search and a row's second line
// need (its name, its id and the name of the forum it sits in); the rest of a
// row (icon, link, marks) is read from its node when the row is made. The
// texts are views: of the tree's own texts where they show as they stand,
// else of texts the list keeps (madeTexts), so that a list of any size holds
// no string per forum.
struct ForumEntry {
    static constexpr uint32_t kNoParent = UINT32_MAX;
    std::string_view name;  // as forumNodeName: "" when it has none
    std::string_view id;    // forum_id as text
    // The name of the forum it sits in (its parent_id named in the tree), as
    // a position in ForumNameList::parentNames; kNoParent when none is named.
    uint32_t parent = kNoParent;
    // The forum's node inside ForumNameList::source.
    const core::Value* node = nullptr;
};
struct ForumNameList {
    // What the entries' nodes and texts are in (a tree, or kept by-name
    // records). It is never changed: its storage is shared with every copy of
    // the list (and changes made to other copies of its values go to copies
    // of their own), so the nodes and their texts stay where they are while
    // any copy of the list lives.
    core::Value source;
    // The texts that are not the source's own (names made fit for a row, ids
    // sent as numbers), shared by every copy and never changed.
    std::shared_ptr<const std::deque<std::string>> madeTexts;
    std::vector<ForumEntry> entries;
    std::vector<std::string_view> parentNames;
    // The positions of each section's rows in entries.
    SectionRows rows;
    // The name of the forum the entry sits in, or nullptr.
    const std::string_view* parentName(const ForumEntry& entry) const {
        return entry.parent < parentNames.size() ? &parentNames[entry.parent] : nullptr;
    }
};
// The light by-name list of a tree: the entries prepareFlattenDictArray
// makes (with the links given), in the order sortFlattenArray gives them,
// with their sections; an entry's parent named as the name table names it.
ForumNameList buildForumNameList(const core::Value& tree, LinkForums links);
// The light list over by-name records in their kept order (the records of
// the lists, read back from the cache or built), parents from their name table.
ForumNameList forumNameListOf(const ForumLists& lists);
// The records of the index's form for a list built from a tree (entries
// without their child lists): what storeForumLists writes.
ForumLists forumListsOf(const ForumNameList& list);
// The letter sections of light entries, in their order.
SectionRows sectionRows(const std::vector<ForumEntry>& entries);

// The four long-term cache records of the forum's tree, which the forum index
// and the forum picker both write and read: whichever loaded the tree last
// wrote them. A refused write is an error value.
core::Status storeForumLists(const ForumLists& lists, const ForumRef& forum);
// The lists as kept for the forum: the tree, the by-name list and the name
// table as written; the sections are made again from the by-name list (so
// every row has its section, whatever an older record says). A by-name list
// missing beside a tree is built from the tree. Nothing when no tree is kept.
std::optional<ForumLists> loadForumLists(const std::string& forumURL, LinkForums links,
                                         ChildLists children = ChildLists::Keep);

// The name filter: keeps the entries whose name contains the text (without
// regard to case); an empty text keeps everything. Sections are rebuilt.
void filterForumLists(ForumLists& lists, const std::string& text);

// Clears new_post of the first node (the node itself or a descendant, in
// order) whose forum_id has the integer value `id`; true when one matched.
bool updateSubforumReadStatus(core::Value& node, int64_t id);
// The same over a list of nodes; stops at the first match.
bool updateSubforumReadStatusInList(core::Value& nodes, int64_t id);
// Clears new_post of the node and every descendant.
void updateForumsReadStatus(core::Value& node);
// updateForumsReadStatus over every node of the list.
void clearAllReadMarks(core::Value& nodes);
// Sets is_subscribed of every node (at any depth) whose forum_id has the
// value `id`; true when one matched. Never reads outside the list.
bool setSubscribedForForumID(core::Value& nodes, int64_t id, bool subscribed);
// Every top-level node's is_subscribed becomes "0", its direct children's NO.
void unsubscribeAllTopLevel(core::Value& nodes);

}  // namespace forums
