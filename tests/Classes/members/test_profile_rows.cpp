// The profile's rules without a screen: whose profile it is, what a member's
// record changes in the opener's flags, the General table's sections and
// rows, the moderation menu by flags, what a result changes (found by its
// key, per forum system) and the picture an avatar upload sends.
#include <gtest/gtest.h>

#include "graphics/Image.h"
#include "members/ProfileRows.h"
#include "ui/ImagePickerController.h"

namespace {

using core::Value;
using namespace members;

// Checks the profile's plain functions with tables of cases, calling them directly with values and
// no controller. The early tests cover identity, flags and the rows they lead to; the later ones
// cover the moderation menu, the key an action sends and what its result does to a list. Flags and
// lists are changed in place by applyUserInfo and applyResult, so each case starts from fresh
// ones. The last tests cover picture choice and scaling.
TEST(ProfileRulesTest, TheOwnProfileIsKnownWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* account;
        bool own;
    };
    // Case is folded beyond ASCII: "Zoë" equals "ZOË", and "straße" equals "STRASSE" although
    // their lengths differ. Spaces are not trimmed, so "anna " is someone else. An empty account
    // owns no profile, not even one with an empty name.
    const Case cases[] = {
        {"anna", "anna", true},         {"ANNA", "anna", true},   {"Anna", "aNNA", true},
        {"anna ", "anna", false},       {"annab", "anna", false}, {"anna", "", false},
        {"", "", false},                {"Zoë", "ZOË", true},     {"straße", "STRASSE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.account);
        EXPECT_EQ(isOwnProfileName(c.name, c.account), c.own);
    }
}

TEST(ProfileRulesTest, AcceptPMClosesOnlyAboveLevelTwo) {
    struct Case {
        Value acceptPM;  // null: absent
        int64_t level;
        bool accepts;
    };
    // The same refusal is ignored at level 2 and heeded at level 3, which pins the boundary. The
    // text "0" refuses just as false does, and an absent key leaves messages open.
    const Case cases[] = {
        {Value(false), 2, true}, {Value(false), 3, false}, {Value(false), 4, false}, {Value("0"), 3, false},
        {Value(true), 3, true},  {Value(), 3, true},       {Value(false), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        Value answer{{"user_id", "7"}};
        // A null in the table means the key is left out of the answer altogether, not sent as
        // null.
        if (!c.acceptPM.isNull()) answer.set("accept_pm", c.acceptPM);
        ProfileFlags flags;
        applyUserInfo(flags, answer, c.level);
        EXPECT_EQ(flags.acceptPM, c.accepts);
    }
}

TEST(ProfileRulesTest, AbsentBanKeysKeepTheOpenersValues) {
    struct Case {
        bool openerCan, openerIs;
        Value answer;
        bool can, is;
    };
    // The two keys act separately: {"is_ban": false} clears the ban but leaves the opener's right
    // to ban, and {"can_ban": false} takes the right away without touching the other flag.
    const Case cases[] = {
        {true, true, Value{{"user_id", "1"}}, true, true},
        {false, false, Value{{"user_id", "1"}}, false, false},
        {true, false, Value{{"can_ban", false}}, false, false},
        {false, false, Value{{"can_ban", true}, {"is_ban", true}}, true, true},
        {true, true, Value{{"is_ban", false}}, true, false},
        {true, true, Value(), true, true},  // no dictionary: nothing changes
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ProfileFlags flags;
        // Both flags are set before the call, as the opener would, so the checks can tell a kept
        // value from a default.
        flags.canBeBanned = cases[i].openerCan;
        flags.isBanned = cases[i].openerIs;
        applyUserInfo(flags, cases[i].answer, 4);
        EXPECT_EQ(flags.canBeBanned, cases[i].can);
        EXPECT_EQ(flags.isBanned, cases[i].is);
    }
}

TEST(ProfileRulesTest, MemberNamesStayInsideRecordNames) {
    const std::string odd = "../../etc/passwd";
    // The name goes into the key unchanged, slashes and dots included; code that turns a key into
    // a file name has to deal with them itself.
    EXPECT_EQ(topicsListKey(odd), "connection_forumUserTopics_user:../../etc/passwd");
    // A name holding "%@" comes out as typed, so it must not be treated as a format.
    EXPECT_EQ(postsListKey("%@x"), "connection_forumUserPosts_user:%@x");
    // The mark keys carry the forum address as well as the name, so members of the same name on
    // two forums have separate marks.
    EXPECT_EQ(generalMarkKey("anna", "http://f/"), "VTRS_userDict:anna:http://f/");
    EXPECT_EQ(topicsMarkKey("anna", "http://f/"), "VTRS_userTopic:anna:http://f/");
    EXPECT_EQ(postsMarkKey("anna", "http://f/"), "VTRS_userPosts:anna:http://f/");
}

TEST(ProfileRulesTest, ActionRowsByRights) {
    using R = ActionRow;
    struct Case {
        const char* what;
        ActionRights rights;
        std::vector<ActionRow> rows;
    };
    // Going by the captions, the six values stand in this order: another's profile, the member
    // takes messages, the forum has messages, picture upload allowed, may ban, is banned. They are
    // set by position, so reordering the fields of ActionRights would silently change these cases.
    // A ban wins over every other right and leaves one row; a message needs both the member's and
    // the forum's consent.
    const Case cases[] = {
        {"banned: the only row", {true, true, true, true, true, true}, {R::Banned}},
        {"other, may write and ban", {true, true, true, false, true, false}, {R::SendMessage, R::Ban}},
        {"other, no messages on the forum", {true, true, false, false, true, false}, {R::Ban}},
        {"other, member takes none", {true, false, true, false, false, false}, {}},
        {"own, may upload", {false, true, true, true, false, false}, {R::ChangePicture}},
        {"own, no rights", {false, true, true, false, false, false}, {}},
        {"other with upload right: no picture row", {true, true, true, true, false, false}, {R::SendMessage}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(actionRows(c.rights), c.rows);
    }
    EXPECT_EQ(actionRowText(R::Banned, "bob"), "bob has been banned");
    EXPECT_EQ(actionRowText(R::Ban, "bob"), "Ban \"bob\"");
    EXPECT_EQ(actionRowText(R::SendMessage, "bob"), "Send message to bob");
    EXPECT_EQ(actionRowText(R::ChangePicture, "bob"), "Change Profile Picture");
}

TEST(ProfileRulesTest, GeneralSectionsPerCase) {
    using S = GeneralSection;
    const Value fields = Value::array({Value{{"name", "Location"}, {"value", "Vilnius"}}});
    struct Case {
        Value fields;
        const char* text;
        std::vector<GeneralSection> sections;
    };
    // Custom fields and the free text compete for the Additional section. Either one alone is
    // shown there; with both, the fields keep it and the text moves to Other. A null field list
    // counts as an empty one.
    const Case cases[] = {
        {Value::array(), "", {S::Actions, S::Facts}},
        {Value(), "", {S::Actions, S::Facts}},
        {Value::array(), "About me", {S::Actions, S::Facts, S::Additional}},
        {fields, "", {S::Actions, S::Facts, S::Additional}},
        {fields, "About me", {S::Actions, S::Facts, S::Additional, S::Other}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(generalSections(cases[i].fields, cases[i].text), cases[i].sections);
    }
    EXPECT_EQ(generalSectionTitle(S::Additional), "Additional Information");
    EXPECT_EQ(generalSectionTitle(S::Other), "Other Information");
}

TEST(ProfileRulesTest, FactRowsPerState) {
    // The display name differs from the login name passed in, so the Name row shows which of the
    // two was used.
    const Value record{{"display_name", Value::data(std::string("Alice A."))},
                       {"post_count", int64_t(1234567)},
                       {"reg_time", Value::date(1308124800.0)}};  // 15 June 2011, 08:00 UTC
    auto values = [](const std::vector<FactRow>& rows) {
        std::vector<std::string> out;
        for (const FactRow& r : rows) out.push_back(r.value);
        return out;
    };
    const std::vector<FactRow> loaded = factRows(record, "alice", GeneralState::Loaded);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].caption, "Name");
    EXPECT_EQ(loaded[1].caption, "Member Since");
    EXPECT_EQ(loaded[2].caption, "Posts");
    EXPECT_EQ(loaded[0].value, "Alice A.");
    // Only year and month are looked for. The moment is in the middle of the month, so no time
    // zone can shift it out of June.
    EXPECT_NE(loaded[1].value.find("2011"), std::string::npos) << loaded[1].value;
    EXPECT_NE(loaded[1].value.find("June"), std::string::npos) << loaded[1].value;
    EXPECT_EQ(loaded[2].value, "1,234,567");
    // The connector's text of a date without a zone.
    EXPECT_NE(factRows(Value{{"reg_time", "20110615T08:00:00"}}, "bob", GeneralState::Loaded)[1].value.find("2011"),
              std::string::npos);
    // A date that can't be read leaves the row's value empty; the raw text is not shown.
    EXPECT_EQ(factRows(Value{{"reg_time", "soon"}}, "bob", GeneralState::Loaded)[1].value, "");
    // No shown name: the login name.
    EXPECT_EQ(factRows(Value{{"post_count", 0}}, "bob", GeneralState::Loaded)[0].value, "bob");
    // The state outranks the data: the record is complete, yet Failed and Loading replace all
    // three values.
    EXPECT_EQ(values(factRows(record, "alice", GeneralState::Failed)),
              (std::vector<std::string>{"Error", "Error", "Error"}));
    EXPECT_EQ(values(factRows(record, "alice", GeneralState::Loading)),
              (std::vector<std::string>{"Loading...", "Loading...", "Loading..."}));

    // Three kinds of field: one with a value, one with an empty value and one with no value key.
    // The last two both read "N/A" and keep their rows.
    const Value fields = Value::array({Value{{"name", Value::data(std::string("Location"))}, {"value", "Vilnius"}},
                                       Value{{"name", "Occupation"}, {"value", ""}},
                                       Value{{"name", "Hobby"}}});
    const std::vector<FactRow> custom = customFieldRows(fields, GeneralState::Loaded);
    ASSERT_EQ(custom.size(), 3u);
    EXPECT_EQ(custom[0].caption, "Location");
    EXPECT_EQ(values(custom), (std::vector<std::string>{"Vilnius", "N/A", "N/A"}));
}

TEST(ProfileRulesTest, MenusByFlags) {
    auto titles = [](const Value& record, ProfileTab tab) {
        std::vector<std::string> out;
        for (const MenuEntry& e : moderationMenu(record, tab)) out.push_back(e.title);
        return out;
    };
    // No state flags here, only rights. The menu takes their absence as not deleted, approved,
    // open, not sticky and not banned, which is why "Unapprove" is offered without an is_approved
    // key.
    const Value all{{"can_delete", true}, {"can_approve", true}, {"can_close", true},
                    {"can_stick", true},  {"can_move", true},    {"can_ban", true}};
    struct Case {
        const char* what;
        Value record;
        ProfileTab tab;
        std::vector<std::string> titles;
    };
    // Adds the opposite states to a copy, mixing booleans, the text "1" and the number 1, since
    // all of these must count as set.
    Value done = all;
    done.set("is_deleted", true);
    done.set("is_approved", false);
    done.set("is_closed", "1");
    done.set("is_sticky", 1);
    done.set("is_ban", true);
    // Each right adds one entry, and the state picks its wording. Ban has no opposite: once is_ban
    // is set the entry disappears. Move is offered on Topics only, even when the record grants it.
    const Case cases[] = {
        {"every right on Topics", all, ProfileTab::Topics,
         {"Delete", "Unapprove", "Lock", "Stick", "Move", "Ban User"}},
        {"no Move on Posts", all, ProfileTab::Posts, {"Delete", "Unapprove", "Lock", "Stick", "Ban User"}},
        {"the opposite states, a banned author", done, ProfileTab::Topics,
         {"Undelete", "Approve", "Unlock", "Unstick", "Move"}},
        {"no rights", Value{{"topic_id", "1"}}, ProfileTab::Topics, {}},
        {"text flags", Value{{"can_close", "1"}, {"can_ban", "0"}}, ProfileTab::Posts, {"Lock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(titles(c.record, c.tab), c.titles);
    }
}

TEST(ProfileRulesTest, ActionsSendTheirKeys) {
    // The topic id is a number here while the post id is text; actionKey must give both as text.
    const Value post{{"post_id", "9301"},
                     {"topic_id", int64_t(3020)},
                     {"last_reply_author_name", Value::data(std::string("carol"))}};
    struct Case {
        ProfileTab tab;
        MenuAction action;
        const char* key;
    };
    // The key follows what the action works on. On Posts, Delete and Approve send the post's id
    // 9301, but Lock and Unstick act on its topic and send 3020. Ban sends a name: the profile's
    // member on Posts, the last replier on Topics.
    const Case cases[] = {
        {ProfileTab::Posts, MenuAction::Delete, "9301"},  {ProfileTab::Posts, MenuAction::Approve, "9301"},
        {ProfileTab::Posts, MenuAction::Lock, "3020"},    {ProfileTab::Posts, MenuAction::Unstick, "3020"},
        {ProfileTab::Posts, MenuAction::Ban, "alice"},    {ProfileTab::Topics, MenuAction::Delete, "3020"},
        {ProfileTab::Topics, MenuAction::Move, "3020"},   {ProfileTab::Topics, MenuAction::Ban, "carol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        EXPECT_EQ(actionKey(post, c.tab, c.action, "alice"), c.key);
    }
}

// Three topics; the result names the middle one by key.
Value threeTopics() {
    // Record i gets topic 100+i and post 900+i, so the middle one is 102 and 902. The two ranges
    // don't overlap, so a search by the wrong id finds nothing instead of another row. The third
    // row's replier is carol, the first two are dave's.
    Value list = Value::array();
    for (int i = 1; i <= 3; ++i)
        list.push(Value{{"topic_id", std::to_string(100 + i)},
                        {"post_id", std::to_string(900 + i)},
                        {"last_reply_author_name", i == 3 ? "carol" : "dave"}});
    return list;
}

TEST(ProfileRulesTest, ResultCodesPerForumSystem) {
    struct Case {
        const char* what;
        int code;
        forumweb::ForumSystemFlags forum;
        ProfileTab tab;
        const char* key;
        const char* field;  // the changed field of record 1, or nullptr when it leaves
        const char* value;
    };
    // Each set of flags names one forum system, so a case's outcome hangs on that system alone.
    forumweb::ForumSystemFlags vb, smf, oldSmf, ip;
    vb.vb = true;
    smf.smf = true;
    oldSmf.oldSmf = true;
    ip.ip = true;
    // A deleted row either stays with is_deleted set or leaves the list, depending on the forum
    // system. Lock and stick look for topic id 102 even in the Posts list, where delete and
    // approve look for post id 902. Undelete only clears the flag, on SMF too.
    const Case cases[] = {
        {"delete topic, vBulletin: greyed", kDeleteTopic, vb, ProfileTab::Topics, "102", "is_deleted", "1"},
        {"delete topic, SMF: removed", kDeleteTopic, smf, ProfileTab::Topics, "102", nullptr, nullptr},
        {"delete topic, old SMF: removed", kDeleteTopic, oldSmf, ProfileTab::Topics, "102", nullptr, nullptr},
        {"delete post, IP.Board: removed", kDeletePost, ip, ProfileTab::Posts, "902", nullptr, nullptr},
        {"delete post, vBulletin", kDeletePost, vb, ProfileTab::Posts, "902", "is_deleted", "1"},
        {"undelete post", kUndeletePost, smf, ProfileTab::Posts, "902", "is_deleted", "0"},
        {"approve topic", kApproveTopic, vb, ProfileTab::Topics, "102", "is_approved", "1"},
        {"unapprove post", kUnapprovePost, vb, ProfileTab::Posts, "902", "is_approved", "0"},
        {"lock a post's topic", kLockTopic, vb, ProfileTab::Posts, "102", "is_closed", "1"},
        {"unlock", kUnlockTopic, vb, ProfileTab::Topics, "102", "is_closed", "0"},
        {"stick a post's topic", kStickTopic, vb, ProfileTab::Posts, "102", "is_sticky", "1"},
        {"unstick", kUnstickTopic, vb, ProfileTab::Topics, "102", "is_sticky", "0"},
        {"move: removed everywhere", kMoveTopic, vb, ProfileTab::Topics, "102", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value list = threeTopics();
        // The list is edited in place; the returned change tells the caller which rows to redraw
        // or take out.
        const ResultChange change = applyResult(list, c.tab, c.code, c.key, "alice", c.forum);
        if (!c.field) {
            // The index is the row's place before removal. Afterwards topic 103 has moved up into
            // slot 1.
            ASSERT_EQ(change.removed, std::optional<size_t>(1));
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list[1]["topic_id"].str(), "103");
            continue;
        }
        EXPECT_FALSE(change.removed);
        EXPECT_EQ(change.changed, std::vector<size_t>{1});
        EXPECT_EQ(list[1][c.field].str(), c.value);
        // The neighbours must not even gain the key; a flag written as "0" would fail here.
        EXPECT_FALSE(list[0].has(c.field));
        EXPECT_FALSE(list[2].has(c.field));
    }
}

TEST(ProfileRulesTest, AResultWhoseKeyIsNotListedChangesNothing) {
    forumweb::ForumSystemFlags smf;
    smf.smf = true;
    // Delete, lock and move would each alter a row if "555" were listed; 99 goes in as a bare
    // number beside the named codes.
    for (int code : {int(kDeleteTopic), int(kLockTopic), int(kMoveTopic), int(kMovePost), 99}) {
        SCOPED_TRACE(code);
        Value list = threeTopics();
        const ResultChange change = applyResult(list, ProfileTab::Topics, code, "555", "alice", smf);
        EXPECT_TRUE(change.changed.empty());
        EXPECT_FALSE(change.removed);
        // Comparing whole lists also catches an edit that the returned change failed to report.
        EXPECT_EQ(list, threeTopics());
    }
    // A post id is not a topic id: the post list is searched by post_id.
    Value list = threeTopics();
    EXPECT_TRUE(applyResult(list, ProfileTab::Posts, kDeletePost, "102", "alice", smf).changed.empty());
    EXPECT_EQ(list, threeTopics());
}

TEST(ProfileRulesTest, BansMarkTheMembersRows) {
    const forumweb::ForumSystemFlags vb;
    // Topics: the rows whose last replier is the banned member.
    Value topics = threeTopics();
    // "DAVE" finds dave's rows 0 and 1, so names are compared without regard to case. memberBanned
    // stays false because the profile belongs to alice.
    ResultChange change = applyResult(topics, ProfileTab::Topics, kBanMember, "DAVE", "alice", vb);
    EXPECT_EQ(change.changed, (std::vector<size_t>{0, 1}));
    EXPECT_FALSE(change.memberBanned);
    EXPECT_EQ(topics[0]["is_ban"].str(), "1");
    EXPECT_FALSE(topics[2].has("is_ban"));
    // Posts: every row is the profile's member's.
    Value posts = threeTopics();
    // The key is compared with the profile's member, again without regard to case. The repliers'
    // names in the rows, dave and carol, play no part, so all three rows are marked.
    change = applyResult(posts, ProfileTab::Posts, kBanMember, "Alice", "alice", vb);
    EXPECT_TRUE(change.memberBanned);
    EXPECT_EQ(change.changed.size(), 3u);
    // Another member banned from a post list: no row is the profile's.
    posts = threeTopics();
    // Row 2 does name carol as last replier, but on Posts that is not a match.
    EXPECT_TRUE(applyResult(posts, ProfileTab::Posts, kBanMember, "carol", "alice", vb).changed.empty());
}

TEST(ProfileRulesTest, ResultNamesAndCodes) {
    EXPECT_EQ(resultNames().size(), 14u);
    EXPECT_EQ(resultCode("MOVE_TOPIC_FINISHED_NOTIFIER"), std::optional<int>(kMoveTopic));
    EXPECT_EQ(resultCode("BAN_USER_FINISHED_NOTIFIER"), std::optional<int>(kBanMember));
    // The name yields no code, so a caller has to handle an empty result before calling
    // applyResult.
    EXPECT_EQ(resultCode("MOVE_POST_FINISHED_NOTIFIER"), std::nullopt);
}

TEST(ProfileRulesTest, RowRecordsShowTheMember) {
    const Value topic{{"topic_author_name", "zed"}, {"last_reply_author_name", "carol"}, {"post_time", "t"}};
    // The topic row puts the last replier where the author is normally shown and takes its time
    // from post_time.
    const Value shownTopic = rowRecordForTopic(topic);
    EXPECT_EQ(shownTopic["topic_author_name"].str(), "carol");
    EXPECT_EQ(shownTopic["last_reply_time"].str(), "t");
    const Value post{{"post_id", "1"}, {"last_reply_author_name", "carol"}};
    // A post without a picture of its own gets the member's, and its reply count is set to 0.
    const Value shownPost = rowRecordForPost(post, "alice", "http://f/a.png");
    EXPECT_EQ(shownPost["topic_author_name"].str(), "alice");
    EXPECT_EQ(shownPost["icon_url"].str(), "http://f/a.png");
    EXPECT_EQ(shownPost["reply_number"].integerValue(), 0);
    // A picture already in the record wins over the member's.
    EXPECT_EQ(rowRecordForPost(Value{{"icon_url", "own"}}, "alice", "member")["icon_url"].str(), "own");
}

TEST(ProfileRulesTest, TheAvatarSentIsAtMost80ASide) {
    struct Case {
        int w, h;
        int sentW, sentH;
    };
    // The longer side is brought down to 80 and the other follows in proportion: 100x50 is scaled
    // by 0.8 to 80x40, and 50x400 by 0.2 to 10x80. Fractions are cut off, not rounded: 81x10 gives
    // 9.88, sent as 9. Pictures already within 80 are not enlarged.
    const Case cases[] = {{80, 60, 80, 60}, {100, 50, 80, 40}, {80, 80, 80, 80}, {81, 10, 80, 9},
                          {50, 400, 10, 80}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const gfx::Image picture = gfx::Image::filled(c.w, c.h, gfx::Color::rgb255(10, 20, 30));
        const gfx::Image sent = avatarToSend(picture);
        EXPECT_EQ(sent.pixelWidth(), c.sentW);
        EXPECT_EQ(sent.pixelHeight(), c.sentH);
    }
    // A null picture gives a null one back, so a caller can test the result.
    EXPECT_TRUE(avatarToSend(gfx::Image()).isNull());
}

TEST(ProfileRulesTest, TheEditedSquareIsTakenForLargePictures) {
    struct Case {
        int w, h;
        bool edited;
    };
    // The edited square is taken as soon as either side exceeds 320; exactly 320 still keeps the
    // original. For 321x100 the square is 100x100.
    const Case cases[] = {{320, 320, false}, {321, 100, true}, {100, 321, true}, {80, 60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ui::ImagePickerInfo info;
        info.originalImage = gfx::Image::filled(c.w, c.h, gfx::Color::rgb255(1, 2, 3));
        // The square takes the shorter side, so in the two edited cases its size differs from the
        // original's and the size alone shows which picture was chosen.
        const int side = std::min(c.w, c.h);
        info.editedImage = gfx::Image::filled(side, side, gfx::Color::rgb255(4, 5, 6));
        const gfx::Image chosen = pickedAvatar(info);
        EXPECT_EQ(chosen.pixelWidth(), c.edited ? side : c.w);
        EXPECT_EQ(chosen.pixelHeight(), c.edited ? side : c.h);
    }
    // Nothing picked: nothing to send.
    EXPECT_TRUE(pickedAvatar(ui::ImagePickerInfo{}).isNull());
}

}  // namespace
