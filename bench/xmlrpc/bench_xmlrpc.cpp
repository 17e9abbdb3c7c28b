// Decoding a realistic get_thread answer (posts with base64 texts) with our reader,
// with libxmlrpc-c's parser and with a bare expat pass over the same bytes.
//
// Counters: doc_bytes (the answer's size), peak_bytes (most heap in use at once
// above what was in use before, while one answer is decoded and its value tree is
// alive; every malloc of the process is counted), peak_per_doc (peak_bytes /
// doc_bytes), MB/s through the bytes.
#include <benchmark/benchmark.h>

#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/Crypto.h"
#include "services/XMLRPCResponse.h"

#ifdef ZB_HAVE_XMLRPC_C
#include <xmlrpc-c/base.h>
#endif

// ---- heap accounting ----------------------------------------------------------------
// The glibc allocator's entry points are wrapped so that every allocation of the
// process (C and C++, ours and the libraries') is counted. Not with sanitizers,
// which bring allocators of their own.

#if defined(__SANITIZE_ADDRESS__)
#define ZB_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZB_COUNT_HEAP 0
#endif
#endif
#ifndef ZB_COUNT_HEAP
#define ZB_COUNT_HEAP 1
#endif

namespace heap {
std::atomic<int64_t> inUse{0};
std::atomic<int64_t> peak{0};
// Counting runs only around the one measured decode, so that the timed loops
// pay nothing for it.
std::atomic<bool> counting{false};

inline void added(void* p) {
    if (!p || !counting.load(std::memory_order_relaxed)) return;
    const int64_t now = inUse.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                        static_cast<int64_t>(malloc_usable_size(p));
    int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}
inline void removed(void* p) {
    if (p && counting.load(std::memory_order_relaxed)) inUse.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}
// Starts a measurement (the peak starts from zero) ...
inline void start() {
    inUse.store(0);
    peak.store(0);
    counting.store(true);
}
// ... and ends it: the most bytes in use at once since start().
inline int64_t stop() {
    counting.store(false);
    return peak.load();
}
}  // namespace heap

#if ZB_COUNT_HEAP
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    heap::added(p);
    return p;
}
void* calloc(size_t n, size_t m) {
    void* p = __libc_calloc(n, m);
    heap::added(p);
    return p;
}
void* realloc(void* old, size_t n) {
    heap::removed(old);
    void* p = __libc_realloc(old, n);
    if (p) heap::added(p);
    else if (old && n != 0) heap::added(old);  // failed: the old block stays
    return p;
}
void free(void* p) {
    heap::removed(p);
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    heap::added(p);
    return p;
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) {
    void* p = memalign(a, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif

namespace {

// ---- the answer -----------------------------------------------------------------------

// A small deterministic generator (numbers from an LCG).
struct Rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kWords[] = {"the",    "forum",  "thread", "reply",   "quote",  "post",    "image",  "link",
                              "member", "thanks", "update", "version", "driver", "problem", "solved", "works",
                              "naïve",  "über",   "日本語", "привет",  "[b]",    "[/b]",    "[url]",  "&amp;"};

std::string sentence(Rng& r, size_t bytes) {
    std::string s;
    while (s.size() < bytes) {
        s += kWords[r.below(sizeof kWords / sizeof *kWords)];
        s += r.below(12) == 0 ? ".\n" : " ";
    }
    return s;
}

void member(std::string& d, const char* name, const std::string& typed) {
    d += "<member><name>";
    d += name;
    d += "</name>\n<value>";
    d += typed;
    d += "</value>\n</member>\n";
}
std::string b64(const std::string& text) { return "<base64>" + crypto::base64Encode(text) + "</base64>"; }
std::string str(const std::string& text) { return "<string>" + text + "</string>"; }
std::string i4(long v) { return "<int>" + std::to_string(v) + "</int>"; }
std::string boolean(bool v) { return std::string("<boolean>") + (v ? "1" : "0") + "</boolean>"; }

// A get_thread answer of `posts` posts, about 10 KB each.
std::string threadAnswer(int posts) {
    Rng r{static_cast<uint64_t>(posts) * 7919u};
    std::string d = "<?xml version=\"1.0\"?>\n<methodResponse>\n<params>\n<param>\n<value><struct>\n";
    member(d, "total_post_num", i4(posts * 3));
    member(d, "forum_id", str("42"));
    member(d, "forum_name", b64("Drivers and hardware"));
    member(d, "topic_id", str("1234567"));
    member(d, "topic_title", b64(sentence(r, 60)));
    member(d, "is_subscribed", boolean(false));
    member(d, "can_subscribe", boolean(true));
    member(d, "is_closed", boolean(false));
    member(d, "can_reply", boolean(true));
    member(d, "position", i4(1));
    d += "<member><name>posts</name>\n<value><array><data>\n";
    for (int i = 0; i < posts; ++i) {
        d += "<value><struct>\n";
        member(d, "post_id", str(std::to_string(9000000 + i)));
        member(d, "post_title", b64("Re: " + sentence(r, 40)));
        member(d, "post_content", b64(sentence(r, 5000 + r.below(4000))));
        member(d, "post_author_id", str(std::to_string(1000 + r.below(500))));
        member(d, "post_author_name", b64(sentence(r, 10)));
        member(d, "is_online", boolean(r.below(2)));
        member(d, "can_edit", boolean(false));
        member(d, "icon_url", str("http://forum.example.org/avatars/" + std::to_string(r.below(500)) + ".png"));
        // A 24-character date (fractional seconds): a date for our reader, and a form
        // that libxmlrpc-c accepts (it refuses a zone suffix such as +08:00).
        char when[64];
        std::snprintf(when, sizeof when, "<dateTime.iso8601>2013%02u%02uT%02u:%02u:%02u.000000</dateTime.iso8601>",
                      1 + r.below(12), 1 + r.below(28), r.below(24), r.below(60), r.below(60));
        member(d, "post_time", when);
        member(d, "allow_smilies", boolean(true));
        member(d, "can_thank", boolean(true));
        member(d, "can_like", boolean(true));
        member(d, "is_liked", boolean(false));
        member(d, "like_count", i4(r.below(30)));
        d += "<member><name>attachments</name>\n<value><array><data>\n";
        for (uint32_t a = r.below(3); a > 0; --a) {
            std::string att;
            member(att, "content_type", str("image"));
            member(att, "url", str("http://forum.example.org/attachment.php?id=" + std::to_string(r.next())));
            member(att, "thumbnail_url", str("http://forum.example.org/thumb.php?id=" + std::to_string(r.next())));
            member(att, "filename", b64("photo.jpg"));
            member(att, "filesize", i4(r.below(1000000)));
            d += "<value><struct>\n" + att + "</struct></value>\n";
        }
        d += "</data></array></value>\n</member>\n";
        d += "<member><name>thanks_info</name>\n<value><array><data>\n";
        for (uint32_t t = r.below(4); t > 0; --t) {
            std::string th;
            member(th, "userid", str(std::to_string(r.below(5000))));
            member(th, "username", b64(sentence(r, 8)));
            d += "<value><struct>\n" + th + "</struct></value>\n";
        }
        d += "</data></array></value>\n</member>\n";
        d += "</struct></value>\n";
    }
    d += "</data></array></value>\n</member>\n";
    d += "</struct></value>\n</param>\n</params>\n</methodResponse>\n";
    return d;
}

const std::string& answer(int posts) {
    static const std::string a20 = threadAnswer(20);
    static const std::string a100 = threadAnswer(100);
    return posts == 20 ? a20 : a100;
}

// Timings on a shared machine are noisy: with --benchmark_repetitions the fastest
// run is reported too ("_min").
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void setCounters(benchmark::State& state, const std::string& doc, int64_t peak) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    state.counters["doc_bytes"] = static_cast<double>(doc.size());
#if ZB_COUNT_HEAP
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_doc"] = static_cast<double>(peak) / static_cast<double>(doc.size());
#endif
}

// ---- our reader ---------------------------------------------------------------------------

bool decodeOurs(std::string bytes) {
    XMLRPCResponse r(std::move(bytes));
    return !r.isParseError() && r.object()["posts"].size() > 0;
}

void BM_Zubrik(benchmark::State& state) {
    const std::string& doc = answer(static_cast<int>(state.range(0)));
    // One measured decode: the bytes are in place before it starts, as the
    // transport hands them over.
    int64_t peak = 0;
    {
        std::string bytes = doc;
        heap::start();
        XMLRPCResponse r(std::move(bytes));
        peak = heap::stop();
        if (r.isParseError()) state.SkipWithError(r.parseError().describe().c_str());
        if (r.object()["posts"].size() != static_cast<size_t>(state.range(0))) state.SkipWithError("wrong post count");
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::string bytes = doc;
        state.ResumeTiming();
        benchmark::DoNotOptimize(decodeOurs(std::move(bytes)));
    }
    setCounters(state, doc, peak);
}
BENCHMARK(BM_Zubrik)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ---- libxmlrpc-c ---------------------------------------------------------------------------

#ifdef ZB_HAVE_XMLRPC_C
bool decodeXmlrpcC(const std::string& doc) {
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_value* result = nullptr;
    int faultCode = 0;
    const char* faultString = nullptr;
    xmlrpc_parse_response2(&env, doc.data(), doc.size(), &result, &faultCode, &faultString);
    const bool ok = !env.fault_occurred && result;
    if (result) xmlrpc_DECREF(result);
    if (faultString) std::free(const_cast<char*>(faultString));
    xmlrpc_env_clean(&env);
    return ok;
}

void BM_XmlrpcC(benchmark::State& state) {
    const std::string& doc = answer(static_cast<int>(state.range(0)));
    xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 64u * 1024 * 1024);
    int64_t peak = 0;
    {
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value* result = nullptr;
        int faultCode = 0;
        const char* faultString = nullptr;
        heap::start();
        xmlrpc_parse_response2(&env, doc.data(), doc.size(), &result, &faultCode, &faultString);
        peak = heap::stop();
        if (env.fault_occurred) state.SkipWithError(env.fault_string);
        if (result) xmlrpc_DECREF(result);
        xmlrpc_env_clean(&env);
    }
    for (auto _ : state) benchmark::DoNotOptimize(decodeXmlrpcC(doc));
    setCounters(state, doc, peak);
}
BENCHMARK(BM_XmlrpcC)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
#endif

// ---- bare expat -----------------------------------------------------------------------------

struct Counts {
    size_t elements = 0;
    size_t textBytes = 0;
};

void XMLCALL onStart(void* ud, const XML_Char*, const XML_Char**) { ++static_cast<Counts*>(ud)->elements; }
void XMLCALL onEnd(void*, const XML_Char*) {}
void XMLCALL onText(void* ud, const XML_Char*, int len) { static_cast<Counts*>(ud)->textBytes += static_cast<size_t>(len); }

size_t expatPass(const std::string& doc) {
    Counts c;
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &c);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    const bool ok = XML_Parse(p, doc.data(), static_cast<int>(doc.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(p);
    return ok ? c.elements : 0;
}

void BM_BareExpat(benchmark::State& state) {
    const std::string& doc = answer(static_cast<int>(state.range(0)));
    heap::start();
    if (expatPass(doc) == 0) state.SkipWithError("expat failed");
    const int64_t peak = heap::stop();
    for (auto _ : state) benchmark::DoNotOptimize(expatPass(doc));
    setCounters(state, doc, peak);
}
BENCHMARK(BM_BareExpat)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
