// ZBDataManager: whether a link points into the current forum, which
// sub-forum a forum address names, lookups in the cached forum tree, and the
// sort functions of topic and forum lists.
#include <array>
#include <vector>

#include "core/DateFormat.h"
#include "core/Regex.h"
#include "core/Text.h"
#include "net/PublicSuffix.h"
#include "net/Url.h"
#include "services/CompactDate.h"
#include "services/ZBCacheManager.h"
#include "services/ZBDataManager.h"

using core::Value;

namespace {

// ---- hosts -----------------------------------------------------------------------------------

// Drops `prefix` from the front of the host when what remains is still the
// registrable domain or a name below it: "forum.example.com" becomes
// "example.com", but "forum.co.uk" keeps its name, since "co.uk" is shared by
// every site under it.
void dropPrefix(std::string& host, std::string_view prefix, const std::string& registrable) {
    if (host.size() <= prefix.size() || host.compare(0, prefix.size(), prefix) != 0) return;
    const std::string rest = host.substr(prefix.size());
    if (net::hostMatches(rest, registrable)) host = rest;
}

// The host an address names, as the domain test compares it: lower-case,
// without a trailing dot, and without a leading "www.", then "forums.", then
// "forum." as long as the registrable domain stays whole. Nothing for an
// address that is not absolute http(s) or has no host.
struct ComparableHost {
    std::string name;
    // An IP address, or a name that is itself a public suffix: only the same
    // host counts as inside, never a name below it.
    bool exactOnly = false;
};

std::optional<ComparableHost> comparableHost(std::string_view address) {
    auto url = net::Url::parse(core::text::trim(address));
    if (!url || (!url->isHttp() && !url->isHttps()) || url->host.empty()) return std::nullopt;
    std::string host = core::text::lowercase(url->host);
    if (!host.empty() && host.back() == '.') host.pop_back();
    if (host.empty()) return std::nullopt;
    if (net::isIpLiteral(host)) return ComparableHost{host, true};
    const std::optional<std::string> registrable = net::registrableDomain(host);
    if (!registrable) return ComparableHost{host, true};
    dropPrefix(host, "www.", *registrable);
    dropPrefix(host, "forums.", *registrable);
    dropPrefix(host, "forum.", *registrable);
    return ComparableHost{host, false};
}

// ---- sub-forum ids ---------------------------------------------------------------------------

// Where the number starts in the text that a pattern matched.
enum class NumberFrom {
    MatchStart,  // at the start of the number pattern's match
    AfterFirst,  // one character into it (after "=", "/" or ".")
};

struct IdPattern {
    const char* pattern;
    const char* numberPattern;
    NumberFrom from;
    bool zeroCounts;  // the number is given even when it is 0
};

// Tried in this order; each is searched (not anchored) in the address path.
constexpr IdPattern kIdPatterns[] = {
    {R"((\?|&|;)(f|fid|board)=(\d+)(\W|$))", R"((=\d+))", NumberFrom::AfterFirst, false},
    {R"((\W?)(f|forum)-?(\d+)(\W|$))", R"((\d+)(\W|$))", NumberFrom::MatchStart, false},
    {R"(/forum/(\d+)-(\w|-)+(\W|$))", R"(/(\d+)-)", NumberFrom::AfterFirst, false},
    {R"(forumdisplay\.php(\?|/)(\d+)(\W|$))", R"(\d+(\W|$))", NumberFrom::MatchStart, false},
    {R"((\?|/)forums/(.+)\.(\d+))", R"(\.(\d+))", NumberFrom::AfterFirst, false},
    {R"(forum(/|\.php\?id=)\d+)", R"((/|=))", NumberFrom::AfterFirst, true},
};

struct CompiledIdPattern {
    core::Regex pattern;
    core::Regex number;
    NumberFrom from;
    bool zeroCounts;
};

const std::vector<CompiledIdPattern>& idPatterns() {
    static const auto* compiled = [] {
        auto* out = new std::vector<CompiledIdPattern>();
        for (const IdPattern& p : kIdPatterns) {
            auto pattern = core::Regex::compile(p.pattern);
            auto number = core::Regex::compile(p.numberPattern);
            // The patterns are fixed texts; a failure here is a programming error
            // that every test of this file shows.
            if (!pattern.ok() || !number.ok()) continue;
            out->push_back({std::move(pattern).value(), std::move(number).value(), p.from, p.zeroCounts});
        }
        return out;
    }();
    return *compiled;
}

// ---- sorting ---------------------------------------------------------------------------------

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// The moment of a post_time value: a Date, or a date text whose first 17
// characters read YYYYMMDDTHH:MM:SS (local time, as answers' dates are read).
std::optional<double> momentOf(const Value& v) {
    if (v.isDate()) return v.dateValue();
    if (!v.isString()) return std::nullopt;
    const std::string& t = v.str();
    if (t.size() < 17 || t[8] != 'T' || t[11] != ':' || t[14] != ':') return std::nullopt;
    const std::string_view s(t);
    if (!allDigits(s.substr(0, 8)) || !allDigits(s.substr(9, 2)) || !allDigits(s.substr(12, 2)) ||
        !allDigits(s.substr(15, 2)))
        return std::nullopt;
    auto num = [&](size_t at, size_t n) { return std::stoi(std::string(s.substr(at, n))); };
    return core::date::fromLocalComponents(services::compactDateComponents(num));
}

// A forum name as text: texts as they are, data as UTF-8 (bytes that are not
// UTF-8 compare by their bytes).
std::optional<std::string> nameText(const Value& v) {
    if (v.isString()) return v.str();
    if (v.isData()) return v.bytes();
    return std::nullopt;
}

int compareNames(const Value& a, const Value& b) {
    auto x = nameText(a["forum_name"]);
    auto y = nameText(b["forum_name"]);
    if (!x || !y) return x ? -1 : (y ? 1 : 0);  // a record without a name goes last
    if (core::text::isValidUtf8(*x) && core::text::isValidUtf8(*y))
        return sign(core::text::compareIgnoringCase(*x, *y));
    return sign(x->compare(*y));
}

}  // namespace

// ---- the domain test ---------------------------------------------------------------------------

bool ZBDataManager::isURLInForumDomain(std::string_view url, std::string_view forumURL) {
    auto forumHost = comparableHost(forumURL);
    auto linkHost = comparableHost(url);
    if (!forumHost || !linkHost) return false;
    if (forumHost->exactOnly || linkHost->exactOnly) return linkHost->name == forumHost->name;
    // The link's host is the forum's host or a name below it: "x.com" takes
    // "a.x.com" but never "evilx.com" or "x.com.evil.net".
    return net::hostMatches(linkHost->name, forumHost->name);
}


// ---- sub-forum ids ---------------------------------------------------------------------------

int64_t ZBDataManager::subForumIdInURL(std::string_view url, std::string_view forumURL) {
    std::string path(url);
    const bool hasForum = !forumURL.empty() && path.find(forumURL) != std::string::npos;
    if (!hasForum) {
        if (core::text::containsIgnoringCase(path, "http://") || core::text::containsIgnoringCase(path, "https://"))
            return 0;  // another site
    } else {
        path = core::text::replaceAll(path, forumURL, "");
    }
    for (const CompiledIdPattern& p : idPatterns()) {
        auto match = p.pattern.find(path);
        if (!match) continue;
        const std::string& matched = (*match)[0];
        auto number = p.number.find(matched);
        if (!number) continue;
        size_t at = number->begin();
        if (p.from == NumberFrom::AfterFirst) at += 1;
        if (at > matched.size()) continue;
        const int64_t id = Value(matched.substr(at)).integerValue();
        if (id != 0 || p.zeroCounts) return id;
    }
    return 0;
}


// ---- the forum tree ------------------------------------------------------------------------

Value ZBDataManager::getForumInfoDictForumID(const Value& nodes, int64_t forumID) {
    if (!nodes.isArray()) return {};
    // Depth first without recursion: a stack of (list, next index).
    std::vector<std::pair<const Value*, size_t>> stack;
    stack.emplace_back(&nodes, 0);
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        const Value& node = (*list)[index++];
        if (!node.isDict()) continue;
        const Value& id = node["forum_id"];
        if (!id.isNull() && id.integerValue() == forumID) return node;
        const Value& child = node["child"];
        if (child.isArray() && !child.empty()) stack.emplace_back(&child, 0);
    }
    return {};
}

Value ZBDataManager::getSubforumInfoWithForumID(std::string_view forumURL, int64_t forumID) const {
    if (forumURL.empty()) return {};
    const Value tree = ctx_.cacheStore().LoadForumArrayLongTermKeyForumID(forumURL, kZBForumTreeCacheKey, Value("-1"));
    return getForumInfoDictForumID(tree, forumID);
}

// ---- sort functions --------------------------------------------------------------------------

int ZBComparePostTimeDescending(const Value& a, const Value& b) {
    const Value& x = a["post_time"];
    const Value& y = b["post_time"];
    auto tx = momentOf(x);
    auto ty = momentOf(y);
    if (tx && ty) return *tx > *ty ? -1 : (*tx < *ty ? 1 : 0);
    if (x.isString() && y.isString()) return sign(y.str().compare(x.str()));
    // A record whose time cannot be read goes after one whose time can.
    if (tx || x.isString()) return -1;
    if (ty || y.isString()) return 1;
    return 0;
}

int ZBCompareForumNameData(const Value& a, const Value& b) { return compareNames(a, b); }

int ZBCompareForumName(const Value& a, const Value& b) { return compareNames(a, b); }
