// Texts and small views the shell hands to the list screens: connector
// values read as text, dates for lists, post texts without the program's own
// signature line, and the busy item of a loading list.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Value.h"

namespace core::date {
class Locale;
}
namespace ui {
class BarButtonItem;
}

namespace shell {

struct DeviceInfo;

// The element at `index` as text: a text as it stands, data decoded (UTF-8,
// else ISO-2022-JP), a dictionary's value under `key` read the same way;
// nothing past the end or for anything else.
std::optional<std::string> getStrFromArrayWithIndexForKey(const core::Value& array, size_t index, std::string_view key);

// A moment (seconds since 1970) in the locale's medium date and short time
// styles; today's date becomes "Today", a date of the current year loses the
// year. `now` is the present moment. "" for no date.
std::string stringFromISODate(std::optional<double> date, const core::date::Locale& locale, double now);

// The setting holding the product's web address used by the linked signature.
inline constexpr const char* kProductWebAddressKey = "ZBProductWebAddress";

// The text without the program's default signature: when the text ends with
// "Sent from my <model> using <name>" or its linked form
// "Sent from my <model> using [URL=http://<address>]<name>[/URL]", every copy
// of that signature goes; any other text comes back unchanged.
std::string removeSignature(std::string_view text, const DeviceInfo& device, std::string_view productAddress);

// A topic prefix as lists and the thread page show it: its first eight
// characters (not bytes).
std::string shortPrefix(const std::string& prefix);

// The busy item a list puts in place of its right button while it loads: a
// started white spinner of 24 by 24 points.
std::shared_ptr<ui::BarButtonItem> reoladingData();

}  // namespace shell
