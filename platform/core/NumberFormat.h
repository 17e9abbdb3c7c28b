// Numbers written for people.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace core::number {

// The integer with the locale's grouping separator: "12,345" in English,
// "12.345" in German. The locale is named as in date::Locale::named(); English
// when empty, "C", or not installed.
std::string grouped(int64_t value, std::string_view localeName = "en");
// The same in the locale named by LC_ALL, else LC_NUMERIC, else LANG.
std::string groupedCurrent(int64_t value);

}  // namespace core::number
