/*
 * Translates texts from compiled gettext catalogs that it parses itself. A lookup walks the
 * preferred languages, turns each into a few catalog names and asks the one shared State for the
 * parsed catalog, which is read from disk on first use and then kept. The language list is
 * likewise worked out once from the environment. One mutex guards directory, languages and
 * catalogs and is held for a whole lookup, file reading included; the English switch is a separate
 * atomic.
 */
#include "core/Localization.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#ifndef ZB_LOCALE_DIR
#define ZB_LOCALE_DIR "resources/locale"
#endif

namespace core {

namespace {

using Catalog = std::unordered_map<std::string, std::string>;

// 16 times 1,048,576 bytes, so 16,777,216; loadCatalog gives up on a larger file.
constexpr size_t kMaxCatalogBytes = 16u << 20;

// Reads a GNU .mo file (either byte order). Singular forms only; the header
// entry and empty translations are skipped.
std::optional<Catalog> parseMo(const std::string& data) {
    // A header of 28 bytes means the words at offsets 4 to 16 are always present, so they are
    // dereferenced below without a check.
    if (data.size() < 28) return std::nullopt;
    // Puts the bytes together as little-endian on any host. The cast through unsigned char keeps a
    // byte of 0x80 or more from being sign-extended.
    auto raw = [&](size_t at) -> uint32_t {
        return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
    };
    bool swap;
    if (raw(0) == 0x950412deu) swap = false;
    else if (raw(0) == 0xde120495u) swap = true;
    else return std::nullopt;
    // Takes a 64-bit offset so that `at + 4` cannot wrap around before it is compared with the
    // size.
    auto word = [&](uint64_t at) -> std::optional<uint32_t> {
        if (at + 4 > data.size()) return std::nullopt;
        const uint32_t v = raw(static_cast<size_t>(at));
        return swap ? __builtin_bswap32(v) : v;
    };
    const uint32_t revision = *word(4);
    // The upper half is the major revision: 0 and 1 are read, whatever the minor one.
    if ((revision >> 16) > 1) return std::nullopt;
    const uint64_t count = *word(8), originals = *word(12), translations = *word(16);
    // Each table holds `count` pairs of length and offset, 8 bytes a pair. The 64-bit sums cannot
    // wrap, and the check also bounds the reserve below by the file's size.
    if (originals + count * 8 > data.size() || translations + count * 8 > data.size()) return std::nullopt;

    auto string = [&](uint64_t table, uint64_t i) -> std::optional<std::string> {
        const auto len = word(table + i * 8), off = word(table + i * 8 + 4);
        if (!len || !off || uint64_t(*off) + *len > data.size()) return std::nullopt;
        std::string s = data.substr(*off, *len);
        const size_t nul = s.find('\0');  // plural forms follow the first NUL
        if (nul != std::string::npos) s.resize(nul);
        return s;
    };
    Catalog out;
    out.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        auto key = string(originals, i);
        auto value = string(translations, i);
        // One entry that points outside the data rejects the whole catalog, not just that entry.
        if (!key || !value) return std::nullopt;
        if (key->empty() || value->empty()) continue;
        // With a duplicate key the first entry stays, as emplace does not overwrite.
        out.emplace(std::move(*key), std::move(*value));
    }
    return out;
}

std::shared_ptr<const Catalog> loadCatalog(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string data;
    char buf[65536];
    // The last read fails at the end of the file but may still have delivered bytes, which gcount
    // reports: 70,000 bytes arrive as 65,536 and then 4,464.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<size_t>(in.gcount()));
        if (data.size() > kMaxCatalogBytes) return nullptr;
    }
    auto catalog = parseMo(data);
    if (!catalog) return nullptr;
    return std::make_shared<const Catalog>(std::move(*catalog));
}

// "de_DE.UTF-8@euro" -> "de_DE@euro"; "pt-BR" -> "pt_BR"; "C"/"POSIX" -> "en".
std::string normalizeLanguage(std::string name) {
    // The modifier is cut off first because it follows the codeset; cutting at the dot would lose
    // it.
    const size_t at = name.find('@');
    std::string modifier;
    if (at != std::string::npos) {
        modifier = name.substr(at);
        name.resize(at);
    }
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    for (char& c : name)
        if (c == '-') c = '_';
    if (name.empty()) return {};
    // Compared after the codeset is gone, so "C.UTF-8" also gives "en".
    if (name == "C" || name == "POSIX") return "en";
    return name + modifier;
}

// The catalog names tried for one language, most specific first.
std::vector<std::string> candidates(const std::string& lang) {
    // "sr_RS@latin" gives "sr_RS@latin", "sr_RS", "sr@latin", "sr"; plain "de" gives just "de", as
    // duplicates are dropped.
    std::string base = lang, modifier;
    const size_t at = base.find('@');
    if (at != std::string::npos) {
        modifier = base.substr(at);
        base.resize(at);
    }
    const std::string language = base.substr(0, base.find('_'));
    std::vector<std::string> out;
    auto add = [&](const std::string& s) {
        for (const auto& o : out)
            if (o == s) return;
        out.push_back(s);
    };
    if (!modifier.empty()) add(base + modifier);
    add(base);
    if (!modifier.empty()) add(language + modifier);
    add(language);
    return out;
}

std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> out;
    auto add = [&](std::string name) {
        name = normalizeLanguage(std::move(name));
        if (name.empty()) return;
        for (const auto& o : out)
            if (o == name) return;
        out.push_back(std::move(name));
    };
    // A colon-separated list: "de_AT::fr" gives "de_AT" and "fr", the empty part being skipped by
    // `add`.
    const char* list = std::getenv("LANGUAGE");
    if (list && *list) {
        std::string s(list);
        size_t start = 0;
        for (;;) {
            const size_t colon = s.find(':', start);
            add(s.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    if (out.empty()) {
        for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = std::getenv(var);
            if (v && *v) {
                add(v);
                // The first variable that is set decides, even if nothing is left of it after
                // normalising; the list then falls back to "en".
                break;
            }
        }
    }
    if (out.empty()) out.push_back("en");
    return out;
}

// The methods do not lock: the caller must hold `mutex`, also while it uses what they return.
struct State {
    std::mutex mutex;
    std::string directory = ZB_LOCALE_DIR;
    std::optional<std::vector<std::string>> languages;
    std::map<std::string, std::shared_ptr<const Catalog>> catalogs;  // "table/lang" -> catalog or null

    const std::vector<std::string>& langs() {
        if (!languages) languages = languagesFromEnvironment();
        return *languages;
    }
    const Catalog* catalog(std::string_view table, const std::string& lang) {
        const std::string id = std::string(table) + "/" + lang;
        auto it = catalogs.find(id);
        if (it == catalogs.end()) {
            const std::string path = directory + "/" + lang + "/LC_MESSAGES/" + std::string(table) + ".mo";
            // A failed load is stored as null too, so a missing file is not looked for again until
            // the catalogs are cleared.
            it = catalogs.emplace(id, loadCatalog(path)).first;
        }
        // The map owns the catalog, so the pointer is good only until the lock is released.
        return it->second.get();
    }
};

State& state() {
    static State s;
    return s;
}

std::atomic<bool> gDisplayInEnglish{false};

// A table name must be one plain path component.
bool validTable(std::string_view table) {
    // The name becomes part of a file path, so separators and the dot names are refused.
    if (table.empty() || table == "." || table == "..") return false;
    return table.find('/') == std::string_view::npos && table.find('\0') == std::string_view::npos;
}

}  // namespace

std::string localized(std::string_view table, std::string_view key) {
    if (!validTable(table)) return std::string(key);
    State& s = state();
    std::lock_guard lock(s.mutex);
    const std::string k(key);
    for (const std::string& lang : s.langs()) {
        for (const std::string& name : candidates(lang)) {
            if (const Catalog* c = s.catalog(table, name)) {
                auto it = c->find(k);
                if (it != c->end()) return it->second;
            }
        }
        // With "en_GB:de", a text found in neither "en_GB" nor "en" gives the key and not the
        // German text. The rfind at position 0 is a prefix test.
        if (lang == "en" || lang.rfind("en_", 0) == 0 || lang.rfind("en@", 0) == 0) break;
    }
    return k;
}

std::string localizedText(std::string_view english) {
    // Relaxed order is enough, as no other data is published through this flag.
    if (gDisplayInEnglish.load(std::memory_order_relaxed)) return std::string(english);
    return localized(kApplicationTable, english);
}

std::string toolkitText(std::string_view key) { return localized(kToolkitTable, key); }

void setDisplayInEnglish(bool on) { gDisplayInEnglish.store(on, std::memory_order_relaxed); }

bool displayInEnglish() { return gDisplayInEnglish.load(std::memory_order_relaxed); }

std::vector<std::string> preferredLanguages() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.langs();
}

void setLocalizationDirectory(std::string dir) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.directory = std::move(dir);
    // Catalog ids do not contain the directory, so entries loaded from the old one would otherwise
    // still be found.
    s.catalogs.clear();
}

std::string localizationDirectory() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.directory;
}

void reloadLocalization() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // The next lookup reads the environment again; the directory stays as set.
    s.languages.reset();
    s.catalogs.clear();
}

}  // namespace core
