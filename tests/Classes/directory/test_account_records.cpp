// The rules of the start screen's saved lists, case by case: sections by the
// two settings, the daily refresh, "Login As" names and buttons, the swipe
// thresholds, merging directory and identity answers, saved searches.
#include <gtest/gtest.h>

#include "directory/AccountRecords.h"
#include "json/Json.h"

namespace {

using namespace directory::accounts;

// A non-fatal EXPECT reports bad JSON, because gtest's ASSERT macros cannot be used in a function
// that returns a value. The null Value returned then keeps a failed parse from being dereferenced.
core::Value parse(const char* text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : core::Value();
}

// Flattens a list to plain strings, so one EXPECT_EQ can check order, spelling and letter case
// together.
std::vector<std::string> texts(const core::Value& list) {
    std::vector<std::string> out;
    for (const auto& v : list.items()) out.push_back(v.stringValue());
    return out;
}

// Sections come from the three list sizes and two switches. A section needs a non-empty list, and
// Cloud and Visited also need their switch on, while Local has none. Zero accounts, one cloud
// account and three visited forums with both switches on give Cloud, then Visited; two visited
// forums with both switches off give nothing.
TEST(AccountRecordsTest, SectionsFollowTheListsAndTheTwoSettings) {
    struct Case {
        size_t accounts, cloud, history;
        bool cloudOn, visitedOn;
        std::vector<Section> sections;
        std::vector<std::string> headers;
    };
    const Case cases[] = {
        {2, 1, 3, true, true, {Section::Local, Section::Cloud, Section::Visited}, {"Local", "Cloud", "Previously Visited"}},
        // Cloud off: "Previously Visited" moves up one index.
        {2, 1, 3, false, true, {Section::Local, Section::Visited}, {"Local", "Previously Visited"}},
        {2, 1, 3, true, false, {Section::Local, Section::Cloud}, {"Local", "Cloud"}},
        // Both off: no header at all.
        {2, 1, 3, false, false, {Section::Local}, {""}},
        {0, 1, 3, true, true, {Section::Cloud, Section::Visited}, {"Cloud", "Previously Visited"}},
        {0, 0, 0, true, true, {}, {}},
        {0, 0, 2, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        const auto got = accountSections(c.accounts, c.cloud, c.history, c.cloudOn, c.visitedOn);
        EXPECT_EQ(got, c.sections) << c.accounts << "/" << c.cloud << "/" << c.history << " " << c.cloudOn
                                   << c.visitedOn;
        std::vector<std::string> headers;
        // The header depends on the switches as well as the section: Local is titled "Local" while
        // either switch is on and has an empty title when both are off.
        for (Section s : got) headers.push_back(sectionHeader(s, c.cloudOn, c.visitedOn));
        EXPECT_EQ(headers, c.headers);
    }
}

TEST(AccountRecordsTest, DailyRefreshIsDueOnceADayHasPassed) {
    // A fixed moment in seconds replaces the clock, so the boundary cases below are exact on every
    // run.
    const double now = 1'800'000'000;
    struct Case {
        double last;
        bool due;
    };
    // The limit is inclusive: an age of 86400 seconds is due, 86399 is not. A stored time of 0
    // counts as very old and is due. A time 10 seconds in the future gives a negative age and is
    // not due.
    const Case cases[] = {{0, true}, {now - 86400, true}, {now - 86399, false}, {now, false}, {now + 10, false},
                          {now - 100000, true}};
    for (const Case& c : cases) EXPECT_EQ(dailyRefreshDue(c.last, now), c.due) << c.last;
}

TEST(AccountRecordsTest, AddressesAreNormalised) {
    struct Case {
        const char* url;
        const char* address;
    };
    const Case cases[] = {
        {"cpp.example.net/forum", "http://cpp.example.net/forum/"},
        {"HTTPS://rust.example.org/", "HTTPS://rust.example.org/"},
        {"https://solder.example.com", "https://solder.example.com/"},
        {"Http://x.example/", "Http://x.example/"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(recordAddress(core::Value{{"url", c.url}}), c.address) << c.url;
    EXPECT_EQ(recordAddress(core::Value{{"name", "no url"}}), "");
}

TEST(AccountRecordsTest, LoginAsOffersTheForumsAccountsByIndex) {
    const core::Value saved = parse(R"([
        {"id": 2, "url": "cpp.example.net/forum", "MultiAccount": "ann"},
        {"id": 5, "url": "http://garden.example.com/board/", "MultiAccount": "rose"},
        {"id": "2", "url": "http://cpp.example.net/forum/", "MultiAccount": "Guest"},
        {"id": 2, "MultiAccount": "no-url"}
    ])");
    // Accounts are picked by normalised address, not by id: "cpp.example.net/forum" matches once
    // its scheme and slash are added. The last record shares id 2 but has no url, so it is left
    // out.
    const auto names = loginAsNames(saved, "http://cpp.example.net/forum/");
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "Guest"}));
    // Button 0 is Cancel, the names follow from index 1 and the guest entry comes last. With two
    // names the guest entry is therefore index 3, which loginAsChoice must agree with.
    EXPECT_EQ(loginAsTitles(names, "Cancel", "Guest"), (std::vector<std::string>{"Cancel", "ann", "Guest", "Guest"}));
    // An account named "Guest" enters as that account: the index decides.
    EXPECT_EQ(loginAsChoice(names, 2).kind, LoginAsChoice::Account);
    EXPECT_EQ(loginAsChoice(names, 2).name, "Guest");
    EXPECT_EQ(loginAsChoice(names, 3).kind, LoginAsChoice::Guest);
    EXPECT_EQ(loginAsChoice(names, 0).kind, LoginAsChoice::Cancel);
    EXPECT_EQ(loginAsChoice(names, 1).name, "ann");
}

TEST(AccountRecordsTest, LoginAsShowsAtMostFiveNames) {
    const std::vector<std::string> seven{"a1", "a2", "a3", "a4", "a5", "a6", "a7"};
    const auto titles = loginAsTitles(seven, "Cancel", "Guest");
    EXPECT_EQ(titles, (std::vector<std::string>{"Cancel", "a1", "a2", "a3", "a4", "a5", "Guest"}));
    // The choice must apply the same cap of five as the titles. Otherwise button 6, labelled
    // "Guest", would enter as "a6". Index 7 lies past the last button and counts as Cancel.
    EXPECT_EQ(loginAsChoice(seven, 5).name, "a5");
    EXPECT_EQ(loginAsChoice(seven, 6).kind, LoginAsChoice::Guest);
    EXPECT_EQ(loginAsChoice(seven, 7).kind, LoginAsChoice::Cancel);
}

TEST(AccountRecordsTest, SwipeThresholds) {
    struct Begin {
        double vx, dx, dy;
        bool begins;
    };
    // The velocity must be below 600 and is compared with its sign, so -900 may begin while 1000
    // may not. The horizontal distance must also exceed the vertical one, both taken without sign:
    // 11 against 10 begins, 10 against 10 does not.
    const Begin begins[] = {
        {599, 20, 5, true},    {600, 20, 5, false},  {1000, 30, 0, false}, {-900, -30, 2, true},
        {100, 10, 10, false},  {100, 11, 10, true},  {0, 0, 8, false},      {50, 12, 0, true},
    };
    for (const Begin& b : begins)
        EXPECT_EQ(swipeMayBegin(b.vx, b.dx, b.dy), b.begins) << b.vx << " " << b.dx << "/" << b.dy;
    struct End {
        double start, end;
        bool toggles;
    };
    // The finger must travel more than 10 points in either direction: 100 to 110 is exactly 10 and
    // does nothing, while 100 to 89 is 11 and toggles.
    const End ends[] = {{100, 110, false}, {100, 110.5, true}, {100, 90, false}, {100, 89, true}, {0, 0, false}};
    for (const End& e : ends) EXPECT_EQ(swipeToggles(e.start, e.end), e.toggles) << e.start << "->" << e.end;
}

TEST(AccountRecordsTest, ForumsAnswerReplacesAccountsKeepingTheUserNameOnly) {
    const core::Value saved = parse(R"([
        {"id": 2, "name": "old", "MultiAccount": "ann", "MultiAccountUserID": "17"},
        {"id": "5", "name": "garden", "MultiAccount": "rose"},
        {"id": 2, "name": "old", "MultiAccount": "bob"}
    ])");
    // The answer's string id "2" matches the numeric 2 of both saved rows. Each takes the new
    // record whole and gets back only its own MultiAccount, so ann's user id "17" is gone. Garden
    // is not in the answer and stays as it was.
    const auto merged = accountsWithForums(saved, parse(R"([{"id": "2", "name": "C++ Corner", "url": "cpp"}])"));
    ASSERT_TRUE(merged);
    EXPECT_EQ((*merged)[0]["name"].stringValue(), "C++ Corner");
    EXPECT_EQ((*merged)[0]["MultiAccount"].stringValue(), "ann");
    EXPECT_FALSE((*merged)[0].has("MultiAccountUserID"));
    EXPECT_EQ((*merged)[1]["name"].stringValue(), "garden");
    EXPECT_EQ((*merged)[2]["MultiAccount"].stringValue(), "bob");
    // A dictionary or nothing changes no list.
    EXPECT_FALSE(accountsWithForums(saved, parse(R"({"list": []})")));
    // An empty result is distinct from an empty list: it tells the caller that there is nothing to
    // store.
    EXPECT_FALSE(accountsWithForums(saved, core::Value()));
    EXPECT_FALSE(historyWithForums(saved, core::Value()));
}

TEST(AccountRecordsTest, VisitReplacesTheSameForumOrGoesFirst) {
    const core::Value history = parse(R"([{"id": 1, "name": "a"}, {"id": 2, "name": "b"}])");
    // The string "2" matches the numeric id, so the record is replaced at index 1 and the order
    // holds. The unknown id 9 below goes in at index 0 and the list grows to three.
    const core::Value again = historyWithVisit(history, parse(R"({"id": "2", "name": "b2", "MultiAccount": "x"})"));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1]["name"].stringValue(), "b2");
    const core::Value fresh = historyWithVisit(history, parse(R"({"id": 9, "name": "n"})"));
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[0]["name"].stringValue(), "n");
}

TEST(AccountRecordsTest, RestoreMergesTheIdentitysAccountsAndForums) {
    const core::Value history = parse(R"([{"id": 5, "name": "garden-old"}, {"id": 7, "name": "watch"}])");
    const core::Value saved = parse(R"([{"id": 2, "name": "cpp", "MultiAccount": "ann"}])");
    const core::Value answer = parse(R"({
        "result": true,
        "forums": [{"id": "2", "name": "C++ Corner"}, {"id": 5, "name": "Green Fingers"}, {"id": 6, "name": "Lens"}],
        "accounts": [
            {"fid": "2", "uid": "17", "username": "ann"},
            {"fid": 2, "uid": null, "username": "Ann"},
            {"fid": "5", "username": "rose"},
            {"fid": "99", "uid": "1", "username": "nobody"},
            {"uid": "3", "username": "no-fid"}
        ]
    })");
    // Forum 5 is replaced at index 0, forum 7 stays at 1, and forums 2 and 6 are appended in the
    // answer's order, giving four. Account rows take their forum record through fid, which may be
    // a string or a number.
    const auto r = restoreFromIdentity(history, saved, answer);
    ASSERT_TRUE(r);
    // A forum already in the history keeps its place; a new one is appended.
    ASSERT_EQ(r->history.size(), 4u);
    EXPECT_EQ(r->history[0]["name"].stringValue(), "Green Fingers");
    EXPECT_EQ(r->history[1]["name"].stringValue(), "watch");
    EXPECT_EQ(r->history[3]["name"].stringValue(), "Lens");
    // Same id and name: one row, now with the user id; other case: a second
    // row; an unmatched fid and a missing fid are skipped.
    ASSERT_EQ(r->accounts.size(), 3u);
    EXPECT_EQ(r->accounts[0]["MultiAccount"].stringValue(), "ann");
    EXPECT_EQ(r->accounts[0]["MultiAccountUserID"].stringValue(), "17");
    EXPECT_EQ(r->accounts[0]["name"].stringValue(), "C++ Corner");
    EXPECT_EQ(r->accounts[1]["MultiAccount"].stringValue(), "Ann");
    // A null uid leaves the key out altogether instead of storing an empty value.
    EXPECT_FALSE(r->accounts[1].has("MultiAccountUserID"));
    EXPECT_EQ(r->accounts[2]["MultiAccount"].stringValue(), "rose");
    EXPECT_TRUE(r->accountsChanged);

    // Restored twice: still one row per account.
    const auto twice = restoreFromIdentity(r->history, r->accounts, answer);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->accounts.size(), 3u);
    EXPECT_EQ(twice->history.size(), 4u);
    EXPECT_FALSE(restoreFromIdentity(history, saved, parse("[]")));
}

TEST(AccountRecordsTest, SavedSearches) {
    core::Value saved = parse(R"(["Music", "bikes", "cars", "tea"])");
    // Cars over cars in third place: one entry, Cars, in third place.
    saved = savedSearchesWith(saved, "Cars");
    EXPECT_EQ(texts(saved), (std::vector<std::string>{"Music", "bikes", "Cars", "tea"}));
    saved = savedSearchesWith(saved, "new one");
    EXPECT_EQ(texts(saved).front(), "new one");
    EXPECT_EQ(saved.size(), 5u);
    // Removal ignores letter case too, so "MUSIC" takes out "Music".
    saved = savedSearchesWithout(saved, "MUSIC");
    EXPECT_EQ(texts(saved), (std::vector<std::string>{"new one", "bikes", "Cars", "tea"}));

    struct Length {
        const char* text;
        bool ok;
    };
    // Blanks at both ends are not counted, and at least two characters must remain. Characters
    // count, not bytes: "é" takes two bytes in UTF-8 but is still too short.
    const Length lengths[] = {{" a ", false}, {" ab ", true}, {"", false}, {"   ", false}, {"ab", true},
                              {"é", false},   {"éü", true}};
    for (const Length& l : lengths) EXPECT_EQ(searchTextLongEnough(l.text), l.ok) << "'" << l.text << "'";

    const core::Value three = parse(R"(["Cars", "Music", "cards"])");
    // The row for the typed text comes first, followed by the saved searches that match in any
    // letter case, in their stored order. Without a match that first row stands alone, so the
    // typed text can still be searched.
    EXPECT_EQ(searchSuggestions(three, "CA", "Search \"CA\""),
              (std::vector<std::string>{"Search \"CA\"", "Cars", "cards"}));
    EXPECT_EQ(searchSuggestions(three, "zz", "Search \"zz\""), (std::vector<std::string>{"Search \"zz\""}));
}

}  // namespace
