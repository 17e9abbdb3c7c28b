// The cross-forum identity calls and the push-token calls of ZBDirManager:
// URLs, the credential store's token, the shared answer's flag rule and the
// HTTPS-only rule for requests that carry secrets.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Localization.h"
#include "crypto/Crypto.h"
#include "services/ZBDirManager.h"
#include "test_dir_support.h"

using core::Value;
using dirtest::DirTest;
using dirtest::kHead;
using dirtest::kTestAppKey;

namespace {

// Adds what the identity tests share: a stored session and the unwrapping of a Result. The client,
// the fake service, the keychain and the settings come from DirTest.
class IdentityTest : public DirTest {
protected:
    // The second fixture identity, signed in: its number and token in the keychain.
    void storeSession(const std::string& auID = "1002", const std::string& token = "tok&en=1") {
        // The default token holds "&" and "=", so a URL built without encoding it would fall apart
        // into extra parameters.
        keeper.setObjectForKey(token, PasswordKeeper::kZubrikIDTokenField);
        keeper.setObjectForKey(auID, PasswordKeeper::kZubrikIDAUIDField);
    }
    Value value(const core::Result<Value>& r) {
        // A failed Result marks the test as failed and is turned into a null Value, so the test
        // can go on without reading a value that is not there. A null from a successful call
        // passes without complaint, which is what the isNull checks below look for.
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().describe());
        return r.ok() ? *r : Value();
    }
};

}  // namespace

TEST_F(IdentityTest, EachIdentityCallSendsItsURL) {
    storeSession();
    struct Case {
        const char* name;
        std::function<core::Result<Value>(ZBDirManager&)> call;
        std::string target;
    };
    // Whole targets are compared, so the order of the parameters matters as well as their
    // encoding. A space becomes %20 and "+" becomes %2B; "ø" is encoded as its two UTF-8 bytes,
    // %C3%B8. A user id passed as the number 3 is left out, while the string "3" gives uid=3, and
    // an empty user name is left out too. A forum id of "5&uid=1" must stay one value,
    // fid=5%26uid%3D1, and not add a second uid.
    const std::vector<Case> cases = {
        {"sign-up", [](ZBDirManager& d) { return d.ZubrikIDRegisterWithEmailPassword("new+1@example.com", "a b&c"); },
         "/au_sign_up.php?" + kHead + "&email=new%2B1%40example.com&password=a%20b%26c"},
        {"sign-in",
         [](ZBDirManager& d) { return d.ZubrikIDLoginWithEmailPassword("amp+test@example.com", "p&ss=w+rd x"); },
         "/au_sign_in.php?" + kHead + "&email=amp%2Btest%40example.com&password=p%26ss%3Dw%2Brd%20x"},
        {"password change", [](ZBDirManager& d) { return d.ZubrikIDChangePasswordNewPassword("p&ss=w+rd x", "n%w"); },
         "/au_change_password.php?" + kHead +
             "&au_id=1002&token=tok%26en%3D1&password=p%26ss%3Dw%2Brd%20x&new_password=n%25w"},
        {"password reset", [](ZBDirManager& d) { return d.ZubrikIDResetPassword("demo@zubrik.test"); },
         "/au_reset_password.php?" + kHead + "&email=demo%40zubrik.test"},
        {"account add, uid before username",
         [](ZBDirManager& d) { return d.ZubrikIDAddAccountWithForumIDUsernameUserID("5", "Bjørn & Co", "17"); },
         "/au_add_account.php?" + kHead + "&au_id=1002&token=tok%26en%3D1&fid=5&uid=17&username=Bj%C3%B8rn%20%26%20Co"},
        {"account add, user id a number",
         [](ZBDirManager& d) { return d.ZubrikIDAddAccountWithForumIDUsernameUserID("5", "rose", 3); },
         "/au_add_account.php?" + kHead + "&au_id=1002&token=tok%26en%3D1&fid=5&username=rose"},
        {"account add, no user name, fid encoded",
         [](ZBDirManager& d) { return d.ZubrikIDAddAccountWithForumIDUsernameUserID("5&uid=1", "", "3"); },
         "/au_add_account.php?" + kHead + "&au_id=1002&token=tok%26en%3D1&fid=5%26uid%3D1&uid=3"},
        {"account removal",
         [](ZBDirManager& d) { return d.ZubrikIDDeleteAccountWithForumIDUsernameUserID("2", "Bjørn & Co", "17"); },
         "/au_delete_account.php?" + kHead +
             "&au_id=1002&token=tok%26en%3D1&fid=2&uid=17&username=Bj%C3%B8rn%20%26%20Co"},
        {"account list", [](ZBDirManager& d) { return d.ZubrikIDGetAccounts(); },
         "/au_get_accounts.php?" + kHead + "&au_id=1002&token=tok%26en%3D1"},
    };
    ZBDirManager dir = client();
    for (const Case& c : cases) {
        // Emptying the log first makes the single target below belong to this case, as all cases
        // share one client and one fake.
        fake.clearLog();
        Value answer = value(c.call(dir));
        // Checks just the kind of the answer. Whether the service granted the request is the
        // subject of the tests that follow.
        EXPECT_TRUE(answer.isDict()) << c.name;
        auto targets = fake.targets();
        ASSERT_EQ(targets.size(), 1u) << c.name;
        EXPECT_EQ(targets[0], c.target) << c.name;
        EXPECT_EQ(lastHost(), "primary") << c.name;
    }
    // Answers that arrive as dictionaries leave the flag off, so each call in the loop went to the
    // primary host.
    EXPECT_FALSE(backupFlag());
}

// Secrets with "&", "=", "+" and spaces arrive intact: the service accepts them.
TEST_F(IdentityTest, SignInAndPasswordChangeWithAwkwardSecrets) {
    ZBDirManager dir = client();
    Value in = value(dir.ZubrikIDLoginWithEmailPassword("amp+test@example.com", "p&ss=w+rd x"));
    ASSERT_TRUE(in["result"].boolValue()) << in.dump();
    EXPECT_EQ(in["au_id"], Value("1002"));
    ASSERT_TRUE(in["token"].isString());
    // The client does not sign itself in: the caller stores the number and token from the answer,
    // and the password change below reads them from the keychain.
    storeSession(in["au_id"].str(), in["token"].str());

    Value changed = value(dir.ZubrikIDChangePasswordNewPassword("p&ss=w+rd x", "new pass+&=%"));
    ASSERT_TRUE(changed["result"].boolValue()) << changed.dump();
    Value state = fake.state();
    // Index 1 is the second fixture identity, the one that signed in as 1002. Comparing the stored
    // password shows that "+", "&", "=" and "%" survived encoding and decoding.
    EXPECT_EQ(state["identities"][1]["password"], Value("new pass+&=%"));

    // The old token no longer works.
    Value accounts = value(dir.ZubrikIDGetAccounts());
    // The keychain still holds the token from the sign-in, since nothing stored a newer one. The
    // refusal is an ordinary dictionary with a false result, not a failed Result, so callers have
    // to read the "result" field.
    EXPECT_FALSE(accounts["result"].boolValue());
    EXPECT_EQ(accounts["result_text"], Value("Token expired"));
}

TEST_F(IdentityTest, SignUpThenKeepAccounts) {
    ZBDirManager dir = client();
    Value up = value(dir.ZubrikIDRegisterWithEmailPassword("someone@example.com", "secret"));
    ASSERT_TRUE(up["result"].boolValue()) << up.dump();
    // Adding, removing and listing accounts need this session; the sign-up itself does not.
    storeSession(up["au_id"].str(), up["token"].str());

    EXPECT_TRUE(value(dir.ZubrikIDAddAccountWithForumIDUsernameUserID("3", "ferris", "9"))["result"].boolValue());
    EXPECT_TRUE(value(dir.ZubrikIDAddAccountWithForumIDUsernameUserID("6", "shutter", "4"))["result"].boolValue());
    // Undoes the second addition, so the list below must hold forum 3 alone, both among the
    // accounts and among the forums.
    EXPECT_TRUE(value(dir.ZubrikIDDeleteAccountWithForumIDUsernameUserID("6", "shutter", "4"))["result"].boolValue());

    Value list = value(dir.ZubrikIDGetAccounts());
    ASSERT_TRUE(list["result"].boolValue());
    ASSERT_EQ(list["accounts"].size(), 1u);
    EXPECT_EQ(list["accounts"][0]["fid"], Value("3"));
    EXPECT_EQ(list["accounts"][0]["uid"], Value("9"));
    EXPECT_EQ(list["accounts"][0]["username"], Value("ferris"));
    ASSERT_EQ(list["forums"].size(), 1u);
    // The "&" in the name arrives as plain text, because the URL encoding applies to requests and
    // not to the JSON answer.
    EXPECT_EQ(list["forums"][0]["name"], Value("Rust & Friends"));

    // A second sign-up with the same address is refused by the service.
    Value again = value(dir.ZubrikIDRegisterWithEmailPassword("someone@example.com", "other"));
    EXPECT_FALSE(again["result"].boolValue());
    // A refusal by the service is still a proper answer, so it must not switch the client to the
    // backup host. Compare the unusable answers in FailedAnswerSetsTheBackupFlag.
    EXPECT_FALSE(backupFlag());
}

TEST_F(IdentityTest, MissingInputsOrCredentialsSendNothing) {
    struct Case {
        const char* name;
        std::function<core::Result<Value>(ZBDirManager&)> call;
    };
    // The first four cases fail on their inputs. The last four have good inputs and fail because
    // the keychain holds no session, so the order matters: this list has to run before anything is
    // stored.
    const std::vector<Case> withoutSession = {
        {"sign-in, empty password", [](ZBDirManager& d) { return d.ZubrikIDLoginWithEmailPassword("a@b.c", ""); }},
        {"sign-in, no e-mail", [](ZBDirManager& d) { return d.ZubrikIDLoginWithEmailPassword(Value(), "x"); }},
        {"sign-up, password a number", [](ZBDirManager& d) { return d.ZubrikIDRegisterWithEmailPassword("a@b.c", 5); }},
        {"reset, empty", [](ZBDirManager& d) { return d.ZubrikIDResetPassword(""); }},
        {"change without token", [](ZBDirManager& d) { return d.ZubrikIDChangePasswordNewPassword("a", "b"); }},
        {"add without token",
         [](ZBDirManager& d) { return d.ZubrikIDAddAccountWithForumIDUsernameUserID("1", "u", "2"); }},
        {"remove without token",
         [](ZBDirManager& d) { return d.ZubrikIDDeleteAccountWithForumIDUsernameUserID("1", "u", "2"); }},
        {"list without token", [](ZBDirManager& d) { return d.ZubrikIDGetAccounts(); }},
    };
    ZBDirManager dir = client();
    for (const Case& c : withoutSession) {
        auto r = c.call(dir);
        // A call that lacks something returns a successful Result holding null, not an error.
        // Callers that check just ok() would take it for an answer.
        ASSERT_TRUE(r.ok()) << c.name;
        EXPECT_TRUE(r->isNull()) << c.name;
    }
    // A token without the identity number is not enough either.
    keeper.setObjectForKey("tok", PasswordKeeper::kZubrikIDTokenField);
    EXPECT_TRUE(value(dir.ZubrikIDGetAccounts()).isNull());
    // With a session, the inputs still decide.
    storeSession();
    // The session is complete now, so the empty old password alone stops the call.
    EXPECT_TRUE(value(dir.ZubrikIDChangePasswordNewPassword("", "b")).isNull());
    // A forum id given as a number stops the whole call, unlike a user id given as a number, which
    // is merely left out of the URL.
    EXPECT_TRUE(value(dir.ZubrikIDAddAccountWithForumIDUsernameUserID(5, "u", "2")).isNull());

    EXPECT_TRUE(fake.entries().empty());
    // Tests that the key is absent, which is stricter than reading false: a call that sends
    // nothing must not write the flag at all.
    EXPECT_FALSE(settings->exists(kZBNeedChangeToBackupServerKey));
}

// A failed identity answer SETS the flag (it never flips back).
TEST_F(IdentityTest, FailedAnswerSetsTheBackupFlag) {
    ZBDirManager dir = client();
    // Makes the primary host's answer to this path unusable. The caller sees a successful Result
    // with null, the same as for missing input; the flag tells the two apart.
    fake.script("primary", "/au_reset_password.php", Value{{"fail", "html"}});
    EXPECT_TRUE(value(dir.ZubrikIDResetPassword("demo@zubrik.test")).isNull());
    EXPECT_TRUE(backupFlag());

    // Already set: it stays set after another failure (on the backup host).
    fake.script("backup", "/au_sign_in.php", Value{{"fail", "wrong_kind"}});
    Value wrong = value(dir.ZubrikIDLoginWithEmailPassword("demo@zubrik.test", "demo"));
    // An answer of the wrong kind is handed on as it came, here an array, so callers need to check
    // for a dictionary before reading keys.
    EXPECT_TRUE(wrong.isArray());
    // The same client object changes host, so the flag is read for each call and not once when the
    // client is made.
    EXPECT_EQ(lastHost(), "backup");
    EXPECT_TRUE(backupFlag());

    // The next directory call goes to the backup host as well.
    EXPECT_TRUE(dir.getNestedCategory().isDict());
    EXPECT_EQ(lastHost(), "backup");
    // A good answer from the backup host does not clear the flag either.
    EXPECT_TRUE(backupFlag());
}

// Identity and push calls carry secrets: never over plain http.
TEST_F(IdentityTest, PlainHttpHostIsRefusedForSecrets) {
    // A second fake next to the fixture's own, started without TLS so that its configuration gives
    // plain http hosts.
    dirtest::FakeDirectory plain;
    ASSERT_TRUE(plain.start(false));
    DirectoryConfig c = plain.config();
    c.caFile.clear();
    ZBDirManager dir = client(c);
    // Without a session, the calls that need one would return null before the host is looked at,
    // and the refusal would go untested.
    storeSession();

    // Each call runs while the list is being filled, and its Result is kept for the loop below.
    // The last two use the log host, which must obey the same rule.
    std::vector<std::pair<const char*, core::Result<Value>>> refused;
    refused.emplace_back("sign-in", dir.ZubrikIDLoginWithEmailPassword("demo@zubrik.test", "demo"));
    refused.emplace_back("sign-up", dir.ZubrikIDRegisterWithEmailPassword("x@example.com", "pw"));
    refused.emplace_back("change", dir.ZubrikIDChangePasswordNewPassword("demo", "x"));
    refused.emplace_back("reset", dir.ZubrikIDResetPassword("demo@zubrik.test"));
    refused.emplace_back("add", dir.ZubrikIDAddAccountWithForumIDUsernameUserID("1", "demo", "2"));
    refused.emplace_back("remove", dir.ZubrikIDDeleteAccountWithForumIDUsernameUserID("1", "demo", "2"));
    refused.emplace_back("list", dir.ZubrikIDGetAccounts());
    refused.emplace_back("register token", dir.registerPushNotificationZubrikIDDeviceToken("dev", "", "abc"));
    refused.emplace_back("delete token", dir.deleteToken("abc"));
    for (const auto& [name, r] : refused) {
        // Must stop the test here, because error() may be read only from a failed Result.
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error().domain, kZBDirErrorDomain) << name;
        EXPECT_EQ(r.error().code, kZBDirErrorInsecureHost) << name;
    }
    // The refusal has to come before the request goes out; an error raised after sending would
    // already have exposed the secret.
    EXPECT_TRUE(plain.entries().empty());
    // A refused host is a configuration matter and not a failed answer, so it must not cause a
    // move to the backup host.
    EXPECT_FALSE(settings->exists(kZBNeedChangeToBackupServerKey));

    // Directory calls carry no secret and still work over http.
    EXPECT_TRUE(dir.search("forum").isArray());
    // The one entry also proves that the plain server was reachable and logging, which gives the
    // empty log above its meaning.
    EXPECT_EQ(plain.entries().size(), 1u);

    // No host at all.
    DirectoryConfig none = fake.config();
    none.primaryHost.clear();
    auto r = client(none).ZubrikIDResetPassword("demo@zubrik.test");
    ASSERT_FALSE(r.ok());
    // A missing host has its own code, so a caller can tell it from a host refused for being http.
    EXPECT_EQ(r.error().code, kZBDirErrorNotConfigured);
}

// ---- push tokens ---------------------------------------------------------------------------

TEST_F(IdentityTest, PushTokenRegistrationAndRemoval) {
    ZBDirManager dir = client();
    // The URL carries the MD5 of the device identifier in hex, not the identifier itself.
    const std::string deviceHash = crypto::md5Hex("my-device-identifier");
    // Read at run time, because the first preferred language depends on the machine that runs the
    // test.
    const std::string language = core::preferredLanguages().front();

    Value reg = value(dir.registerPushNotificationZubrikIDDeviceToken("my-device-identifier", "1002", "tok+en/1"));
    EXPECT_TRUE(reg["result"].boolValue());
    // An empty identity number does not stop a registration: the request goes out without the
    // au_id parameter.
    Value regNoID = value(dir.registerPushNotificationZubrikIDDeviceToken("my-device-identifier", "", "second"));
    EXPECT_TRUE(regNoID.isDict());
    Value del = value(dir.deleteToken("tok+en/1"));
    EXPECT_TRUE(del["result"].boolValue());
    // A null token and an empty one both end in null with nothing sent, so the five calls of this
    // test leave three requests.
    EXPECT_TRUE(value(dir.deleteToken(Value())).isNull());
    EXPECT_TRUE(value(dir.deleteToken("")).isNull());

    auto targets = fake.targets("log");
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], "/register_token.php?" + kHead + "&device_id=" + deviceHash +
                              "&token=tok%2Ben%2F1&language=" + language + "&au_id=1002");
    EXPECT_EQ(targets[1],
              "/register_token.php?" + kHead + "&device_id=" + deviceHash + "&token=second&language=" + language);
    EXPECT_EQ(targets[2], "/delete_token.php?app_id=2&token=tok%2Ben%2F1");  // no key
    EXPECT_EQ(fake.entries().size(), 3u);                                    // nothing on the directory hosts
    Value tokens = fake.state()["push_tokens"];
    // The token was registered and removed through its encoded form, tok%2Ben%2F1. Its absence
    // here shows that both requests decoded to the same token.
    EXPECT_FALSE(tokens.has("tok+en/1"));
    EXPECT_TRUE(tokens.has("second"));
    EXPECT_FALSE(backupFlag());
}

// A failed push answer sets the flag, although push calls never use the directory hosts.
TEST_F(IdentityTest, FailedPushAnswerSetsTheFlag) {
    ZBDirManager dir = client();
    fake.script("log", "/delete_token.php", Value{{"fail", "html"}});
    EXPECT_TRUE(value(dir.deleteToken("abc")).isNull());
    EXPECT_TRUE(backupFlag());
    fake.script("log", "/register_token.php", Value{{"fail", "empty"}});
    // The flag is already set when this second failure comes. It must stay set, so code that
    // toggled it would fail at the end of the test.
    EXPECT_TRUE(value(dir.registerPushNotificationZubrikIDDeviceToken("d", "", "abc")).isNull());
    // The flag does not redirect push calls: they keep to the log host even while it is set.
    EXPECT_EQ(lastHost(), "log");
    EXPECT_TRUE(backupFlag());
}
