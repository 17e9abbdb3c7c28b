// The URL map: pattern order, the catch-all, shared objects, modes,
// transitions, fragment dispatch and the addresses that leave the program.
#include <gtest/gtest.h>

#include "NavigatorTestSupport.h"
#include "support/TestSupport.h"

using loadtest::OpenerRecorder;
using loadtest::Screen;
using loadtest::screenClass;
using T = KXURLArgType;

namespace {

// Gives null both when the map finds nothing and when the object it finds is not a Screen. When
// pattern is given, it receives the pattern that matched, which also changes how stored objects
// are answered.
std::shared_ptr<Screen> screenFor(KXURLMap& map, const std::string& url, const KXURLQuery* query = nullptr,
                                  KXURLNavigatorPatternPtr* pattern = nullptr) {
    return std::dynamic_pointer_cast<Screen>(map.objectForURLQueryPattern(url, query, pattern));
}

}  // namespace

TEST(KXURLMap, TheMoreSpecificPatternWinsWhateverTheOrder) {
    for (bool literalFirst : {true, false}) {
        // A fresh map for each round keeps the two registration orders apart. The literal address
        // scores 2 + 2 = 4 and the wildcard one 2 + 1 = 3, so the literal has to be tried first in
        // both rounds.
        KXURLMap map;
        auto wildcard = screenClass({{"id:", {T::Object}}});
        auto literal = screenClass();
        if (literalFirst) {
            map.fromToViewController("x://a/b", literal);
            map.fromToViewController("x://a/(id)", wildcard);
        } else {
            map.fromToViewController("x://a/(id)", wildcard);
            map.fromToViewController("x://a/b", literal);
        }
        KXURLNavigatorPatternPtr pattern;
        auto b = screenFor(map, "x://a/b", nullptr, &pattern);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(pattern->URL(), "x://a/b") << literalFirst;
        // An empty selector shows the plain instance: the literal pattern has no wildcard name, so
        // no recorded method ran on this screen.
        EXPECT_EQ(b->selector, "");
        auto c = screenFor(map, "x://a/c", nullptr, &pattern);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(pattern->URL(), "x://a/(id)") << literalFirst;
        EXPECT_EQ(*c->arg<std::string>(0), "c");
        // Patterns registered later are sorted in before the next lookup.
        map.fromToViewController("x://a/c", literal);
        screenFor(map, "x://a/c", nullptr, &pattern);
        EXPECT_EQ(pattern->URL(), "x://a/c");
    }
}

TEST(KXURLMap, OnlyTheCatchAllMakesANewWebScreenForEveryWebAddress) {
    OpenerRecorder desktop;
    KXURLMap map;
    EXPECT_EQ(map.objectForURL("http://example.com/"), nullptr);
    // With neither a pattern nor a catch-all, the lookup gives null and the mode is External. The
    // same address turns to Create once "*" is registered below.
    EXPECT_EQ(map.navigationModeForURL("http://example.com/"), KXNavigationModeExternal);

    auto web = screenClass({{kKXInitWithNavigatorURLQuery, {T::Object, T::Object}}});
    map.fromToViewController("*", web);
    // The last address has a scheme of its own, and the catch-all takes it as well because no
    // pattern here claims it.
    for (const char* url : {"http://example.com/a?b=1", "https://forum.example/t/1#p2", "zb://anything"}) {
        auto first = screenFor(map, url);
        auto second = screenFor(map, url);
        ASSERT_NE(first, nullptr) << url;
        // Both screens are still held at this point, so different pointers mean two objects and
        // not one freed address used again.
        EXPECT_NE(first, second) << url;
        EXPECT_EQ(first->selector, kKXInitWithNavigatorURLQuery);
        EXPECT_EQ(*first->arg<std::string>(0), url);
    }
    EXPECT_EQ(map.navigationModeForURL("http://example.com/"), KXNavigationModeCreate);
    EXPECT_EQ(map.navigationModeForURL("https://example.com/"), KXNavigationModeCreate);

    // Registering "*" again replaces the catch-all.
    auto other = KXURLTargetClass::of<Screen>("Other");
    // The label differs from the selector it is registered under. A screen's selector field holds
    // the label, so "other" below can only come from this class.
    other->setMethod(kKXInitWithNavigatorURLQuery, loadtest::recording("other", {T::Object, T::Object}));
    map.fromToViewController("*", other);
    EXPECT_EQ(screenFor(map, "http://example.com/")->selector, "other");
    // The catch-all is kept apart from the ordinary patterns: two registrations of "*" leave this
    // list empty.
    EXPECT_TRUE(map.objectPatterns().empty());
}

TEST(KXURLMap, ASharedPatternGivesTheSameScreenWhileItLives) {
    KXURLMap map;
    auto cls = screenClass({{"name:", {T::Object}}});
    map.fromToSharedViewController("x://forum/(name)", cls);
    EXPECT_EQ(map.navigationModeForURL("x://forum/a"), KXNavigationModeShare);

    KXURLNavigatorPatternPtr pattern;
    auto a = screenFor(map, "x://forum/a", nullptr, &pattern);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pattern->navigationMode(), KXNavigationModeShare);
    // The mode belongs to the pattern, but sharing goes by address. The two lookups of forum/a
    // give the screen that a holds, while forum/b matches the same pattern and gets its own.
    EXPECT_EQ(screenFor(map, "x://forum/a"), a);
    EXPECT_EQ(screenFor(map, "x://forum/a", nullptr, &pattern), a);
    EXPECT_NE(screenFor(map, "x://forum/b"), a);
    EXPECT_EQ(map.storedObjectForURL("x://forum/a"), a);

    // The map does not keep it alive.
    int before = Screen::instances();
    a.reset();
    EXPECT_EQ(map.storedObjectForURL("x://forum/a"), nullptr);
    auto again = screenFor(map, "x://forum/a");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Screen::instances(), before + 1);

    // The test still holds again, so a different screen on the next lookup shows that the map
    // forgot the entry, not that the object had died.
    map.removeObjectForURL("x://forum/a");
    EXPECT_NE(screenFor(map, "x://forum/a"), again);

    auto kept = screenFor(map, "x://forum/c");
    // As above, kept stays alive across the call, so the new screen proves that the stored entry
    // is gone.
    map.removeAllObjects();
    EXPECT_NE(screenFor(map, "x://forum/c"), kept);
    // Patterns stay.
    EXPECT_EQ(map.objectPatterns().size(), 1u);
}

TEST(KXURLMap, AStoredObjectIsAnsweredWithoutAnyPatternOnlyWhenNoPatternIsAsked) {
    KXURLMap map;
    auto stored = std::make_shared<Screen>();
    // The object is stored under an address for which no pattern exists yet. The test keeps its
    // own reference, because the map does not keep stored objects alive.
    map.setObjectForURL(stored, "x://kept");
    EXPECT_EQ(map.objectForURL("x://kept"), stored);
    KXURLNavigatorPatternPtr pattern;
    // Asked for the pattern, the map needs one: none matches, nothing.
    EXPECT_EQ(map.objectForURLQueryPattern("x://kept", nullptr, &pattern), nullptr);
    map.fromToViewController("x://kept", screenClass());
    // Once a pattern matches, the stored object is still preferred to making a new one, even
    // though fromToViewController registers the pattern in Create mode.
    EXPECT_EQ(map.objectForURLQueryPattern("x://kept", nullptr, &pattern), stored);
    ASSERT_NE(pattern, nullptr);
}

TEST(KXURLMap, ModesAndTransitionsComeFromTheMatchingPattern) {
    OpenerRecorder desktop;
    KXURLMap map;
    auto cls = screenClass();
    map.fromToViewController("x://create", cls);
    map.fromToSharedViewController("x://share", cls);
    map.fromToModalViewController("x://modal", cls);
    map.fromToViewControllerTransition("x://curl", cls, 3);
    struct Case {
        const char* url;
        int32_t mode;
        int32_t transition;
    } cases[] = {
        {"x://create", KXNavigationModeCreate, 0}, {"x://share", KXNavigationModeShare, 0},
        {"x://modal", KXNavigationModeModal, 0},   {"x://curl", KXNavigationModeCreate, 3},
        {"x://none", KXNavigationModeExternal, 0}, {"mailto:a@b.example", KXNavigationModeExternal, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map.navigationModeForURL(c.url), c.mode) << c.url;
        EXPECT_EQ(map.transitionForURL(c.url), c.transition) << c.url;
    }
}

TEST(KXURLMap, OnlyWebAndMailAddressesAreApplicationAddresses) {
    OpenerRecorder desktop;  // a handler is there
    KXURLMap map;
    map.fromToViewController("zb://screen", screenClass());
    // The scheme is compared without regard to case, the store host is not: MAILTO: passes while
    // ITUNES.apple.com fails. A handler is present throughout, so each false comes from the
    // address itself.
    struct Case {
        const char* url;
        bool app;
    } cases[] = {
        {"mailto:someone@example.com", true},
        {"MAILTO:someone@example.com", true},
        {"https://itunes.apple.com/app/id1", true},  // a store page
        {"http://apps.apple.com/app/id1", true},
        {"https://ITUNES.apple.com/app/id1", false},  // store hosts compare exactly
        {"ftp://itunes.apple.com/app", false},        // a store host, but no scheme that may leave
        {"http://example.com/", false},               // web addresses stay with the map
        {"https://example.com/", false},
        {"ftp://example.com/f", false},
        {"data:text/plain,hi", false},
        {"zb://screen", false},  // the map's own scheme
        {"tel:+123456", false},  // refused schemes
        {"sms:123", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"x-custom-app://open", false},
        {"mailto:", false},  // malformed
        {"mailto:a b@example.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(map.isAppURL(c.url), c.app) << c.url;

    // A scheme that a pattern has stays in the program.
    map.fromToViewController("mailto://(x)", screenClass({{"x:", {T::Object}}}));
    EXPECT_TRUE(map.isSchemeSupported("mailto"));
    EXPECT_FALSE(map.isAppURL("mailto:someone@example.com"));

    // An address without a scheme counts as a web address, and scheme letters are compared without
    // regard to case.
    EXPECT_TRUE(map.isWebURL("no-scheme/path"));
    EXPECT_TRUE(map.isWebURL("HTTPS://x"));
    EXPECT_FALSE(map.isWebURL("zb://x"));
    // The host must be a store host itself: itunes.apple.com qualifies, its parent domain
    // apple.com does not.
    EXPECT_TRUE(map.isExternalURL("https://itunes.apple.com/x"));
    EXPECT_FALSE(map.isExternalURL("https://apple.com/x"));
    EXPECT_FALSE(map.isSchemeSupported(""));
}

TEST(KXURLMap, WithoutAHandlerNothingIsAnApplicationAddress) {
    // PATH names a directory with nothing in it, so no opening program can be found through it.
    // Both addresses checked below were application addresses in the test above.
    testsupport::TempDir empty;
    testsupport::ScopedEnv path("PATH", empty.path());
    KXURLMap map;
    EXPECT_FALSE(map.isAppURL("mailto:someone@example.com"));
    EXPECT_FALSE(map.isAppURL("https://itunes.apple.com/app/id1"));
    // External is the answer even without a handler, so this mode does not promise that the
    // address can be opened.
    EXPECT_EQ(map.navigationModeForURL("mailto:someone@example.com"), KXNavigationModeExternal);
}

TEST(KXURLMap, AFragmentRunsOnlyThroughAFragmentPattern) {
    KXURLMap map;
    auto cls = screenClass({{"anchor:", {T::Object}}, {"page:anchor:", {T::Integer, T::Object}}});
    // Methods named like the fragment must never run by their name alone.
    cls->setMethod("dealloc", loadtest::recording("dealloc", {}));
    cls->setMethod("top", loadtest::recording("top", {}));
    map.fromToViewController("x://page#(anchor)", cls);
    map.fromToViewController("x://thread/(page)#(anchor)", cls);
    // Patterns with a fragment go into a list of their own, which is why the ordinary list stays
    // empty.
    EXPECT_EQ(map.fragmentPatterns().size(), 2u);
    EXPECT_TRUE(map.objectPatterns().empty());

    auto target = std::make_shared<Screen>();
    // The fragment text becomes the argument of anchor: and the target itself is handed back. The
    // class does have a method called top, so a dispatch by name would have recorded "top" as the
    // selector.
    auto result = map.dispatchURLToTargetQuery("x://page#top", target.get(), nullptr);
    EXPECT_EQ(result, target);
    EXPECT_EQ(target->selector, "anchor:");
    EXPECT_EQ(*target->arg<std::string>(0), "top");

    // The path wildcard comes before the fragment's, giving page:anchor: with 3 read as an integer
    // and "p9" as text. The second dispatch overwrites what the first recorded on the target.
    map.dispatchURLToTargetQuery("x://thread/3#p9", target.get(), nullptr);
    EXPECT_EQ(target->selector, "page:anchor:");
    EXPECT_EQ(*target->arg<int>(0), 3);
    EXPECT_EQ(*target->arg<std::string>(1), "p9");

    // No fragment pattern matches: nothing runs, whatever the fragment spells.
    auto untouched = std::make_shared<Screen>();
    for (const char* url : {"x://other#dealloc", "x://other#top", "x://page", "x://thread/3/4#top"}) {
        EXPECT_EQ(map.dispatchURLToTargetQuery(url, untouched.get(), nullptr), nullptr) << url;
    }
    EXPECT_EQ(untouched->selector, "");
    // The pattern matches here, but without a target the dispatch gives null.
    EXPECT_EQ(map.dispatchURLToTargetQuery("x://page#top", nullptr, nullptr), nullptr);

    // Fragment patterns make no screens by lookup.
    EXPECT_EQ(map.objectForURL("x://page#top"), nullptr);
}

TEST(KXURLTargetClass, ASubclassBorrowsAndReplacesMethods) {
    auto base = screenClass({{"a:", {T::Object}}, {"b:", {T::Object}}});
    auto derived = KXURLTargetClass::of<Screen>("Derived", base);
    // The replacement changes the argument type as well as the method, and only in derived; base
    // keeps its own entry with T::Object.
    derived->setMethod("b:", loadtest::recording("derived b:", {T::Integer}));
    EXPECT_TRUE(derived->respondsToSelector("a:"));
    EXPECT_EQ(derived->method("b:")->argumentTypes, std::vector<T>{T::Integer});
    EXPECT_EQ(base->method("b:")->argumentTypes, std::vector<T>{T::Object});
    EXPECT_FALSE(derived->respondsToSelector("c:"));
    EXPECT_TRUE(derived->respondsToSelector(kKXInitWithNavigatorURLQuery));

    KXURLMap map;
    map.fromToViewController("x://b/(b)", derived);
    // The name b leads to derived's method, whose type turns "5" into the integer 5. With base's
    // entry the argument would have been text.
    auto s = screenFor(map, "x://b/5");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->selector, "derived b:");
    EXPECT_EQ(*s->arg<int>(0), 5);

    // A class that makes nothing gives nothing.
    auto empty = std::make_shared<KXURLTargetClass>("Empty", nullptr);
    map.fromToViewController("x://empty", empty);
    EXPECT_EQ(map.objectForURL("x://empty"), nullptr);
}
