/*
 * Sends one picture to the hosted service as a multipart form and turns the answer into an address
 * or an error. beginHostedRoad settles service and consent first; prepareHostedUpload then
 * collects settings and account facts into a job, and sendHostedUpload works from that job alone,
 * so it can run on a worker. Errors carry a domain that hostedFailureMessage later uses to choose
 * the text. Settings hold the shared state: the service address, the consent and the hand-over
 * keys of the picked picture.
 */
#include "compose/HostedUpload.h"

#include <optional>
#include <string_view>

#include "compose/PictureSizes.h"
#include "compose/PostRules.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "crypto/Crypto.h"
#include "graphics/Image.h"
#include "net/Multipart.h"
#include "services/DirectoryConfig.h"
#include "services/NSStringZubrik.h"
#include "services/PasswordKeeper.h"
#include "services/XMLRPCRequest.h"
#include "shell/AppSettings.h"
#include "shell/UsageLogFacts.h"
#include "toolkit/navigation/KXPhotoPreview.h"
#include "ui/AlertView.h"

namespace compose {

namespace {

// Only `text` is folded, and only for A to Z, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// The composers and the picture preview read the same setting.
static_assert(std::string_view(kHostedServiceKey) == std::string_view(kKXHostedImageServiceKey));

core::Result<std::string> hostedUploadEndpoint(std::string_view serviceURL) {
    const std::optional<std::string> base = kxHostedServiceBase(serviceURL);
    if (!base)
        return core::Error(kHostedErrorDomain, kHostedNoService,
                           "hosted upload: the service address is not set, not https or not valid");
    return *base + "/app/upload.php";
}

std::string hostedUploadContentType() { return std::string("multipart/form-data; boundary=") + kHostedBoundary; }

core::Bytes hostedUploadBody(const HostedUploadFields& f, const core::Bytes& jpeg) {
    // The fixed boundary is written as layout: the service reads this form
    // exactly, so the builder's boundary change cannot be used.
    const std::string S = std::string("\r\n--") + kHostedBoundary + "\r\n";
    // The closing boundary differs from S by the two dashes after it. Both begin with CRLF, which
    // ends the value written before them.
    const std::string E = std::string("\r\n--") + kHostedBoundary + "--\r\n";
    auto field = [](std::string_view name, std::string_view value) {
        return "Content-Disposition: form-data; name=\"" + net::MultipartBuilder::sanitizeName(name) + "\"\r\n\r\n" +
               std::string(value);
    };
    // Each value is followed by S, which already opens the next part. That is why the optional
    // auid can be left out below without leaving an empty part behind.
    core::Bytes body = S + field("device_id", f.deviceID) + S + field("fid", f.forumID) +
                       S + field("username", crypto::base64Encode(f.userName)) + S;
    if (f.auid && !f.auid->empty()) body += field("auid", *f.auid) + S;
    body += field("app_id", "2") + S + field("app_key", f.appKey) + S + field("uid", f.uid) + S;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            net::MultipartBuilder::sanitizeName(f.fileName) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    // The picture goes in as raw bytes, with no text encoding. The CRLF at the head of E separates
    // its last byte from the boundary.
    body += jpeg;
    body += E;
    return body;
}

core::Result<std::string> readHostedAnswer(std::string_view answer) {
    constexpr std::string_view kOkay = "OKAY: ";
    // substr stops at the end of a short text, so an empty answer or "OKAY:" without the blank
    // simply compares unequal and is refused, with the whole answer as the message.
    if (answer.substr(0, kOkay.size()) != kOkay)
        return core::Error(kHostedErrorDomain, kHostedRefused, std::string(answer));
    std::string address;
    // Drops the marker wherever it occurs, not just at the start: "OKAY: OKAY: x" gives "x". The
    // other characters are kept in order.
    for (size_t at = 0; at < answer.size();) {
        if (answer.substr(at, kOkay.size()) == kOkay) {
            at += kOkay.size();
            continue;
        }
        address += answer[at++];
    }
    const bool web = startsWithNoCase(address, "https://") || startsWithNoCase(address, "http://");
    bool plain = web && address.find("://") + 3 < address.size();
    // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
    // count as control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '[' || c == ']' || c == '<' || c == '>' ||
            c == '"')
            plain = false;
    if (!plain)
        return core::Error(kHostedErrorDomain, kHostedBadAddress,
                           "The picture service answered an address that cannot be used.");
    return address;
}

// ---- the road both composers take ------------------------------------------------

namespace {

std::string hostedText(const char* english) { return NSStringZubrik::ZBdisplayInEnglish(english); }

}  // namespace

// Runs the full endpoint check, so an address that is stored but not https counts as not set.
bool hostedServiceIsSet() {
    return hostedUploadEndpoint(core::Settings::shared().stringForKey(kHostedServiceKey)).ok();
}

bool hostedPicturesAllowed(const std::string& forumURL) {
    return core::Settings::shared().boolForKey(ZBKey(kEnableHostedPicturesKey, forumURL)) && hostedServiceIsSet();
}

// Flag and picture are cleared together, so the flag never announces a picture that has been
// removed.
void clearPictureHandOver() {
    core::Settings& settings = core::Settings::shared();
    settings.set(kHasAttachedImageKey, core::Value(false));
    settings.remove(kAttachedImageKey);
}

core::Result<HostedUploadJob> prepareHostedUpload(const std::string& forumURL, int64_t byteLimit) {
    core::Settings& settings = core::Settings::shared();
    // Comes first, so without a usable address the function returns before any account fact or
    // credential is read.
    ZB_TRY(std::string endpoint, hostedUploadEndpoint(settings.stringForKey(kHostedServiceKey)));
    const shell::UsageLogFacts who = shell::usageLogFacts(forumURL);
    const DirectoryConfig config = DirectoryConfig::current();
    HostedUploadJob job;
    job.byteLimit = byteLimit;
    job.fields.deviceID = NSStringZubrik::md5(DirectoryConfig::deviceIdentifier());
    job.fields.forumID = who.directoryID;
    job.fields.userName = who.account;
    // When not signed in, auid stays without a value and hostedUploadBody omits the field.
    if (settings.boolForKey(kIdentitySignedInKey))
        job.fields.auid = PasswordKeeper::sharedInstance().objectForKey(PasswordKeeper::kZubrikIDAUIDField);
    job.fields.appKey = config.appKey;
    job.fields.uid = who.uid;
    job.fields.fileName = core::format("ImageUploadedBy%@.jpg", {core::Value(kZBAppDisplayName)});
    job.request.method = "POST";
    job.request.url = endpoint;
    // Must name the same boundary the body is built with; both take it from kHostedBoundary.
    job.request.headers.add("Content-Type", hostedUploadContentType());
    job.request.timeout = config.timeoutSeconds;
    job.request.extraCaFile = config.caFile;
    job.request.maxBodyBytes = 64 * 1024;
    return job;
}

core::Result<std::string> sendHostedUpload(HostedUploadJob job, core::Bytes jpeg) {
    // A picture of exactly the limit is sent unchanged. A larger one that cannot be decoded or
    // shrunk keeps its original bytes and is still sent.
    if (static_cast<int64_t>(jpeg.size()) > job.byteLimit) {
        gfx::DecodeOptions options;
        options.firstFrameOnly = true;
        if (auto picture = gfx::Image::decode(jpeg, options); picture.ok())
            if (auto shrunk = shrinkToLimit(jpeg, *picture, job.byteLimit, 0.7); shrunk.ok())
                jpeg = std::move(shrunk->data);
    }
    // Built only after the shrinking, because the body takes its own copy of the picture bytes.
    job.request.body = hostedUploadBody(job.fields, jpeg);
    ZB_TRY(net::Response answer, net::perform(job.request));
    // The error takes the network domain, so the user sees the connection message and not this
    // text with the status.
    if (answer.status != 200)
        return core::Error(net::kErrorDomain, net::kErrorCannotConnect,
                           "hosted upload: the service answered status " + std::to_string(answer.status));
    return readHostedAnswer(answer.body);
}

std::string hostedFailureMessage(const core::Error& e) {
    // The service's own text is shown as it came; a failure to reach it, an
    // error page or an unusable address get the connection message or ours.
    if (e.domain != kHostedErrorDomain) return hostedText("Failed to connect image server, please retry later.");
    // Tested by code because the message of this error is written for developers. The remaining
    // hosted errors show their own message.
    if (e.code == kHostedNoService)
        return hostedText("The hosted picture service is not available. Upload the picture to the forum instead.");
    return e.message;
}

void showHostedFailure(const core::Error& error) {
    auto alert = std::make_shared<ui::AlertView>(hostedText("Mobile Upload Failed"), hostedFailureMessage(error), hostedText("OK"));
    (void)alert->show();
}

std::shared_ptr<ui::AlertView> beginHostedRoad(std::function<void()> upload) {
    core::Settings& settings = core::Settings::shared();
    // Checked before the consent, so a user who agreed earlier still gets the alert once the
    // address is gone.
    if (!hostedServiceIsSet()) {
        clearPictureHandOver();
        auto alert = std::make_shared<ui::AlertView>(
            "", hostedText("The hosted picture service is not available. Upload the picture to the forum instead."), hostedText("OK"));
        (void)alert->show();
        return alert;
    }
    if (settings.boolForKey(kHostedPrivacyKey)) {
        upload();
        // Null tells the caller that the upload has already been started and there is no alert to
        // keep.
        return nullptr;
    }
    auto alert = std::make_shared<ui::AlertView>(
        hostedText("Privacy Notice"),
        hostedText("Inline images are uploaded to Zubrik hosted server and managed by Zubrik team. Please contact your forum "
            "administrator for image sharing policy of your forum before proceeding. This feature can also be "
            "disabled by your forum administrator."),
        hostedText("I agree"), std::vector<std::string>{hostedText("I don't agree")});
    alert->setTag(kHostedPrivacyAlertTag);
    alert->setClickedHandler([upload = std::move(upload)](ui::AlertView& shown, int index) {
        if (index != shown.cancelButtonIndex()) {
            clearPictureHandOver();
            return;
        }
        // Stored before the upload runs, so the consent stands even if the upload fails and the
        // notice is not shown again.
        core::Settings::shared().set(kHostedPrivacyKey, core::Value(true));
        upload();
    });
    (void)alert->show();
    return alert;
}

}  // namespace compose
