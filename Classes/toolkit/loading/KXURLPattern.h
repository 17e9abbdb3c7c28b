// URL patterns: the entries of the navigator's URL map.
//
// A pattern is an address whose parts are literal texts or named wildcards:
// "zb://user/(name)/posts?page=(page)#(anchor)". Its host is the first path
// text, each path segment the next; query values and the fragment are texts
// too. A wildcard is a text of two or more characters between "(" and ")";
// its name is what lies between, less one ":" just before the ")" — "(id)"
// and "(id:)" are both named id, "()" has no name. Each literal adds 2 and
// each wildcard 1 to the pattern's specificity; the map tries the more
// specific patterns first.
//
// Targets. A navigator pattern names a target class (KXURLTargetClass): a
// name, a maker for a plainly initialised controller, and a table of named
// methods (selectors such as "initWithNavigatorURL:query:" or "name:page:")
// with the types of their arguments. The wildcards' names choose the method
// that receives the address's values (names a and b: "a:b:", else
// "a:b:query:"; no names: "initWithNavigatorURL:query:"); each wildcard
// fills the argument at the position of its name among the selector's parts,
// converted to the argument's type. A subclass's table starts as a copy of
// its superclass's and may replace entries.
//
// Generator patterns run the other way: they write the address of an object
// (KXURLObject), taking each wildcard's text from the object's value for the
// wildcard's name.
//
// Main thread only.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Value.h"

namespace ui {
class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;
}

// ---- addresses ----------------------------------------------------------------

// The parts of an address, split as written (no case folding, no checks
// beyond the scheme's spelling). An address with spaces or control
// characters cannot be read and has no parts at all.
struct KXURLParts {
    bool valid = false;
    std::optional<std::string> scheme;    // before the first ":", when it is a scheme
    std::optional<std::string> host;      // after "//" (without user and port); never empty
    std::vector<std::string> pathSegments;  // percent-decoded; empty segments ("/", "//") dropped
    std::optional<std::string> query;     // after "?", as written
    std::optional<std::string> fragment;  // after "#", as written

    static KXURLParts parse(std::string_view url);
};

// ---- queries ------------------------------------------------------------------

// What travels with an address to the screen it opens: the texts of the
// address's query and any objects the caller adds ("__target__": the button
// an opening came from; "delegate": a controller). Entries are std::any:
// texts are std::string, numbers and other plain values core::Value, objects
// whatever shared pointer the caller put in.
class KXURLQuery {
public:
    KXURLQuery() = default;
    KXURLQuery(std::initializer_list<std::pair<const std::string, std::any>> entries);

    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    bool has(std::string_view key) const { return entries_.find(key) != entries_.end(); }
    void set(std::string key, std::any value) { entries_[std::move(key)] = std::move(value); }
    // The entry as a T; null when there is none or it holds another type.
    template <class T>
    const T* get(std::string_view key) const {
        auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // A text entry (std::string, or a core::Value's string value); "" otherwise.
    std::string text(std::string_view key) const;
    // Adds the other query's entries; they replace entries with the same key.
    void merge(const KXURLQuery& other);
    const std::map<std::string, std::any, std::less<>>& entries() const { return entries_; }

private:
    std::map<std::string, std::any, std::less<>> entries_;
};

// ---- targets ------------------------------------------------------------------

// The type of a method argument that a wildcard fills, and what it receives
// (in the std::any of the argument list):
enum class KXURLArgType : int32_t {
    None = 0,      // not analysed: nothing is set
    Object = 1,    // std::string, the text itself (a query argument: KXURLQuery)
    Bool = 2,      // bool: "Y", "y", "T", "t" or a digit 1-9 after white space, sign and zeros
    Integer = 3,   // int: the leading integer, limited to 32 bits; 0 when none
    LongLong = 4,  // long long: the leading 64-bit integer
    Float = 5,     // float: the leading number
    Double = 6,    // double: the leading number
};

using KXURLArguments = std::vector<std::any>;
// A method: called on a controller (a fresh instance, or the target of a
// fragment) with the arguments; answers the object made (usually the
// controller itself) or null.
using KXURLMethodCall =
    std::function<std::shared_ptr<ui::ViewController>(ui::ViewController& self, const KXURLArguments& args)>;

struct KXURLMethod {
    std::vector<KXURLArgType> argumentTypes;
    KXURLMethodCall call;
};

inline constexpr const char* kKXInitWithNavigatorURLQuery = "initWithNavigatorURL:query:";

// A class of controllers that patterns make: the table of named factories.
class KXURLTargetClass {
public:
    using Maker = std::function<std::shared_ptr<ui::ViewController>()>;

    // `superclass` lends its methods until they are replaced here.
    KXURLTargetClass(std::string name, Maker make, std::shared_ptr<const KXURLTargetClass> superclass = nullptr);

    // A class whose plain instances are std::make_shared<T>().
    template <class T>
    static std::shared_ptr<KXURLTargetClass> of(std::string name,
                                                std::shared_ptr<const KXURLTargetClass> superclass = nullptr) {
        return std::make_shared<KXURLTargetClass>(
            std::move(name), [] { return std::make_shared<T>(); }, std::move(superclass));
    }

    const std::string& name() const { return name_; }
    const std::shared_ptr<const KXURLTargetClass>& superclass() const { return superclass_; }
    // A new, plainly initialised instance; null when the class has no maker.
    std::shared_ptr<ui::ViewController> newInstance() const;

    // Adds or replaces the method named `selector`.
    void setMethod(std::string selector, KXURLMethod method);
    // This class's method, else the superclass's; every class answers
    // "initWithNavigatorURL:query:" (object, object) with the controller
    // itself, untouched, unless it names its own.
    const KXURLMethod* method(std::string_view selector) const;
    bool respondsToSelector(std::string_view selector) const { return method(selector) != nullptr; }

private:
    std::string name_;
    Maker make_;
    std::shared_ptr<const KXURLTargetClass> superclass_;
    std::map<std::string, KXURLMethod, std::less<>> methods_;
};

using KXURLTargetClassPtr = std::shared_ptr<const KXURLTargetClass>;

// An object whose address a generator pattern can write.
class KXURLObject {
public:
    virtual ~KXURLObject();
    // The object's class name, then the names of its base classes outwards.
    virtual std::vector<std::string> URLClassNames() const = 0;
    // The text for a wildcard named `key`; nothing when the object has none.
    virtual std::optional<std::string> URLValueForKey(std::string_view key) const = 0;
    // The object's address under a named mapping. By default the shared
    // navigator's URL map writes it (URLForObjectWithName); objects may answer
    // themselves. URLValue() is the unnamed mapping.
    virtual std::optional<std::string> URLValueWithName(std::string_view name) const;
    std::optional<std::string> URLValue() const { return URLValueWithName({}); }
};

// ---- pattern texts ------------------------------------------------------------

class KXURLPatternText {
public:
    virtual ~KXURLPatternText();
    virtual bool match(std::string_view text) const = 0;
};

// Matches exactly its name (case-sensitive).
class KXURLLiteral : public KXURLPatternText {
public:
    explicit KXURLLiteral(std::string text) : name(std::move(text)) {}
    bool match(std::string_view text) const override { return text == name; }
    std::string name;
};

// Matches any text; fills argument `argIndex` with it.
class KXURLWildcard : public KXURLPatternText {
public:
    static constexpr int32_t kNotFound = std::numeric_limits<int32_t>::max();
    explicit KXURLWildcard(std::string wildcardName) : name(std::move(wildcardName)) {}
    bool match(std::string_view) const override { return true; }
    std::string name;
    int32_t argIndex = kNotFound;
    KXURLArgType argType = KXURLArgType::None;
};

using KXURLPatternTextPtr = std::shared_ptr<KXURLPatternText>;

// ---- patterns -----------------------------------------------------------------

class KXURLPattern {
public:
    KXURLPattern() = default;
    virtual ~KXURLPattern();
    KXURLPattern(const KXURLPattern&) = delete;
    KXURLPattern& operator=(const KXURLPattern&) = delete;

    const std::string& URL() const { return URL_; }
    void setURL(std::string url) { URL_ = std::move(url); }
    const std::optional<std::string>& scheme() const { return scheme_; }
    // The host's text first, then one per path segment.
    const std::vector<KXURLPatternTextPtr>& path() const { return path_; }
    // Query parameters in the order written (a later duplicate replaces the text in place).
    const std::vector<std::pair<std::string, KXURLPatternTextPtr>>& query() const { return query_; }
    const KXURLPatternTextPtr& fragment() const { return fragment_; }
    int32_t specificity() const { return specificity_; }
    // Empty: no selector.
    const std::string& selector() const { return selector_; }
    void setSelector(std::string selector) { selector_ = std::move(selector); }

    // A text of the pattern: a wildcard for "(name)", else a literal.
    static KXURLPatternTextPtr parseText(std::string_view text);

protected:
    // Splits URL() into scheme, path, query and fragment texts and counts the specificity.
    void parseURL();
    // The wildcards among the path, query and fragment texts, in that order.
    std::vector<KXURLWildcard*> wildcards() const;

    std::string URL_;
    std::optional<std::string> scheme_;
    std::vector<KXURLPatternTextPtr> path_;
    std::vector<std::pair<std::string, KXURLPatternTextPtr>> query_;
    KXURLPatternTextPtr fragment_;
    int32_t specificity_ = 0;
    std::string selector_;
};

enum KXNavigationMode : int32_t {
    KXNavigationModeNone = 0,
    KXNavigationModeCreate = 1,    // each lookup makes a new controller, which is pushed
    KXNavigationModeShare = 2,     // the controller made is kept for the address and used again
    KXNavigationModeModal = 3,     // presented modally
    KXNavigationModeExternal = 4,  // another program opens it (or no pattern matches)
};

class KXURLNavigatorPattern : public KXURLPattern {
public:
    KXURLNavigatorPattern(KXURLTargetClassPtr targetClass, int32_t navigationMode);

    const KXURLTargetClassPtr& targetClass() const { return targetClass_; }
    int32_t navigationMode() const { return navigationMode_; }
    const std::optional<std::string>& parentURL() const { return parentURL_; }
    void setParentURL(std::optional<std::string> url) { parentURL_ = std::move(url); }
    // A view-transition number (0 none, 1 flip from left, 2 flip from right, 3 curl up, 4 curl down).
    int32_t transition() const { return transition_; }
    void setTransition(int32_t transition) { transition_ = transition; }
    int32_t argumentCount() const { return argumentCount_; }

    bool isUniversal() const { return URL_ == "*"; }
    bool isFragment() const { return URL_.find('#') != std::string::npos; }

    // Parses URL() (unless universal), deduces the selector when none was
    // given and matches the wildcards to the selected method's arguments.
    void compile();
    // Scheme and host present, scheme equal, as many parts as path texts,
    // each part matched, and the fragments both absent or both present and matched.
    bool matchURL(const KXURLParts& url) const;
    // A new object for the address: a fresh instance of the target class, on
    // which the selected method runs with the address's values; null when
    // the class makes nothing or lacks the method.
    std::shared_ptr<ui::ViewController> createObjectFromURL(const std::string& url, const KXURLParts& parts,
                                                            const KXURLQuery* query) const;
    // Runs the selected method on `target` with the address's values.
    std::shared_ptr<ui::ViewController> invoke(ui::ViewController& target, const std::string& url,
                                               const KXURLParts& parts, const KXURLQuery* query) const;

private:
    void deduceSelector();
    void analyzeMethod();
    KXURLArguments arguments(const std::string& url, const KXURLParts& parts, const KXURLQuery* query) const;

    KXURLTargetClassPtr targetClass_;
    int32_t navigationMode_ = KXNavigationModeNone;
    std::optional<std::string> parentURL_;
    int32_t transition_ = 0;
    int32_t argumentCount_ = 0;
};

using KXURLNavigatorPatternPtr = std::shared_ptr<KXURLNavigatorPattern>;

class KXURLGeneratorPattern : public KXURLPattern {
public:
    explicit KXURLGeneratorPattern(std::string targetClassName) : targetClassName_(std::move(targetClassName)) {}
    const std::string& targetClassName() const { return targetClassName_; }
    void compile() { parseURL(); }
    // The address with each wildcard replaced by the object's value for its
    // name (percent-encoded); nothing when the object lacks one of them.
    std::optional<std::string> generateURLFromObject(const KXURLObject& object) const;

private:
    std::string targetClassName_;
};

// Value conversions of the argument types (exposed for tests).
namespace KXURLArgumentText {
bool boolValue(std::string_view text);
int intValue(std::string_view text);
long long longLongValue(std::string_view text);
double doubleValue(std::string_view text);
std::any convert(std::string_view text, KXURLArgType type);
}  // namespace KXURLArgumentText
