// Uploads of avatars and attachments to the fake forum's upload script: the
// multipart layout byte for byte, field names per forum system, gzip of the
// file part, the boundary and file-name hardening, cookies, the re-login and
// the uncompressed second try.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Settings.h"
#include "crypto/Crypto.h"
#include "graphics/Image.h"
#include "net/Reachability.h"
#include "services/ForumCallError.h"
#include "services/ShellState.h"
#include "test_facade_support.h"

using core::Value;
using facadetest::header;

namespace {

using Methods = std::vector<std::string>;

// The boundary an upload proposes first. Expected bodies are built with it, and it holds as long
// as neither the file bytes nor the file name contain it; otherwise the upload uses a longer one
// that starts with the same text.
const std::string B = kZBUploadBoundary;

// A small picture as the composer hands it over (PNG data), and what the
// upload must make of it.
Value picture(int w = 24, int h = 16) {
    // One flat colour is enough here: decoding and encoding it again gives the same bytes each
    // time, so tests can compare whole files. The size matters just where a test checks it.
    return ZBDataManager::uploadPictureValue(gfx::Image::filled(w, h, gfx::Color(0.2, 0.5, 0.8, 1.0)));
}
// Repeats what the upload does to an attachment: decode the PNG and encode it as JPEG at quality
// 0.7. The byte comparisons depend on that number being the same on both sides.
core::Bytes jpegOf(const Value& pic) {
    auto img = gfx::Image::decode(pic.bytes());
    EXPECT_TRUE(img.ok());
    auto jpeg = img->encodeJPEG(0.7);
    EXPECT_TRUE(jpeg.ok());
    return *jpeg;
}
// An avatar stays PNG but is still decoded and encoded again, so what arrives is compared with
// this result and not with the bytes handed in.
core::Bytes pngOf(const Value& pic) {
    auto img = gfx::Image::decode(pic.bytes());
    EXPECT_TRUE(img.ok());
    auto png = img->encodePNG();
    EXPECT_TRUE(png.ok());
    return *png;
}

// One text part together with the delimiter line that opens the next part. Calls can therefore be
// chained after a first "--" + B line, and the file has to come last, closed by the delimiter with
// two more dashes.
std::string field(const std::string& name, const std::string& value) {
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n--" + B + "\r\n";
}

// The raw request body, kept by the fake as base64 because it holds binary data. If decoding fails
// the test is marked as failed and an empty body is returned, so the failed result is not read.
core::Bytes bodyOf(const Value& entry) {
    auto bytes = crypto::base64Decode(entry["body_b64"].str());
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : core::Bytes();
}
// The first file as the upload script understood it, which means after the script has unpacked a
// compressed part. For the bytes on the wire, use bodyOf.
core::Bytes fileOf(const Value& entry) {
    auto bytes = crypto::base64Decode(entry["upload"]["files"][0]["data_b64"].str());
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? *bytes : core::Bytes();
}

// Uploads here go through the data manager, so re-login, second tries and alerts are part of what
// is tested. The helpers clear the log and the presenter after their own calls, which lets a test
// take log entry 0 as its first upload.
class UploadTest : public facadetest::ForumTest {
protected:
    void SetUp() override {
        ForumTest::SetUp();
        // A fatal assertion in the base class returns from that function alone, so without this
        // check the set-up would carry on against a fake that may not be running.
        if (HasFatalFailure()) return;
        configure();
        fake().control(Value{{"action", "clear_log"}});
        presenter->clear();
    }
    // Stores the credentials and makes a real login, so the session cookie exists and a later loss
    // of session could be repaired. The login's own traces are then removed from the log and the
    // presenter.
    void loginAlice() {
        storeCredentials("alice", "secret");
        ASSERT_EQ(dm->authorizeWithUserNameAndPassword("alice", "secret"), ZBLoginResult::Succeeded);
        fake().control(Value{{"action", "clear_log"}});
        presenter->clear();
    }
    // The forum reports a phpBB version; the forum entry reads it again.
    void becomePBForum() {
        // Changing the fake's version has no effect until configure() reads it again, so both
        // steps are needed, in this order.
        fake().setConfig(Value{{"version", "pb30_test"}});
        configure();
        fake().control(Value{{"action", "clear_log"}});
    }
    core::Result<Value> upload(const std::string& method, std::vector<Value> paras) {
        return dm->callMethodWithParas(method, std::move(paras));
    }
};

// ---- the layout ---------------------------------------------------------------------------

TEST_F(UploadTest, AttachmentArrivesByteForByte) {
    loginAlice();
    // After the login the list is "zbsid=" plus the session value. That name and its equals sign
    // are 6 characters, so substr(6) leaves the bare value, which is stored again next to a second
    // cookie to show that uploads send the whole list.
    storeCookies("alice", {{"zbsid", cookies("alice").substr(6)}, {"theme", "dark"}});
    const std::string sentCookies = cookies("alice");
    ShellState::setUserAgent("TestAgent/9");
    const Value pic = picture();

    // The parameters are read by position: picture, file name, forum id, group id.
    auto r = upload("upload_attach", {pic, Value("photo.jpg"), Value("12"), Value("34")});
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE((*r)["result"].boolValue());
    EXPECT_FALSE((*r)["attachment_id"].isNull());
    EXPECT_EQ((*r)["group_id"], Value("34"));

    Value log = fake().log();
    ASSERT_EQ(log.size(), 1u);
    const Value& e = log[0];
    EXPECT_EQ(e["path"], Value("/plexo/upload.php"));
    EXPECT_EQ(e["method"], Value("upload_attach"));
    // The text fields come first, in the order method_name, forum_id, group_id, and the file is
    // last. The line break after the JPEG belongs to the closing delimiter and not to the file, so
    // it must not turn up in the received bytes.
    const core::Bytes expected = "--" + B + "\r\n" + field("method_name", "upload_attach") + field("forum_id", "12") +
                                 field("group_id", "34") +
                                 "Content-Disposition: form-data; name=\"attachment[]\"; filename=\"photo.jpg\"\r\n"
                                 "Content-Type: image/jpeg\r\n\r\n" +
                                 jpegOf(pic) + "\r\n--" + B + "--\r\n";
    EXPECT_EQ(bodyOf(e), expected);
    EXPECT_TRUE(e["defects"].empty());

    EXPECT_EQ(header(e, "Content-Type"), Value("multipart/form-data; boundary=" + B));
    EXPECT_EQ(header(e, "Cookie"), Value(sentCookies));
    EXPECT_EQ(header(e, "User-Agent"), Value("TestAgent/9"));
    // Unlike the connector's calls, an upload carries neither of the two id headers.
    EXPECT_TRUE(header(e, "Plexo_id").isNull());
    EXPECT_TRUE(header(e, "plexoid").isNull());
    EXPECT_TRUE(header(e, "Content-Encoding").isNull());
    EXPECT_NE(header(e, "Accept-Encoding"), Value("text"));
    EXPECT_TRUE(alertTitles().empty());
}

// Uploads send the stored cookies but do not merge the ones that come back, which is where they
// differ from connector calls.
TEST_F(UploadTest, AnswerCookiesAreNotStored) {
    loginAlice();
    const std::string before = cookies("alice");
    fake().queue("upload_attach", Value{{"headers", Value{{"Set-Cookie", "zbsid=hijacked; path=/"}}}});
    ASSERT_TRUE(upload("upload_attach", {picture(), Value("a.jpg")}).ok());
    EXPECT_EQ(cookies("alice"), before);
}

TEST_F(UploadTest, FieldsAndNamesPerForumSystem) {
    struct Case {
        const char* name;
        bool pb;
        const char* method;
        std::vector<Value> extra;  // after the picture
        const char* fileField;
        const char* fileName;
        const char* contentType;
        Value fields;  // text fields the script received
    };
    // An attachment without a forum id still sends the field, empty, and has no group_id; a
    // numeric id such as 7 arrives as the text "7". Avatars carry no forum_id and a fixed file
    // name. A phpBB forum changes the name of the file field and nothing else in these rows.
    const Case cases[] = {
        {"attachment, picture and name only", false, "upload_attach", {Value("a.jpg")}, "attachment[]", "a.jpg",
         "image/jpeg", Value{{"method_name", "upload_attach"}, {"forum_id", ""}}},
        {"attachment with a numeric forum id", false, "upload_attach", {Value("b.jpg"), Value(7)}, "attachment[]",
         "b.jpg", "image/jpeg", Value{{"method_name", "upload_attach"}, {"forum_id", "7"}}},
        {"phpBB attachment", true, "upload_attach", {Value("c.jpg"), Value("3")}, "fileupload", "c.jpg",
         "image/jpeg", Value{{"method_name", "upload_attach"}, {"forum_id", "3"}}},
        {"avatar", false, "upload_avatar", {}, "upload", "AvatarUploadedByZubrik.png", "image/png",
         Value{{"method_name", "upload_avatar"}}},
        {"phpBB avatar", true, "upload_avatar", {}, "uploadfile", "AvatarUploadedByZubrik.png", "image/png",
         Value{{"method_name", "upload_avatar"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        // Read again after each reset, so that the phpBB version set for one row does not decide
        // the field names of the next.
        configure();
        if (c.pb) becomePBForum();
        loginAlice();
        // The size differs from the default, so the last two checks show that the picture arrives
        // unscaled.
        const Value pic = picture(40, 30);
        std::vector<Value> paras{pic};
        paras.insert(paras.end(), c.extra.begin(), c.extra.end());

        auto r = upload(c.method, paras);
        ASSERT_TRUE(r.ok()) << r.error().describe();
        EXPECT_TRUE((*r)["result"].boolValue());
        const Value e = fake().log()[0];
        EXPECT_EQ(e["upload"]["fields"], c.fields);
        const Value& file = e["upload"]["files"][0];
        EXPECT_EQ(e["upload"]["files"].size(), 1u);
        EXPECT_EQ(file["field"], Value(c.fileField));
        EXPECT_EQ(file["filename"], Value(c.fileName));
        EXPECT_EQ(file["content_type"], Value(c.contentType));
        const bool avatar = std::string(c.method) == "upload_avatar";
        EXPECT_EQ(fileOf(e), avatar ? pngOf(pic) : jpegOf(pic));
        auto sent = gfx::Image::decode(fileOf(e));
        ASSERT_TRUE(sent.ok());
        EXPECT_EQ(sent->pixelWidth(), 40);
        EXPECT_EQ(sent->pixelHeight(), 30);
    }
}

TEST_F(UploadTest, CompressedFilePartAfterTheForumNeededCompressedRequests) {
    loginAlice();
    settings->set(ZBKey(kZBNeedGzipRequestKey, forum()), true);
    const Value pic = picture();
    ASSERT_TRUE(upload("upload_attach", {pic, Value("z.jpg"), Value("5")}).ok());

    const Value e = fake().log()[0];
    const core::Bytes body = bodyOf(e);
    // The expected text runs on into the first two bytes of the data, 1f 8b, with which a gzip
    // stream begins. This shows that the part is really compressed and not merely labelled so.
    const std::string head = "Content-Disposition: form-data; name=\"attachment[]\"; filename=\"z.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\nContent-Encoding: gzip\r\n\r\n\x1f\x8b";
    EXPECT_NE(body.find(head), std::string::npos);
    // Only the file is compressed: the body and the text fields are not.
    EXPECT_EQ(body.rfind("--" + B + "\r\n" + field("method_name", "upload_attach") + field("forum_id", "5"), 0), 0u);
    EXPECT_TRUE(header(e, "Content-Encoding").isNull());
    const Value& file = e["upload"]["files"][0];
    // raw_gzip describes the part as it arrived, while fileOf gives the unpacked file, so together
    // they show that it was compressed and came through whole.
    EXPECT_TRUE(file["raw_gzip"].boolValue());
    EXPECT_EQ(file["content_encoding"], Value("gzip"));
    EXPECT_EQ(fileOf(e), jpegOf(pic));
}

TEST_F(UploadTest, BodyBuiltForAnAvatar) {
    ZBUploadForm form;
    form.method = "upload_avatar";
    form.fieldName = "upload";
    form.fileName = "AvatarUploadedByZubrik.png";
    form.contentType = "image/png";
    // The length is given because the data contains a zero byte: a plain literal would end there,
    // after 8 of the 10 bytes.
    form.fileBytes = std::string("\x89PNG\r\n\x1a\n\0\1", 10);
    form.forumID = "9";  // not an attachment: no forum_id part
    const ZBUploadBody body = ZBDataManager::uploadBodyFor(form, false);
    EXPECT_EQ(body.boundary, B);
    EXPECT_EQ(body.contentType(), "multipart/form-data; boundary=" + B);
    const std::string fileHead =
        "Content-Disposition: form-data; name=\"upload\"; filename=\"AvatarUploadedByZubrik.png\"\r\n"
        "Content-Type: image/png\r\n\r\n";
    EXPECT_EQ(body.bytes, "--" + B + "\r\n" + field("method_name", "upload_avatar") + fileHead + form.fileBytes +
                              "\r\n--" + B + "--\r\n");
}

// ---- hardening ------------------------------------------------------------------------------

TEST_F(UploadTest, BoundaryInTheFileBytesIsReplaced) {
    loginAlice();
    ZBUploadForm form;
    form.method = "upload_attach";
    form.fieldName = "attachment[]";
    form.fileName = "x.jpg";
    form.contentType = "image/jpeg";
    form.forumID = "2";
    // JPEG-looking bytes that carry the proposed delimiter line inside.
    form.fileBytes = std::string("\xff\xd8\xff\xe0", 4) + "\r\n--" + B + "\r\nContent-Disposition: form-data; "
                     "name=\"forum_id\"\r\n\r\n999\r\n--" + B + "--\r\n" + std::string("\0\xff\xd9", 3);

    // The body is built once without sending it, to look at the boundary chosen: it must extend
    // the proposed one and must not occur in the file.
    const ZBUploadBody built = ZBDataManager::uploadBodyFor(form, false);
    EXPECT_NE(built.boundary, B);
    EXPECT_EQ(built.boundary.rfind(B, 0), 0u);
    EXPECT_EQ(form.fileBytes.find(built.boundary), std::string::npos);

    // The form is sent directly because callMethodWithParas would decode and encode the picture
    // again, and the delimiter planted in these bytes would be lost.
    auto request = dm->makeUploadRequest();
    ASSERT_TRUE(request);
    XMLRPCOutcome out = dm->sendUploadRequestAndPara(*request, form);
    ASSERT_TRUE(out.ok()) << out.error().describe();
    EXPECT_TRUE((*out)->object()["result"].boolValue());

    const Value e = fake().log()[0];
    const std::string used = e["boundary"].str();
    EXPECT_NE(used, B);
    EXPECT_EQ(used.rfind(B, 0), 0u);
    EXPECT_EQ(header(e, "Content-Type"), Value("multipart/form-data; boundary=" + used));
    // The script saw the fields that were sent and the file bytes unchanged.
    EXPECT_EQ(e["upload"]["fields"], (Value{{"method_name", "upload_attach"}, {"forum_id", "2"}}));
    // Had the proposed boundary been used, the file would have ended at the planted delimiter and
    // the text after it would have become a second forum_id of 999.
    EXPECT_EQ(fileOf(e), form.fileBytes);
    EXPECT_TRUE(e["defects"].empty());
}

// A quotation mark would end the name inside the header, a line break would end the header itself,
// and the delimiter would end the part. The first two are removed from the name; the third is met
// by choosing another boundary.
TEST_F(UploadTest, HostileFileNameCannotAddHeadersOrParts) {
    loginAlice();
    const std::string hostile =
        "evil\".jpg\r\nContent-Type: text/html\r\n\r\n<script>\r\n--" + B + "\r\nContent-Disposition: x\r\n\r\n";
    ASSERT_TRUE(upload("upload_attach", {picture(), Value(hostile), Value("4")}).ok());

    const Value e = fake().log()[0];
    const Value& files = e["upload"]["files"];
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0]["filename"].str();
    EXPECT_EQ(name.find_first_of("\r\n\""), std::string::npos);
    // Dropping the quotation mark and the line breaks joins the pieces: evil".jpg, the
    // Content-Type line and the script tag become one run of text. The rest of the name is kept.
    EXPECT_EQ(name.rfind("evil.jpgContent-Type: text/html<script>", 0), 0u);
    EXPECT_EQ(files[0]["content_type"], Value("image/jpeg"));
    EXPECT_EQ(e["upload"]["fields"], (Value{{"method_name", "upload_attach"}, {"forum_id", "4"}}));
    // The name carried the proposed delimiter, so the body uses another one.
    EXPECT_NE(e["boundary"].str(), B);
}

// ---- the call road ------------------------------------------------------------------------

TEST_F(UploadTest, LostSessionLogsInOnceAndRepeatsTheUpload) {
    storeCredentials("alice", "secret");  // no session yet: the script says "not logged in"
    auto r = upload("upload_attach", {picture(), Value("r.jpg"), Value("1")});
    ASSERT_TRUE(r.ok()) << r.error().describe();
    EXPECT_TRUE((*r)["result"].boolValue());
    // The order shows the way back: the refused upload, one login with the stored credentials, and
    // the upload again. The first goes out without a cookie, the last with the one the login
    // brought, and both have the same body.
    EXPECT_EQ(fake().methods(), (Methods{"upload_attach", "login", "upload_attach"}));
    Value log = fake().log();
    EXPECT_TRUE(header(log[0], "Cookie").isNull());
    EXPECT_EQ(header(log[2], "Cookie"), Value(cookies("alice")));
    EXPECT_EQ(bodyOf(log[0]), bodyOf(log[2]));
    EXPECT_TRUE(alertTitles().empty());
}

// With no stored credentials there is nothing to log in with, so the script's refusal comes back
// as error 20 after a single request.
TEST_F(UploadTest, AGuestGetsTheFaultAndNoLogin) {
    auto r = upload("upload_avatar", {picture()});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().domain, "zubrik");
    EXPECT_EQ(r.error().code, 20);
    EXPECT_EQ(fake().methods(), Methods{"upload_avatar"});
}

TEST_F(UploadTest, UndecodableAnswerIsTriedOnceMoreAskingForText) {
    struct Case {
        const char* name;
        Value behaviour;
        int times;             // undecodable answers in a row
        bool noGzipSetting;    // VTRL_needNoGzipResponse:%@ on before
        size_t uploads;
        bool ok;
    };
    // An unreadable answer earns one more upload that asks for uncompressed text. If the forum is
    // already set to ask for text, the second request would be no different, so the last row sends
    // one. Two bad answers in a row end in error 2203.
    const Case cases[] = {
        {"an HTML page, then a good answer", Value{{"malformed", "html"}}, 1, false, 2, true},
        {"a gzip answer that does not inflate", Value{{"malformed", "corrupt_gzip"}}, 1, false, 2, true},
        {"two HTML pages", Value{{"malformed", "html"}}, 2, false, 2, false},
        {"text asked for from the start", Value{{"malformed", "truncated"}}, 1, true, 1, false},
    };
    const std::string noGzipKey = ZBKey(kZBNeedNoGzipResponseKey, forum());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake().reset();
        loginAlice();
        settings->set(noGzipKey, c.noGzipSetting);
        // Copied because the table is constant. times sets how many uploads get the bad answer;
        // after that the fake answers normally, so with 1 the second try succeeds.
        Value b = c.behaviour;
        b.set("times", c.times);
        fake().queue("upload_attach", b);

        auto r = upload("upload_attach", {picture(), Value("u.jpg"), Value("1")});
        EXPECT_EQ(r.ok(), c.ok);
        if (!r.ok()) {
            EXPECT_EQ(r.error().domain, "zubrik");
            EXPECT_EQ(r.error().code, 2203);
        }
        Value log = fake().log();
        ASSERT_EQ(log.size(), c.uploads);
        // Compares two truth values: the first upload asks for text exactly when the forum's
        // setting was on beforehand.
        EXPECT_EQ(header(log[0], "Accept-Encoding") == Value("text"), c.noGzipSetting);
        if (c.uploads > 1) {
            EXPECT_EQ(header(log[1], "Accept-Encoding"), Value("text"));
            EXPECT_EQ(bodyOf(log[0]), bodyOf(log[1]));
        }
        // The forum's setting is left as it was.
        EXPECT_EQ(settings->boolForKey(noGzipKey), c.noGzipSetting);
        EXPECT_TRUE(alertTitles().empty());
    }
}

TEST_F(UploadTest, AnswersGoThroughTheFacade) {
    loginAlice();
    ShellState::setUsageAnalyticsEnabled(true);
    // A result of false is still a readable answer, so the call is ok and the caller gets the
    // value; the facade shows result_text in an alert. The fault queued further down makes the
    // call fail instead, with the forum's own code and message.
    fake().queue("upload_attach", Value{{"answer", Value{{"result", false}, {"result_text", "Too many files"}}}});
    auto r = upload("upload_attach", {picture(), Value("s.jpg")});
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE((*r)["result"].boolValue());
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"System Message"});
    EXPECT_EQ(shown()[0].message, "Too many files");
    EXPECT_EQ(pageViews, std::vector<std::string>{"rpc/upload_attach"});

    fake().queue("upload_attach", Value{{"fault", std::vector<Value>{Value(22), Value("Attachment too big")}}});
    r = upload("upload_attach", {picture(), Value("s.jpg")});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, 22);
    EXPECT_EQ(r.error().message, "Attachment too big");
}

TEST_F(UploadTest, BrowserUserAgentOnceTheForumNeededIt) {
    loginAlice();
    settings->set(ZBKey(kZBNeedChangeUserAgentKey, forum()), true);
    ASSERT_TRUE(upload("upload_avatar", {picture()}).ok());
    EXPECT_EQ(header(fake().log()[0], "User-Agent").str().rfind("Mozilla/5.0 (iPhone;", 0), 0u);
}

TEST_F(UploadTest, OfflineUploadsAlertEveryTime) {
    loginAlice();
    // Set after the login, which needs the network.
    net::Reachability::setOverride(false);
    // Two rounds, because the notice must not be held back the second time. The empty log at the
    // end shows that neither upload was sent.
    for (int i = 0; i < 2; ++i) {
        auto r = upload("upload_attach", {picture(), Value("o.jpg")});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, -1);
        EXPECT_EQ(r.error().message, "Network Error");
    }
    auto s = shown();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].title, "");
    EXPECT_EQ(s[1].message, "Network is currently not available. Please try again later");
    EXPECT_EQ(s[1].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(fake().log().empty());
}

TEST_F(UploadTest, BadParametersSendNothing) {
    loginAlice();
    auto none = dm->callMethodWithParas("upload_attach");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, -1);
    // The code is the same -1 that an offline upload gives, so the message is what tells the two
    // apart.
    EXPECT_EQ(none.error().message, "Failed to request the server.");

    auto junk = upload("upload_attach", {Value::data("this is no picture"), Value("j.jpg")});
    ASSERT_FALSE(junk.ok());
    EXPECT_EQ(junk.error().domain, gfx::imageerr::kDomain);

    // The picture has to be passed as data. Text is refused before anything is sent, with an error
    // outside the forum's own domain.
    auto text = upload("upload_avatar", {Value("a picture given as text")});
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().domain, "zubrik");

    // A truncated picture: the decoder's "corrupt" code, the same number as the
    // connector's fault 2 ("temporarily unavailable").
    auto truncated = upload("upload_avatar", {Value::data(picture().bytes().substr(0, 60))});
    ASSERT_FALSE(truncated.ok());
    // Domain and code are checked together, since the number alone could be taken for a forum
    // fault.
    EXPECT_TRUE(truncated.error().is(gfx::imageerr::kDomain, gfx::imageerr::Corrupt)) << truncated.error().describe();
    EXPECT_TRUE(fake().log().empty());

    // None of them is a forum's answer: the alert table shows nothing for them
    // (the screen that uploads says what went wrong with the picture).
    for (const auto* r : {&junk, &text, &truncated})
        ZBDataManager::handleErrorAlertErrErrTitleOperation(nullptr, r->error(), "Upload", 0);
    EXPECT_TRUE(shown().empty());
}

}  // namespace
