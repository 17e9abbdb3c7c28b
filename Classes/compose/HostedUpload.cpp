#include "compose/HostedUpload.h"

#include "crypto/Crypto.h"
#include "net/Multipart.h"

namespace compose {

namespace {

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

core::Result<std::string> hostedUploadEndpoint(std::string_view serviceURL) {
    std::string url(serviceURL);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (!startsWithNoCase(url, "https://") || url.size() <= 8)
        return core::Error(kHostedErrorDomain, kHostedNoService,
                           "hosted upload: the service address is not set or is not https");
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return core::Error(kHostedErrorDomain, kHostedNoService, "hosted upload: the service address is not valid");
    return url + "/app/upload.php";
}

std::string hostedUploadContentType() { return std::string("multipart/form-data; boundary=") + kHostedBoundary; }

core::Bytes hostedUploadBody(const HostedUploadFields& f, const core::Bytes& jpeg) {
    // The fixed boundary is written as layout: the service reads this form
    // exactly, so the builder's boundary change cannot be used.
    const std::string S = std::string("\r\n--") + kHostedBoundary + "\r\n";
    const std::string E = std::string("\r\n--") + kHostedBoundary + "--\r\n";
    auto field = [](std::string_view name, std::string_view value) {
        return "Content-Disposition: form-data; name=\"" + net::MultipartBuilder::sanitizeName(name) + "\"\r\n\r\n" +
               std::string(value);
    };
    core::Bytes body = S + field("device_id", f.deviceID) + S + field("fid", f.forumID) +
                       S + field("username", crypto::base64Encode(f.userName)) + S;
    if (f.auid && !f.auid->empty()) body += field("auid", *f.auid) + S;
    body += field("app_id", "2") + S + field("app_key", f.appKey) + S + field("uid", f.uid) + S;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            net::MultipartBuilder::sanitizeName(f.fileName) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    body += jpeg;
    body += E;
    return body;
}

core::Result<std::string> readHostedAnswer(std::string_view answer) {
    constexpr std::string_view kOkay = "OKAY: ";
    if (answer.substr(0, kOkay.size()) != kOkay)
        return core::Error(kHostedErrorDomain, kHostedRefused, std::string(answer));
    std::string address;
    for (size_t at = 0; at < answer.size();) {
        if (answer.substr(at, kOkay.size()) == kOkay) {
            at += kOkay.size();
            continue;
        }
        address += answer[at++];
    }
    const bool web = startsWithNoCase(address, "https://") || startsWithNoCase(address, "http://");
    bool plain = web && address.find("://") + 3 < address.size();
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '[' || c == ']' || c == '<' || c == '>' ||
            c == '"')
            plain = false;
    if (!plain)
        return core::Error(kHostedErrorDomain, kHostedBadAddress,
                           "The picture service answered an address that cannot be used.");
    return address;
}

}  // namespace compose
