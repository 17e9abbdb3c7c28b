// The thread page's menus as functions of what the page knows: the buttons of
// each sheet for a guest, a member and a moderator, the subscription modes,
// what a like, an unlike and a thanks change, the reason of a preset report,
// what a moderation result changes; and the share texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Text.h"
#include "thread/ThreadMenus.h"
#include "thread/ThreadShare.h"

using core::Value;
using namespace threadpage;
using Sys = forumweb::ForumSystem;

namespace {

// Joins the titles in order, so one comparison checks which entries there are and how they are
// arranged. An empty menu gives an empty text.
std::string titles(const std::vector<MenuEntry>& entries) {
    std::string out;
    for (const MenuEntry& e : entries) out += (out.empty() ? "" : "|") + e.title;
    return out;
}

// The account name decides which posts count as the member's own. The other facts keep their
// defaults: a known forum system, no moderator and not read-only.
MenuFacts member() {
    MenuFacts f;
    f.loggedIn = true;
    f.account = "Reader";
    return f;
}

TEST(ThreadMenus, TopicSheetPerCondition) {
    struct Case {
        const char* what;
        MenuFacts facts;
        TopicRights rights;
        const char* buttons;
    };
    TopicRights plain;
    TopicRights subscribed;
    subscribed.isSubscribed = true;
    TopicRights deleted;
    deleted.isDeleted = true;
    // Each of these rights differs from the default in one respect, so a changed button can be
    // traced to a single cause.
    TopicRights closer;
    closer.canClose = true;
    TopicRights banOnly;
    banOnly.canBan = true;
    TopicRights banned = banOnly;
    // Copied from banOnly, so that the pair differs only in whether the author is already banned.
    // That takes Moderate away, because nothing would be left to do.
    banned.isBan = true;
    TopicRights noSubscribe;
    noSubscribe.canSubscribe = false;
    // Default facts describe a visitor who is not logged in.
    MenuFacts guest;
    MenuFacts guestAnnouncement;
    // Type 4 is an announcement. It loses Share, Copy URL and Open in Browser for guests and
    // members alike.
    guestAnnouncement.pType = 4;
    MenuFacts memberUnknown = member();
    memberUnknown.knownForumSystem = false;
    MenuFacts memberAnnouncement = member();
    memberAnnouncement.pType = 4;
    // The order is part of the check: a guest's sheet ends with Refresh, a member's begins with
    // it. Subscribe goes when the topic is deleted or subscribing is not allowed. An unknown forum
    // system drops the same three buttons as an announcement, yet Moderate still appears on an
    // announcement if the rights allow it.
    const Case cases[] = {
        {"guest", guest, plain, "Open in Browser|Copy URL|Share|Refresh"},
        {"guest, announcement", guestAnnouncement, plain, "Refresh"},
        {"member", member(), plain, "Refresh|Subscribe|Share|Copy URL|Open in Browser"},
        {"member, subscribed", member(), subscribed, "Refresh|Unsubscribe|Share|Copy URL|Open in Browser"},
        {"member, deleted topic", member(), deleted, "Refresh|Share|Copy URL|Open in Browser"},
        {"member, no subscribing", member(), noSubscribe, "Refresh|Share|Copy URL|Open in Browser"},
        {"moderator who may lock", member(), closer, "Refresh|Subscribe|Share|Moderate|Copy URL|Open in Browser"},
        {"may only ban someone not banned", member(), banOnly,
         "Refresh|Subscribe|Share|Moderate|Copy URL|Open in Browser"},
        {"may only ban someone banned", member(), banned, "Refresh|Subscribe|Share|Copy URL|Open in Browser"},
        {"unknown forum system", memberUnknown, plain, "Refresh|Subscribe"},
        {"announcement", memberAnnouncement, closer, "Refresh|Subscribe|Moderate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(titles(topicSheetEntries(c.rights, c.facts)), c.buttons);
    }
}

TEST(ThreadMenus, PostMenuPerCondition) {
    struct Case {
        const char* what;
        MenuFacts facts;
        bool canReply;
        Value post;
        const char* items;
    };
    MenuFacts readOnly = member();
    // Read-only stands for a page opened from a notification. It takes Share and More from a
    // member, but only More from a guest.
    readOnly.readOnly = true;
    MenuFacts guestReadOnly;
    guestReadOnly.readOnly = true;
    MenuFacts memberUnknown = member();
    memberUnknown.knownForumSystem = false;
    // Being allowed to like decides whether the entry is there, and "is_liked" only picks its
    // wording, so a liked post without the right shows no Unlike. Quote needs a login, a topic
    // open to replies and a post that is not deleted; Like stays on a deleted post.
    const Case cases[] = {
        {"member, all rights", member(), true, Value{{"can_thank", true}, {"can_like", true}},
         "Quote|Thanks|Like|Share|More"},
        {"liked post", member(), true, Value{{"can_like", true}, {"is_liked", "1"}}, "Quote|Unlike|Share|More"},
        {"liked but may not like", member(), true, Value{{"is_liked", true}}, "Quote|Share|More"},
        {"deleted post", member(), true, Value{{"is_deleted", true}, {"can_like", true}}, "Like|Share|More"},
        {"topic closed to replies", member(), false, Value::dict(), "Share|More"},
        {"push-opened page", readOnly, true, Value{{"can_thank", true}}, "Quote|Thanks"},
        {"unknown forum system", memberUnknown, true, Value::dict(), "Quote|More"},
        {"guest", MenuFacts{}, true, Value{{"can_like", true}}, "Share|More"},
        {"guest, push-opened page", guestReadOnly, true, Value::dict(), "Share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh rights for each case, so the right to reply is the only one that varies.
        TopicRights r;
        r.canReply = c.canReply;
        EXPECT_EQ(titles(postMenuEntries(c.post, r, c.facts)), c.items);
    }
    // None of them is a moderation item.
    for (const MenuEntry& e : postMenuEntries(Value{{"can_like", true}, {"can_thank", true}}, TopicRights{}, member()))
        EXPECT_NE(e.action, MenuAction::ModeratePost);
}

TEST(ThreadMenus, MoreSheetPerCondition) {
    struct Case {
        const char* what;
        MenuFacts facts;
        Value post;
        const char* buttons;
    };
    MenuFacts moderator = member();
    moderator.moderator = true;
    // The case of the letters differs from the account name, yet the post must count as the
    // member's own.
    const Value own{{"post_author_name", Value::data("reader")}};  // the account is "Reader"
    // A missing "can_edit" on the member's own post still gives Modify, while an explicit false
    // takes it away. Being deleted removes Report. Guests get neither Copy URL nor View Profile,
    // and a matching author name does not help them because they have no account.
    const Case cases[] = {
        {"own post without can_edit: Modify", member(), own,
         "Modify|Report|Copy Post|Copy URL|Open in Browser|View Profile"},
        {"moderator, deletable post", moderator, Value{{"can_delete", "1"}},
         "Moderate|Report|Copy Post|Copy URL|Open in Browser|View Profile"},
        {"can_edit false on the own post", member(), Value{{"post_author_name", "Reader"}, {"can_edit", false}},
         "Report|Copy Post|Copy URL|Open in Browser|View Profile"},
        {"deleted post", member(), Value{{"is_deleted", 1}}, "Copy Post|Copy URL|Open in Browser|View Profile"},
        {"guest", MenuFacts{}, own, "Report|Copy Post|Open in Browser"},
        {"guest, deleted post", MenuFacts{}, Value{{"is_deleted", true}}, "Copy Post|Open in Browser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(titles(moreSheetEntries(c.post, c.facts)), c.buttons);
    }
}

TEST(ThreadMenus, ModerationSheetsPerCondition) {
    TopicRights banOnly;
    banOnly.canBan = true;
    // Banning alone adds nothing to this sheet, although it is enough to bring up Moderate on the
    // topic sheet. Code that opens this sheet must therefore cope with an empty list.
    EXPECT_EQ(titles(topicModerationEntries(banOnly)), "");
    TopicRights all;
    // The state flags keep their defaults: not sticky, not deleted, not closed, but approved. That
    // is why the fourth title already reads Unapprove.
    all.canSticky = all.canDelete = all.canClose = all.canApprove = all.canMove = true;
    EXPECT_EQ(titles(topicModerationEntries(all)), "Stick|Delete|Lock|Unapprove|Move");
    // Turning each state around must swap a title for its opposite without moving any entry. Move
    // has no opposite and stays.
    all.isSticky = all.isDeleted = all.isClosed = true;
    all.isApproved = false;
    EXPECT_EQ(titles(topicModerationEntries(all)), "Unstick|Undelete|Unlock|Approve|Move");

    struct Case {
        const char* what;
        bool loggedIn;
        Value post;
        const char* buttons;
    };
    // A post without "is_approved" offers Approve, whereas a topic counts as approved by default.
    // Own posts give Edit without "can_edit", again whatever the letter case. A banned author
    // takes Ban User away instead of offering the reverse.
    const Case cases[] = {
        {"no rights", true, Value::dict(), ""},
        {"own post without can_edit", true, Value{{"post_author_name", "READER"}}, "Edit"},
        {"own post, guest", false, Value{{"post_author_name", "reader"}}, ""},
        {"everything", true,
         Value{{"can_edit", true}, {"can_delete", true}, {"can_move", true}, {"can_approve", true}, {"can_ban", true}},
         "Edit|Delete|Move|Approve|Ban User"},
        {"deleted, approved, author banned", true,
         Value{{"can_delete", true}, {"is_deleted", true}, {"can_approve", true}, {"is_approved", true},
               {"can_ban", true}, {"is_ban", true}},
         "Undelete|Unapprove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuFacts f = member();
        // The account name stays "Reader" even in the guest case. The empty result there shows
        // that the login counts and not just a matching name.
        f.loggedIn = c.loggedIn;
        EXPECT_EQ(titles(postModerationEntries(c.post, f)), c.buttons);
    }
}

TEST(ThreadMenus, ShareSheetOffersTwitterAndFacebookOnlyWhenAllowed) {
    MenuFacts f;
    // Email needs no permission, so this sheet is never empty.
    EXPECT_EQ(titles(shareSheetEntries(f)), "Email");
    f.twitter = true;
    EXPECT_EQ(titles(shareSheetEntries(f)), "Email|Twitter");
    f.facebook = true;
    EXPECT_EQ(titles(shareSheetEntries(f)), "Email|Twitter|Facebook");
}

TEST(ThreadMenus, LikerSheetListsFiveNamesAndMembersNamedLikeButtonsStayMembers) {
    // All likers share the id 1, so the entries can be told apart by name alone.
    auto likers = [](std::vector<std::string> names) {
        Value list = Value::array();
        for (const auto& n : names) list.push(Value{{"username", Value::data(n)}, {"userid", 1}});
        return list;
    };
    // Five names are the limit. With a sixth, the list stops after five and an entry for the rest
    // takes its place.
    EXPECT_EQ(titles(likerSheetEntries(likers({"a", "b", "c", "d", "e"}))), "a|b|c|d|e");
    EXPECT_EQ(titles(likerSheetEntries(likers({"a", "b", "c", "d", "e", "f"}))), "a|b|c|d|e|More");
    // "More" and "Cancel" as member names are names: they open those members.
    const auto entries = likerSheetEntries(likers({"More", "Cancel"}));
    // The size also proves that no entry for cancelling was added among the members.
    ASSERT_EQ(entries.size(), 2u);
    for (const MenuEntry& e : entries) {
        EXPECT_EQ(e.action, MenuAction::Member);
        // The name travels in a field of its own. Whoever handles a tap must go by the action and
        // this field, never by the title.
        EXPECT_EQ(e.member, e.title);
    }
    // First and last entry now have the same title, "More", and differ only in their action.
    const auto six = likerSheetEntries(likers({"More", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(six.front().action, MenuAction::Member);
    EXPECT_EQ(six.back().action, MenuAction::MoreMembers);
}

TEST(ThreadMenus, SubscriptionModesAndTheDefault) {
    // The offer is read digit by digit, so "1,2" and "0123" both work and separators are skipped.
    // A digit that is no known mode is dropped, which leaves "9" with an empty list.
    EXPECT_EQ(offeredModes("1,2"), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(offeredModes("0123"), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(offeredModes("9"), (std::vector<int64_t>{}));
    EXPECT_EQ(modeTitle(4), "Only when offline");
    struct Case {
        const char* what;
        // An empty optional means the forum offers no modes, which is not the same as an empty
        // text.
        std::optional<std::string> offer;
        std::optional<int64_t> def;
        bool ask;
        std::optional<int64_t> mode;
    };
    // A default of 6 means the user is asked, but only if there is an offer to choose from. Any
    // other default is used when it is in the offer: 1 is found in "1,2", 3 is not, so no mode is
    // set and nobody is asked.
    const Case cases[] = {
        {"ask each time", "1,2", 6, true, std::nullopt},
        {"default not offered", "1,2", 3, false, std::nullopt},
        {"default offered", "1,2", 1, false, 1},
        {"no default", "1,2", std::nullopt, false, std::nullopt},
        {"no offer", std::nullopt, 6, false, std::nullopt},
        {"no offer, a default", std::nullopt, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SubscribePlan p = subscribePlan(c.offer, c.def);
        EXPECT_EQ(p.askMode, c.ask);
        EXPECT_EQ(p.mode, c.mode);
    }
    // The result may be a boolean or number inside a dictionary, or a bare number. A bare text
    // does not count, not even "1", as the last line shows.
    EXPECT_TRUE(subscriptionDone(Value{{"result", true}}));
    EXPECT_TRUE(subscriptionDone(Value{{"result", 1}}));
    EXPECT_TRUE(subscriptionDone(Value(1)));
    EXPECT_FALSE(subscriptionDone(Value{{"result", 0}}));
    EXPECT_FALSE(subscriptionDone(Value{{"result", false}}));
    EXPECT_FALSE(subscriptionDone(Value("1")));
}

TEST(ThreadMenus, LikesUnlikesAndThanksChangeThePost) {
    const Member me{"reader", 42};
    // A like without a count gives 1 and adds the member.
    Value liked = markedPost(Value{{"post_id", "7"}}, PostMark::Like, me);
    // A missing count is taken as 0 before adding one.
    EXPECT_EQ(liked["like_count"].integerValue(), 1);
    // The flag is written as text, in the same form as the moderation flags.
    EXPECT_EQ(liked["is_liked"].stringValue(), "1");
    ASSERT_EQ(liked["likes_info"].size(), 1u);
    // The name is stored as data, so it is read back as bytes rather than as text.
    EXPECT_EQ(liked["likes_info"][0]["username"].bytes(), "reader");
    EXPECT_EQ(liked["likes_info"][0]["userid"].integerValue(), 42);
    // Unliking at 0 or 1 gives 0.
    EXPECT_EQ(markedPost(Value{{"like_count", 0}}, PostMark::Unlike, me)["like_count"].integerValue(), 0);
    // The post passed in is not changed: "liked" is used again on the next line and still has its
    // count of 1 and its entry.
    EXPECT_EQ(markedPost(liked, PostMark::Unlike, me)["like_count"].integerValue(), 0);
    EXPECT_EQ(markedPost(liked, PostMark::Unlike, me)["likes_info"].size(), 0u);
    // An entry with user_id 42 (no userid) is the member's.
    const Value other{{"username", "hana"}, {"userid", 3}};
    // Two differences are bridged here: the key is spelled another way, and the id is the text
    // "42" while the member's is a number.
    const Value mine{{"username", "reader"}, {"user_id", "42"}};
    Value post{{"like_count", 2}, {"likes_info", Value::array({other, mine})}};
    Value unliked = markedPost(post, PostMark::Unlike, me);
    // Count and list are changed together: 2 goes down to 1, and the entry of the other member
    // stays.
    EXPECT_EQ(unliked["like_count"].integerValue(), 1);
    ASSERT_EQ(unliked["likes_info"].size(), 1u);
    EXPECT_EQ(unliked["likes_info"][0]["username"].stringValue(), "hana");
    // The member's entry missing: the list stays, the count goes down.
    Value missing = markedPost(Value{{"like_count", 3}, {"likes_info", Value::array({other})}}, PostMark::Unlike, me);
    // The count trusts the action and not the list: 3 becomes 2 although no entry was found to
    // remove.
    EXPECT_EQ(missing["like_count"].integerValue(), 2);
    EXPECT_EQ(missing["likes_info"].size(), 1u);
    // A thanks: no more thanking, the member listed, a sent count counts on.
    Value thanked = markedPost(Value{{"can_thank", true}, {"thank_count", 2}}, PostMark::Thank, me);
    // Turning the right off keeps the Thanks entry from being offered for this post again.
    EXPECT_EQ(thanked["can_thank"].stringValue(), "0");
    EXPECT_EQ(thanked["thanks_info"].size(), 1u);
    EXPECT_EQ(thanked["thank_count"].integerValue(), 3);
}

TEST(ThreadMenus, PresetReportReasonAndTheSignature) {
    // Signatures are off by default, so the reason goes out unchanged.
    SignatureSettings s;
    EXPECT_EQ(reportReason("Spam", s), "Spam");
    s.enabled = true;
    // The value for the forum picks the text: 1 takes the new signature, 2 the default one and 0
    // none, even while signatures are enabled.
    s.forumValue = 1;
    s.newSignature = "Sent from my desk";
    s.defaultSignature = "Default";
    EXPECT_EQ(reportReason("Spam", s), "Spam\n\n\nSent from my desk");
    s.forumValue = 2;
    EXPECT_EQ(reportReason("Spam", s), "Spam\n\n\nDefault");
    s.forumValue = 0;
    EXPECT_EQ(reportReason("Spam", s), "Spam");
    s.forumValue = 1;
    // An empty new signature does not fall back to the default one, and the blank lines before it
    // are left out too.
    s.newSignature.clear();
    EXPECT_EQ(reportReason("Spam", s), "Spam");
}

// Results find their post by the key they carry, whatever was chosen since.
TEST(ThreadMenus, ModerationResultsFindTheirPostByKey) {
    // Builds the page anew on each call, because applyModerationResult changes the posts it is
    // given. The middle id is a number while the keys are texts, so the match has to work across
    // both.
    auto page = [] {
        return Value::array({Value{{"post_id", "10"}, {"post_author_name", Value::data("yael")}},
                             Value{{"post_id", 11}, {"post_author_name", Value::data("hana")}},
                             Value{{"post_id", "12"}, {"post_author_name", Value::data("yael")}}});
    };
    struct Case {
        const char* what;
        const char* name;
        const char* key;
        // The facts are the page number, the number of replies and the forum system, so {2, 50,
        // phpBB} is page 2 of a topic with 50 replies.
        ModerationFacts facts;
        AfterModeration after;
        // Indexes of the rows expected to change, in ascending order; empty if the result touches
        // no row.
        std::vector<size_t> changed;
        const char* flag;
        const char* value;
    };
    // The key is a post id, except for a ban, where it is the author's name and can match several
    // rows. Post 10 is the first post on page 1 but not on page 2, so deleting it leaves the
    // thread in one case and redraws in the other. With 0 replies, deleting any row leaves the
    // thread. A post that is gone changes nothing but still causes a refresh.
    const Case cases[] = {
        {"delete a reply", "DELETE_POST_FINISHED_NOTIFIER", "11", {1, 5, Sys::PhpBB}, AfterModeration::Redraw, {1},
         "is_deleted", "1"},
        {"delete a reply on SMF", "DELETE_POST_FINISHED_NOTIFIER", "11", {1, 5, Sys::SMF}, AfterModeration::Refresh, {1},
         "is_deleted", "1"},
        {"delete the first post", "DELETE_POST_FINISHED_NOTIFIER", "10", {1, 5, Sys::PhpBB}, AfterModeration::LeaveThread, {0},
         "is_deleted", "1"},
        {"first row of page 2", "DELETE_POST_FINISHED_NOTIFIER", "10", {2, 50, Sys::PhpBB}, AfterModeration::Redraw, {0},
         "is_deleted", "1"},
        {"delete the only post", "DELETE_POST_FINISHED_NOTIFIER", "12", {1, 0, Sys::PhpBB}, AfterModeration::LeaveThread, {2},
         "is_deleted", "1"},
        {"a post no longer shown", "UNDELETE_POST_FINISHED_NOTIFIER", "99", {1, 5, Sys::PhpBB}, AfterModeration::Refresh,
         {}, "", ""},
        {"approve", "APPROVE_POST_FINISHED_NOTIFIER", "12", {1, 5, Sys::PhpBB}, AfterModeration::Refresh, {2},
         "is_approved", "1"},
        {"move a reply", "MOVE_POST_FINISHED_NOTIFIER", "11", {1, 5, Sys::PhpBB}, AfterModeration::RefreshLater, {}, "",
         ""},
        {"move the first post", "MOVE_POST_FINISHED_NOTIFIER", "10", {1, 5, Sys::PhpBB}, AfterModeration::LeaveThread, {}, "",
         ""},
        {"ban", "BAN_USER_FINISHED_NOTIFIER", "yael", {1, 5, Sys::PhpBB}, AfterModeration::Refresh, {0, 2}, "is_ban", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value posts = page();
        Value topic = Value::dict();
        const ModerationChange ch = applyModerationResult(c.name, c.key, posts, topic, c.facts);
        EXPECT_TRUE(ch.known);
        EXPECT_EQ(ch.after, c.after);
        EXPECT_EQ(ch.changedPosts, c.changed);
        for (size_t i = 0; i < posts.size(); ++i) {
            // Rows outside the expected list are compared with a fresh page below, so a change to
            // the wrong post is caught as well.
            const bool changed = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
            if (changed) {
                EXPECT_EQ(posts[i][c.flag].stringValue(), c.value) << i;
            } else {
                EXPECT_EQ(posts[i], page()[i]) << i;
            }
        }
        if (std::string(c.name) == "BAN_USER_FINISHED_NOTIFIER") {
            // The table can name one flag per case, so the second flag that a ban sets is checked
            // here.
            for (size_t i : c.changed) EXPECT_EQ(posts[i]["is_deleted"].stringValue(), "1");
        }
    }
    // Topic results change the topic record.
    Value posts = page(), topic = Value::dict();
    // For topic results the key is the topic id, and the default facts are enough because neither
    // page nor replies matter.
    ModerationChange lock = applyModerationResult("CLOSE_TOPIC_FINISHED_NOTIFIER", "501", posts, topic, {});
    EXPECT_EQ(topic["is_closed"].stringValue(), "1");
    EXPECT_EQ(lock.after, AfterModeration::Refresh);
    EXPECT_FALSE(lock.stickFlags);
    // Sticking asks for stickFlags to be handled in addition, which locking, checked above, does
    // not.
    EXPECT_TRUE(applyModerationResult("STICK_TOPIC_FINISHED_NOTIFIER", "501", posts, topic, {}).stickFlags);
    EXPECT_EQ(applyModerationResult("DELETE_TOPIC_FINISHED_NOTIFIER", "501", posts, topic, {}).after,
              AfterModeration::LeaveThread);
    EXPECT_EQ(applyModerationResult("MOVE_TOPIC_FINISHED_NOTIFIER", "501", posts, topic, {}).after,
              AfterModeration::LeaveThread);
    // A name that is not a moderation result is reported as unknown, so the caller can tell it
    // from a result that changed nothing.
    EXPECT_FALSE(applyModerationResult("SOMETHING_ELSE", "501", posts, topic, {}).known);
    // After all these topic results the posts must be as they were; the changes belong in the
    // topic record.
    EXPECT_EQ(posts, page());
}

// ---- share texts ----

TEST(ThreadShareTexts, DirectTweetIsCutFrom120Characters) {
    const std::string title(60, 't');
    const std::string content(100, 'c');
    const std::string full = title + ": " + content;  // 162 characters
    // The text is cut to 116 characters and three dots follow, which makes 119. The blank and the
    // address come after that and are not counted in the limit.
    EXPECT_EQ(directTweet(title, content, "http://f/p"), full.substr(0, 116) + "... http://f/p");
    // Title, colon, blank and content of 119 characters: whole.
    const std::string content57(57, 'c');
    // 60 + 2 + 57 = 119, one below the limit, so no dots are added.
    EXPECT_EQ(directTweet(title, content57, "http://f/p"), title + ": " + content57 + " http://f/p");
    // 120 exactly: cut.
    const std::string content58(58, 'c');
    // 60 + 2 + 58 = 120 already counts as too long, so the limit itself is not allowed.
    EXPECT_EQ(directTweet(title, content58, "A"), (title + ": " + content58).substr(0, 116) + "... A");
    // Characters, not bytes.
    const std::string wide = core::text::fromCodePoints(std::u32string(200, U'ü'));
    const std::string tweet = directTweet("T", wide, "A");
    // 116 characters, 3 dots, then the blank and the one-letter address. The letter used takes two
    // bytes in UTF-8, so a cut by bytes would keep fewer characters and could split one in half.
    EXPECT_EQ(core::text::length(tweet), 116u + 3 + 2);
}

TEST(ThreadShareTexts, EditedTweetCountsTextTo95AndAddressesAs20) {
    struct Case {
        const char* what;
        Value parts;
        std::string twitter;
        std::string text;
    };
    // The seven characters of the title with its colon and blank count towards the limit of 95, so
    // 88 are left for the content.
    const std::string title = "Title";  // "Title: " is 7
    const std::string long90(90, 'x');
    // Each part that is used is followed by a blank. Of the 90 characters, 95 - 7 = 88 fit, and
    // the next part is dropped. An address is never cut: after 7 + 83 = 90 counted characters it
    // is left out whole. An advanced link gives its second element, the address, and not its text.
    // The forum's account brings its own leading blank, hence the two blanks before it.
    const Case cases[] = {
        {"text and a link", Value::array({Value{{"str", "Hello"}}, Value{{"url", "http://a"}}}), "",
         "Title: Hello http://a "},
        {"text cut at 95", Value::array({Value{{"str", long90}}, Value{{"str", "more"}}}), "",
         "Title: " + std::string(88, 'x') + " "},
        {"address after 89 counted is left out",
         Value::array({Value{{"str", std::string(83, 'y')}}, Value{{"img", "http://i"}}}), "",
         "Title: " + std::string(83, 'y') + " "},
        {"advanced link, quotes skipped",
         Value::array({Value{{"quote", Value::array()}}, Value{{"advancedUrl", Value::array({"text", "http://b"})}}}),
         "", "Title: http://b "},
        {"the forum's account", Value::array({Value{{"str", "Hi"}}}), "forumacct", "Title: Hi  @forumacct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(editedTweetText(c.parts, title, c.twitter), c.text);
    }
}

TEST(ThreadShareTexts, ContentStringOfParts) {
    // The second advanced link has no address, so it must be skipped instead of being read past
    // its end. Quotes add nothing either.
    const Value parts = Value::array({Value{{"str", "a"}}, Value{{"img", "I"}}, Value{{"quote", Value::array()}},
                                      Value{{"url", "U"}}, Value{{"advancedUrl", Value::array({"t", "V"})}},
                                      Value{{"advancedUrl", Value::array({"t"})}}, Value{{"str", "b"}}});
    // Parts are joined without separators and without a limit, unlike in the edited tweet.
    EXPECT_EQ(shareContentString(parts), "aIUVb");
}

TEST(ThreadShareTexts, MailEscapesWhatItQuotes) {
    // The account name and the display name differ, which shows that the display name is the one
    // used.
    const Value post{{"post_author_name", Value::data("a<b>")},
                     {"post_author_display_name", Value::data("Ann & <Co>")},
                     {"post_content", Value::data("1 < 2 & <script>x</script> http://e.org/?a=1&b=2")}};
    const ShareMail m = shareMail(post, "Forum \"F\"", "Q&A <b>now</b>", "http://f/t?p=1&q=2", "https://site/");
    // A subject is plain text, so nothing in it is escaped; escaping here would show the reader
    // "&amp;" literally.
    EXPECT_EQ(m.subject, "Forum \"F\": Q&A <b>now</b> (by Ann & <Co>)");
    EXPECT_NE(m.html.find("Q&amp;A &lt;b&gt;now&lt;/b&gt; (by Ann &amp; &lt;Co&gt;)"), std::string::npos) << m.html;
    EXPECT_NE(m.html.find("&lt;script&gt;"), std::string::npos);
    // Together with the line above this shows that markup in a post arrives as visible text and
    // does not become part of the mail.
    EXPECT_EQ(m.html.find("<script>"), std::string::npos);
    // Inside the attribute the "&" of the address has to be written as "&amp;", while the plain
    // version below keeps it as it is.
    EXPECT_NE(m.html.find("<a href=\"http://f/t?p=1&amp;q=2\">"), std::string::npos);
    EXPECT_EQ(m.plain,
              "Forum \"F\": Q&A <b>now</b> (by Ann & <Co>)\nhttp://f/t?p=1&q=2\n"
              "1 < 2 & <script>x</script> http://e.org/?a=1&b=2\n\nShare via Zubrik (https://site/)");
    // The last argument ends up in the subject as a whole number, rounded and not cut: 1234567.6
    // becomes 1234568.
    const ShareMail r = reportMail(post, "F", "T", "http://f/p", 1234567.6);
    EXPECT_EQ(r.subject, "Zubrik Report: Objectionable Content: 1234568");
    EXPECT_NE(r.plain.find("Dear Zubrik Staff,\n\nPlease take appropriate action to this post:\nF\nT (by Ann & <Co>)"),
              std::string::npos)
        << r.plain;
}

TEST(ThreadShareTexts, WebShareAddressesEncodeTheirTexts) {
    // An unencoded "&" or "#" in the text would end the parameter early and lose the rest. A blank
    // becomes %20, and the "ü" is encoded as its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(twitterShareAddress("Q&A #1: ü", "http://f/t?a=1&b=2"),
              "https://twitter.com/intent/tweet?text=Q%26A%20%231%3A%20%C3%BC&url=http%3A%2F%2Ff%2Ft%3Fa%3D1%26b%3D2");
    // Without an address the whole "url" parameter is left out rather than sent empty.
    EXPECT_EQ(twitterShareAddress("x", ""), "https://twitter.com/intent/tweet?text=x");
    // The "&" in the shared address must be encoded, or "b=2" would be read as a parameter of the
    // share page and be missing from the link.
    EXPECT_EQ(facebookShareAddress("http://f/t?a=1&b=2"),
              "https://www.facebook.com/sharer/sharer.php?u=http%3A%2F%2Ff%2Ft%3Fa%3D1%26b%3D2");
}

}  // namespace
