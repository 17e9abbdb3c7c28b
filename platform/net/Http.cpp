/*
 * Holds header fields, checks requests and carries out HTTP transfers through libcurl.
 * CurlTransfer::setup validates a request and fills in an easy handle, which perform runs to its
 * end on the calling thread and the asynchronous client runs on its own. While it runs, libcurl
 * calls back into the object: header lines gather in fields_, body chunks are counted against the
 * cap and passed to the sink, and the cancel token is polled. Afterwards the getters read the
 * answer, or errorFor combines the result code with the flags the callbacks left. Apart from
 * headers(), the getters need a setup that succeeded.
 */
#include "net/Http.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "net/Activity.h"
#include "net/CurlTransfer.h"
#include "net/Reachability.h"
#include "net/Url.h"

namespace net {

// ---------------------------------------------------------------------------
// Headers

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Folds ASCII letters only; other bytes must be identical, whatever the locale.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void Headers::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

// The new field takes the place of the first one with that name and later ones are dropped, so
// setting "a" in A, b, a, c leaves a, b, c.
void Headers::set(std::string name, std::string value) {
    auto first = std::find_if(fields_.begin(), fields_.end(),
                              [&](const Field& f) { return equalsIgnoringCase(f.first, name); });
    if (first == fields_.end()) {
        add(std::move(name), std::move(value));
        return;
    }
    size_t at = static_cast<size_t>(first - fields_.begin());
    fields_[at] = Field(std::move(name), std::move(value));
    // name has been moved from, so the comparison needs the stored one. The reference stays good
    // because the loop writes only to later places.
    const std::string& kept = fields_[at].first;
    size_t out = at + 1;
    // Closes the gaps in place, with out as the next free position. For x, a, y, a, z with at = 1,
    // y stays at 2, the second a is skipped, z moves to 3, and the list is cut to 4.
    for (size_t i = at + 1; i < fields_.size(); ++i) {
        if (equalsIgnoringCase(fields_[i].first, kept)) continue;
        if (out != i) fields_[out] = std::move(fields_[i]);
        ++out;
    }
    fields_.resize(out);
}

void Headers::remove(std::string_view name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return equalsIgnoringCase(f.first, name); }),
                  fields_.end());
}

bool Headers::has(std::string_view name) const { return get(name).has_value(); }

// Gives the first field of that name; fields that may repeat, such as Set-Cookie, need all().
std::optional<std::string> Headers::get(std::string_view name) const {
    for (const auto& f : fields_)
        if (equalsIgnoringCase(f.first, name)) return f.second;
    return std::nullopt;
}

std::vector<std::string> Headers::all(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& f : fields_)
        if (equalsIgnoringCase(f.first, name)) out.push_back(f.second);
    return out;
}

core::Error makeError(int64_t code, std::string message) {
    return core::Error(kErrorDomain, code, std::move(message));
}

// ---------------------------------------------------------------------------
// Validation

namespace {

// These are the characters HTTP allows in a method or a field name. Spaces, colons and control
// characters are left out, so neither can end early or begin a new line.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

bool isToken(std::string_view s) {
    // Needed because all_of is true for an empty range.
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), isTokenChar);
}

bool safeFieldValue(std::string_view s) {
    // The length is given because a plain literal would end at its NUL, and that byte would then
    // not be searched for.
    return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

// Returns the first problem found, before any handle exists or anything is sent.
core::Status validateRequest(const Request& request) {
    if (!isToken(request.method)) return makeError(kErrorBadRequest, "the request method is not valid");
    auto url = Url::parse(request.url);
    if (!url) return makeError(kErrorBadRequest, "the address is not valid");
    if (!url->isHttp() && !url->isHttps())
        return makeError(kErrorUnsupportedUrl, "only http and https addresses are supported");
    if (!url->userInfo.empty())
        return makeError(kErrorBadRequest, "addresses with a user name or password are not sent");
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isToken(name)) return makeError(kErrorBadRequest, "a header field name is not valid");
        if (!safeFieldValue(value))
            return makeError(kErrorBadRequest, "a header field value contains a line break");
    }
    if (request.acceptEncoding && !safeFieldValue(*request.acceptEncoding))
        return makeError(kErrorBadRequest, "a header field value contains a line break");
    // Written as a negation so that NaN is refused too, since every comparison with NaN is false.
    if (request.timeout && !(*request.timeout > 0))
        return makeError(kErrorBadRequest, "the time-out must be positive");
    return core::okStatus();
}

// ---------------------------------------------------------------------------
// The easy transfer

namespace detail {

void ensureCurlInitialised() {
    static std::once_flag once;
    // Transfers can be set up on several threads at once; those that come while the first call
    // runs wait until it has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransfer::~CurlTransfer() {
    // The easy handle goes first because it still points at the header list. Both are null when
    // setup failed early.
    if (easy_) curl_easy_cleanup(easy_);
    if (headerList_) curl_slist_free_all(headerList_);
}

// Call it once per object: it stores a new easy handle and appends to the header list without
// freeing earlier ones. The object must stay in place afterwards, as libcurl keeps pointers to it.
core::Status CurlTransfer::setup(const Request& request, double defaultTimeout, Sink sink) {
    auto valid = validateRequest(request);
    if (!valid) return valid;
    ensureCurlInitialised();
    easy_ = curl_easy_init();
    if (!easy_) return makeError(kErrorUnknown, "could not create a transfer");

    // Validation has already parsed this address, so the result is used without another test.
    auto url = Url::parse(request.url);
    url_ = request.url;
    host_ = url->host;
    // Kept in the object because libcurl reads the body from this memory during the transfer and
    // makes no copy of its own.
    body_ = request.body;
    cancel_ = request.cancel;
    cap_ = request.maxBodyBytes;
    sink_ = std::move(sink);

    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Keeps libcurl from using signals for time-outs, which do not mix with transfers on several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never downgrade: a redirect from https may only go to https.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, url->isHttps() ? "https" : "http,https");
    // With 0 or less no redirect is followed, and the 3xx answer itself is the result.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(request.maxRedirects, 0)));

    // Certificates: always verified. Extra CAs come on top of the system store
    // (the CA path stays the library's default).
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!request.extraCaFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, request.extraCaFile.c_str());

    double seconds = request.timeout.value_or(defaultTimeout);
    // Rounded up, so 0.0004 s becomes 1 ms. The floor of 1 below matters because libcurl takes 0
    // as no time limit.
    long ms = static_cast<long>(std::ceil(seconds * 1000.0));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(ms, 1L));
    // Lets libcurl refuse an answer whose announced length is too large. It takes 0 as no limit
    // and may not know the length, so onWrite counts the bytes as well.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(cap_));
    // Keeps a proxy's reply to CONNECT away from onHeader, where its fields would mix with the
    // server's.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Proxies come from the environment, but a proxy cannot reach this
    // machine's own loopback servers.
    if (isLoopbackHost(host_)) curl_easy_setopt(e, CURLOPT_PROXY, "");

    // Method and body.
    const std::string& method = request.method;
    // A GET or HEAD that has a body takes the last branch, where it is sent like a POST under its
    // own method name.
    if (method == "GET" && body_.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD" && body_.empty()) {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // The size is given explicitly, so a body with NUL bytes goes out whole.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
        if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // Header fields, in the caller's order. Content-Length is the library's.
    std::optional<std::string> acceptEncoding = request.acceptEncoding;
    // The request's own setting wins over a header field of the same name.
    if (!acceptEncoding) acceptEncoding = request.headers.get("Accept-Encoding");
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers.fields()) {
        // Accept-Encoding is left out here and added once below; otherwise it could be sent twice.
        if (equalsIgnoringCase(name, "Content-Length") || equalsIgnoringCase(name, "Accept-Encoding")) continue;
        if (equalsIgnoringCase(name, "Expect")) hasExpect = true;
        // libcurl reads "Name:" without a value as an order to leave the field out; "Name;" sends
        // it empty.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    // A caller that names its own encoding gets the body as it was sent. Otherwise libcurl offers
    // gzip and deflate and decodes, so the sink and the cap see decoded bytes.
    if (acceptEncoding) {
        std::string line = acceptEncoding->empty() ? std::string("Accept-Encoding;")
                                                   : "Accept-Encoding: " + *acceptEncoding;
        headerList_ = curl_slist_append(headerList_, line.c_str());
    } else {
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    }
    // No "Expect: 100-continue" round trip for larger bodies.
    if (!hasExpect) headerList_ = curl_slist_append(headerList_, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // Progress reports are off by default; without this onProgress would not run, and a cancel
    // during a silent connection would go unnoticed.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    return core::okStatus();
}

// Receives one header line per call. Every path returns the full length, including for ignored
// lines, because libcurl treats anything else as a failure.
size_t CurlTransfer::onHeader(char* data, size_t size, size_t n, void* p) {
    auto* self = static_cast<CurlTransfer*>(p);
    size_t len = size * n;
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new answer (after a redirect or an interim 1xx): start over.
        self->fields_.clear();
        return len;
    }
    if (line.empty()) return len;
    if ((line[0] == ' ' || line[0] == '\t') && !self->fields_.empty()) {
        // An old-style continuation line.
        auto& fields = self->fields_;
        // The folded text is joined with a single space: "a" followed by a line holding "  b"
        // becomes "a b".
        size_t start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos) {
            fields.back().second += ' ';
            fields.back().second += std::string(line.substr(start));
        }
        return len;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return len;
    std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    // Order, spelling and repeated names are kept, so several Set-Cookie fields stay separate.
    self->fields_.emplace_back(std::string(name), std::string(value));
    return len;
}

// Returning less than was given makes libcurl stop with a write error; the two flags tell errorFor
// which reason it was.
size_t CurlTransfer::onWrite(char* data, size_t size, size_t n, void* p) {
    auto* self = static_cast<CurlTransfer*>(p);
    size_t len = size * n;
    // The second test catches a sum that wraps around. With a cap of 10 and 8 bytes received, a
    // chunk of 3 is refused whole and no part of it reaches the sink.
    if (self->received_ + len > self->cap_ || self->received_ + len < self->received_) {
        self->capExceeded_ = true;
        return 0;  // stops the transfer at once
    }
    self->received_ += len;
    if (self->sink_ && !self->sink_(data, len)) {
        self->sinkStopped_ = true;
        return 0;
    }
    return len;
}

int CurlTransfer::onProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<CurlTransfer*>(p);
    // Any value but 0 makes libcurl abort. It calls this about once a second even when no data
    // moves.
    return self->cancel_.isCancelled() ? 1 : 0;
}

int CurlTransfer::status() const {
    long code = 0;
    // The code stays 0 when no answer has arrived.
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
}

int64_t CurlTransfer::expectedLength() const {
    curl_off_t length = -1;
    // libcurl itself also reports -1 when the length was not announced.
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return length;
}

std::string CurlTransfer::effectiveUrl() const {
    char* u = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &u);
    return u ? std::string(u) : url_;
}

// The cancel token and the cap flag are tested before the code, because both can surface as a
// general write error. A cancel thus wins over whatever else went wrong.
core::Error CurlTransfer::errorFor(CURLcode code) const {
    // The buffer holds libcurl's specific message when there is one; the general text for the code
    // is the fallback.
    std::string detail = errorBuffer_[0] ? std::string(errorBuffer_) : std::string(curl_easy_strerror(code));
    auto err = [&](int64_t c, const char* what) {
        core::Error e = makeError(c, std::string(what) + " (" + detail + ")");
        e.userInfo = core::Value{{"curlCode", static_cast<int>(code)}};
        return e;
    };
    if (cancel_.isCancelled()) return err(kErrorCancelled, "the request was cancelled");
    if (capExceeded_) return err(kErrorTooLarge, "the answer is larger than allowed");
    switch (code) {
        case CURLE_FILESIZE_EXCEEDED:
            return err(kErrorTooLarge, "the answer is larger than allowed");
        case CURLE_ABORTED_BY_CALLBACK:
            return err(kErrorCancelled, "the request was cancelled");
        case CURLE_URL_MALFORMAT:
            return err(kErrorBadRequest, "the address is not valid");
        case CURLE_UNSUPPORTED_PROTOCOL:
            return err(kErrorUnsupportedUrl, "the address or a redirect to it is not allowed");
        case CURLE_OPERATION_TIMEDOUT:
            return err(kErrorTimedOut, "the request timed out");
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            // A failed lookup looks the same whether the name is unknown or the machine is
            // offline, so reachability decides between the two.
            if (!Reachability::isReachable(host_)) return err(kErrorNotConnected, "the network is not available");
            return err(kErrorCannotFindHost, "the server could not be found");
        case CURLE_COULDNT_CONNECT:
            if (!Reachability::isReachable(host_)) return err(kErrorNotConnected, "the network is not available");
            return err(kErrorCannotConnect, "could not connect to the server");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_WEIRD_SERVER_REPLY:
            return err(kErrorConnectionLost, "the connection was lost");
        case CURLE_WRITE_ERROR:
            // A sink that returned false counts as a cancel; the asynchronous client's sink does
            // so only for a cancelled task.
            return err(sinkStopped_ ? kErrorCancelled : kErrorConnectionLost, "the transfer was stopped");
        case CURLE_BAD_CONTENT_ENCODING:
            return err(kErrorCannotDecode, "the answer could not be decoded");
        case CURLE_TOO_MANY_REDIRECTS:
            return err(kErrorTooManyRedirects, "too many redirects");
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return err(kErrorUntrustedCertificate, "the server's certificate is not trusted");
        case CURLE_SSL_CONNECT_ERROR:
            return err(kErrorSecureConnectionFailed, "a secure connection could not be made");
        default:
            return err(kErrorUnknown, "the request failed");
    }
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Synchronous requests

core::Result<Response> perform(const Request& request) {
    // Blocks the calling thread until the transfer ends. The sink appends to this object's body,
    // and on a failure the partial body is discarded with it.
    Response response;
    detail::CurlTransfer transfer;
    auto sink = [&](const char* data, size_t size) {
        response.body.append(data, size);
        return true;
    };
    ZB_TRY_STATUS(transfer.setup(request, 30.0, sink));
    // A token cancelled beforehand ends here, before a connection is opened or a transfer counted.
    if (request.cancel.isCancelled()) return makeError(kErrorCancelled, "the request was cancelled");

    // Covers the transfer itself, and counts out again on each return below, failures included.
    ActivityScope counted;
    CURLcode code = curl_easy_perform(transfer.easy());
    if (code != CURLE_OK) return transfer.errorFor(code);
    // Catches a cancel that came after libcurl's last progress call, so a complete answer is still
    // reported as cancelled.
    if (request.cancel.isCancelled()) return makeError(kErrorCancelled, "the request was cancelled");
    response.status = transfer.status();
    response.headers = transfer.headers();
    response.url = transfer.effectiveUrl();
    response.expectedLength = transfer.expectedLength();
    return response;
}

}  // namespace net
