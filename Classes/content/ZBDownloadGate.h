// What the picture loaders share: the download gate (an in-flight table, a
// limit of running downloads per kind, a cancel flag), the request every
// loader sends, the file cache records, and decoding with caps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "core/Worker.h"
#include "graphics/Image.h"

// The in-flight table, the running counters and the waiting line of one
// loader. A request names its address, its kind's limit, a cache lookup and
// the download itself:
//
//   gate_.submit(url, {kind, limit, cancelCheck},
//                [=] { return fromCache(url); },     // after the same address was fetched
//                [=] { fetchAndStore(url); },        // a worker of the road, with a slot
//                "avatar");
//
// A request for an address already in flight waits for that download's end,
// then runs its lookup (on a worker): a hit ends it, a miss lines it up for a
// slot. A request waits in line (first come, first served within its kind, or
// newest first for a kind whose requests ask for it: the rows shown last are
// served first; requests in the background, pictures fetched ahead of their
// view, only after every other request of their kind) until fewer than
// `limit` downloads of its kind run; it then enters the
// address and its download runs on a worker of the road. When the download
// returns, the address leaves the table, the slot is free and the next in
// line starts. Nothing sleeps and no thread waits: a request costs a thread
// only while it downloads or looks its address up. The network activity
// indicator counts every download that runs.
class ZBDownloadGate {
public:
    struct Rules {
        int kind = 0;     // which counter (a loader may count two kinds apart)
        int limit = 3;    // downloads of that kind at once
        bool cancelCheck = true;  // a cancelled gate drops the request before it takes a slot
        bool newestFirst = false; // a free slot of the kind goes to its newest waiting request
        bool background = false;  // a free slot goes to it only when no other request of the kind waits
        // A request whose token is cancelled is dropped before it takes a
        // slot (work asked for a page the reader has left).
        std::optional<core::CancelToken> token = std::nullopt;
    };

    ZBDownloadGate();
    ZBDownloadGate(const ZBDownloadGate&) = delete;
    ZBDownloadGate& operator=(const ZBDownloadGate&) = delete;

    // Any thread. `lookup` may be empty (no cache to look in). The closures
    // run on workers and may outlive the caller: they hold values and
    // shared_ptrs only.
    void submit(const std::string& url, const Rules& rules, std::function<bool()> lookup,
                std::function<void()> download, std::string_view name = {});

    // Requests lined up with cancelCheck are dropped, and so are later ones
    // when their turn comes; downloads that run finish.
    void cancel();
    bool isCancelled() const;
    int running(int kind) const;
    bool inFlight(const std::string& url) const;
    // Requests waiting for a slot or for the same address (tests).
    int waiting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

namespace ZBLoaderSupport {

// How a loader builds its request for a picture address.
struct RequestRules {
    std::string forumURL;      // the forum connector base address
    // The forum's session cookie (connection_forumCurrentCookie), only to the
    // forum's own place: its scheme, host and port, as the forum's calls
    // (XMLRPCConnection::isForumPlace).
    bool sendCookie = true;
    enum class Referer { None, AsIs, LowerCase } referer = Referer::AsIs;
};

// The address as sent: entities decoded, blanks as "%20".
std::string addressToSend(std::string_view url);
// The header fields of a loader's request for `url`.
std::vector<std::pair<std::string, std::string>> requestHeaders(std::string_view url, const RequestRules& rules);

// One download: the body of a 2xx answer, or an error (transport failure or
// another status). It travels on the forum calls' transport when one is
// installed (XMLRPCConnection::setTransport), else on the network.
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

// The download of a request that looks in the cache once more when it takes
// its slot: a picture kept since the caller's look (by a download of the
// address that ended in between, or by another loader) answers through
// `kept`, which says whether it found one, and the address is not downloaded
// a second time.
std::function<void()> lookingFirst(std::function<bool()> kept, std::function<void()> download);

// Starts a worker of the road; a thread that cannot start is logged and the
// request is dropped (the next view asks again).
void startWorker(std::function<void()> fn, std::string_view name);

}  // namespace ZBLoaderSupport
