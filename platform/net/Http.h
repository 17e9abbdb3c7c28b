// HTTP and HTTPS requests.
//
// `net::perform` runs one request synchronously on the calling thread (always a
// worker: it blocks up to the request's time-out). `net/AsyncHttp.h` runs requests
// on a network thread and reports on the main queue. Both follow the same rules:
//
// - TLS: the peer's certificate chain and host name are always verified; there
//   is no switch to turn that off. A test may add its own CA with `extraCaFile`.
//   Any certificate failure is kUntrustedCertificate.
// - Redirects: followed up to `maxRedirects` times; never from https to http.
// - No cookie engine: the caller sends `Cookie` itself and reads `Set-Cookie`
//   from the answer (net/Cookies.h).
// - Answers are capped at `maxBodyBytes` (announced length and bytes received,
//   after decompression); the transfer stops as soon as the cap is passed.
// - Proxies come from the environment (http_proxy, https_proxy, no_proxy).
// - Header names and values with CR, LF or NUL are refused before anything is sent.
//
// Failures are core::Error values in the domain net::kErrorDomain. The HTTP
// status is not an error: a 404 or 500 answer is a Response for the caller to read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"

namespace net {

inline constexpr const char* kErrorDomain = "net";

// Error codes (the values the original platform uses for the same failures).
enum ErrorCode : int64_t {
    kErrorUnknown = -1,
    kErrorCancelled = -999,
    kErrorBadRequest = -1000,          // bad address, bad method or bad header
    kErrorTimedOut = -1001,
    kErrorUnsupportedUrl = -1002,      // not http(s), or a redirect to http from https
    kErrorCannotFindHost = -1003,
    kErrorCannotConnect = -1004,
    kErrorConnectionLost = -1005,
    kErrorTooManyRedirects = -1007,
    kErrorNotConnected = -1009,        // no network at all
    kErrorCannotDecode = -1015,        // a compressed answer that does not decompress
    kErrorTooLarge = -1103,            // answer over the request's cap
    kErrorSecureConnectionFailed = -1200,  // TLS handshake failed for another reason
    kErrorUntrustedCertificate = -1202,    // the server's certificate did not verify
};

// A shared flag: copies of one token see the same state. Cancelling makes a
// running request stop and fail with kErrorCancelled.
class CancelToken {
public:
    CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    void cancel() const { flag_->store(true); }
    bool isCancelled() const { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// An ordered list of header fields. Lookups ignore ASCII case; a repeated field
// keeps every value in the order received (every Set-Cookie, for example).
class Headers {
public:
    using Field = std::pair<std::string, std::string>;

    Headers() = default;
    Headers(std::initializer_list<Field> fields) : fields_(fields) {}
    explicit Headers(std::vector<Field> fields) : fields_(std::move(fields)) {}

    // Appends a field (a repeated name is kept).
    void add(std::string name, std::string value);
    // Replaces every field of that name by one, at the place of the first.
    void set(std::string name, std::string value);
    void remove(std::string_view name);
    bool has(std::string_view name) const;
    // The first value of that name.
    std::optional<std::string> get(std::string_view name) const;
    // The first value, or the empty text.
    std::string value(std::string_view name) const { return get(name).value_or(std::string()); }
    // Every value of that name, in order.
    std::vector<std::string> all(std::string_view name) const;

    const std::vector<Field>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }

private:
    std::vector<Field> fields_;
};

// True when `a` and `b` are equal without regard to ASCII case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;  // sent in this order; Content-Length is always computed
    core::Bytes body;
    // Total time allowed, in seconds. Nothing: 30 s for `perform`, 300 s for
    // asynchronous requests.
    std::optional<double> timeout;
    // The largest answer body accepted (after decompression).
    size_t maxBodyBytes = 64u * 1024 * 1024;
    // How many redirects to follow; 0 hands a 3xx answer back as it is.
    int maxRedirects = 5;
    // Nothing: gzip and deflate are offered and answers are decompressed.
    // A text (e.g. "text"): sent as the Accept-Encoding header as it is and the
    // answer is not decoded. An Accept-Encoding field in `headers` counts the same.
    std::optional<std::string> acceptEncoding;
    CancelToken cancel;
    // A PEM file with more CAs to trust besides the system's (tests).
    std::string extraCaFile;
};

struct Response {
    int status = 0;
    Headers headers;  // the final answer's fields
    core::Bytes body;
    std::string url;  // after redirects
    int64_t expectedLength = -1;  // the announced Content-Length, or -1
};

// Runs the request on the calling thread.
core::Result<Response> perform(const Request& request);

// Checks a request without sending it: method, address, header fields.
core::Status validateRequest(const Request& request);

// Makes a net error value.
core::Error makeError(int64_t code, std::string message);

}  // namespace net
