// What the picture loaders share: the download gate (an in-flight table, a
// limit of running downloads per kind, a cancel flag), the request every
// loader sends, the file cache records, and decoding with caps.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "graphics/Image.h"

// The in-flight table and the running counters of one loader. A download
// thread passes enter() before it fetches and calls leave() after it, whatever
// the outcome. Waiting threads check once per poll interval (one second).
class ZBDownloadGate {
public:
    enum class Outcome {
        Go,          // entered: the caller downloads, then calls leave()
        TookCached,  // the address left the table and the lookup found its file
        GaveUp,      // still in flight after the most rounds allowed
        Cancelled,   // the loader was cancelled before a slot was taken
    };
    struct Rules {
        int kind = 0;          // which counter (a loader may count two kinds apart)
        int limit = 3;         // downloads of that kind at once
        int maxWaits = 601;    // rounds waited for the same address before giving up
        bool cancelCheck = true;
    };

    // Waits while `url` is in flight; once it has left, runs `lookup` (true: a
    // hit) and ends on a hit; waits for a free slot of the kind; ends when
    // cancelled; then enters the address and counts the download. The network
    // activity indicator is counted up for every download that goes.
    Outcome enter(const std::string& url, const Rules& rules, const std::function<bool()>& lookup);
    // Removes the address, frees its slot and counts the indicator down.
    void leave(const std::string& url, int kind);

    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    int running(int kind) const;
    bool inFlight(const std::string& url) const;

    // Seconds between two checks of a waiting thread (1; tests shorten it).
    static double pollInterval();
    static void setPollIntervalForTesting(double seconds);

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> inFlight_;
    std::map<int, int> running_;
    std::atomic<bool> cancelled_{false};
};

namespace ZBLoaderSupport {

// How a loader builds its request for a picture address.
struct RequestRules {
    std::string forumURL;      // the forum connector base address
    bool sendCookie = true;    // the forum's session cookie, to the forum's own host only
    enum class Referer { None, AsIs, LowerCase } referer = Referer::AsIs;
};

// The address as sent: entities decoded, blanks as "%20".
std::string addressToSend(std::string_view url);
// The header fields of a loader's request for `url`.
std::vector<std::pair<std::string, std::string>> requestHeaders(std::string_view url, const RequestRules& rules);

// One download: the body of a 2xx answer, or an error (transport failure or
// another status).
core::Result<std::string> download(const std::string& address, const RequestRules& rules);

// Pictures from outside: caps on pixels and memory are checked from the
// header before anything is decoded; a truncated file is an error. The first
// frame of an animation. With a target (pixels), a larger picture is decoded
// to the smallest size that covers it (its size in points and its
// sourcePixelWidth/Height stay those of the file).
gfx::DecodeLimits pictureLimits();
core::Result<gfx::Image> decodePicture(std::string_view bytes, gfx::PixelSize target = {});
// The pixels a square of `points` points takes on the screen.
gfx::PixelSize shownPixels(double points);
// At least one side above 1 pixel (of the file's picture).
bool isUsable(const gfx::Image& picture);

// The file-name hash of a text: the program's fixed 32-bit string hash as an
// unsigned decimal number.
std::string fileNameHash(std::string_view text);

// Cache files hold the address they were written for ahead of the bytes; a
// file written for another address (a hash collision) reads as a miss.
// False when the folder or the file could not be written (the loaders go on:
// the next request downloads again).
bool writeRecord(const std::string& path, std::string_view address, std::string_view bytes);
std::optional<std::string> readRecord(const std::string& path, std::string_view address);
// Makes `to` a second name of the record at `from` (same content, written
// once), put in place atomically; writes the bytes anew where the file system
// has no hard links.
bool copyRecord(const std::string& from, const std::string& to, std::string_view address, std::string_view bytes);

// Starts a download worker; a thread that cannot start is logged and the
// request is dropped (the next view asks again).
void startWorker(std::function<void()> fn, std::string_view name);

}  // namespace ZBLoaderSupport
