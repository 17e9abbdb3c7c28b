// The toolkit's URL cache: a memory table of decoded images keyed by address,
// and a folder of data files (the caches folder's "KXKit"), one per address,
// named by the MD5 digest of the address.
//
// Images behind "bundle://" and "documents://" addresses are read from the
// resource or documents folder on first use (only inside those folders) and
// kept in memory, so icons and smilies cost one file read per run; a
// "bundle://" address without a file takes the picture of the program's
// picture table (gfx::Pictures) of that name; a
// "bundle://" address with no image behind it is remembered as missing (for
// the resource folder of the moment) until removeAllImages. Image
// lookups never read downloaded data files and never wait for the network.
// Images of 240,000 pixels or more are not kept in memory, and the images
// kept share the budget of decoded pictures (ui/PictureBudget.h): the least
// recently used leave the table when it needs room (they are read again from
// their files when asked for). A memory warning empties the memory table; the
// files stay.
//
// A data file holds the bytes exactly as the server sent them; its
// modification date is the age of the entry. Nothing here deletes data files
// on its own.
//
// The shared cache lives for the whole process. Its tables are guarded by a
// lock, so lookups may come from any thread (the toolkit calls it on the main
// thread).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Error.h"
#include "graphics/Image.h"

class KXURLCache {
public:
    // The process-wide cache (name "KXKit"), made on first use and never destroyed.
    static KXURLCache& sharedCache();

    // A cache whose data files lie in the caches folder's `name`.
    explicit KXURLCache(std::string name);
    ~KXURLCache();
    KXURLCache(const KXURLCache&) = delete;
    KXURLCache& operator=(const KXURLCache&) = delete;

    // The caches folder + "/" + name, created (private) when missing.
    static std::string cachePathWithName(std::string_view name);
    const std::string& name() const;
    const std::string& cachePath() const;
    // The 32 lower-case hexadecimal digits of the MD5 of the address's bytes.
    static std::string keyForURL(std::string_view url);
    // cachePath + "/" + key, for a key that is one plain file name; an error otherwise.
    core::Result<std::string> cachePathForKey(std::string_view key) const;

    // The image held in memory for the address; on a miss with `fromDisk`, the
    // image file behind a "bundle://" or "documents://" address, decoded, kept
    // in memory and returned; otherwise (and for a missing or undecodable
    // file) the null image.
    gfx::Image imageForURL(std::string_view url, bool fromDisk = true);
    // Keeps the image in memory under the address (a null image or one of
    // 240,000 pixels or more is ignored).
    void storeImage(const gfx::Image& image, std::string_view url);
    // Forgets every image in memory and every bundle address remembered as
    // missing.
    void removeAllImages();
    bool hasImageForURL(std::string_view url) const;

    // Writes the data file of the key, replacing an older one (atomically).
    core::Status storeData(std::string_view data, std::string_view key);
    // The bytes of the key's data file; nothing when there is no file or, with
    // a non-zero `maxAge`, when the file was modified more than `maxAge`
    // seconds ago (the file then stays). The file's modification date (seconds
    // since 1970) goes to `timestamp` when one is given.
    std::optional<core::Bytes> dataForKey(std::string_view key, double maxAge, double* timestamp = nullptr) const;

    // Seconds after which a data file counts as outdated (one day unless set).
    double invalidationAge() const;
    void setInvalidationAge(double seconds);
    // Deletes the data file of the key.
    core::Status removeKey(std::string_view key);
    // Marks the key's data file outdated: its modification date becomes now
    // minus the invalidation age; the file stays.
    core::Status invalidateKey(std::string_view key);

    struct Impl;

private:
    std::shared_ptr<Impl> d_;
};
