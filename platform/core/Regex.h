// Regular expressions (PCRE2 in UTF and Unicode-property mode: \w, \d, \s and
// case-insensitive matching know every script).
//
// A compiled Regex is immutable and may be used from several threads at once.
// Every match attempt runs under limits (backtracking steps, stack and heap
// memory), so exponential backtracking on a hostile text ends in an error value
// instead of a hang. The limits apply afresh at each start position: a pattern
// whose attempts each scan the rest of the text (nested repeats over the same
// characters, as "(?:a|b)*[cd]") still costs time growing with the square of
// the text's length; keep patterns free of them.
// Subjects need not be valid UTF-8; malformed bytes simply never match.
//
// Inside a character class, a '-' next to a class escape (\d, \w, \s, \p{..}, ...)
// or a POSIX class is a literal hyphen, as Perl reads it: `[\w-\d]` is word
// characters, '-' and digits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"

namespace core {

inline constexpr const char* kRegexErrorDomain = "core.regex";

class Regex {
public:
    enum Flags : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        DotAll = 1u << 1,     // '.' matches line breaks too
        Multiline = 1u << 2,  // '^' and '$' match at every line
    };

    // Error codes in kRegexErrorDomain.
    enum ErrorCode : int {
        CompileFailed = 1,  // message names the problem and its offset
        LimitExceeded = 2,  // a match gave up after too much work
        MatchFailed = 3,    // any other matching error
    };

    struct Group {
        bool matched = false;
        size_t begin = 0;      // byte offsets in the subject
        size_t end = 0;
        size_t charBegin = 0;  // the same in characters (code points)
        size_t charEnd = 0;
        std::string text;
    };

    class Match {
    public:
        bool found() const noexcept { return !groups_.empty(); }
        explicit operator bool() const noexcept { return found(); }
        // Group 0 is the whole match; groups that did not take part are unmatched.
        size_t groupCount() const noexcept { return groups_.size(); }
        const Group& group(size_t index) const noexcept;
        // A named group; an unmatched empty group when the name is unknown.
        const Group& group(std::string_view name) const noexcept;
        // Text of a group ("" when it did not match).
        const std::string& operator[](size_t index) const noexcept { return group(index).text; }
        size_t begin() const noexcept { return group(0).begin; }
        size_t end() const noexcept { return group(0).end; }

    private:
        friend class Regex;
        std::vector<Group> groups_;
        std::shared_ptr<const std::vector<std::pair<std::string, size_t>>> names_;
    };

    // Compiles a pattern. An empty, default-constructed Regex matches nothing.
    static Result<Regex> compile(std::string_view pattern, unsigned flags = None);

    Regex();
    ~Regex();
    Regex(const Regex&);
    Regex& operator=(const Regex&);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool valid() const noexcept;
    const std::string& pattern() const noexcept;
    // Number of capture groups (not counting group 0).
    size_t captureCount() const noexcept;

    // First match at or after byte `from`; a Match that is not found() when there
    // is none; an error when the match hit a limit.
    Result<Match> search(std::string_view text, size_t from = 0) const;
    // Convenience: the first match, or nothing (no match, or an error).
    std::optional<Match> find(std::string_view text, size_t from = 0) const;
    // Whether the pattern occurs anywhere (false on error).
    bool matches(std::string_view text) const;
    // Whether the pattern matches the whole text (false on error).
    bool matchesWhole(std::string_view text) const;

    // Every non-overlapping match, left to right. An empty match is followed by a
    // search one character further on.
    Result<std::vector<Match>> findAll(std::string_view text) const;
    // Every match replaced by the template: $1 or ${1} a group by number, ${name}
    // a group by name, $$ a dollar sign; unknown or unmatched groups give "".
    Result<std::string> replaceAll(std::string_view text, std::string_view replacement) const;
    // Every match replaced by what `fn` returns for it.
    Result<std::string> replaceAll(std::string_view text, const std::function<std::string(const Match&)>& fn) const;
    // The pieces between matches (captures are not included). An empty match at
    // the very start or end does not make an empty piece.
    Result<std::vector<std::string>> split(std::string_view text) const;

    // Escapes every character that has a meaning in a pattern.
    static std::string escape(std::string_view literal);

private:
    struct Impl;
    std::shared_ptr<const Impl> impl_;
};

}  // namespace core
