/*
 * Turns an integer into decimal text split into groups by a locale's rules. The locale name is
 * reduced to a base, which selects a separator and a list of group sizes; the digits are then cut
 * from the right and joined from the left. Lookups go through a process-wide cache guarded by a
 * mutex, so a locale is loaded from the system once per base name.
 */
#include "core/NumberFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "core/Text.h"

namespace core::number {

namespace {

struct Grouping {
    std::string separator = ",";
    std::string sizes = "\3";  // as LC_NUMERIC's GROUPING: each size, the last repeats
};

// The locale name without codeset and modifier; empty (English) for anything
// but letters, digits and '_' (a name is never a path).
std::string numberLocaleBase(std::string_view name) {
    std::string s(name);
    const size_t cut = s.find_first_of(".@");
    if (cut != std::string::npos) s.resize(cut);
    for (char& c : s)
        if (c == '-') c = '_';
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
    return s;
}

Grouping groupingFor(std::string_view name) {
    const std::string base = numberLocaleBase(name);
    if (base.empty() || base == "C" || base == "POSIX" || base == "en" || base == "en_US") return {};
    static std::mutex mutex;
    static std::map<std::string, Grouping> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(base);
    if (it != cache.end()) return it->second;
    Grouping g;
    // The first spelling that loads ends the search, even if it defines no grouping; the English
    // defaults then stay in place.
    for (const std::string& n : {base + ".UTF-8", base + ".utf8"}) {
        locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, n.c_str(), nullptr);
        if (!loc) continue;
        const std::string sep = text::sanitizeUtf8(nl_langinfo_l(THOUSEP, loc));
        const std::string sizes = nl_langinfo_l(GROUPING, loc);
        // The langinfo strings belong to the locale object, so both are copied before it is freed.
        freelocale(loc);
        if (!sep.empty() && !sizes.empty()) {
            g.separator = sep;
            g.sizes = sizes;
        }
        break;
    }
    // A locale that failed to load is cached too, with the English defaults, and is not tried
    // again.
    cache.emplace(base, g);
    return g;
}

std::string group(int64_t value, const Grouping& g) {
    const bool negative = value < 0;
    // Magnitude without overflow for INT64_MIN.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const std::string digits = std::to_string(magnitude);

    // Group sizes from the right.
    std::string out;
    size_t end = digits.size();
    size_t k = 0;
    int size = 0;
    std::vector<std::string> parts;
    while (end > 0) {
        // Once the sizes run out, the last one stays in force: sizes 3, 2 cut 1234567 into 567,
        // 34, 12.
        if (k < g.sizes.size()) size = static_cast<unsigned char>(g.sizes[k++]);
        // A size of 127 or more ends grouping. Using >= on the remaining digits keeps 123456 from
        // gaining an empty leading group.
        if (size <= 0 || size >= 127 || static_cast<size_t>(size) >= end) {
            parts.push_back(digits.substr(0, end));
            break;
        }
        parts.push_back(digits.substr(end - static_cast<size_t>(size), static_cast<size_t>(size)));
        end -= static_cast<size_t>(size);
    }
    if (negative) out += '-';
    for (size_t i = parts.size(); i-- > 0;) {
        out += parts[i];
        if (i) out += g.separator;
    }
    return out;
}

}  // namespace

std::string grouped(int64_t value, std::string_view localeName) { return group(value, groupingFor(localeName)); }

std::string groupedCurrent(int64_t value) {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* v = std::getenv(var);
        // A variable set to an empty string counts as unset.
        if (v && *v) return grouped(value, v);
    }
    return grouped(value, "");
}

}  // namespace core::number
