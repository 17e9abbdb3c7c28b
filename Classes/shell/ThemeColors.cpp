#include "shell/ThemeColors.h"

#include <algorithm>
#include <mutex>

#include "core/Settings.h"
#include "shell/PostStyle.h"

namespace shell {

namespace themedetail {

std::mutex& themeMutex() {
    static std::mutex m;
    return m;
}

ThemeColors& themeStore() {
    static ThemeColors colors = ThemeColors::builtIn();
    return colors;
}

void setTheme(const ThemeColors& colors) {
    {
        std::lock_guard<std::mutex> lock(themeMutex());
        themeStore() = colors;
    }
    // Styles built from now on see the new colours.
    installPostStyleSheet();
}

core::Value entryFor(const gfx::Color& c) { return core::Value{{"Red", c.r}, {"Green", c.g}, {"Blue", c.b}}; }

gfx::Color& member(ThemeColors& t, int index) {
    gfx::Color* members[] = {&t.GlobalNavBarColor, &t.GlobalForumBGColor,      &t.GlobalTitleColor,
                             &t.GlobalTextColor,   &t.GlobalSeparateLineColor, &t.KXTabStripColor,
                             &t.GlobalThreadBGColor};
    return *members[index];
}

}  // namespace themedetail

ThemeColors ThemeColors::builtIn() {
    ThemeColors t;
    t.GlobalNavBarColor = gfx::Color(0.5, 0.58, 0.69);
    t.GlobalForumBGColor = gfx::Color::white();
    t.GlobalTitleColor = gfx::Color::grey(0.3);
    t.GlobalTextColor = gfx::Color::grey(0.4);
    t.GlobalSeparateLineColor = gfx::Color::grey(0.85);
    t.KXTabStripColor = gfx::Color(0.467, 0.549, 0.659);
    t.GlobalThreadBGColor = gfx::Color(0.89, 0.9, 0.92);
    t.postTextColor = gfx::Color::black();
    t.quoteTextColor = gfx::Color::grey(0.5);
    t.themeSecondaryTextColor = gfx::Color::grey(0.6);
    t.themeTimeTextColor = gfx::Color(0.34, 0.42, 0.58);
    return t;
}

ThemeColors themeColors() {
    std::lock_guard<std::mutex> lock(themedetail::themeMutex());
    return themedetail::themeStore();
}

void ZBColorManager::InitialColorReference(core::Settings& settings) {
    for (const char* key : kEntryKeys) {
        if (settings.exists(key)) return;
    }
    ThemeColors t = ThemeColors::builtIn();
    int i = 0;
    for (const char* key : kEntryKeys) settings.set(key, themedetail::entryFor(themedetail::member(t, i++)));
}

void ZBColorManager::LoadCurrentColorStyle(core::Settings& settings) {
    ThemeColors t = ThemeColors::builtIn();
    int i = 0;
    for (const char* key : kEntryKeys) {
        gfx::Color& c = themedetail::member(t, i++);
        const core::Value entry = settings.valueForKey(key);
        if (!entry.isDict()) continue;
        auto component = [&](const char* name) { return std::clamp(entry[name].doubleValue(), 0.0, 1.0); };
        c = gfx::Color(component("Red"), component("Green"), component("Blue"));
    }
    t.themeSecondaryTextColor = t.GlobalTextColor;
    t.themeTimeTextColor = t.GlobalTextColor;
    t.postTextColor = t.GlobalTextColor;
    t.quoteTextColor = t.GlobalTitleColor;
    themedetail::setTheme(t);
}

void ZBColorManager::ResetColorToDefault(core::Settings& settings) {
    settings.set(kEnableCustomColorKey, false);
    themedetail::setTheme(ThemeColors::builtIn());
}

void ZBColorManager::applyColorTheme(core::Settings& settings) {
    if (!settings.exists(kEnableCustomColorKey)) InitialColorReference(settings);
    if (settings.boolForKey(kEnableCustomColorKey, false))
        LoadCurrentColorStyle(settings);
    else
        ResetColorToDefault(settings);
}

}  // namespace shell
