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

#include "ThreadAnswer.h"
#include "services/XMLRPCResponse.h"

#ifdef ZB_HAVE_XMLRPC_C
#include "XmlrpcC.h"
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

using benchanswer::threadAnswer;

const std::string& answer(int posts) {
    static const std::string a20 = threadAnswer(20);
    static const std::string a100 = threadAnswer(100);
    if (posts == 20) return a20;
    if (posts == 100) return a100;
    static const std::string a700 = threadAnswer(700);
    return a700;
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
BENCHMARK(BM_Zubrik)->Arg(20)->Arg(100)->Arg(700)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// ---- libxmlrpc-c ---------------------------------------------------------------------------

#ifdef ZB_HAVE_XMLRPC_C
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
    for (auto _ : state) benchmark::DoNotOptimize(benchxmlrpcc::parse(doc));
    setCounters(state, doc, peak);
}
BENCHMARK(BM_XmlrpcC)->Arg(20)->Arg(100)->Arg(700)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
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
BENCHMARK(BM_BareExpat)->Arg(20)->Arg(100)->Arg(700)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
