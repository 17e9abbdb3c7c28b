/*
 * Routes addresses to controllers and writes addresses for objects. Object patterns go in through
 * addObjectPatternForURL, which compiles each one and files it as the catch-all, a fragment
 * pattern or an ordinary pattern. A lookup parses the address and asks matchObjectPattern, which
 * sorts the ordinary patterns by need and falls back to the catch-all; the match then makes the
 * controller or gives its mode or transition. Controllers kept for an address are held by weak
 * pointers, so their owner decides how long they live.
 */
#include "toolkit/loading/KXURLMap.h"

#include <algorithm>

#include "core/Text.h"
#include "ui/Opener.h"
#include "ui/ViewController.h"

KXURLMap::KXURLMap() = default;
KXURLMap::~KXURLMap() = default;

const std::vector<std::string>& KXURLMap::appStoreHosts() {
    static const std::vector<std::string> hosts{"itunes.apple.com", "apps.apple.com"};
    return hosts;
}

// ---------------------------------------------------------------- registration

void KXURLMap::addObjectPatternForURL(KXURLNavigatorPatternPtr pattern, std::string_view url) {
    if (!pattern) return;
    // The URL has to be set before compile, which parses it. The fields a caller sets itself, such
    // as the selector, must be in place by now too, because compile deduces a selector only when
    // none is given.
    pattern->setURL(std::string(url));
    pattern->compile();
    // The schemes of fragment patterns count as well. A recorded scheme makes isAppURL treat its
    // addresses as the program's own, except on a store host.
    if (pattern->scheme()) schemes_.insert(*pattern->scheme());
    if (pattern->isUniversal()) {
        defaultObjectPattern_ = std::move(pattern);
    } else if (pattern->isFragment()) {
        fragmentPatterns_.push_back(std::move(pattern));
    } else {
        objectPatterns_.push_back(std::move(pattern));
        // Sorting waits for the next lookup, so a run of registrations costs one sort.
        invalidPatterns_ = true;
    }
}

void KXURLMap::fromToViewController(std::string_view url, KXURLTargetClassPtr targetClass) {
    addObjectPatternForURL(std::make_shared<KXURLNavigatorPattern>(std::move(targetClass), KXNavigationModeCreate),
                           url);
}

void KXURLMap::fromToViewControllerTransition(std::string_view url, KXURLTargetClassPtr targetClass,
                                              int32_t transition) {
    auto pattern = std::make_shared<KXURLNavigatorPattern>(std::move(targetClass), KXNavigationModeCreate);
    pattern->setTransition(transition);
    addObjectPatternForURL(std::move(pattern), url);
}

void KXURLMap::fromToSharedViewController(std::string_view url, KXURLTargetClassPtr targetClass) {
    addObjectPatternForURL(std::make_shared<KXURLNavigatorPattern>(std::move(targetClass), KXNavigationModeShare), url);
}

void KXURLMap::fromToModalViewController(std::string_view url, KXURLTargetClassPtr targetClass) {
    addObjectPatternForURL(std::make_shared<KXURLNavigatorPattern>(std::move(targetClass), KXNavigationModeModal), url);
}

void KXURLMap::fromParentToViewControllerSelectorTransition(std::string_view url, std::optional<std::string> parentURL,
                                                            KXURLTargetClassPtr targetClass, std::string selector,
                                                            int32_t transition) {
    auto pattern = std::make_shared<KXURLNavigatorPattern>(std::move(targetClass), KXNavigationModeCreate);
    pattern->setParentURL(std::move(parentURL));
    pattern->setSelector(std::move(selector));
    pattern->setTransition(transition);
    addObjectPatternForURL(std::move(pattern), url);
}

void KXURLMap::fromToURL(std::string_view className, std::string_view url) { fromNameToURL(className, {}, url); }

void KXURLMap::fromNameToURL(std::string_view className, std::string_view name, std::string_view url) {
    auto pattern = std::make_shared<KXURLGeneratorPattern>(std::string(className));
    pattern->setURL(std::string(url));
    pattern->compile();
    // The key is the pair of class and name; an empty name is the unnamed generator that fromToURL
    // registers.
    generators_[{std::string(className), std::string(name)}] = std::move(pattern);
}

// ---------------------------------------------------------------- lookup

KXURLNavigatorPatternPtr KXURLMap::matchObjectPattern(const KXURLParts& url) {
    if (invalidPatterns_) {
        std::stable_sort(objectPatterns_.begin(), objectPatterns_.end(),
                         [](const auto& a, const auto& b) { return a->specificity() > b->specificity(); });
        invalidPatterns_ = false;
    }
    for (const auto& pattern : objectPatterns_) {
        if (pattern->matchURL(url)) return pattern;
    }
    // Null when no catch-all is registered; callers have to check.
    return defaultObjectPattern_;
}

ui::ViewControllerPtr KXURLMap::objectForURLQueryPattern(std::string_view url, const KXURLQuery* query,
                                                         KXURLNavigatorPatternPtr* pattern) {
    ui::ViewControllerPtr object = storedObjectForURL(url);
    // A caller that wants the pattern needs the match even when a kept controller is found. That
    // controller is then reused, and `query` does not reach it.
    if (object && !pattern) return object;
    KXURLParts parts = KXURLParts::parse(url);
    KXURLNavigatorPatternPtr match = matchObjectPattern(parts);
    // `*pattern` is left untouched on this path.
    if (!match) return nullptr;
    std::string address(url);
    if (!object) object = match->createObjectFromURL(address, parts, query);
    // Only a weak pointer is stored, so the caller must hold the returned controller for the next
    // lookup to find it.
    if (match->navigationMode() == KXNavigationModeShare && object) setObjectForURL(object, url);
    if (pattern) *pattern = match;
    return object;
}

ui::ViewControllerPtr KXURLMap::dispatchURLToTargetQuery(std::string_view url, ui::ViewController* target,
                                                         const KXURLQuery* query) {
    if (!target) return nullptr;
    KXURLParts parts = KXURLParts::parse(url);
    // Fragment patterns are not sorted by specificity: the one registered first wins, and the rest
    // are not tried.
    for (const auto& pattern : fragmentPatterns_) {
        if (pattern->matchURL(parts)) return pattern->invoke(*target, std::string(url), parts, query);
    }
    return nullptr;
}

int32_t KXURLMap::navigationModeForURL(std::string_view url) {
    // Asked before the patterns, since a catch-all would otherwise claim addresses such as
    // "mailto:" ones for the program.
    if (isAppURL(url)) return KXNavigationModeExternal;
    KXURLNavigatorPatternPtr match = matchObjectPattern(KXURLParts::parse(url));
    return match ? match->navigationMode() : KXNavigationModeExternal;
}

int32_t KXURLMap::transitionForURL(std::string_view url) {
    KXURLNavigatorPatternPtr match = matchObjectPattern(KXURLParts::parse(url));
    return match ? match->transition() : 0;
}

// ---------------------------------------------------------------- addresses that leave

bool KXURLMap::isExternalURL(std::string_view url) const {
    KXURLParts parts = KXURLParts::parse(url);
    if (!parts.host) return false;
    const auto& hosts = appStoreHosts();
    return std::find(hosts.begin(), hosts.end(), *parts.host) != hosts.end();
}

bool KXURLMap::isWebURL(std::string_view url) const {
    KXURLParts parts = KXURLParts::parse(url);
    if (!parts.scheme) return true;
    for (std::string_view web : {"http", "https", "ftp", "ftps", "data"}) {
        if (core::text::equalsIgnoringCase(*parts.scheme, web)) return true;  // an ASCII scheme
    }
    return false;
}

// Exact, case-sensitive comparison, the same as the scheme test in
// KXURLNavigatorPattern::matchURL.
bool KXURLMap::isSchemeSupported(std::string_view scheme) const { return schemes_.find(scheme) != schemes_.end(); }

bool KXURLMap::isAppURL(std::string_view url) const {
    if (url.empty() || !ui::canOpenExternalURL(url)) return false;
    if (isExternalURL(url)) return true;
    KXURLParts parts = KXURLParts::parse(url);
    // An address without a scheme is no application address; a web address outside the store hosts
    // is none either, even when no pattern has its scheme.
    return parts.scheme && !isSchemeSupported(*parts.scheme) && !isWebURL(url);
}

// ---------------------------------------------------------------- kept objects

void KXURLMap::setObjectForURL(ui::ViewControllerPtr object, std::string_view url) {
    objectMappings_[std::string(url)] = object;
}

void KXURLMap::removeObjectForURL(std::string_view url) {
    auto it = objectMappings_.find(url);
    if (it != objectMappings_.end()) objectMappings_.erase(it);
}

void KXURLMap::removeAllObjects() { objectMappings_.clear(); }

ui::ViewControllerPtr KXURLMap::storedObjectForURL(std::string_view url) const {
    auto it = objectMappings_.find(url);
    // An entry outlives its controller until it is replaced or removed; lock() then gives null,
    // which reads the same as no entry.
    return it == objectMappings_.end() ? nullptr : it->second.lock();
}

// ---------------------------------------------------------------- addresses of objects

std::optional<std::string> KXURLMap::URLForObjectWithName(const KXURLObject& object, std::string_view name) {
    for (const std::string& className : object.URLClassNames()) {
        auto it = generators_.find({className, std::string(name)});
        // The first class with a generator decides. If that generator cannot write the address,
        // the classes after it are not tried.
        if (it != generators_.end()) return it->second->generateURLFromObject(object);
    }
    return std::nullopt;
}
