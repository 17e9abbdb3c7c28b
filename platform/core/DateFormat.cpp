/*
 * Turns moments, held as seconds since 1970 in a double, into local calendar fields and text, and
 * reads ISO 8601 text back. Formatting splits a moment into components and walks a pattern whose
 * letters stand for fields, taking names and ready patterns from a locale. A locale comes from the
 * English tables or from the C library, whose strftime formats are translated into the same
 * pattern language, and is then shared. Parsing uses the C library's local-time rules when the
 * text's zone is absent or ignored, and plain day arithmetic when it is applied.
 */
#include "core/DateFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "core/Text.h"

namespace core::date {

// ---- moments and components ------------------------------------------------------

double now() {
    using namespace std::chrono;
    // This is the wall clock, which jumps when the system time is set, so a difference of two
    // readings is not a reliable duration.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Counts days from 1970-01-01 without any time zone, in years that start in March so that the leap
// day falls at the end. For 1970-01-01 the year becomes 1969, era 4, yoe 369, doy 306 and doe
// 135080; 4 * 146097 + 135080 - 719468 gives 0.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: year -1
    // gives era -1 and yoe 399, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March: the month is renumbered from March = 0 to February = 11, and the 153/5
    // slope reproduces the 31 and 30 day months. January has index 10, so (1530 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

namespace {

std::tm localTm(double t) {
    // Floor, not a plain cast, keeps moments before 1970 in the right second: -0.5 belongs to
    // second -1, while a cast would give 0.
    const auto tt = static_cast<std::time_t>(std::floor(t));
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table directly.
int daysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

Components localComponents(double t) {
    const std::tm tm = localTm(t);
    // struct tm counts years from 1900 and months and weekdays from 0; here months start at 1 and
    // the weekday runs from 1 for Sunday to 7 for Saturday.
    return Components{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday + 1};
}

double fromLocalComponents(const Components& c) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    // A negative value makes mktime work out whether summer time applies on that date; 0 would
    // read a summer hour as standard time.
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm));
}

// Goes back through the calendar fields instead of subtracting the seconds passed since midnight,
// because a day on which summer time starts or ends does not have 24 hours.
double startOfLocalDay(double t) {
    Components c = localComponents(t);
    c.hour = c.minute = c.second = 0;
    return fromLocalComponents(c);
}

bool isSameLocalDay(double a, double b) {
    const Components x = localComponents(a), y = localComponents(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

bool isSameLocalYear(double a, double b) { return localComponents(a).year == localComponents(b).year; }

// ---- locales ----------------------------------------------------------------------

namespace {

const char* const kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kEnglishWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kEnglishShortWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Appends literal text to a pattern, quoting what would read as a field.
void appendLiteral(std::string& out, std::string_view lit) {
    bool quoted = false;
    for (char c : lit) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (c == '\'') {
            if (quoted) {
                out += '\'';
                quoted = false;
            }
            // A doubled quote stands for one quote character in the pattern language.
            out += "''";
        } else if (letter || static_cast<unsigned char>(c) >= 0x80) {
            if (!quoted) out += '\'';
            quoted = true;
            out += c;
        } else {
            if (quoted) out += '\'';
            quoted = false;
            out += c;
        }
    }
    if (quoted) out += '\'';
}

// Converts a strftime format (D_FMT, T_FMT) to our pattern language.
std::string fromStrftime(std::string_view f) {
    std::string out, literal;
    // Flushes the literal text gathered so far before adding a field, which keeps the order of the
    // source. The field itself goes in unquoted, as format must read it: "%d.%m.%Y" becomes
    // "dd.MM.yyyy".
    auto field = [&](const char* p) {
        appendLiteral(out, literal);
        literal.clear();
        out += p;
    };
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%' || i + 1 >= f.size()) {
            literal += f[i];
            continue;
        }
        // The flags and the E and O modifiers after the percent sign are skipped, so "%Ey" is read
        // as "%y" and "%-d" still gives the two-digit "dd".
        ++i;
        while (i < f.size() && std::string_view("-_0^#EO").find(f[i]) != std::string_view::npos) ++i;
        if (i >= f.size()) break;
        switch (f[i]) {
            case 'd': field("dd"); break;
            case 'e': field("d"); break;
            case 'm': field("MM"); break;
            case 'Y': case 'G': field("yyyy"); break;
            case 'y': case 'g': field("yy"); break;
            case 'b': case 'h': field("MMM"); break;
            case 'B': field("MMMM"); break;
            case 'a': field("EEE"); break;
            case 'A': field("EEEE"); break;
            case 'H': field("HH"); break;
            case 'k': field("H"); break;
            case 'I': field("hh"); break;
            case 'l': field("h"); break;
            case 'M': field("mm"); break;
            case 'S': field("ss"); break;
            case 'p': case 'P': field("a"); break;
            case 'D': field("MM/dd/yy"); break;
            case 'F': field("yyyy-MM-dd"); break;
            case 'T': field("HH:mm:ss"); break;
            case 'R': field("HH:mm"); break;
            case 'r': field("hh:mm:ss a"); break;
            case 'n': case 't': literal += ' '; break;
            case '%': literal += '%'; break;
            default: break;  // zone names and the like: left out
        }
    }
    appendLiteral(out, literal);
    return out;
}

// A strftime time format without its seconds: "%H:%M:%S" -> "%H:%M",
// "%I:%M:%S %p" -> "%I:%M %p", "%H時%M分%S秒" -> "%H時%M分".
std::string withoutSeconds(std::string f) {
    // The composite forms are spelled out first, since the search below finds only a literal "%S".
    f = text::replaceAll(text::replaceAll(f, "%T", "%H:%M:%S"), "%r", "%I:%M:%S %p");
    const size_t at = f.find("%S");
    if (at == std::string::npos) return f;
    // The separator goes with the two characters of "%S", hence three erased from one place
    // earlier.
    if (at > 0 && (f[at - 1] == ':' || f[at - 1] == '.')) {
        f.erase(at - 1, 3);
    } else {
        size_t end = at + 2;  // the unit written after the seconds goes with them
        while (end < f.size() && f[end] != '%' && f[end] != ' ') ++end;
        f.erase(at, end - at);
    }
    return f;
}

// The locale name without codeset and modifier; empty (English) for anything
// but letters, digits and '_' (a name is never a path).
std::string baseName(std::string_view name) {
    std::string s(name);
    const size_t cut = s.find_first_of(".@");
    if (cut != std::string::npos) s.resize(cut);
    // Done before the character check, which would otherwise reject a name such as "pt-BR" and
    // turn it into English.
    for (char& c : s)
        if (c == '-') c = '_';
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return {};
    return s;
}

// Only these names use the built-in tables. Other English regions, such as en_GB, go to the C
// library because their date order can differ.
bool namesEnglish(const std::string& base) {
    return base.empty() || base == "C" || base == "POSIX" || base == "en" || base == "en_US";
}

}  // namespace

// Fills in the two kinds of Locale: the built-in English one, which needs nothing from the system,
// and one read from the C library, which may be missing.
struct LocaleBuilder {
    static std::shared_ptr<Locale> englishLocale() {
        std::shared_ptr<Locale> l(new Locale);
        l->name_ = "en_US";
        l->english_ = true;
        for (int i = 0; i < 12; ++i) {
            l->months_[i] = l->standaloneMonths_[i] = kEnglishMonths[i];
            l->shortMonths_[i] = kEnglishShortMonths[i];
        }
        for (int i = 0; i < 7; ++i) {
            l->weekdays_[i] = kEnglishWeekdays[i];
            l->shortWeekdays_[i] = kEnglishShortWeekdays[i];
        }
        l->shortDate_ = "M/d/yy";
        l->mediumDate_ = "MMM d, yyyy";
        l->longDate_ = "MMMM d, yyyy";
        l->shortTime_ = "h:mm a";
        l->mediumTime_ = "h:mm:ss a";
        return l;
    }

    // The C library's data for a locale, or nothing when it is not installed.
    static std::shared_ptr<Locale> fromC(const std::string& base) {
        locale_t loc = nullptr;
        for (const std::string& n : {base + ".UTF-8", base + ".utf8"}) {
            // The character type category is loaded along with the time category because it sets
            // the encoding in which the names are returned, and the rest of the code expects
            // UTF-8.
            loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, n.c_str(), nullptr);
            if (loc) break;
        }
        if (!loc) return nullptr;
        // Reads from loc, so each call has to come before freelocale; the results are kept as
        // strings of the Locale or of this function.
        auto get = [&](nl_item item) { return text::sanitizeUtf8(nl_langinfo_l(item, loc)); };
        std::shared_ptr<Locale> l(new Locale);
        l->name_ = base;
        l->english_ = false;
        for (int i = 0; i < 12; ++i) {
            // Relies on the month items having consecutive numbers, as do the weekday loops below.
            l->months_[i] = get(MON_1 + i);
#ifdef ALTMON_1
            l->standaloneMonths_[i] = get(ALTMON_1 + i);
#endif
            // Where the C library has no separate form for a month standing alone, the ordinary
            // name serves for both.
            if (l->standaloneMonths_[i].empty()) l->standaloneMonths_[i] = l->months_[i];
            l->shortMonths_[i] = get(ABMON_1 + i);
        }
        for (int i = 0; i < 7; ++i) {
            l->weekdays_[i] = get(DAY_1 + i);
            l->shortWeekdays_[i] = get(ABDAY_1 + i);
        }
        l->am_ = get(AM_STR);
        l->pm_ = get(PM_STR);
        // With "%Y年%m月%d日" this gives yyyy'年'MM'月'dd'日', which begins with "yy", so the long date
        // below becomes yyyy'年'M'月'd'日'. A day-first format takes the spelled-out month instead.
        const std::string dateFmt = fromStrftime(get(D_FMT));
        const std::string timeFmt = get(T_FMT);
        freelocale(loc);
        // The C library offers a single numeric date format, so the short and medium styles share
        // it.
        l->shortDate_ = l->mediumDate_ = dateFmt.empty() ? "yyyy-MM-dd" : dateFmt;
        // Year-first languages (Japanese, Chinese, Korean) write the long date as
        // their numeric one without leading zeros: "2013年3月5日".
        l->longDate_ = dateFmt.rfind("yy", 0) == 0
                           ? text::replaceAll(text::replaceAll(dateFmt, "MM", "M"), "dd", "d")
                           : "d MMMM yyyy";
        l->mediumTime_ = timeFmt.empty() ? "HH:mm:ss" : fromStrftime(timeFmt);
        // Seconds are removed while the format is still in strftime form, before conversion.
        // Trimming drops the space left by a directive that has no field here: "%H:%M:%S %Z" ends
        // as "HH:mm".
        l->shortTime_ = timeFmt.empty() ? "HH:mm" : text::trim(fromStrftime(withoutSeconds(timeFmt)));
        return l;
    }
};

const Locale& Locale::english() {
    // Built on first use, safely even when threads race, and kept to the end of the program, so
    // the returned reference stays valid.
    static const std::shared_ptr<Locale> kEnglish = LocaleBuilder::englishLocale();
    return *kEnglish;
}

// Looks the name up by its base, so "de_DE.UTF-8" and "de-DE" share one entry. It never answers
// null: a name that cannot be loaded yields English.
std::shared_ptr<const Locale> Locale::named(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Locale>> cache;
    // Points at the English locale without owning it, using the aliasing constructor over an empty
    // pointer; the static inside english() keeps the object alive.
    static const std::shared_ptr<const Locale> kEnglish(std::shared_ptr<const Locale>{}, &english());

    const std::string base = baseName(name);
    if (namesEnglish(base)) return kEnglish;
    // Held while a locale is loaded too, so two threads asking for the same name do not both build
    // it.
    std::lock_guard lock(mutex);
    auto it = cache.find(base);
    if (it == cache.end()) {
        std::shared_ptr<const Locale> l = LocaleBuilder::fromC(base);
        // A failed load is remembered as English, so the C library is asked once per name; a
        // locale installed while the program runs is not noticed.
        it = cache.emplace(base, l ? l : kEnglish).first;
    }
    return it->second;
}

std::shared_ptr<const Locale> Locale::current() {
    // The order is the POSIX precedence. The first variable that is set and not empty decides,
    // even if its locale turns out not to be installed.
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) return named(v);
    }
    return named("");
}

namespace {
// Indexes count from 1, as in Components. An index outside the array gives a static empty string,
// so the returned reference is valid in either case.
template <size_t N>
const std::string& pick(const std::string (&names)[N], int index) {
    static const std::string kEmpty;
    return index >= 1 && index <= static_cast<int>(N) ? names[index - 1] : kEmpty;
}
}  // namespace

const std::string& Locale::monthName(int m) const { return pick(months_, m); }
const std::string& Locale::standaloneMonthName(int m) const { return pick(standaloneMonths_, m); }
const std::string& Locale::shortMonthName(int m) const { return pick(shortMonths_, m); }
const std::string& Locale::weekdayName(int d) const { return pick(weekdays_, d); }
const std::string& Locale::shortWeekdayName(int d) const { return pick(shortWeekdays_, d); }

// ---- formatting ---------------------------------------------------------------------

namespace {

// The width counts digits only and never cuts: 5 at width 2 gives "05", 2013 at width 1 stays
// "2013", and -5 at width 4 gives "-0005".
std::string padded(long v, size_t width) {
    std::string s = std::to_string(v < 0 ? -v : v);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return v < 0 ? "-" + s : s;
}

}  // namespace

// Walks the pattern once, handling quoted text, other non-letters and runs of one letter in turn.
// The run's length selects the form, so March is "3" for M, "03" for MM, a short name for MMM and
// the full name for MMMM.
std::string format(double t, std::string_view pattern, const Locale& locale) {
    const Components c = localComponents(t);
    // Midnight and noon both read as 12 on a twelve-hour clock, while 13 becomes 1.
    const int hour12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char ch = pattern[i];
        if (ch == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            // A quoted literal; '' inside it is one quote.
            ++i;
            // A quote that is never closed makes the rest of the pattern literal.
            while (i < pattern.size()) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        out += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        if (!letter) {
            out += ch;
            ++i;
            continue;
        }
        size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == ch) ++n;
        i += n;
        switch (ch) {
            case 'y': case 'Y': case 'u':
                // Exactly two letters give the last two digits, 2013 as "13"; another length gives
                // the whole year. Adding 100 before the second remainder keeps negative years in
                // range, so -5 gives 95.
                out += n == 2 ? padded(((c.year % 100) + 100) % 100, 2) : padded(c.year, n);
                break;
            case 'M': case 'L':
                // M gives the name as used within a date and L the name standing alone; some
                // languages inflect the two differently.
                if (n >= 4) out += ch == 'L' ? locale.standaloneMonthName(c.month) : locale.monthName(c.month);
                else if (n == 3) out += locale.shortMonthName(c.month);
                else out += padded(c.month, n);
                break;
            case 'd': out += padded(c.day, n); break;
            case 'E': out += n >= 4 ? locale.weekdayName(c.weekday) : locale.shortWeekdayName(c.weekday); break;
            case 'H': out += padded(c.hour, n); break;
            // k counts hours 1 to 24, so midnight is 24, whereas K below counts 0 to 11.
            case 'k': out += padded(c.hour == 0 ? 24 : c.hour, n); break;
            case 'h': out += padded(hour12, n); break;
            case 'K': out += padded(c.hour % 12, n); break;
            case 'm': out += padded(c.minute, n); break;
            case 's': out += padded(c.second, n); break;
            case 'a': out += c.hour < 12 ? locale.amSymbol() : locale.pmSymbol(); break;
            // Unknown letters are copied as they stand, the whole run at once.
            default: out.append(n, ch); break;
        }
    }
    return out;
}

std::string formatStyle(double t, Style dateStyle, Style timeStyle, const Locale& locale) {
    std::string datePart, timePart;
    switch (dateStyle) {
        case Style::None: break;
        case Style::Short: datePart = format(t, locale.shortDatePattern(), locale); break;
        case Style::Medium: datePart = format(t, locale.mediumDatePattern(), locale); break;
        case Style::Long: datePart = format(t, locale.longDatePattern(), locale); break;
    }
    switch (timeStyle) {
        case Style::None: break;
        case Style::Short: timePart = format(t, locale.shortTimePattern(), locale); break;
        case Style::Medium:
        // Locales carry no separate long time pattern, so Long gives the medium one.
        case Style::Long: timePart = format(t, locale.mediumTimePattern(), locale); break;
    }
    // The joining space appears only when both parts have text; with both styles None the result
    // is empty.
    if (datePart.empty()) return timePart;
    if (timePart.empty()) return datePart;
    return datePart + " " + timePart;
}

// ---- ISO 8601 --------------------------------------------------------------------------

namespace {

// Reads exactly `n` digits.
bool digits(std::string_view s, size_t& i, size_t n, int& out) {
    if (i + n > s.size()) return false;
    int v = 0;
    for (size_t k = 0; k < n; ++k) {
        const char c = s[i + k];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    i += n;
    return true;
}

}  // namespace

// Accepts dates with or without dashes and times with or without colons, each chosen on its own,
// so "20130305T14:07:09" is valid. The date, hours, minutes and seconds are all required.
std::optional<double> parseIso8601(std::string_view s, Zone zone) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    Components c;
    if (!digits(s, i, 4, c.year)) return std::nullopt;
    const bool extended = i < s.size() && s[i] == '-';
    if (extended) ++i;
    if (!digits(s, i, 2, c.month)) return std::nullopt;
    // The check also steps over the second dash; for the compact form the condition stops early
    // and consumes nothing.
    if (extended && (i >= s.size() || s[i++] != '-')) return std::nullopt;
    if (!digits(s, i, 2, c.day)) return std::nullopt;
    if (i >= s.size() || (s[i] != 'T' && s[i] != 't' && s[i] != ' ')) return std::nullopt;
    ++i;
    if (!digits(s, i, 2, c.hour)) return std::nullopt;
    const bool colon = i < s.size() && s[i] == ':';
    if (colon) ++i;
    if (!digits(s, i, 2, c.minute)) return std::nullopt;
    if (colon && (i >= s.size() || s[i++] != ':')) return std::nullopt;
    if (!digits(s, i, 2, c.second)) return std::nullopt;
    // The month is tested before daysInMonth uses it as an index. Second 60 is allowed for leap
    // seconds and carries into the next minute.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month) || c.hour > 23 ||
        c.minute > 59 || c.second > 60)
        return std::nullopt;
    // Returns before the rest is read, so a fraction, a zone or any other text after the seconds
    // has no effect, and the fields count as local time.
    if (zone == Zone::Ignore) return fromLocalComponents(c);

    double fraction = 0;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        double scale = 0.1;
        const size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Each digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and 5 * 0.01.
            fraction += (s[i++] - '0') * scale;
            scale /= 10;
        }
        if (i == start) return std::nullopt;
    }
    std::string_view rest = s.substr(i);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\n' || rest.back() == '\r'))
        rest.remove_suffix(1);
    // Text without a zone is taken as local time.
    if (rest.empty()) return fromLocalComponents(c) + fraction;

    int offset = 0;  // seconds east of UTC
    if (rest != "Z" && rest != "z") {
        if (rest[0] != '+' && rest[0] != '-') return std::nullopt;
        size_t j = 1;
        int hh = 0, mm = 0;
        if (!digits(rest, j, 2, hh)) return std::nullopt;
        if (j < rest.size() && rest[j] == ':') ++j;
        if (j < rest.size() && !digits(rest, j, 2, mm)) return std::nullopt;
        if (j != rest.size() || hh > 23 || mm > 59) return std::nullopt;
        // West of UTC is negative: "-05:30" gives -(18000 + 1800) = -19800.
        offset = (hh * 3600 + mm * 60) * (rest[0] == '-' ? -1 : 1);
    }
    // mktime would read the fields in the local zone, so the UTC count is built from days instead.
    // For "1970-01-01T02:00:00+02:00" that is 0 days and 7200 seconds, less the offset of 7200,
    // giving 0.
    const int64_t days = daysFromCivil(c.year, c.month, c.day);
    const double utc = static_cast<double>(days * 86400 + c.hour * 3600 + c.minute * 60 + c.second);
    return utc - offset + fraction;
}

// Writes a compact date with a colon-separated time and no zone, a form parseIso8601 reads back as
// local time for years of four digits. The fraction of a second is lost.
std::string formatIso8601Local(double t) {
    const Components c = localComponents(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

}  // namespace core::date
