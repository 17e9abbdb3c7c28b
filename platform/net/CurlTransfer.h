// Internal to platform/net: one libcurl easy transfer set up from a Request,
// shared by the synchronous and the asynchronous clients. Other modules use
// net/Http.h and net/AsyncHttp.h.
#pragma once

#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

#include "net/Http.h"

namespace net::detail {

// curl_global_init, once per process.
void ensureCurlInitialised();

class CurlTransfer {
public:
    // Called with each body chunk (decoded); false stops the transfer.
    using Sink = std::function<bool(const char* data, size_t size)>;

    CurlTransfer() = default;
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Validates the request and prepares the easy handle. `defaultTimeout` is
    // used when the request names none.
    core::Status setup(const Request& request, double defaultTimeout, Sink sink);

    CURL* easy() const { return easy_; }

    // The final answer's status, fields and announced length (valid once the
    // body begins or the transfer is over).
    int status() const;
    Headers headers() const { return Headers(fields_); }
    int64_t expectedLength() const;
    std::string effectiveUrl() const;

    // The error value for a finished transfer's code.
    core::Error errorFor(CURLcode code) const;

private:
    static size_t onHeader(char* data, size_t size, size_t n, void* self);
    static size_t onWrite(char* data, size_t size, size_t n, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    core::Bytes body_;
    std::string url_;
    std::string host_;
    CancelToken cancel_;
    size_t cap_ = 0;
    size_t received_ = 0;
    bool capExceeded_ = false;
    bool sinkStopped_ = false;
    std::vector<Headers::Field> fields_;
    Sink sink_;
    char errorBuffer_[CURL_ERROR_SIZE] = {0};
};

}  // namespace net::detail
