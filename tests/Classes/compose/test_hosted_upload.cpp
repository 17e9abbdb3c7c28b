// The hosted picture service's rules: its endpoint, the form byte for byte,
// and which answers give an address.
#include <gtest/gtest.h>

#include "compose/HostedUpload.h"

using compose::HostedUploadFields;

namespace {

// Checks three steps of a hosted upload on plain strings, without a network: a setting becomes an
// endpoint, the fields and picture bytes become a form, and the service's answer becomes an
// address. The first and last return either a string or an error under one domain, and the tables
// write nullptr for the error side. For the endpoint, trailing slashes are dropped before the path
// is joined, so base// gives base/app/upload.php, and the scheme is matched without regard to case
// but kept as typed.
TEST(HostedUploadTest, TheEndpointIsHttpsOnly) {
    struct Case {
        const char* setting;
        const char* endpoint;  // nullptr: refused
    };
    const Case cases[] = {
        {"https://img.example", "https://img.example/app/upload.php"},
        {"https://img.example:8443/base//", "https://img.example:8443/base/app/upload.php"},
        {"HTTPS://img.example", "HTTPS://img.example/app/upload.php"},
        {"", nullptr},
        {"http://img.example", nullptr},
        {"https://", nullptr},
        {"ftp://img.example", nullptr},
        {"https://img.example/a b", nullptr},
        {"https://img.example\n/x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        auto endpoint = compose::hostedUploadEndpoint(c.setting);
        // An empty setting, another scheme, a missing host, a space and a line break share one
        // code, so the code does not tell a caller which of them it was.
        if (!c.endpoint) {
            ASSERT_FALSE(endpoint.ok());
            EXPECT_TRUE(endpoint.error().is(compose::kHostedErrorDomain, compose::kHostedNoService));
            continue;
        }
        ASSERT_TRUE(endpoint.ok()) << endpoint.error().describe();
        EXPECT_EQ(*endpoint, c.endpoint);
    }
}

// The answer must start with OKAY: in capitals; a repeated prefix is stripped too, and the rest
// must be one http or https address. Nothing is trimmed, so a closing line break makes a bad
// address. Brackets do as well, since they could end the picture tag that the address is put into.
TEST(HostedUploadTest, OnlyOnePlainWebAddressIsAccepted) {
    struct Case {
        const char* answer;
        const char* address;  // nullptr: an error
        int64_t code;
    };
    const Case cases[] = {
        {"OKAY: https://img.example/a/1.jpg", "https://img.example/a/1.jpg", 0},
        {"OKAY: http://img.example/1.jpg", "http://img.example/1.jpg", 0},
        {"OKAY: OKAY: https://img.example/1.jpg", "https://img.example/1.jpg", 0},
        {"OKAY: https://img.example/1.jpg\nhttps://other.example/2.jpg", nullptr, compose::kHostedBadAddress},
        {"OKAY: https://img.example/1.jpg\r\n", nullptr, compose::kHostedBadAddress},
        {"OKAY: https://img.example/1.jpg[/IMG][URL=x]", nullptr, compose::kHostedBadAddress},
        {"OKAY: https://img.example/<b>", nullptr, compose::kHostedBadAddress},
        {"OKAY: javascript:alert(1)", nullptr, compose::kHostedBadAddress},
        {"OKAY: https://", nullptr, compose::kHostedBadAddress},
        {"OKAY: ", nullptr, compose::kHostedBadAddress},
        {"OKAY: img.example/1.jpg", nullptr, compose::kHostedBadAddress},
        {"OKAY: https://img.example/a b.jpg", nullptr, compose::kHostedBadAddress},
        {"Image is too large", nullptr, compose::kHostedRefused},
        {"okay: https://img.example/1.jpg", nullptr, compose::kHostedRefused},
        {"", nullptr, compose::kHostedRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto address = compose::readHostedAnswer(c.answer);
        if (c.address) {
            ASSERT_TRUE(address.ok()) << address.error().describe();
            EXPECT_EQ(*address, c.address);
            continue;
        }
        ASSERT_FALSE(address.ok());
        // The code separates a prefixed answer with an unusable address from an answer without the
        // prefix, which counts as a refusal even when it is empty.
        EXPECT_TRUE(address.error().is(compose::kHostedErrorDomain, c.code)) << address.error().describe();
        // The service's own words are what the user reads.
        if (c.code == compose::kHostedRefused) {
            EXPECT_EQ(address.error().message, c.answer);
        }
    }
}

TEST(HostedUploadTest, TheFormIsWrittenByteForByte) {
    HostedUploadFields f;
    f.deviceID = "0123456789abcdef0123456789abcdef";
    f.forumID = "42";
    f.userName = "hana";
    f.appKey = "KEY";
    f.uid = "7";
    f.fileName = "ImageUploadedByZubrik.jpg";
    // The picture bytes hold a line break and dashes, as a separator does, so a body that trimmed
    // or escaped them would fail the comparison.
    const core::Bytes jpeg("\xff\xd8\r\n--x\xff\xd9", 8);
    // A separator is two dashes plus the boundary, hence six dashes here against four in the
    // content type. The end mark adds two more behind it.
    const std::string S = "\r\n------0xKhTmLbOuNdArY\r\n";
    const std::string E = "\r\n------0xKhTmLbOuNdArY--\r\n";
    auto part = [](const std::string& n, const std::string& v) {
        return "Content-Disposition: form-data; name=\"" + n + "\"\r\n\r\n" + v;
    };
    const std::string tail = part("app_id", "2") + S + part("app_key", "KEY") + S + part("uid", "7") + S +
                             "Content-Disposition: form-data; name=\"file\"; filename=\"ImageUploadedByZubrik.jpg\"\r\n"
                             "Content-Type: image/jpeg\r\n\r\n" + jpeg + E;
    // The user name travels as base64, hana as aGFuYQ==, while the other fields go as they are.
    // The body opens with a separator, line break included.
    const std::string head = S + part("device_id", f.deviceID) + S + part("fid", "42") + S + part("username", "aGFuYQ==") + S;

    // Without the identity: app_id follows the username's separator.
    EXPECT_EQ(compose::hostedUploadBody(f, jpeg), head + tail);
    // An identity without an account id sends no auid either.
    f.auid = "";
    EXPECT_EQ(compose::hostedUploadBody(f, jpeg), head + tail);
    f.auid = "991";
    // The account id has its place between username and app_id, with a separator of its own.
    EXPECT_EQ(compose::hostedUploadBody(f, jpeg), head + part("auid", "991") + S + tail);
    EXPECT_EQ(compose::hostedUploadContentType(), "multipart/form-data; boundary=----0xKhTmLbOuNdArY");
}

}  // namespace
