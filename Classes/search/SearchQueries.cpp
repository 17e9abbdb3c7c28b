/*
 * Turns the search form into a record, the record into a query, and the query into a connector
 * call, then reads the answer back into records. Records are plain dictionaries, so the same shape
 * serves as a saved-list entry and as the argument of the results screen. The second half works on
 * result records: it derives headers and moderation menus from their fields, picks the id an
 * action sends, and writes a finished action back into the matching records. Ids are compared as
 * text throughout, whatever type they arrived in.
 */
#include "search/SearchQueries.h"

#include "cells/TopicCells.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "moderation/ZBModeration.h"
#include "services/NSStringZubrik.h"
#include "services/StoredNumbers.h"

namespace search {

namespace {

// A missing key counts as false, so a menu entry appears only when the record carries the
// permission.
bool flag(const core::Value& record, const char* key) { return record.has(key) && record[key].boolValue(); }

// An id as text, whether it came as a number or as text.
std::string idText(const core::Value& record, const char* key) {
    const core::Value& v = record[key];
    // A numeric id becomes decimal text, so 31 and "31" match the same key in applyResultChange.
    if (v.isNumber()) return std::to_string(v.integerValue());
    return forums::topicText(record, key);
}

}  // namespace

std::string shownText(const char* text) { return NSStringZubrik::ZBdisplayInEnglish(text); }

bool keywordsCanSearch(const std::string& keywords) {
    // Characters, not bytes.
    size_t chars = 0;
    // Counts each UTF-8 character once by skipping continuation bytes (10xxxxxx). "aé" is three
    // bytes but two characters, so it is still too short.
    for (unsigned char c : keywords)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars >= kMinimumKeywordLength;
}

core::Value searchRecordOfForm(const SearchForm& form) {
    core::Value record = core::Value::dict();
    if (!form.keywords.empty()) record.set("str", core::Value(form.keywords));
    // 0 stands for the Topics tab and 1 for Posts, as queryOfRecord reads it back.
    record.set("type", core::Value(int64_t(0)));
    if (form.advanced) {
        if (!form.forumName.empty()) {
            record.set("forumName", core::Value(form.forumName));
            record.set("forumID", core::Value(form.forumID));
            // The address is kept beside the id so that queryOfRecord can tell whether the filter
            // belongs to the forum in use.
            record.set(kSearchForumURLKey, core::Value(form.forumURL));
        }
        if (!form.author.empty()) record.set("author", core::Value(form.author));
        // Written even when false, provided the forum allows it, so searches with and without the
        // option are different records to addSavedSearch.
        if (form.canAdvancedSearch) record.set("titleonly", core::Value(form.titleOnly));
    }
    return record;
}

bool addSavedSearch(core::Value& saved, const core::Value& record) {
    // A value that is not a list, such as a setting never stored, is replaced by an empty list.
    if (!saved.isArray()) saved = core::Value::array();
    for (const core::Value& r : saved.items())
        if (r == record) return false;
    // The list is rebuilt to put the new record first: [A, B] with C added becomes [C, A, B].
    std::vector<core::Value> items;
    items.reserve(saved.size() + 1);
    items.push_back(record);
    for (const core::Value& r : saved.items()) items.push_back(r);
    saved = core::Value(std::move(items));
    return true;
}

core::Value loadSavedSearches() {
    core::Value saved = core::Settings::shared().valueForKey(kSavedSearchesKey);
    if (!saved.isArray()) return core::Value::array();
    // Only records are searches.
    core::Value out = core::Value::array();
    // Dropped entries shift the indexes, so rows must refer to this returned list and not to the
    // stored one.
    for (const core::Value& r : saved.items())
        if (r.isDict()) out.push(r);
    return out;
}

void storeSavedSearches(const core::Value& saved) { core::Settings::shared().set(kSavedSearchesKey, saved); }

SearchQuery queryOfRecord(const core::Value& record, bool canAdvancedSearch, const std::string& currentForumURL) {
    SearchQuery q;
    q.keywords = forums::topicText(record, "str");
    // Anything but 1 opens the Topics tab.
    q.firstTab = record["type"].integerValue() == 1 ? ResultTab::Posts : ResultTab::Topics;
    q.author = forums::topicText(record, "author");
    q.forumID = forums::topicText(record, "forumID");
    // Only the forum id is dropped on a mismatch; keywords and author still apply, so the search
    // then covers the whole current forum.
    if (record.has(kSearchForumURLKey) && forums::topicText(record, kSearchForumURLKey) != currentForumURL)
        q.forumID.clear();  // another forum's board
    // Without advanced search the option stays off, even if the record was saved with it on.
    if (canAdvancedSearch) q.titleOnly = record["titleonly"].boolValue();
    return q;
}

core::Value postsRecordOfQuery(const SearchQuery& query, const std::string& forumURL) {
    core::Value record = core::Value::dict();
    if (!query.keywords.empty()) record.set("str", core::Value(query.keywords));
    record.set("type", core::Value(int64_t(1)));
    // The query carries no forum name, so this record has none either, and its row in the saved
    // list shows no forum badge.
    if (!query.forumID.empty()) {
        record.set("forumID", core::Value(query.forumID));
        record.set(kSearchForumURLKey, core::Value(forumURL));
    }
    if (!query.author.empty()) record.set("author", core::Value(query.author));
    return record;
}

SearchCall plainSearchCall(const SearchQuery& query, ResultTab tab, const std::string& searchID) {
    SearchCall call;
    call.method = tab == ResultTab::Topics ? "search_topic" : "search_post";
    call.params = {core::Value::data(query.keywords), core::Value(int64_t(0)), core::Value(int64_t(19))};
    // The search id is the optional fourth parameter. It must come last, since the call's
    // parameters are positional.
    if (!searchID.empty()) call.params.push_back(core::Value(searchID));
    return call;
}

SearchCall advancedSearchCall(const SearchQuery& query, ResultTab tab, const std::string& searchID, int64_t page,
                              int64_t perPage) {
    // Empty filters are left out of the dictionary altogether instead of being sent as blanks.
    core::Value s = core::Value::dict();
    if (!searchID.empty()) s.set("searchid", core::Value(searchID));
    if (!query.keywords.empty()) s.set("keywords", core::Value::data(query.keywords));
    s.set("perpage", core::Value(perPage));
    s.set("page", core::Value(page + 1));
    s.set("showposts", core::Value(tab == ResultTab::Posts));
    if (!query.author.empty()) s.set("searchuser", core::Value::data(query.author));
    if (!query.forumID.empty()) s.set("forumid", core::Value(query.forumID));
    s.set("titleonly", core::Value(query.titleOnly));
    return SearchCall{"search", {s}};
}

std::optional<SearchAnswer> readSearchAnswer(const core::Value& answer, ResultTab tab, bool advanced) {
    if (!answer.isDict()) return std::nullopt;
    SearchAnswer out;
    const core::Value& id = answer["search_id"];
    // An empty or non-text id leaves searchID unset, so a caller can tell that there is none to
    // send with the next call.
    if (id.isString() && !id.str().empty()) out.searchID = id.str();
    const char* key = tab == ResultTab::Topics ? "topics" : "posts";
    const core::Value* list = &answer[key];
    if (!list->isArray() && tab == ResultTab::Posts && !advanced && !answer.has("posts")) list = &answer["topics"];
    // A dictionary without a usable list still gives an answer, with no records; nullopt is kept
    // for answers that are not dictionaries.
    if (list->isArray())
        for (const core::Value& r : list->items())
            if (r.isDict()) out.records.push(r);
    if (advanced)
        out.total = storednumbers::count(answer[tab == ResultTab::Topics ? "total_topic_num" : "total_post_num"], 0);
    return out;
}

const char* resultIDKey(ResultTab tab) { return tab == ResultTab::Topics ? "topic_id" : "post_id"; }

bool hasMoreResults(int64_t perPage, int64_t page, int64_t total) {
    if (perPage < 1 || page < 0) return false;
    // With 20 per page and a total of 40, page 0 gives 20 < 40, so more exist; page 1 gives 40 <
    // 40, so the list ends there.
    return perPage * (page + 1) < total;
}

std::string resultHeaderText(const core::Value& record, ResultTab tab) {
    if (tab == ResultTab::Topics)
        return core::format("@ %@", {core::Value(forums::topicText(record, "forum_name"))});
    return forums::topicText(record, "topic_title");
}

// Only neighbours are compared: forums A, A, B, A give headers at 0, 2 and 3, the second A group
// getting its own.
bool resultHasHeader(const core::Value& records, size_t index, ResultTab tab) {
    if (index >= records.size()) return false;
    if (index == 0) return true;
    return resultHeaderText(records[index], tab) != resultHeaderText(records[index - 1], tab);
}

std::vector<MenuEntry> resultMenu(const core::Value& record, ResultTab tab) {
    std::vector<MenuEntry> out;
    // Lock and Stick send the topic id, so without one actionItemID would have nothing to send.
    const bool topicKnown = tab == ResultTab::Topics || !idText(record, "topic_id").empty();
    if (flag(record, "can_delete"))
        out.push_back(flag(record, "is_deleted") ? MenuEntry{ResultAction::Undelete, "Undelete"}
                                                 : MenuEntry{ResultAction::Delete, "Delete"});
    if (flag(record, "can_approve"))
        out.push_back(flag(record, "is_approved") ? MenuEntry{ResultAction::Unapprove, "Unapprove"}
                                                  : MenuEntry{ResultAction::Approve, "Approve"});
    if (flag(record, "can_close") && topicKnown)
        out.push_back(flag(record, "is_closed") ? MenuEntry{ResultAction::Unlock, "Unlock"}
                                                : MenuEntry{ResultAction::Lock, "Lock"});
    if (flag(record, "can_stick") && topicKnown)
        out.push_back(flag(record, "is_sticky") ? MenuEntry{ResultAction::Unstick, "Unstick"}
                                                : MenuEntry{ResultAction::Stick, "Stick"});
    if (flag(record, "can_move")) out.push_back({ResultAction::Move, "Move"});
    // The entry disappears once is_ban is set, which applyResultChange does after a ban.
    if (flag(record, "can_ban") && !flag(record, "is_ban")) out.push_back({ResultAction::Ban, "Ban User"});
    return out;
}

// The id chosen here has to be of the kind applyResultChange looks up: a topic id, a post id or,
// for a ban, the author's name.
std::string actionItemID(const core::Value& record, ResultTab tab, ResultAction action) {
    switch (action) {
        case ResultAction::Lock:
        case ResultAction::Unlock:
        case ResultAction::Stick:
        case ResultAction::Unstick: return idText(record, "topic_id");
        case ResultAction::Ban: return forums::topicText(record, "post_author_name");
        default: return idText(record, resultIDKey(tab));
    }
}

// The number is used by applyResultChange as an index, so moderation's numbering and ChangeCode
// must agree.
std::optional<int> changeCodeOfResult(const std::string& name) { return moderation::resultCode(name); }

ChangeOutcome applyResultChange(core::Value& records, ResultTab tab, int code, const std::string& key) {
    ChangeOutcome outcome;
    // An empty key is refused because it would equal the empty id text of records that lack the
    // field.
    if (!records.isArray() || key.empty()) return outcome;
    // The rows of kChanges follow ChangeCode order, since the code indexes them directly:
    // kPostUndeleted is 3, and row 3 sets is_deleted to "0" by post id. A new code needs its row
    // at the same position.
    struct Change {
        const char* field;
        const char* value;
        bool postKey;  // found by post id (else by topic id)
        bool searchAgain;
    };
    // Topic results find their records by topic id (on the Posts tab: every
    // post of that topic), post results by post id.
    static const Change kChanges[] = {
        {"is_deleted", "1", false, true},  {"is_deleted", "0", false, false}, {"is_deleted", "1", true, true},
        {"is_deleted", "0", true, false},  {"is_approved", "1", false, false}, {"is_approved", "0", false, false},
        {"is_approved", "1", true, false}, {"is_approved", "0", true, false},  {"is_closed", "1", false, false},
        {"is_closed", "0", false, false},  {"is_sticky", "1", false, false},   {"is_sticky", "0", false, false},
        {nullptr, nullptr, false, true},   {nullptr, nullptr, true, true},
    };
    // Handled before the table, which has 14 rows (0 to 13) while kMemberBanned is 14. Every
    // record of that author is marked, not just the one acted on.
    if (code == kMemberBanned) {
        for (size_t i = 0; i < records.size(); ++i) {
            if (forums::topicText(records[i], "post_author_name") != key) continue;
            core::Value changed = records[i];
            changed.set("is_ban", core::Value("1"));
            changed.set("is_deleted", core::Value("1"));
            records.setAt(i, std::move(changed));
            outcome.matched = true;
        }
        return outcome;
    }
    if (code < 0 || size_t(code) >= std::size(kChanges)) return outcome;
    const Change& c = kChanges[size_t(code)];
    // A topic result on the Topics tab, or any result naming the tab's own
    // record kind; a post result never matches topics.
    if (c.postKey && tab == ResultTab::Topics) return outcome;
    const char* idKey = c.postKey ? "post_id" : "topic_id";
    for (size_t i = 0; i < records.size(); ++i) {
        if (idText(records[i], idKey) != key) continue;
        outcome.matched = true;
        // A move has no field to change; the match noted above is what makes the list be searched
        // again.
        if (!c.field) continue;
        core::Value changed = records[i];
        changed.set(c.field, core::Value(c.value));
        records.setAt(i, std::move(changed));
    }
    // Without a match this stays false, so a tab that does not hold the item is not searched again
    // on its account.
    outcome.searchAgain = outcome.matched && c.searchAgain;
    return outcome;
}

}  // namespace search
