/*
 * Turns connector values, moments, post texts and topic prefixes into the strings that screens
 * show, and builds the spinner item for a bar. The functions keep no state between calls, and the
 * present moment, the locale and the device's names come in as arguments. Input that doesn't fit
 * gives an empty optional, an empty string or the text unchanged, so callers need no error path.
 */
#include "shell/ShellText.h"

#include "core/DateFormat.h"
#include "core/Format.h"
#include "services/NSStringZubrik.h"
#include "services/ShellState.h"
#include "shell/AppSettings.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"

namespace shell {

std::optional<std::string> getStrFromArrayWithIndexForKey(const core::Value& array, size_t index,
                                                          std::string_view key) {
    if (!array.isArray() || index >= array.size()) return std::nullopt;
    const core::Value& element = array[index];
    if (element.isString() || element.isData()) return ShellState::getStrFromData(element);
    if (element.isDict()) {
        // Only one level is opened: a number, list or further dictionary under the key falls
        // through to nullopt.
        const core::Value& value = element[key];
        if (value.isString() || value.isData()) return ShellState::getStrFromData(value);
    }
    return std::nullopt;
}

std::string stringFromISODate(std::optional<double> date, const core::date::Locale& locale, double now) {
    if (!date) return {};
    using core::date::Style;
    std::string text = core::date::formatStyle(*date, Style::Medium, Style::Short, locale);
    // The date formatted alone is the piece to look for inside the combined text, wherever the
    // locale puts it. If it isn't found there, the text stays as formatted.
    const std::string day = core::date::formatStyle(*date, Style::Medium, Style::None, locale);
    if (core::date::isSameLocalDay(*date, now)) {
        const size_t at = text.find(day);
        if (at != std::string::npos) text.replace(at, day.size(), NSStringZubrik::ZBdisplayInEnglish("Today"));
        return text;
    }
    // The blank belongs to the search, so "2024 " goes as a whole and leaves no double space. A
    // year followed by anything else is kept.
    const std::string year = core::date::format(now, "yyyy", locale) + " ";
    if (core::date::isSameLocalYear(*date, now)) {
        const size_t at = text.find(year);
        if (at != std::string::npos) text.erase(at, year.size());
    }
    return text;
}

namespace shelltextdetail {

bool endsWith(std::string_view text, std::string_view tail) {
    return !tail.empty() && text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The part must not be empty, since an empty one would be found at the same place forever;
// endsWith refuses an empty tail, which keeps removeSignature within that rule.
std::string removeAll(std::string_view text, std::string_view part) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, from)) {
        out.append(text.substr(from, at - from));
        from = at + part.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace shelltextdetail

std::string removeSignature(std::string_view text, const DeviceInfo& device, std::string_view productAddress) {
    const std::string plain = core::format(NSStringZubrik::ZBdisplayInEnglish("Sent from my %@ using %@"),
                                           {core::Value(device.model), core::Value(device.displayName)});
    const std::string linked = core::format(
        NSStringZubrik::ZBdisplayInEnglish("Sent from my %@ using [URL=http://%@]%@[/URL]"),
        {core::Value(device.model), core::Value(std::string(productAddress)), core::Value(device.displayName)});
    for (const std::string& signature : {plain, linked}) {
        if (shelltextdetail::endsWith(text, signature)) return shelltextdetail::removeAll(text, signature);
    }
    return std::string(text);
}

std::string shortPrefix(const std::string& prefix) {
    // Stop before the ninth UTF-8 lead byte.
    size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a character and aren't counted, so the cut never splits
    // one. "Übersicht" has nine characters in ten bytes: the ninth starts at byte 9, and the nine
    // bytes of "Übersich" are returned.
    for (size_t i = 0; i < prefix.size(); ++i) {
        if ((static_cast<unsigned char>(prefix[i]) & 0xC0) == 0x80) continue;
        if (++chars > 8) return prefix.substr(0, i);
    }
    return prefix;
}

std::shared_ptr<ui::BarButtonItem> reoladingData() {
    auto spinner =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::White, ui::Rect(0, 0, 24, 24));
    spinner->startAnimating();
    return ui::BarButtonItem::withCustomView(spinner);
}

}  // namespace shell
