// The hosted picture service: its endpoint (from a setting, HTTPS only), the
// multipart form of an upload, byte for byte, and the reading of its answer.
// No address and no key are built in; the key (the directory's application
// key) is a secret and is never logged or shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"

namespace compose {

// The service's address ("https://host[:port][/base]"); no built-in value.
inline constexpr const char* kHostedServiceKey = "VTRL_hostedImageServiceURL";
// Consent to the hosted service: set only when the user agreed.
inline constexpr const char* kHostedPrivacyKey = "VTRL_oneTimeZubrikHostedImagePrivacy";
// The cross-forum identity is signed in (its account id then goes along).
inline constexpr const char* kIdentitySignedInKey = "Zubrik ID Is Login";
// The byte limit of the service; larger pictures are recompressed.
inline constexpr int64_t kHostedByteLimit = 307200;
inline constexpr const char* kHostedBoundary = "----0xKhTmLbOuNdArY";

inline constexpr const char* kHostedErrorDomain = "compose.hosted";
enum HostedErrorCode : int64_t {
    kHostedNoService = 1,   // no address set, or not an https address
    kHostedBadAddress = 2,  // the answer's address is not one plain http(s) line
    kHostedRefused = 3,     // the service's own message (any answer but "OKAY: ...")
};

// The upload endpoint: the address without trailing slashes + "/app/upload.php".
// An error when the address is empty or not https.
core::Result<std::string> hostedUploadEndpoint(std::string_view serviceURL);

// The form's fields, in the order they are sent.
struct HostedUploadFields {
    std::string deviceID;   // md5 of the device identifier, 32 lowercase hex digits
    std::string forumID;    // the directory id, decimal
    std::string userName;   // the account name as it is (base64 is applied here)
    std::optional<std::string> auid;  // only when the identity is signed in with an id
    std::string appKey;     // secret
    std::string uid;        // empty when none is stored
    std::string fileName;   // "ImageUploadedBy<display name>.jpg"
};

// The multipart body: it begins with CRLF, the boundary is kHostedBoundary.
core::Bytes hostedUploadBody(const HostedUploadFields& fields, const core::Bytes& jpeg);
std::string hostedUploadContentType();

// The answer: "OKAY: <address>" gives the address when it is one http(s)
// line without brackets, blanks or control characters; "OKAY: " followed by
// anything else is kHostedBadAddress; any other text is the service's message,
// returned as kHostedRefused whose message is that text.
core::Result<std::string> readHostedAnswer(std::string_view answer);

}  // namespace compose
