// Usage logs of ZBDirManager: each record's URL on the log host, the login-log
// mark, the minimum sizes, the backup flag left alone, and one thread per
// record that never blocks the caller.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "crypto/Crypto.h"
#include "services/ZBDirManager.h"
#include "test_dir_support.h"

using core::Value;
using dirtest::arr;
using dirtest::DirTest;
using dirtest::kHead;
using dirtest::kTestAppKey;

namespace {

// The log calls return nothing, so these tests judge them by the requests that reach the fake, the
// marks in the settings and the count of pending threads.
class LogTest : public DirTest {
protected:
    std::string device() const { return crypto::md5Hex(kDeviceIdentifier); }
    // Waits for the log threads, then the log host's targets.
    std::vector<std::string> sent() {
        // The requests leave from other threads, so the log may be read only after those have
        // finished. The 20 seconds are an upper limit, and reaching it makes the check fail.
        EXPECT_TRUE(ZBDirManager::waitForPendingLogs(20));
        return fake.targets("log");
    }
};

}  // namespace

TEST_F(LogTest, EachRecordSendsItsURL) {
    const std::string dev = device();
    struct Case {
        const char* name;
        std::function<void(ZBDirManager&)> call;
        std::string target;
    };
    // A value of the wrong type is treated differently here than in the identity calls: a user id
    // given as the number 2 leaves an empty "user_id=" in place, where those leave the parameter
    // out. The names differ by record too: the common record says forum_id and uid where the login
    // record says fid and user_id.
    const std::vector<Case> cases = {
        {"login", [](ZBDirManager& d) { d.logLoginInAnotherThreadWithForumIDUserIDUsername("1", "2", "Bjørn & Co"); },
         "/new_login.php?" + kHead + "&device_id=" + dev +
             "&device_type=iPhone&fid=1&user_id=2&username=Bj%C3%B8rn%20%26%20Co"},
        {"login, user id a number",
         [](ZBDirManager& d) { d.logLoginInAnotherThreadWithForumIDUserIDUsername("1", 2, "demo"); },
         "/new_login.php?" + kHead + "&device_id=" + dev + "&device_type=iPhone&fid=1&user_id=&username=demo"},
        {"session, member", [](ZBDirManager& d) { d.logSessionInAnotherThreadWithForumIDIsMember("7", true); },
         "/new_session.php?" + kHead + "&device_id=" + dev + "&device_type=iPhone&fid=7&is_member=1"},
        {"session, guest", [](ZBDirManager& d) { d.logSessionInAnotherThreadWithForumIDIsMember("7", false); },
         "/new_session.php?" + kHead + "&device_id=" + dev + "&device_type=iPhone&fid=7&is_member=0"},
        {"common",
         [](ZBDirManager& d) {
             // The argument order is not the URL order: the action is the second argument but
             // comes after username and uid in the target.
             d.logCommonUsageInAnotherThreadWithForumIDActionUsernameUserIDComment1Comment2(
                 "3", "share-tweet&x=1", "ann b", "9", "post #1", "a=b");
         },
         "/common.php?" + kHead + "&device_id=" + dev +
             "&device_type=iPhone&forum_id=3&username=ann%20b&uid=9&action=share-tweet%26x%3D1&comment1=post%20%231"
             "&comment2=a%3Db"},
        {"new topic",
         [](ZBDirManager& d) {
             d.logNewTopicInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor("3", "44", "Hi & bye", "9", "ann");
         },
         "/new_topic.php?" + kHead + "&device_id=" + dev + "&fid=3&tid=44&title=Hi%20%26%20bye&author_id=9&author=ann"},
        {"reply",
         [](ZBDirManager& d) {
             // The post id is the fourth argument, after the title, and the author's id comes
             // before the author's name.
             d.logReplyPostInAnotherThreadWithForumIDTopicIDTopicTitlePostIDAuthorIDAuthor("3", "44", "Re: x", "501",
                                                                                           "9", "ann");
         },
         "/reply_post.php?" + kHead + "&device_id=" + dev +
             "&fid=3&tid=44&title=Re%3A%20x&pid=501&author_id=9&author=ann"},
        {"upload",
         [](ZBDirManager& d) {
             d.logFileUploadInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor("3", "44", "t", "9", "ann");
         },
         "/file_upload.php?" + kHead + "&device_id=" + dev + "&fid=3&tid=44&title=t&author_id=9&author=ann"},
        {"subscriptions",
         [](ZBDirManager& d) {
             // The array is read by position: forum, user, topic ids. The ids may mix strings and
             // numbers; "10", 11 and "12" are joined with commas, and the encoding turns each
             // comma into %2C.
             d.logUserSubsWithObjects(arr({"3", "9", arr({"10", 11, "12"})}));
         },
         "/subscribed_topic.php?" + kHead + "&device_type=iPhone&device_id=" + dev + "&fid=3&uid=9&tids=10%2C11%2C12"},
        {"subscriptions, none",
         [](ZBDirManager& d) {
             // An empty string in place of the list still counts as the third entry, so the record
             // is sent with an empty tids.
             d.logUserSubsWithObjects(arr({"3", "9", ""}));
         },
         "/subscribed_topic.php?" + kHead + "&device_type=iPhone&device_id=" + dev + "&fid=3&uid=9&tids="},
        {"private message",
         [](ZBDirManager& d) {
             // The names come before the ids in the array, but uids comes before unames in the
             // URL. Swapping the two would give a valid looking but wrong record.
             d.logPMWithObjects(arr({"3", "ann", "9", "77", "Hello?", arr({"bob", "c d"}), arr({"5", "6"})}));
         },
         "/new_pm.php?" + kHead + "&device_id=" + dev +
             "&fid=3&mid=77&title=Hello%3F&author_id=9&author=ann&uids=5%2C6&unames=bob%2Cc%20d"},
        {"conversation",
         [](ZBDirManager& d) {
             // The position sits between the names and the ids, at index 6 of eight entries, yet
             // it is the last parameter of the URL.
             d.logConvWithObjects(arr({"3", "ann", "9", "c1", "Topic", arr({"bob"}), "3", arr({"5"})}));
         },
         "/new_convo.php?" + kHead + "&device_id=" + dev +
             "&fid=3&cid=c1&title=Topic&author_id=9&author=ann&uids=5&unames=bob&position=3"},
        {"conversation, position not a number",
         [](ZBDirManager& d) {
             // Text that is not a number becomes position 0; the record is not dropped.
             d.logConvWithObjects(arr({"3", "ann", "9", "c1", "Topic", arr({"bob"}), "abc", arr({"5"})}));
         },
         "/new_convo.php?" + kHead + "&device_id=" + dev +
             "&fid=3&cid=c1&title=Topic&author_id=9&author=ann&uids=5&unames=bob&position=0"},
        {"image",
         [](ZBDirManager& d) {
             // The fields are looked up by name in the dictionary. The image's own address is
             // encoded as one value, so its "?x=1" cannot end up as a parameter of the log
             // request. This record carries no device id.
             d.logImageDownloadInAnotherThreadWithImageURLAndPostInfo("http://img.example.com/a b.png?x=1",
                                                                      Value{{"forumID", "3"},
                                                                            {"subForumID", "12"},
                                                                            {"topicID", "44"},
                                                                            {"postTime", "2013-03-05 09:04"},
                                                                            {"topicTitle", "Pics & more"},
                                                                            {"postID", "501"},
                                                                            {"postLevel", "2"}});
         },
         "/image_download.php?" + kHead +
             "&fid=3&sfid=12&tid=44&post_time=2013-03-05%2009%3A04&url=http%3A%2F%2Fimg.example.com%2Fa%20b.png%3Fx%3D1"
             "&title=Pics%20%26%20more&pid=501&post_level=2"},
        {"search", [](ZBDirManager& d) { d.logForumSearch("a&b c"); }, "/search.php?" + kHead + "&key=a%26b%20c"},
    };
    ZBDirManager dir = client();
    for (const Case& c : cases) {
        fake.clearLog();
        c.call(dir);
        // Waiting inside the loop keeps the records apart; a late request would otherwise land in
        // the next case's log.
        auto targets = sent();
        ASSERT_EQ(targets.size(), 1u) << c.name;
        EXPECT_EQ(targets[0], c.target) << c.name;
        EXPECT_EQ(fake.entries().size(), 1u) << c.name;  // nothing on the directory hosts
    }
    // The key is not even present, so no record wrote the flag in either state.
    EXPECT_FALSE(settings->exists(kZBNeedChangeToBackupServerKey));
}

TEST_F(LogTest, ShortRecordsAreNotSent) {
    ZBDirManager dir = client();
    dir.logUserSubsWithObjects(arr({"3", "9"}));
    // Six entries where seven are needed: the list of user ids is missing. An empty list would
    // have counted as an entry.
    dir.logPMWithObjects(arr({"3", "ann", "9", "77", "t", arr({})}));
    dir.logConvWithObjects(arr({"3", "ann", "9", "c1", "Topic", arr({"bob"}), "3"}));  // 7 of 8
    // A null in place of the array is handled like one that is too short.
    dir.logUserSubsWithObjects(Value());
    dir.logImageDownloadInAnotherThreadWithImageURLAndPostInfo("http://x/", Value("not a dictionary"));
    dir.logForumSearch("");
    dir.logForumSearch(Value());
    // From here on the arrays go straight to the methods that build the records, each one entry
    // shorter than the full record: a login needs three, a session two, a common record six. These
    // methods have to check the size themselves before reading by position.
    dir.logLoginWithObjects(arr({"1", "2"}));
    dir.logSessionWithObjects(arr({"1"}));
    dir.logCommonUsageWithObjects(arr({"1", "a", "u", "2", "c"}));
    dir.logNewTopicWithObjects(arr({"1", "2", "3", "4"}));
    dir.logReplyPostWithObjects(arr({"1", "2", "3", "4", "5"}));
    dir.logFileUploadWithObjects(arr({"1", "2", "3", "4"}));
    dir.logImageDownloadWithObjects(arr({"1", "2", "3", "4", "5", "6", "7"}));
    // sent() waits before it looks, so a record that was wrongly started on a thread would be
    // caught here and not slip past.
    EXPECT_TRUE(sent().empty());
}

TEST_F(LogTest, LoginRecordKeepsItsResultAsAMark) {
    ZBDirManager dir = client();
    // The key is built from the encoded user name, while the log call takes the plain one. Both
    // must lead to the same key, or the mark would never be found.
    const std::string mark = ZBDirManager::loginLogMarkKey("1", "Bj%C3%B8rn%20%26%20Co");
    EXPECT_EQ(mark, "forumId:1username:Bj%C3%B8rn%20%26%20Co");

    dir.logLoginInAnotherThreadWithForumIDUserIDUsername("1", "2", "Bjørn & Co");
    // Called for its wait alone: the thread writes the mark after the answer, so reading it sooner
    // would be a race.
    sent();
    EXPECT_TRUE(settings->boolForKey(mark));

    // The service refuses: the mark becomes NO.
    fake.script("log", "/new_login.php", Value{{"raw", "{\"result\": false}"}});
    dir.logLoginInAnotherThreadWithForumIDUserIDUsername("1", "2", "Bjørn & Co");
    sent();
    // A refusal is stored as NO and the key stays. Reading false alone could not tell this from a
    // login that was never logged.
    EXPECT_TRUE(settings->exists(mark));
    EXPECT_FALSE(settings->boolForKey(mark));

    // No answer, or not a dictionary: NO as well.
    settings->set(mark, true);
    fake.script("log", "/new_login.php", Value{{"fail", "html"}});
    // This form does its work on the calling thread, which is why the mark can be read on the next
    // line without waiting.
    dir.logLoginWithObjects(arr({"1", "2", "Bjørn & Co"}));
    EXPECT_FALSE(settings->boolForKey(mark));
    // Set back to YES first, so that the NO read afterwards must come from this call and not from
    // the one before.
    settings->set(mark, true);
    fake.script("log", "/new_login.php", Value{{"fail", "wrong_kind"}});
    dir.logLoginWithObjects(arr({"1", "2", "Bjørn & Co"}));
    EXPECT_FALSE(settings->boolForKey(mark));
    EXPECT_FALSE(settings->exists(kZBNeedChangeToBackupServerKey));
}

// Logs go to the log host whatever the flag says, and never change it.
TEST_F(LogTest, LogsNeverTouchTheBackupFlag) {
    ZBDirManager dir = client();
    fake.script("log", "*", Value{{"fail", "html"}, {"times", 0}});
    // Both states are needed: starting from false catches a record that sets the flag on failure,
    // and starting from true catches one that clears it or follows it to another host.
    for (bool flag : {false, true}) {
        settings->set(kZBNeedChangeToBackupServerKey, flag);
        fake.clearLog();
        dir.logSessionInAnotherThreadWithForumIDIsMember("1", true);
        dir.logLoginInAnotherThreadWithForumIDUserIDUsername("1", "2", "demo");
        // The two empty lists count as entries, which makes seven, so the record is sent.
        dir.logPMWithObjects(arr({"3", "ann", "9", "77", "t", arr({}), arr({})}));
        dir.logForumSearch("abc");
        EXPECT_EQ(sent().size(), 4u);
        EXPECT_EQ(fake.entries().size(), 4u);  // all on the log host
        // Read after sent() has waited, so a change made by a thread on its way out would still
        // show.
        EXPECT_EQ(backupFlag(), flag);
    }
}

// The caller never waits for the answer: the fake holds it until the test
// lets go, and the call has long returned by then.
TEST_F(LogTest, EachRecordRunsOnItsOwnThread) {
    ZBDirManager dir = client();
    // Both requests stop at the same gate and get no answer until the test releases it.
    fake.script("log", "/new_session.php", Value{{"hold", "gate"}, {"times", 2}});
    dir.logSessionInAnotherThreadWithForumIDIsMember("1", true);
    dir.logSessionInAnotherThreadWithForumIDIsMember("2", false);

    // Both requests reach the service while both are still unanswered: two
    // threads, and neither call waited for its answer.
    ASSERT_TRUE(fake.waitFor([](const Value& all) {
        // Returning false means keep waiting. The condition holds once two requests have arrived
        // and neither has been answered, which calls made one after the other on one thread could
        // not bring about.
        if (all.size() != 2) return false;
        for (const Value& e : all.items())
            if (e["answered"].boolValue()) return false;
        return true;
    }));
    // The count belongs to the class and not to a client, so this holds only if earlier tests
    // waited for their own records.
    EXPECT_EQ(ZBDirManager::pendingLogs(), 2);
    // With both answers held back, the wait has to give up after its 0.05 seconds and report
    // false.
    EXPECT_FALSE(ZBDirManager::waitForPendingLogs(0.05));

    fake.release("gate");
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    EXPECT_EQ(ZBDirManager::pendingLogs(), 0);
    // The entries are fetched again, since the check now concerns their state after the release.
    Value all = fake.entries();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0]["answered"].boolValue());
    EXPECT_TRUE(all[1]["answered"].boolValue());
}

// The log records keep working after the client that started them is gone.
TEST_F(LogTest, RecordOutlivesItsClient) {
    fake.script("log", "/new_topic.php", Value{{"hold", "late"}});
    {
        // The inner scope destroys the client while its record is still waiting for an answer, so
        // the thread must not refer back to the client or to the arguments of the call.
        ZBDirManager dir = client();
        dir.logNewTopicInAnotherThreadWithForumIDTopicIDTopicTitleAuthorIDAuthor("3", "44", "t", "9", "ann");
    }
    // Makes sure the request has arrived and is being held before the release, so the answer
    // really comes after the client is gone.
    ASSERT_TRUE(fake.waitFor([](const Value& all) { return all.size() == 1; }));
    fake.release("late");
    EXPECT_EQ(sent().size(), 1u);
}

// The login record writes its mark into the settings store after the answer
// comes. The client and every other owner of the store may be gone by then:
// the thread holds the store itself, and the mark still reaches the file.
TEST_F(LogTest, LoginRecordOutlivesItsClientAndTheStoresOtherOwners) {
    fake.script("log", "/new_login.php", Value{{"hold", "slow"}});
    const std::string mark = ZBDirManager::loginLogMarkKey("1", "demo");
    // A weak pointer watches the store without keeping it alive, so expired() tells whether anyone
    // else still owns it.
    std::weak_ptr<core::Settings> store = settings;
    {
        ZBDirManager dir = client();
        dir.logLoginInAnotherThreadWithForumIDUserIDUsername("1", "2", "demo");
    }
    ASSERT_TRUE(fake.waitFor([](const Value& all) { return all.size() == 1; }));
    // Drops the fixture's share after the client has gone and the request is held. From here the
    // thread's share is the last one, and settings must not be used again in this test.
    settings.reset();
    EXPECT_FALSE(store.expired());  // the running thread keeps it

    fake.release("slow");
    ASSERT_TRUE(ZBDirManager::waitForPendingLogs(20));
    // This also fixes an order inside the log thread: it has to let go of the store before it
    // stops counting as pending, or this check would fail now and then.
    EXPECT_TRUE(store.expired());
    // Opens the file afresh, so the mark must have been written to disk and not just held in the
    // memory of the store that is gone.
    core::Settings reopened(tmp.file("settings.plist"));
    EXPECT_TRUE(reopened.boolForKey(mark));
}
