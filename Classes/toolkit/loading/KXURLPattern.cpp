/*
 * Splits addresses into parts, compiles patterns from them, and uses the patterns to call methods
 * on controllers or to write addresses. compile runs parseURL, deduceSelector and analyzeMethod in
 * that order, because the selector is built from the wildcards and the argument places come from
 * the selector. For an address that matchURL accepts, arguments converts the texts under the
 * wildcards to the method's types and invoke makes the call; createObjectFromURL first makes the
 * instance to call it on. Generator patterns go the other way and fill the wildcards from an
 * object's values.
 */
#include "toolkit/loading/KXURLPattern.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "core/Text.h"
#include "ui/ViewController.h"

// ---------------------------------------------------------------- addresses

namespace {

// Plain ASCII comparisons do not depend on the locale and accept negative char values, unlike the
// <cctype> functions.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A letter first, then letters, digits, "+", "-" or ".": "app2" passes, "2app" does not.
bool validScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) return false;
    for (char c : s) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The segments of a path: split at "/", empty ones dropped, each percent-decoded.
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop also runs with start at the end of the path, where the piece is empty and dropped:
    // "/a//b/" gives "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // Decoding comes after the split, so an encoded slash ("%2F") stays inside its segment
        // instead of making a new one.
        if (end > start) out.push_back(core::text::percentDecode(path.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

// Query pairs in the order written; a later duplicate replaces the value in place.
std::vector<std::pair<std::string, std::string>> queryPairs(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& [key, value] : core::text::parseQuery(query)) {
        // (clang 14 cannot capture a structured binding)
        auto it = std::find_if(out.begin(), out.end(), [&k = key](const auto& p) { return p.first == k; });
        if (it != out.end()) {
            it->second = value;
        } else {
            out.emplace_back(key, value);
        }
    }
    return out;
}

// Splits a selector at its colons: "id:tab:" gives "id" and "tab". Empty names in the middle are
// kept, unlike in splitPath, because a part's position is the index of its argument.
std::vector<std::string> selectorParts(std::string_view selector) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < selector.size()) {
        size_t end = selector.find(':', start);
        if (end == std::string_view::npos) end = selector.size();
        parts.emplace_back(selector.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

KXURLParts KXURLParts::parse(std::string_view url) {
    KXURLParts parts;
    for (char c : url) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would be refused as control characters.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return parts;
    }
    parts.valid = true;
    std::string_view rest = url;
    size_t stop = rest.find_first_of(":/?#");
    // The colon ends a scheme only when it comes before any "/", "?" or "#"; "a/b:c" has no scheme
    // and is read as a path.
    if (stop != std::string_view::npos && rest[stop] == ':' && validScheme(rest.substr(0, stop))) {
        parts.scheme = std::string(rest.substr(0, stop));
        rest.remove_prefix(stop + 1);
    }
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // User information is dropped. The last "@" counts, so the host is what follows it.
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) authority.remove_prefix(at + 1);
        // An IPv6 host keeps its brackets, and a port behind them is dropped. It needs its own
        // branch because the colons inside are part of the host.
        if (!authority.empty() && authority[0] == '[') {
            size_t close = authority.find(']');
            if (close != std::string_view::npos) authority = authority.substr(0, close + 1);
        } else {
            size_t colon = authority.rfind(':');
            // Only digits after the last colon make a port: "user:8080" becomes "user", while the
            // pattern host "(name:)" stays whole for parseText. A bare colon at the end is dropped
            // too.
            if (colon != std::string_view::npos &&
                std::all_of(authority.begin() + static_cast<long>(colon) + 1, authority.end(), isDigit)) {
                authority = authority.substr(0, colon);
            }
        }
        if (!authority.empty()) parts.host = std::string(authority);
    }
    // The fragment is cut off before the query is looked for, since a "?" behind the "#" belongs
    // to the fragment.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    parts.pathSegments = splitPath(rest);
    return parts;
}

// ---------------------------------------------------------------- queries

KXURLQuery::KXURLQuery(std::initializer_list<std::pair<const std::string, std::any>> entries) {
    for (const auto& [key, value] : entries) entries_[key] = value;
}

// Reads a std::string first, then a core::Value that holds a string. Anything else gives "", so
// the result does not tell an absent key from a value of another type.
std::string KXURLQuery::text(std::string_view key) const {
    if (const auto* s = get<std::string>(key)) return *s;
    if (const auto* v = get<core::Value>(key)) return v->isString() ? v->str() : std::string();
    return {};
}

void KXURLQuery::merge(const KXURLQuery& other) {
    // On equal keys the entry of `other` wins; arguments relies on this to let the caller's query
    // override the address.
    for (const auto& [key, value] : other.entries_) entries_[key] = value;
}

// ---------------------------------------------------------------- targets

KXURLTargetClass::KXURLTargetClass(std::string name, Maker make, std::shared_ptr<const KXURLTargetClass> superclass)
    : name_(std::move(name)), make_(std::move(make)), superclass_(std::move(superclass)) {}

std::shared_ptr<ui::ViewController> KXURLTargetClass::newInstance() const { return make_ ? make_() : nullptr; }

void KXURLTargetClass::setMethod(std::string selector, KXURLMethod method) {
    methods_[std::move(selector)] = std::move(method);
}

// Walks from the class up through its superclasses, so the nearest registration wins. An entry
// without a callable is passed over and does not hide an inherited one.
const KXURLMethod* KXURLTargetClass::method(std::string_view selector) const {
    for (const KXURLTargetClass* c = this; c; c = c->superclass_.get()) {
        auto it = c->methods_.find(selector);
        if (it != c->methods_.end() && it->second.call) return &it->second;
    }
    // Reached only after the whole chain, so a class that registers this selector replaces the
    // default. shared_from_this needs a controller owned by a shared_ptr, as createObjectFromURL
    // provides.
    if (selector == kKXInitWithNavigatorURLQuery) {
        // Every controller takes the navigator's form and ignores its arguments.
        static const KXURLMethod plain{{KXURLArgType::Object, KXURLArgType::Object},
                                       [](ui::ViewController& self, const KXURLArguments&) {
                                           return self.shared_from_this();
                                       }};
        return &plain;
    }
    return nullptr;
}

KXURLObject::~KXURLObject() = default;
KXURLPatternText::~KXURLPatternText() = default;
KXURLPattern::~KXURLPattern() = default;

// ---------------------------------------------------------------- argument texts

namespace KXURLArgumentText {
namespace {

std::string_view skipSpace(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' ||
                            s[i] == '\v')) {
        ++i;
    }
    return s.substr(i);
}

// The leading integer with its sign, saturated at the limits of long long.
long long leadingInteger(std::string_view text) {
    // Reads " -12abc" as -12, and text without leading digits as 0.
    std::string_view s = skipSpace(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    unsigned long long magnitude = 0;
    bool overflow = false;
    for (char c : s) {
        if (!isDigit(c)) break;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests by division because the multiplication itself would wrap. With 1844674407370955161
        // read so far, a 5 still fits and gives ULLONG_MAX, while a 6 overflows.
        if (magnitude > (ULLONG_MAX - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        // The smallest long long has a magnitude one above LLONG_MAX, so it is returned as a
        // constant: that magnitude cannot be converted to a positive long long and negated.
        if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) return LLONG_MIN;
        return magnitude == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN
                                                                          : -static_cast<long long>(magnitude);
    }
    if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX)) return LLONG_MAX;
    return static_cast<long long>(magnitude);
}

}  // namespace

// Skips space, one sign and leading zeros, then judges by the next character alone: "007", "-1"
// and "yes" are true, while "0", "no" and "" are false.
bool boolValue(std::string_view text) {
    std::string_view s = skipSpace(text);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    while (!s.empty() && s[0] == '0') s.remove_prefix(1);
    if (s.empty()) return false;
    char c = s[0];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int intValue(std::string_view text) {
    long long v = leadingInteger(text);
    // Clamped, not truncated: where int has 32 bits, "3000000000" gives 2147483647 and not a
    // negative number.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

long long longLongValue(std::string_view text) { return leadingInteger(text); }

double doubleValue(std::string_view text) {
    std::string_view s = skipSpace(text);
    // std::from_chars accepts neither leading space nor a "+", so both are removed first. It
    // ignores text behind the number ("1.5x" gives 1.5); a value out of range gives 0.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double value = 0;
    auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

// The type stored in the std::any is the one a method has to cast to: std::string for Object, int
// for Integer. None gives an empty value, so its argument still counts as unset.
std::any convert(std::string_view text, KXURLArgType type) {
    switch (type) {
        case KXURLArgType::None: return {};
        case KXURLArgType::Object: return std::string(text);
        case KXURLArgType::Bool: return boolValue(text);
        case KXURLArgType::Integer: return intValue(text);
        case KXURLArgType::LongLong: return longLongValue(text);
        case KXURLArgType::Float: return static_cast<float>(doubleValue(text));
        case KXURLArgType::Double: return doubleValue(text);
    }
    return {};
}

}  // namespace KXURLArgumentText

// ---------------------------------------------------------------- patterns

KXURLPatternTextPtr KXURLPattern::parseText(std::string_view text) {
    // "(id)" and "(id:)" both make a wildcard named "id", and "()" makes one without a name, which
    // takes part in no selector. Other text is a literal.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        std::string_view name = text.substr(1, text.size() - 2);
        if (!name.empty() && name.back() == ':') name.remove_suffix(1);
        return std::make_shared<KXURLWildcard>(std::string(name));
    }
    return std::make_shared<KXURLLiteral>(std::string(text));
}

void KXURLPattern::parseURL() {
    // Everything derived from the URL is reset first, so compiling again does not add to the old
    // parts or the old specificity.
    scheme_.reset();
    path_.clear();
    query_.clear();
    fragment_.reset();
    specificity_ = 0;
    auto add = [this](std::string_view text) {
        KXURLPatternTextPtr t = parseText(text);
        specificity_ += dynamic_cast<KXURLWildcard*>(t.get()) ? 1 : 2;
        return t;
    };
    KXURLParts parts = KXURLParts::parse(URL_);
    scheme_ = parts.scheme;
    if (parts.host) {
        // The host is path_[0] and the segments follow, so segment i lies at path_[i + 1]. Without
        // a host path_ stays empty, and the pattern matches no address.
        path_.push_back(add(*parts.host));
        for (const auto& segment : parts.pathSegments) path_.push_back(add(segment));
    }
    if (parts.query) {
        for (auto& [key, value] : queryPairs(*parts.query)) query_.emplace_back(key, add(value));
    }
    if (parts.fragment) fragment_ = add(*parts.fragment);
}

// Host, path, query, fragment: deduceSelector builds the selector in this order. The pattern owns
// the wildcards, and the pointers are good only until parseURL runs again.
std::vector<KXURLWildcard*> KXURLPattern::wildcards() const {
    std::vector<KXURLWildcard*> out;
    for (const auto& t : path_) {
        if (auto* w = dynamic_cast<KXURLWildcard*>(t.get())) out.push_back(w);
    }
    for (const auto& entry : query_) {
        if (auto* w = dynamic_cast<KXURLWildcard*>(entry.second.get())) out.push_back(w);
    }
    if (auto* w = dynamic_cast<KXURLWildcard*>(fragment_.get())) out.push_back(w);
    return out;
}

// ---------------------------------------------------------------- navigator patterns

KXURLNavigatorPattern::KXURLNavigatorPattern(KXURLTargetClassPtr targetClass, int32_t navigationMode)
    : targetClass_(std::move(targetClass)), navigationMode_(navigationMode) {}

void KXURLNavigatorPattern::compile() {
    // The catch-all is not parsed and has no wildcards, so a selector deduced for it can only be
    // the navigator's form.
    if (!isUniversal()) parseURL();
    if (selector_.empty()) deduceSelector();
    analyzeMethod();
}

void KXURLNavigatorPattern::deduceSelector() {
    std::string selector;
    for (KXURLWildcard* w : wildcards()) {
        if (!w->name.empty()) selector += w->name + ":";
    }
    if (!targetClass_) return;
    if (selector.empty()) {
        if (targetClass_->respondsToSelector(kKXInitWithNavigatorURLQuery)) selector_ = kKXInitWithNavigatorURLQuery;
        return;
    }
    if (targetClass_->respondsToSelector(selector)) {
        selector_ = selector;
    } else if (targetClass_->respondsToSelector(selector + "query:")) {
        selector_ = selector + "query:";
    }
}

void KXURLNavigatorPattern::analyzeMethod() {
    argumentCount_ = 0;
    const KXURLMethod* method = targetClass_ && !selector_.empty() ? targetClass_->method(selector_) : nullptr;
    if (!method) return;
    argumentCount_ = static_cast<int32_t>(method->argumentTypes.size());
    std::vector<std::string> parts = selectorParts(selector_);
    for (KXURLWildcard* w : wildcards()) {
        w->argIndex = KXURLWildcard::kNotFound;
        w->argType = KXURLArgType::None;
        // A wildcard's argument is the place of its name in the selector: with "id:tab:", "tab"
        // gets index 1 and the method's second type. A wildcard whose name is not there gets no
        // argument.
        auto it = std::find(parts.begin(), parts.end(), w->name);
        if (w->name.empty() || it == parts.end()) continue;
        auto index = static_cast<size_t>(it - parts.begin());
        w->argIndex = static_cast<int32_t>(index);
        // The selector may have more parts than the method has types; the type then stays None.
        if (index < method->argumentTypes.size()) w->argType = method->argumentTypes[index];
    }
}

bool KXURLNavigatorPattern::matchURL(const KXURLParts& url) const {
    if (!url.scheme || !url.host) return false;
    if (!scheme_ || *scheme_ != *url.scheme) return false;
    // This also guards path_[0] below: the left side is at least 1, so an empty path_ is turned
    // down here.
    if (url.pathSegments.size() + 1 != path_.size()) return false;
    if (!path_[0]->match(*url.host)) return false;
    for (size_t i = 0; i < url.pathSegments.size(); ++i) {
        if (!path_[i + 1]->match(url.pathSegments[i])) return false;
    }
    // The address and the pattern must both have a fragment or both lack one. The query does not
    // take part in matching; its pairs are sorted out in arguments.
    if (!url.fragment && !fragment_) return true;
    return url.fragment && fragment_ && fragment_->match(*url.fragment);
}

KXURLArguments KXURLNavigatorPattern::arguments(const std::string& url, const KXURLParts& parts,
                                                const KXURLQuery* query) const {
    KXURLArguments args(static_cast<size_t>(std::max(argumentCount_, 0)));
    if (isUniversal()) {
        // The catch-all passes the whole address on as written, so a query inside it stays part of
        // that text.
        if (!args.empty()) args[0] = url;
        if (args.size() > 1 && query) args[1] = *query;
        return args;
    }
    auto fill = [&](const KXURLPatternText* text, std::string_view value) {
        const auto* w = dynamic_cast<const KXURLWildcard*>(text);
        if (!w || w->argIndex < 0 || w->argIndex >= argumentCount_) return;
        args[static_cast<size_t>(w->argIndex)] = KXURLArgumentText::convert(value, w->argType);
    };
    for (size_t i = 0; i < path_.size(); ++i) {
        if (i == 0) {
            if (parts.host) fill(path_[0].get(), *parts.host);
        } else if (i - 1 < parts.pathSegments.size()) {
            fill(path_[i].get(), parts.pathSegments[i - 1]);
        }
    }
    KXURLQuery rest;
    if (parts.query) {
        for (auto& [key, value] : queryPairs(*parts.query)) {
            auto named = std::find_if(query_.begin(), query_.end(), [&k = key](const auto& e) { return e.first == k; });
            // A key the pattern names goes to its wildcard and stays out of `rest`; other keys are
            // collected for the query argument.
            if (named != query_.end()) {
                fill(named->second.get(), value);
            } else {
                rest.set(key, value);
            }
        }
    }
    if (query) rest.merge(*query);
    // The collected query needs a slot that is still empty; when every argument has a value it is
    // left out. For a method without arguments any_of is false, which keeps args.back() off an
    // empty list.
    bool unset = std::any_of(args.begin(), args.end(), [](const std::any& a) { return !a.has_value(); });
    if (unset && !rest.empty()) args.back() = std::move(rest);
    // Has to come after the query: when the fragment's wildcard owns the last slot, its text
    // replaces the query put there.
    if (parts.fragment && fragment_) fill(fragment_.get(), *parts.fragment);
    return args;
}

std::shared_ptr<ui::ViewController> KXURLNavigatorPattern::createObjectFromURL(const std::string& url,
                                                                               const KXURLParts& parts,
                                                                               const KXURLQuery* query) const {
    if (!targetClass_) return nullptr;
    std::shared_ptr<ui::ViewController> instance = targetClass_->newInstance();
    if (!instance || selector_.empty()) return instance;
    // The result is what the method returns, which may be null or another controller. The local
    // shared_ptr keeps the new instance alive during the call.
    return invoke(*instance, url, parts, query);
}

std::shared_ptr<ui::ViewController> KXURLNavigatorPattern::invoke(ui::ViewController& target, const std::string& url,
                                                                  const KXURLParts& parts,
                                                                  const KXURLQuery* query) const {
    // The method comes from the pattern's class, not from `target`, so a caller such as
    // dispatchURLToTargetQuery must pass a controller that suits that class.
    const KXURLMethod* method = targetClass_ && !selector_.empty() ? targetClass_->method(selector_) : nullptr;
    if (!method) return nullptr;
    return method->call(target, arguments(url, parts, query));
}

// ---------------------------------------------------------------- generator patterns

std::optional<std::string> KXURLGeneratorPattern::generateURLFromObject(const KXURLObject& object) const {
    // Values may not add path segments, parameters or a fragment of their own.
    constexpr std::string_view kPathKeep = "!$'()*+,;=:@";
    // "&", "=" and "#" are not in this set, so the value "a&b" is written as "a%26b" and stays one
    // parameter.
    constexpr std::string_view kQueryKeep = "!$'()*+,:@/?";
    auto textOf = [&](const KXURLPatternText* text, std::string_view keep) -> std::optional<std::string> {
        if (const auto* literal = dynamic_cast<const KXURLLiteral*>(text)) return literal->name;
        const auto* wildcard = dynamic_cast<const KXURLWildcard*>(text);
        if (!wildcard) return std::nullopt;
        std::optional<std::string> value = object.URLValueForKey(wildcard->name);
        // One missing value gives up the whole address, so no address with a gap in it is written.
        if (!value) return std::nullopt;
        return core::text::percentEncode(*value, keep);
    };
    if (!scheme_ || path_.empty()) return std::nullopt;
    std::string out = *scheme_ + "://";
    for (size_t i = 0; i < path_.size(); ++i) {
        std::optional<std::string> text = textOf(path_[i].get(), kPathKeep);
        if (!text) return std::nullopt;
        // The first entry is the host, which follows "://" directly.
        if (i > 0) out += '/';
        out += *text;
    }
    for (size_t i = 0; i < query_.size(); ++i) {
        std::optional<std::string> text = textOf(query_[i].second.get(), kQueryKeep);
        if (!text) return std::nullopt;
        out += i == 0 ? '?' : '&';
        out += core::text::percentEncode(query_[i].first, kQueryKeep) + "=" + *text;
    }
    if (fragment_) {
        std::optional<std::string> text = textOf(fragment_.get(), kQueryKeep);
        if (!text) return std::nullopt;
        out += "#" + *text;
    }
    return out;
}
