// ZBDataManager: uploads of avatars and attachments to the forum's upload
// script (multipart form posts beside the connector).
#include <utility>

#include "core/Settings.h"
#include "crypto/Crypto.h"
#include "graphics/Image.h"
#include "net/Multipart.h"
#include "services/ForumCallError.h"
#include "services/NSStringZubrik.h"
#include "services/ZBAlertPresenter.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;
using NSStringZubrik::ZBdisplayInEnglish;

namespace {

// These names choose the form's layout and are also sent to the script in the method_name field.
constexpr const char* kUploadAvatar = "upload_avatar";
constexpr const char* kUploadAttach = "upload_attach";
// Applies to attachments only; avatars are sent as PNG, which has no such loss.
constexpr double kAttachmentJPEGQuality = 0.7;

// Error values of a form that cannot be built (the call never reaches the
// forum).
constexpr const char* kUploadErrorDomain = "zubrik.upload";
// Meaningful only together with the domain above.
enum : int64_t {
    kUploadUnknownMethod = 1,
    kUploadNoPicture = 2,
};

// A form field given as a parameter: texts as they are, numbers in decimal,
// data read as UTF-8; nothing for a missing value.
std::optional<std::string> fieldText(const Value& v) {
    // No value and an empty text stay distinct, so an optional field can be left out of the form
    // instead of being sent empty.
    if (v.isNull()) return std::nullopt;
    if (v.isString()) return v.str();
    if (v.isData()) return v.bytes();
    if (v.isNumber()) return v.description();
    return v.stringValue();
}

}  // namespace

// ---- the form ------------------------------------------------------------------------------

Value ZBDataManager::uploadPictureValue(const gfx::Image& picture) {
    // A null picture or a failed encoding gives a null value. uploadFormFor then refuses it as
    // having no picture, because it is not data.
    if (picture.isNull()) return {};
    auto png = picture.upright().encodePNG();
    if (!png.ok()) return {};
    return Value::data(std::move(png).value());
}

core::Result<ZBUploadForm> ZBDataManager::uploadFormFor(std::string_view method, const XMLRPCParams& paras) const {
    return uploadFormFor(ForumRef::current(ctx_), method, paras);
}

core::Result<ZBUploadForm> ZBDataManager::uploadFormFor(const ForumRef& forum, std::string_view method,
                                                        const XMLRPCParams& paras) const {
    // Parameters are read by position: picture bytes, file name, forum id, group id. An avatar
    // uses only the first, and later ones are ignored.
    const bool avatar = method == kUploadAvatar;
    if (!avatar && method != kUploadAttach)
        return core::Error(kUploadErrorDomain, kUploadUnknownMethod, "not an upload method: " + std::string(method));
    // The tests run from left to right, so the first element is touched only once the list is
    // known to hold one.
    if (!paras || paras->empty() || !(*paras)[0].isData() || (*paras)[0].bytes().empty())
        return core::Error(kUploadErrorDomain, kUploadNoPicture, "the upload has no picture");

    // An animated picture is reduced to its first frame.
    gfx::DecodeOptions options;
    options.firstFrameOnly = true;
    // The picture is decoded and encoded again, so the bytes sent match the content type declared
    // below whatever format came in. A failure of either step is returned at once.
    ZB_TRY(gfx::Image picture, gfx::Image::decode((*paras)[0].bytes(), options));
    ZB_TRY(core::Bytes encoded, avatar ? picture.encodePNG() : picture.encodeJPEG(kAttachmentJPEGQuality));

    // Decides the name of the file field: "uploadfile" or "fileupload" when set, "upload" or
    // "attachment[]" otherwise.
    const bool pb = ctx_.cacheStore().LoadForumConfigValueForumURL(kZBPluginIsPBForumKey, forum.url).boolValue();

    ZBUploadForm form;
    form.method = std::string(method);
    form.fileBytes = std::move(encoded);
    if (avatar) {
        form.fieldName = pb ? "uploadfile" : "upload";
        form.fileName = std::string("AvatarUploadedBy") + kZBAppDisplayName + ".png";
        form.contentType = "image/png";
        return form;
    }
    const std::vector<Value>& list = *paras;
    form.fieldName = pb ? "fileupload" : "attachment[]";
    // A missing name becomes empty text and does not stop the upload.
    form.fileName = list.size() > 1 ? fieldText(list[1]).value_or(std::string()) : std::string();
    form.contentType = "image/jpeg";
    form.forumID = list.size() > 2 ? fieldText(list[2]).value_or(std::string()) : std::string();
    // Stays unset when the parameter is missing or null, and uploadBodyFor then leaves the field
    // out.
    if (list.size() > 3) form.groupID = fieldText(list[3]);
    return form;
}

// Leaves the form unchanged, so one form can be turned into a body again for a second sending.
ZBUploadBody ZBDataManager::uploadBodyFor(const ZBUploadForm& form, bool gzipFile) {
    net::MultipartBuilder builder(kZBUploadBoundary);
    builder.addField("method_name", form.method);
    if (form.method == kUploadAttach) {
        // An attachment always carries forum_id, even if empty, but carries group_id only when one
        // was given.
        builder.addField("forum_id", form.forumID.value_or(std::string()));
        if (form.groupID) builder.addField("group_id", *form.groupID);
    }
    // Works on a copy, because the form's own bytes are needed again if the upload is repeated.
    core::Bytes file = form.fileBytes;
    net::MultipartBuilder::HeaderLines extra;
    if (gzipFile) {
        // If compression fails, the plain bytes are sent. The header is added only together with
        // the packed bytes, so the two always agree.
        auto packed = crypto::gzipCompress(file);
        if (packed.ok()) {
            file = std::move(packed).value();
            extra.emplace_back("Content-Encoding", "gzip");
        }
    }
    // The file name is sanitised by the builder: CR, LF and '"' never reach
    // the part's header.
    builder.addFile(form.fieldName, form.fileName, form.contentType, std::move(file), extra);
    ZBUploadBody body;
    // Body and boundary travel together, since the request's Content-Type has to name the boundary
    // the body was built with.
    body.bytes = builder.body();
    body.boundary = builder.boundary();
    return body;
}

// ---- sending ---------------------------------------------------------------------------------

std::optional<net::Request> ZBDataManager::makeUploadRequest() const { return makeUploadRequest(ForumRef::current(ctx_)); }

// Prepares only the address, limits and agent; cookies, content type and body are filled in at
// sending. No value is returned when there is no upload address for the forum.
std::optional<net::Request> ZBDataManager::makeUploadRequest(const ForumRef& forum) const {
    const std::string& forumURL = forum.url;
    auto url = uploadURLFor(ctx_.settingsStore(), forumURL);
    if (!url) return std::nullopt;
    net::Request request;
    request.method = "POST";
    request.url = *url;
    request.timeout = kZBUploadTimeoutSeconds;
    request.maxBodyBytes = ctx_.maxBodyBytes;
    request.extraCaFile = ctx_.extraCaFile;
    // Redirects are followed by XMLRPCConnection::perform, which keeps the
    // cookies and the body on the forum's host.
    request.maxRedirects = 0;
    request.headers.set("User-Agent", XMLRPCRequest::userAgentFor(ctx_, forumURL));
    return request;
}

XMLRPCOutcome ZBDataManager::sendUploadRequestAndPara(net::Request& request, const ZBUploadForm& form) {
    return sendUploadRequestAndPara(ForumRef::current(ctx_), request, form);
}

// Sets or removes every header it depends on, so a request that was already sent can be passed in
// again. The retry in executeUploadRequestAndPara does this.
XMLRPCOutcome ZBDataManager::sendUploadRequestAndPara(const ForumRef& forum, net::Request& request,
                                                      const ZBUploadForm& form) {
    const std::string& forumURL = forum.url;
    const std::string& account = forum.account;
    core::Settings& settings = ctx_.settingsStore();

    // Read anew at each sending. When there is none the header is removed, so a reused request
    // does not keep an earlier cookie.
    const std::string cookie = XMLRPCConnection::cookieHeaderFor(ctx_, forumURL, account);
    if (!cookie.empty())
        request.headers.set("Cookie", cookie);
    else
        request.headers.remove("Cookie");
    request.method = "POST";
    request.headers.set("User-Agent", XMLRPCRequest::userAgentFor(ctx_, forumURL));
    request.headers.remove("Plexo_id");
    request.headers.remove("plexoid");

    // Concerns the file part being sent; how the answer may be encoded is set by the caller
    // through acceptEncoding.
    const bool gzip = !forumURL.empty() && settings.boolForKey(ZBKey(kZBNeedGzipRequestKey, forumURL));
    ZBUploadBody body = uploadBodyFor(form, gzip);
    // Set after the body is built, because the value comes from that body and its boundary.
    request.headers.set("Content-Type", body.contentType());
    request.headers.remove("Content-Length");  // computed from the body
    request.body = std::move(body.bytes);

    // The answer's cookies are not kept: no list is handed to collect them.
    core::Result<net::Response> answer = XMLRPCConnection::perform(request, forumURL, nullptr);

    if (!answer.ok()) {
        // An answer that did not decompress is an undecodable answer; any
        // other failure is no answer at all.
        if (answer.error().is(net::kErrorDomain, net::kErrorCannotDecode)) return std::move(answer).error();
        return defaultError();
    }
    // Both conditions are needed: without stored credentials there is no login to lose, and the
    // answer is passed on as it is.
    if (XMLRPCConnection::reportsLoginLost(answer->headers) &&
        XMLRPCConnection::hasStoredCredentials(ctx_, forumURL, account))
        return ForumCallError::loginLostError();
    return std::make_shared<XMLRPCResponse>(std::move(answer->body));
}

core::Result<Value> ZBDataManager::executeUploadRequestAndPara(std::string_view method, const XMLRPCParams& paras) {
    return executeUploadRequestAndPara(ForumRef::current(ctx_), method, paras);
}

// Checks go from cheap to costly: network, parameters, picture, address. The form is built once
// and serves both sendings, so the picture is not encoded twice.
core::Result<Value> ZBDataManager::executeUploadRequestAndPara(const ForumRef& forum, std::string_view method,
                                                               const XMLRPCParams& paras) {
    if (!ShellState::checkNetworkStatus()) {
        // Every offline upload says so (the calls' once-only flag is not used),
        // unless its caller does.
        if (!NetworkFailure::callerReportsOffline())
            ZBAlerts::showAlert("", ZBdisplayInEnglish(kZBNetworkAlertText), {ZBdisplayInEnglish(kZBOKButton)}, 0,
                                true);
        return networkError();
    }
    // Ends with the general error here, before uploadFormFor could report a missing picture.
    if (!paras || paras->empty()) return defaultError();

    ZB_TRY(ZBUploadForm form, uploadFormFor(forum, method, paras));
    auto request = makeUploadRequest(forum);
    if (!request) return defaultError();

    const std::string& forumURL = forum.url;
    // Also decides on the retry: if an uncompressed answer was already asked for, a second sending
    // would ask for the same again.
    const bool noGzipResponse = ctx_.settingsStore().boolForKey(ZBKey(kZBNeedNoGzipResponseKey, forumURL));
    if (noGzipResponse) request->acceptEncoding = "text";

    core::Result<Value> result =
        errorWithResponseShouldHandle(sendUploadRequestAndPara(forum, *request, form), true, forumURL);
    // Only an undecodable answer is worth repeating. Other errors, such as a lost login, are
    // returned after one sending.
    if (!result.ok() && result.error().is(kForumCallErrorDomain, kForumCallUndecodable) && !noGzipResponse) {
        // Once more asking for an uncompressed answer; the forum's setting
        // stays as it is.
        request->acceptEncoding = "text";
        // The second result replaces the first, whether it is an answer or another error, and
        // there is no third attempt.
        result = errorWithResponseShouldHandle(sendUploadRequestAndPara(forum, *request, form), true, forumURL);
    }
    return result;
}
