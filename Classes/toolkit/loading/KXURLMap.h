// KXURLMap: the navigator's routing table. It turns an address into the
// controller that shows it, tells addresses that another program opens from
// the program's own, runs addresses with a fragment on a controller, and
// writes the address of an object.
//
// Patterns (KXURLPattern.h) are tried by specificity, the more specific
// first (registration order among equals); the catch-all "*" answers every
// address that no other pattern takes. Patterns with a fragment ("#") serve
// only dispatchURLToTargetQuery. A shared pattern (mode 2) keeps the
// controller it made for the address and gives it again; the map does not
// keep that controller alive.
//
// Addresses that leave the program go through ui::openExternalURL, which
// takes only http, https and mailto addresses; isAppURL answers yes only for
// what it would take.
//
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/loading/KXURLPattern.h"

class KXURLMap {
public:
    KXURLMap();
    ~KXURLMap();
    KXURLMap(const KXURLMap&) = delete;
    KXURLMap& operator=(const KXURLMap&) = delete;

    // The hosts of the application store's pages (exact comparison).
    static const std::vector<std::string>& appStoreHosts();

    // ---- registration ----
    // A pattern whose match makes a new controller of the class (mode 1).
    // "*" replaces the catch-all pattern.
    void fromToViewController(std::string_view url, KXURLTargetClassPtr targetClass);
    void fromToViewControllerTransition(std::string_view url, KXURLTargetClassPtr targetClass, int32_t transition);
    // One controller per address, kept for the next lookup (mode 2).
    void fromToSharedViewController(std::string_view url, KXURLTargetClassPtr targetClass);
    // A new controller presented modally (mode 3).
    void fromToModalViewController(std::string_view url, KXURLTargetClassPtr targetClass);
    // A pattern with every field given: the screens it makes open under the
    // screen of `parentURL`, through `selector` (empty: deduced), with the transition.
    void fromParentToViewControllerSelectorTransition(std::string_view url, std::optional<std::string> parentURL,
                                                      KXURLTargetClassPtr targetClass, std::string selector,
                                                      int32_t transition);
    // Sets the pattern's URL, compiles it and files it.
    void addObjectPatternForURL(KXURLNavigatorPatternPtr pattern, std::string_view url);

    // Generators: the address pattern of objects of a class (their
    // URLClassNames), unnamed or under a name. A later registration replaces.
    void fromToURL(std::string_view className, std::string_view url);
    void fromNameToURL(std::string_view className, std::string_view name, std::string_view url);

    // ---- lookup ----
    // The controller for the address (see the file comment); the pattern
    // that matched goes to `pattern` when asked for. Without a pattern place,
    // a controller kept for exactly this address is answered at once.
    ui::ViewControllerPtr objectForURLQueryPattern(std::string_view url, const KXURLQuery* query,
                                                   KXURLNavigatorPatternPtr* pattern);
    ui::ViewControllerPtr objectForURL(std::string_view url) { return objectForURLQueryPattern(url, nullptr, nullptr); }
    // Runs the first fragment pattern that matches on `target` and answers
    // what it made; nothing matches: nothing runs, null. A fragment never
    // names a method by itself.
    ui::ViewControllerPtr dispatchURLToTargetQuery(std::string_view url, ui::ViewController* target,
                                                   const KXURLQuery* query);
    // 4 for an application address or one that no pattern takes, else the pattern's mode.
    int32_t navigationModeForURL(std::string_view url);
    // The matching pattern's transition; 0 when none matches.
    int32_t transitionForURL(std::string_view url);

    // ---- addresses that leave the program ----
    // The host is one of the store hosts.
    bool isExternalURL(std::string_view url) const;
    // http, https, ftp, ftps or data (any case), or no scheme at all.
    bool isWebURL(std::string_view url) const;
    // Some registered pattern has this scheme.
    bool isSchemeSupported(std::string_view scheme) const;
    // A store page, or an address whose scheme no pattern has and that is no
    // web address — and in both cases one that ui::openExternalURL takes.
    bool isAppURL(std::string_view url) const;

    // ---- kept objects ----
    void setObjectForURL(ui::ViewControllerPtr object, std::string_view url);
    void removeObjectForURL(std::string_view url);
    void removeAllObjects();
    // The controller kept for exactly this address while it lives; null otherwise.
    ui::ViewControllerPtr storedObjectForURL(std::string_view url) const;

    // ---- addresses of objects ----
    // Walks the object's class names outwards and answers the address that
    // the first class with a generator (under that name) writes for it.
    std::optional<std::string> URLForObject(const KXURLObject& object) { return URLForObjectWithName(object, {}); }
    std::optional<std::string> URLForObjectWithName(const KXURLObject& object, std::string_view name);

    // Registered patterns (tests).
    const std::vector<KXURLNavigatorPatternPtr>& objectPatterns() const { return objectPatterns_; }
    const std::vector<KXURLNavigatorPatternPtr>& fragmentPatterns() const { return fragmentPatterns_; }
    const KXURLNavigatorPatternPtr& defaultObjectPattern() const { return defaultObjectPattern_; }

private:
    KXURLNavigatorPatternPtr matchObjectPattern(const KXURLParts& url);

    std::map<std::string, std::weak_ptr<ui::ViewController>, std::less<>> objectMappings_;
    std::vector<KXURLNavigatorPatternPtr> objectPatterns_;
    std::vector<KXURLNavigatorPatternPtr> fragmentPatterns_;
    std::set<std::string, std::less<>> schemes_;
    KXURLNavigatorPatternPtr defaultObjectPattern_;
    bool invalidPatterns_ = false;
    std::map<std::pair<std::string, std::string>, std::shared_ptr<KXURLGeneratorPattern>> generators_;
};
