// The hosted picture service: its endpoint (from a setting, HTTPS only), the
// multipart form of an upload, byte for byte, and the reading of its answer.
// No address and no key are built in; the key (the directory's application
// key) is a secret and is never logged or shown.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Value.h"
#include "core/Worker.h"
#include "net/Http.h"

namespace ui {
class AlertView;
}  // namespace ui

namespace compose {

// The service's address ("https://host[:port][/base]"); no built-in value.
inline constexpr const char* kHostedServiceKey = "VTRL_hostedImageServiceURL";
// Consent to the hosted service: set only when the user agreed.
inline constexpr const char* kHostedPrivacyKey = "VTRL_oneTimeZubrikHostedImagePrivacy";
// The cross-forum identity is signed in (its account id then goes along).
inline constexpr const char* kIdentitySignedInKey = "Zubrik ID Is Login";
// The byte limit of the service; larger pictures are recompressed. The
// message composer sends smaller pictures.
inline constexpr int64_t kHostedByteLimit = 307200;
inline constexpr int64_t kMessageHostedByteLimit = 102400;
// The privacy notice shown before the first hosted upload.
inline constexpr int kHostedPrivacyAlertTag = 56576;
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

// ---- the road both composers take ------------------------------------------------

// The service address is set (an https address).
bool hostedServiceIsSet();
// Hosted pictures are offered at this forum: its directory record allowed
// them (VTRS_enableZBAttachment:) and the service address is set.
bool hostedPicturesAllowed(const std::string& forumURL);

// The picked picture's hand-over keys emptied (after an upload, a decline or a cancel).
void clearPictureHandOver();

// An upload ready to go: the request without its body and the form's fields,
// read on the main thread from the settings, the directory configuration and
// the credential store. An error when no service is set.
struct HostedUploadJob {
    net::Request request;
    HostedUploadFields fields;
    int64_t byteLimit = kHostedByteLimit;
};
core::Result<HostedUploadJob> prepareHostedUpload(const std::string& forumURL, int64_t byteLimit);

// On a worker: the picture recompressed when it is over the job's limit, the
// form sent, the answer read (an error status is a failure to connect).
core::Result<std::string> sendHostedUpload(HostedUploadJob job, core::Bytes jpeg);

// The upload of a composer: the job read here (on the main thread), `started`
// told just before the worker sends it, and the answer, the address or the
// error, handed to the screen's `finished` on the main thread (at once when
// the job cannot be made or the worker cannot start; never once the screen
// is gone).
template <class Screen, class Started>
void startHostedUpload(Screen& screen, void (Screen::*finished)(const core::Result<std::string>&),
                       const std::string& forumURL, int64_t byteLimit, core::Bytes jpeg, Started started,
                       std::string_view workName) {
    core::Result<HostedUploadJob> job = prepareHostedUpload(forumURL, byteLimit);
    if (!job.ok()) {
        (screen.*finished)(job.error());
        return;
    }
    started();
    core::Status running = core::runInBackground(
        core::weakOwner(screen),
        [job = std::move(*job), jpeg = std::move(jpeg)]() mutable { return sendHostedUpload(std::move(job), std::move(jpeg)); },
        [finished](Screen& s, core::Result<std::string> answer) { (s.*finished)(answer); }, workName);
    if (!running.ok()) (screen.*finished)(running.error());
}

// The message of the "Mobile Upload Failed" alert for a failed upload: the
// service's own text, or the connection message, or that no service is set.
std::string hostedFailureMessage(const core::Error& error);
void showHostedFailure(const core::Error& error);

// The privacy notice when consent was not given yet, else `upload` at once.
// "I agree" records the consent and runs `upload`; "I don't agree" drops the
// picture and records nothing. Without a service the picture is dropped and
// an alert says so. Returns the alert shown (the screen keeps it), if any;
// the callbacks run only from the alert, so they must hold the screen weakly.
std::shared_ptr<ui::AlertView> beginHostedRoad(std::function<void()> upload);

}  // namespace compose
