/*
 * Compiles patterns with PCRE2 and runs them to search, collect, replace, split or test text. A
 * pattern first has its class hyphens rewritten, then becomes an Impl that is const once compile
 * hands it over; copies of a Regex share it. What changes during a match lives outside it, in a
 * MatchData made for the call and a JIT stack owned by the thread. The one-shot searches call exec
 * once; findAll, replaceAll and split pass a visitor to each, which handles stepping and empty
 * matches. PCRE2 offsets become Groups in build, where a CharCounter adds the character positions.
 */
#include "core/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>

#include "core/Text.h"

namespace core {

namespace {

// Limits for one match attempt (PCRE2 counts them afresh at each start
// position). Ordinary patterns over page-sized texts stay far below them;
// exponential backtracking reaches them in milliseconds. Deep recursion is
// bounded by memory: the JIT stack and the interpreter's heap limit.
constexpr uint32_t kMatchLimit = 5'000'000;
// PCRE2 takes this limit in kibibytes, so the value is 64 MiB.
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
// A match that needs more than this is run again by exec in the interpreter, so the size trades
// speed against memory and does not by itself make a match fail.
constexpr size_t kJitStackMax = 4 * 1024 * 1024;

// Each thread gets its own JIT stack, created on its first match.
pcre2_jit_stack* threadJitStack(void*) {
    struct Holder {
        pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
        ~Holder() {
            if (stack) pcre2_jit_stack_free(stack);
        }
    };
    // One stack serves every Regex the thread uses. That works because exec has returned before a
    // visitor runs, so a replacement callback may match with another Regex without two matches
    // sharing the stack.
    thread_local Holder holder;
    return holder.stack;  // null: PCRE2 falls back to a small stack on the machine stack
}

// The NUL test is needed because strchr also finds the terminator of its string, which would make
// a NUL byte after a backslash count as a class escape.
bool isClassEscape(char e) { return e != '\0' && std::strchr("dDwWsShHvVNpP", e) != nullptr; }

// Whether a class-type token (\d, \p{..}, [:alpha:]) starts at `i`.
bool classTypeAt(std::string_view p, size_t i) {
    if (i + 1 >= p.size()) return false;
    if (p[i] == '\\') return isClassEscape(p[i + 1]);
    return p[i] == '[' && p[i + 1] == ':';
}

// Rewrites a '-' inside a character class that touches a class escape or a POSIX
// class as "\-", which PCRE2 would otherwise reject as an invalid range.
std::string literalClassHyphens(std::string_view p) {
    // Only Type affects the outcome: a hyphen right after it must be literal. The other values
    // record that the previous item was something else.
    enum class Tok { Start, Literal, Type, Hyphen };
    std::string out;
    out.reserve(p.size() + 4);
    bool inClass = false;
    Tok prev = Tok::Start;
    size_t i = 0;
    // Copies a quoted run unchanged and moves i past it, so brackets and hyphens inside it are not
    // read as syntax. Without a closing \E the run extends to the end of the pattern.
    auto copyQuoted = [&](size_t from) {  // \Q...\E
        const size_t e = p.find("\\E", from + 2);
        const size_t stop = e == std::string_view::npos ? p.size() : e + 2;
        out.append(p.substr(from, stop - from));
        i = stop;
    };
    while (i < p.size()) {
        const char c = p[i];
        if (!inClass) {
            if (c == '\\') {
                if (i + 1 < p.size() && p[i + 1] == 'Q') {
                    copyQuoted(i);
                } else {
                    // An escape is copied as a pair so that "\[" does not open a class. For a lone
                    // backslash at the end, substr yields one character and i passes the end,
                    // which stops the loop; PCRE2 then reports the error.
                    out.append(p.substr(i, 2));
                    i += 2;
                }
                continue;
            }
            out += c;
            ++i;
            if (c == '[') {
                inClass = true;
                prev = Tok::Start;
                if (i < p.size() && p[i] == '^') out += p[i++];
                // A ']' right after "[" or "[^" is a member of the class, not its end. Without
                // this step "[]a-\d]" would count as closed at once and its hyphen would be
                // missed.
                if (i < p.size() && p[i] == ']') {
                    out += p[i++];
                    prev = Tok::Literal;
                }
            }
            continue;
        }
        const size_t start = i;
        Tok kind = Tok::Literal;
        if (c == ']') {
            out += c;
            ++i;
            inClass = false;
            continue;
        }
        // Bracketed items such as [:alpha:] are taken whole, since their inner ']' would otherwise
        // end the class. Only the ':' form counts as a Type; with no closing pair the '[' is an
        // ordinary character.
        if (c == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
            const char close[] = {p[i + 1], ']', '\0'};
            const size_t e = p.find(close, i + 2);
            if (e != std::string_view::npos) {
                i = e + 2;
                kind = p[start + 1] == ':' ? Tok::Type : Tok::Literal;
            } else {
                ++i;
            }
        } else if (c == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            if (e == 'Q') {
                copyQuoted(i);
                prev = Tok::Literal;
                continue;
            }
            i += 2;
            if (isClassEscape(e)) {
                kind = Tok::Type;
                // The braces belong to the escape: in "[\p{L}-x]" the hyphen must see \p{L} as its
                // left neighbour, not '}'.
                if ((e == 'p' || e == 'P') && i < p.size() && p[i] == '{') {
                    const size_t close = p.find('}', i);
                    i = close == std::string_view::npos ? p.size() : close + 1;
                }
            } else if (e == 'x' && i < p.size() && p[i] == '{') {
                const size_t close = p.find('}', i);
                i = close == std::string_view::npos ? p.size() : close + 1;
            }
        } else if (c == '-') {
            ++i;
            // A hyphen just before the closing ']' is already literal and stays as it is.
            // Otherwise either neighbour can force the escape: "[a-\d]" becomes "[a\-\d]", while
            // "[a-z]" keeps its range.
            const bool last = i < p.size() && p[i] == ']';
            if (!last && (prev == Tok::Type || classTypeAt(p, i))) {
                out += "\\-";
                prev = Tok::Literal;
            } else {
                out += '-';
                prev = Tok::Hyphen;
            }
            continue;
        } else {
            ++i;
        }
        out.append(p.substr(start, i - start));
        prev = kind;
    }
    return out;
}

std::string pcreMessage(int code) {
    PCRE2_UCHAR buf[256];
    // A negative result means PCRE2 does not know the code or the text does not fit the buffer;
    // the bare number is reported instead.
    if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buf);
}

// Counts characters up to byte offsets that mostly grow.
struct CharCounter {
    std::string_view s;
    size_t byte = 0;
    size_t chars = 0;
    size_t at(size_t offset) {
        // Counting resumes where the last call stopped. A smaller offset, such as a group that
        // starts before the end of the whole match, restarts from byte 0.
        if (offset < byte) byte = chars = 0;
        while (byte < offset && byte < s.size()) {
            text::decodeAt(s, byte);
            ++chars;
        }
        return chars;
    }
};

}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    // The caller's own text, not the rewritten form that PCRE2 compiles.
    std::string pattern;
    size_t captures = 0;
    bool jit = false;
    // Shared with each Match built from it, so group names still work after the Regex is gone.
    std::shared_ptr<const std::vector<std::pair<std::string, size_t>>> names;

    // Also runs when compile returns early, hence the checks for members not yet created.
    ~Impl() {
        if (context) pcre2_match_context_free(context);
        if (code) pcre2_code_free(code);
    }

    struct MatchData {
        pcre2_match_data* md;
        explicit MatchData(const pcre2_code* c) : md(pcre2_match_data_create_from_pattern(c, nullptr)) {}
        ~MatchData() { pcre2_match_data_free(md); }
        // A copy would free the same block twice.
        MatchData(const MatchData&) = delete;
        MatchData& operator=(const MatchData&) = delete;
    };

    // One match call; >0 found, 0 none, <0 an error code.
    int exec(std::string_view text, size_t from, uint32_t options, pcre2_match_data* md) const {
        const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        int rc = pcre2_match(code, subject, text.size(), from, options, md, context);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            // Beyond the JIT stack: the interpreter keeps its frames on the heap.
            rc = pcre2_match(code, subject, text.size(), from, options | PCRE2_NO_JIT, md, context);
        }
        if (rc == PCRE2_ERROR_NOMATCH) return 0;
        if (rc == 0) return static_cast<int>(captures) + 1;  // ovector too small: cannot happen
        return rc;
    }

    Error matchError(int rc) const {
        const bool limit = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
        return Error(kRegexErrorDomain, limit ? LimitExceeded : MatchFailed, pcreMessage(rc));
    }

    Match build(std::string_view text, pcre2_match_data* md, CharCounter& counter) const {
        Match m;
        m.names_ = names;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        // Every group gets an entry, matched or not, so indexes stay equal to the pattern's group
        // numbers. A non-empty groups_ is also what makes found() true.
        m.groups_.resize(captures + 1);
        for (size_t g = 0; g <= captures; ++g) {
            Group& out = m.groups_[g];
            const PCRE2_SIZE b = ov[2 * g], e = ov[2 * g + 1];
            // A group that took no part keeps the defaults: unmatched, offsets 0, empty text. The
            // e < b test keeps e - b from wrapping around.
            if (b == PCRE2_UNSET || e == PCRE2_UNSET || e < b) continue;
            out.matched = true;
            out.begin = b;
            out.end = e;
            out.charBegin = counter.at(b);
            out.charEnd = counter.at(e);
            out.text.assign(text.substr(b, e - b));
        }
        return m;
    }

    // Runs `visit` on every match, left to right. Returns an error when a match fails.
    template <class Visit>
    std::optional<Error> each(std::string_view text, Visit visit) const {
        MatchData data(code);
        if (!data.md) return Error(kRegexErrorDomain, MatchFailed, "out of memory");
        CharCounter counter{text};
        size_t pos = 0;
        // Non-zero only right after an empty match, when the same position is tried again for a
        // non-empty match starting exactly there. For "a*" on "ba": empty at 0, the retry fails,
        // step to 1, "a" at 1 to 2, then empty at 2, and the retry there ends the loop.
        uint32_t options = 0;
        // Equality is allowed so that an empty match at the end of the text, or in an empty text,
        // is found.
        while (pos <= text.size()) {
            const int rc = exec(text, pos, options, data.md);
            // Earlier matches have already been visited by now; the callers drop what they
            // gathered and return the error.
            if (rc < 0) return matchError(rc);
            if (rc == 0) {
                if (options == 0 || pos >= text.size()) break;
                // The empty match at `pos` had no non-empty alternative: step one character.
                text::decodeAt(text, pos);
                options = 0;
                continue;
            }
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.md);
            const size_t b = ov[0], e = ov[1];
            visit(build(text, data.md, counter));
            if (e < b) break;  // \K past the end of the match: stop rather than loop
            pos = e;
            options = b == e ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
        }
        return std::nullopt;
    }
};

const Regex::Group& Regex::Match::group(size_t index) const noexcept {
    static const Group kNone;
    return index < groups_.size() ? groups_[index] : kNone;
}

const Regex::Group& Regex::Match::group(std::string_view name) const noexcept {
    static const Group kNone;
    if (names_)
        for (const auto& [n, index] : *names_)
            if (n == name) return group(index);
    return kNone;
}

// Copies share one Impl, so copying compiles nothing. A moved-from Regex holds none and acts like
// a default-constructed one.
Regex::Regex() = default;
Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

Result<Regex> Regex::compile(std::string_view pattern, unsigned flags) {
    auto impl = std::make_shared<Impl>();
    impl->pattern = std::string(pattern);
    const std::string rewritten = literalClassHyphens(pattern);

    // MATCH_INVALID_UTF concerns subjects only; a pattern that is not valid UTF-8 still fails to
    // compile.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (flags & CaseInsensitive) options |= PCRE2_CASELESS;
    if (flags & DotAll) options |= PCRE2_DOTALL;
    if (flags & Multiline) options |= PCRE2_MULTILINE;

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    impl->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rewritten.data()), rewritten.size(), options, &errorCode,
                               &errorOffset, nullptr);
    if (!impl->code) {
        return Error(kRegexErrorDomain, CompileFailed,
                     pcreMessage(errorCode) + " at offset " + std::to_string(errorOffset) + " in " + impl->pattern);
    }
    // JIT is optional: if it fails, the same code runs in the interpreter.
    impl->jit = pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE) == 0;

    impl->context = pcre2_match_context_create(nullptr);
    if (!impl->context) return Error(kRegexErrorDomain, CompileFailed, "out of memory");
    pcre2_set_match_limit(impl->context, kMatchLimit);
    pcre2_set_heap_limit(impl->context, kHeapLimitKiB);
    // A callback is assigned, not a stack, because threads sharing this Impl must each match on
    // their own.
    if (impl->jit) pcre2_jit_stack_assign(impl->context, threadJitStack, nullptr);

    uint32_t count = 0;
    pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &count);
    impl->captures = count;

    uint32_t nameCount = 0, entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(impl->code, PCRE2_INFO_NAMECOUNT, &nameCount);
    pcre2_pattern_info(impl->code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(impl->code, PCRE2_INFO_NAMETABLE, &table);
    auto names = std::make_shared<std::vector<std::pair<std::string, size_t>>>();
    for (uint32_t n = 0; n < nameCount && table; ++n) {
        const PCRE2_SPTR entry = table + static_cast<size_t>(n) * entrySize;
        // A table entry starts with the group number in two bytes, high byte first, followed by
        // the zero-terminated name. Bytes 1 and 2 give 1 * 256 + 2 = 258.
        const size_t index = (static_cast<size_t>(entry[0]) << 8) | entry[1];
        names->emplace_back(reinterpret_cast<const char*>(entry + 2), index);
    }
    impl->names = std::move(names);

    Regex re;
    re.impl_ = std::move(impl);
    return re;
}

bool Regex::valid() const noexcept { return impl_ != nullptr; }

const std::string& Regex::pattern() const noexcept {
    static const std::string kEmpty;
    return impl_ ? impl_->pattern : kEmpty;
}

size_t Regex::captureCount() const noexcept { return impl_ ? impl_->captures : 0; }

Result<Regex::Match> Regex::search(std::string_view text, size_t from) const {
    // Starting exactly at the end is allowed, since an empty match may lie there.
    if (!impl_ || from > text.size()) return Match{};
    Impl::MatchData data(impl_->code);
    if (!data.md) return Error(kRegexErrorDomain, MatchFailed, "out of memory");
    // The whole text is passed with an offset, not just its tail, so lookbehind and \b can see
    // what precedes `from` and the reported offsets count from the start of the text.
    const int rc = impl_->exec(text, from, 0, data.md);
    if (rc < 0) return impl_->matchError(rc);
    if (rc == 0) return Match{};
    CharCounter counter{text};
    return impl_->build(text, data.md, counter);
}

std::optional<Regex::Match> Regex::find(std::string_view text, size_t from) const {
    auto r = search(text, from);
    if (!r.ok() || !r->found()) return std::nullopt;
    return std::move(r).value();
}

bool Regex::matches(std::string_view text) const { return find(text).has_value(); }

bool Regex::matchesWhole(std::string_view text) const {
    if (!impl_) return false;
    Impl::MatchData data(impl_->code);
    if (!data.md) return false;
    // Anchoring both ends makes PCRE2 backtrack until a match reaches the end: "a|ab" accepts
    // "ab", although a plain search would stop at "a".
    return impl_->exec(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.md) > 0;
}

Result<std::vector<Regex::Match>> Regex::findAll(std::string_view text) const {
    std::vector<Match> out;
    if (!impl_) return out;
    if (auto err = impl_->each(text, [&](Match m) { out.push_back(std::move(m)); })) return *err;
    return out;
}

namespace {

// Expands a replacement template for one match.
std::string expandTemplate(std::string_view tpl, const Regex::Match& m) {
    std::string out;
    for (size_t i = 0; i < tpl.size(); ++i) {
        const char c = tpl[i];
        if (c != '$' || i + 1 >= tpl.size()) {
            out += c;
            continue;
        }
        const char n = tpl[i + 1];
        if (n == '$') {
            out += '$';
            ++i;
        } else if (n >= '0' && n <= '9') {
            size_t j = i + 1, index = 0;
            // Takes as many digits as follow, so "$12" is group 12; write "${1}2" for group 1 and
            // a 2. The bound prevents overflow, and digits beyond it are copied as text.
            while (j < tpl.size() && tpl[j] >= '0' && tpl[j] <= '9' && index < 100000)
                index = index * 10 + static_cast<size_t>(tpl[j++] - '0');
            out += m.group(index).text;
            i = j - 1;
        } else if (n == '{') {
            const size_t close = tpl.find('}', i + 2);
            if (close == std::string_view::npos) {
                out += c;
                continue;
            }
            const std::string_view ref = tpl.substr(i + 2, close - i - 2);
            // At most five digits count as a number, so index stays within 99999. Anything else is
            // looked up as a name.
            bool numeric = !ref.empty() && ref.size() < 6;
            size_t index = 0;
            for (char d : ref) {
                if (d < '0' || d > '9') numeric = false;
                else index = index * 10 + static_cast<size_t>(d - '0');
            }
            out += numeric ? m.group(index).text : m.group(ref).text;
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Result<std::string> Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    return replaceAll(text, [replacement](const Match& m) { return expandTemplate(replacement, m); });
}

Result<std::string> Regex::replaceAll(std::string_view text,
                                      const std::function<std::string(const Match&)>& fn) const {
    if (!impl_) return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Everything before this byte is already in `out`, as itself or replaced. For \d+ replaced by
    // "#" in "a1b22" it goes 0, 2, 5 and the result is "a#b#".
    size_t copied = 0;
    auto err = impl_->each(text, [&](const Match& m) {
        if (m.begin() < copied) return;  // a \K match that starts inside replaced text
        out.append(text.substr(copied, m.begin() - copied));
        out += fn(m);
        copied = m.end();
    });
    if (err) return *err;
    out.append(text.substr(copied));
    return out;
}

Result<std::vector<std::string>> Regex::split(std::string_view text) const {
    std::vector<std::string> out;
    size_t last = 0;
    if (impl_) {
        auto err = impl_->each(text, [&](const Match& m) {
            // An empty pattern on "abc" matches at 0, 1, 2 and 3; skipping both ends leaves "a",
            // "b" and "c".
            if (m.begin() == m.end() && (m.begin() == 0 || m.begin() == text.size())) return;
            if (m.begin() < last) return;
            out.emplace_back(text.substr(last, m.begin() - last));
            last = m.end();
        });
        if (err) return *err;
    }
    // The tail is added even when empty, so there is at least one piece, and a Regex without a
    // pattern gives back the whole text.
    out.emplace_back(text.substr(last));
    return out;
}

std::string Regex::escape(std::string_view literal) {
    std::string out;
    out.reserve(literal.size() * 2);
    for (char c : literal) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0) {
            out += "\\x{0}";
            continue;
        }
        // Letters and digits must stay bare, as a backslash could turn them into escapes such as
        // \d. Bytes from 0x80 up are parts of UTF-8 characters that a backslash would split. Other
        // ASCII is escaped whether or not it is special: "a.b" becomes "a\.b".
        const bool plain = u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!plain) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace core
