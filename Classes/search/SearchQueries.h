// What a search is and how it is asked: the search record (one search and one
// entry of the saved-search list), the connector calls of plain and advanced
// searches, their answers, paging, the section headers of the results, and
// the moderation menu of a result with the change each result makes.
//
// The screens (ZBNewSearchController, ZBNewSearchResultViewController) only
// hold the lists. Result rows are the common row builders of cells/TopicCells
// (makeTopicCells, makePostCells with currentRecordRowOptions), which the member
// lists and the moderation queues use too. A moderation result finds its record
// by the key it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "moderation/ModerationDialogs.h"

namespace search {

// The two result tabs.
enum class ResultTab { Topics = 0, Posts = 1 };

// The settings entry of the saved searches, newest first.
inline constexpr const char* kSavedSearchesKey = "VTRL_savedSearches";
// A search record's entry for the forum its forum filter belongs to.
inline constexpr const char* kSearchForumURLKey = "forumURL";
// Keywords shorter than this start no search.
inline constexpr size_t kMinimumKeywordLength = 3;

// A text of the search screens as the user's language shows it.
std::string shownText(const char* text);

// Whether the keywords may start a search (three characters or more).
bool keywordsCanSearch(const std::string& keywords);

// What the form holds when a search starts.
struct SearchForm {
    std::string keywords;
    bool advanced = false;       // the advanced rows are shown
    bool canAdvancedSearch = false;
    bool titleOnly = false;
    std::string author;
    std::string forumName;       // the forum filter (empty: all forums)
    std::string forumID;         // its id, the text the forum sent
    std::string forumURL;        // the forum the search is made in
};
// The search record of the form: "str", "type" 0, and with the advanced rows
// "forumName", "forumID" (and the forum's address), "author", "titleonly".
core::Value searchRecordOfForm(const SearchForm& form);

// Puts `record` at the front of the saved list unless an equal record is
// there already (which keeps its place). Answers whether it was added.
bool addSavedSearch(core::Value& saved, const core::Value& record);
core::Value loadSavedSearches();
void storeSavedSearches(const core::Value& saved);

// One search as the results screen runs it, from a record.
struct SearchQuery {
    std::string keywords;
    ResultTab firstTab = ResultTab::Topics;
    std::string author;
    std::string forumID;         // empty: every forum
    bool titleOnly = false;
};
// A record's forum filter applies only in the forum it was made in; a record
// made before records kept their forum runs as it is.
SearchQuery queryOfRecord(const core::Value& record, bool canAdvancedSearch, const std::string& currentForumURL);

// The saved record of the Posts tab's first visit: "str", "type" 1,
// "forumID" and "author" (each only when not empty), and the forum's address
// with a forum filter.
core::Value postsRecordOfQuery(const SearchQuery& query, const std::string& forumURL);

// ---- the calls ----
struct SearchCall {
    std::string method;
    std::vector<core::Value> params;
};
// A plain search: results 0 to 19 of the tab.
SearchCall plainSearchCall(const SearchQuery& query, ResultTab tab, const std::string& searchID);
// An advanced search: `page` counts from 0 (the call asks page + 1).
SearchCall advancedSearchCall(const SearchQuery& query, ResultTab tab, const std::string& searchID, int64_t page,
                              int64_t perPage);

// What a dictionary answer gives a tab.
struct SearchAnswer {
    core::Value records = core::Value::array();
    std::optional<std::string> searchID;  // a non-empty text only
    int64_t total = 0;                    // advanced searches only
};
// Posts of a plain search may come under "topics"; an advanced search's never.
std::optional<SearchAnswer> readSearchAnswer(const core::Value& answer, ResultTab tab, bool advanced);

// The key naming a result of the tab: its topic's id, or its post's.
const char* resultIDKey(ResultTab tab);

// More results exist while the pages loaded (`page` + 1 of `perPage`) hold
// fewer than the total.
bool hasMoreResults(int64_t perPage, int64_t page, int64_t total);

// The header text of a result: "@ <forum>" for topics, the topic's title for posts.
std::string resultHeaderText(const core::Value& record, ResultTab tab);
// A section shows a header when it is the first or its text differs from the previous one's.
bool resultHasHeader(const core::Value& records, size_t index, ResultTab tab);

// ---- moderating a result ----
using ResultAction = moderation::RowAction;
struct MenuEntry {
    ResultAction action;
    const char* title;
};
// The menu of a result, in order ("Cancel" follows). A post offers Lock and
// Stick only when it names its topic (they act on the topic).
std::vector<MenuEntry> resultMenu(const core::Value& record, ResultTab tab);
// The id an action sends: the topic's for topic actions, else the tab's record id.
std::string actionItemID(const core::Value& record, ResultTab tab, ResultAction action);

// The change codes of the results.
enum ChangeCode {
    kTopicDeleted = 0, kTopicUndeleted, kPostDeleted, kPostUndeleted, kTopicApproved, kTopicUnapproved,
    kPostApproved, kPostUnapproved, kTopicLocked, kTopicUnlocked, kTopicStuck, kTopicUnstuck, kTopicMoved,
    kPostMoved, kMemberBanned,
};
// The change code of a result notification's name (none for another name).
std::optional<int> changeCodeOfResult(const std::string& name);
// Applies a result to a tab's records: the record is found by the key the
// result carries (topic id, post id or member name), never by position.
// Answers whether a record matched; `searchAgain` says the list is searched
// again rather than reloaded.
struct ChangeOutcome {
    bool matched = false;
    bool searchAgain = false;
};
ChangeOutcome applyResultChange(core::Value& records, ResultTab tab, int code, const std::string& key);

}  // namespace search
