// The settings store (the platform's user defaults): typed values under text
// keys, usable from any thread, kept in one XML property list.
//
// Writes are visible at once to every thread. They reach the disk atomically,
// a short while after the last change (at most every `flushDelay` seconds, on
// the store's own thread), on synchronize(), and when the store is destroyed
// (for the shared store: when the program exits normally). Keys are only ever
// keys inside the file, never file names.
//
// Keys that start with a memory-only prefix ("VTRS_" by default: values for
// one run) are kept in memory and never written.
//
// A file that cannot be read as a dictionary is set aside, renamed
// "<file>.damaged-<seconds since 1970>", and the store starts empty. So that
// the store never writes such a file itself, a value that would take the file
// past `maxFileBytes` is refused (trySet answers kTooLarge, set logs it): the
// value stored before stays, in memory and on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Value.h"

namespace core {

inline constexpr const char* kSettingsErrorDomain = "core.settings";
enum SettingsErrorCode : int64_t {
    kSettingsTooLarge = 1,  // the value would take the settings file past its limit
};

class Settings {
public:
    struct Options {
        std::vector<std::string> memoryOnlyPrefixes{"VTRS_"};
        // Seconds between a change and the write that carries it.
        double flushDelay = 0.5;
        // A larger settings file counts as damaged; no change may take the
        // file past it.
        size_t maxFileBytes = 256u << 20;
    };

    // The program's store: "settings.plist" in the config folder, created at
    // first use and written once more when the program exits.
    static Settings& shared();

    // A store on the given file (its folder is created, private, when first
    // written).
    explicit Settings(std::string filePath);
    Settings(std::string filePath, Options options);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Reads. A key that holds nothing answers its registered default, then the
    // fallback. Stored values convert as Values do (boolValue, integerValue,
    // doubleValue); stringForKey answers strings and the text of numbers.
    Value valueForKey(std::string_view key) const;
    bool boolForKey(std::string_view key, bool fallback = false) const;
    int64_t integerForKey(std::string_view key, int64_t fallback = 0) const;
    // A number that sizes a request, a loop or an allocation: the stored (or
    // registered) integer when it is from `lo` to `hi`, otherwise `fallback`
    // (see Value::integerInRange).
    int64_t integerInRange(std::string_view key, int64_t lo, int64_t hi, int64_t fallback) const;
    double doubleForKey(std::string_view key, double fallback = 0.0) const;
    std::string stringForKey(std::string_view key, std::string fallback = {}) const;
    // The value when it is of that kind, otherwise nothing.
    Value arrayForKey(std::string_view key) const;
    Value dictForKey(std::string_view key) const;
    Value dataForKey(std::string_view key) const;
    Value dateForKey(std::string_view key) const;
    // True when a value is stored under the key (registered defaults do not count).
    bool exists(std::string_view key) const;

    // Writes. Setting nothing removes the key. A value that would take the
    // file past its limit is refused: trySet answers kSettingsTooLarge and
    // keeps what the key held, set does the same and logs it.
    Status trySet(std::string_view key, Value value);
    void set(std::string_view key, Value value);
    void remove(std::string_view key);
    void removeKeysWithPrefix(std::string_view prefix);
    // Removes every stored key; registered defaults stay.
    void eraseAll();

    // Values answered for absent keys; never written to the file. A later
    // registration of a key replaces the earlier one.
    void registerDefaults(const Value& dict);

    // Stored keys (memory-only ones included), sorted.
    std::vector<std::string> keysWithPrefix(std::string_view prefix) const;
    std::vector<std::string> allKeys() const;

    void setMemoryOnlyPrefixes(std::vector<std::string> prefixes);

    // Writes pending changes now; answers how the write went (ok when there
    // was nothing to write).
    Status synchronize();

    const std::string& filePath() const;

    // A number that grows with every change of what the reads answer (writes,
    // removals, registered defaults): values derived from the store can be
    // kept until it moves.
    uint64_t changeCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace core
