// The style sheet registry: turns a style name (plus, for buttons and tabs, a
// control state) into a style chain and keeps each result, so that the same
// name and state give the same chain until memory runs short.
//
// A style name is the name of one of the sheet's builders. A name without a
// colon ("tabBar", "badge") is built without a state; a name ending in ":"
// ("tab:", "linkText:") is built for the state asked for. Builders live in a
// table from name to function; a subclass sheet adds names and replaces
// entries in its constructor (setBuilder), which changes what every later
// lookup of that name on that sheet returns.
//
// Control states are the platform's bit set: 0 normal, 1 highlighted,
// 2 disabled, 4 selected.
//
// One sheet is the process-wide global sheet; styles are asked for through
// it from any thread: the global slot and the sheets' tables are locked.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/Notifications.h"
#include "toolkit/style/KXStyle.h"

// The platform's control states.
enum KXControlState : unsigned {
    KXControlStateNormal = 0,
    KXControlStateHighlighted = 1,
    KXControlStateDisabled = 2,
    KXControlStateSelected = 4,
};

class KXStyleSheet {
public:
    // Builds a new chain for a control state (ignored by names without a
    // colon); null when the style does not exist for it.
    using Builder = std::function<KXStylePtr(unsigned state)>;

    // The current sheet. When none is installed, a KXDefaultStyleSheet is
    // made, installed and returned.
    static std::shared_ptr<KXStyleSheet> globalStyleSheet();
    // Installs `sheet` (null empties the slot, so that the next
    // globalStyleSheet makes a fresh default sheet).
    static void setGlobalStyleSheet(std::shared_ptr<KXStyleSheet> sheet);
    // Moves whenever what a style name gives may change: another global
    // sheet, a builder set, a sheet's kept styles let go (the next lookup
    // builds again from the colours of the moment). Between two moves, a
    // name and state give the same style: a text laid out in the same
    // generation wears the same styles.
    static uint64_t generation();

    // No cache; observes the application's memory warnings (from any sender).
    KXStyleSheet();
    virtual ~KXStyleSheet();
    KXStyleSheet(const KXStyleSheet&) = delete;
    KXStyleSheet& operator=(const KXStyleSheet&) = delete;

    // styleWithSelector(name, 0).
    KXStylePtr styleWithSelector(const std::string& name);
    // The cached chain for name and state, or the builder's new chain, which
    // is then cached under the name (state 0) or name + decimal state. Null
    // for a name the sheet has no builder for, and when the builder answers
    // null; nothing is cached then.
    KXStylePtr styleWithSelector(const std::string& name, unsigned state);

    // The builder's new chain, bypassing the cache (null for an unknown name).
    KXStylePtr buildStyle(const std::string& name, unsigned state = 0) const;

    // Empties the cache; the next lookup of any name builds again.
    void freeMemory();
    virtual void didReceiveMemoryWarning();

    // ---- the builder table ----
    // Adds or replaces the builder of a name (an empty function removes it).
    void setBuilder(const std::string& name, Builder builder);
    bool hasBuilder(const std::string& name) const;
    // A style a sheet of class S builds by name: the function is given the
    // sheet (its colours and fonts as the sheet answers them then) and the
    // state (ignored by names without a colon).
    template <class S>
    struct NamedStyle {
        const char* name;
        KXStylePtr (*build)(const S& sheet, unsigned state);
    };
    // Sets the builder of each of `styles` to build from `sheet`, which
    // outlives its builders (the sheet itself).
    template <class S, size_t N>
    void setBuilders(const S& sheet, const NamedStyle<S> (&styles)[N]) {
        for (const auto& style : styles) {
            setBuilder(style.name, [&sheet, build = style.build](unsigned state) { return build(sheet, state); });
        }
    }
    // The key a style is cached under: the name for state 0, otherwise the
    // name followed by the state in decimal ("tab:" and 4 give "tab:4").
    static std::string cacheKey(const std::string& name, unsigned state);
    // How many chains the cache holds (0 when it was never made or was freed).
    size_t cachedStyleCount() const { return styles_ ? styles_->size() : 0; }
    bool hasCachedStyle(const std::string& key) const;

private:
    std::unordered_map<std::string, Builder> builders_;
    // Made when the first style is stored; gone after freeMemory.
    std::optional<std::unordered_map<std::string, KXStylePtr>> styles_;
    core::Observation memoryWarning_;
};
