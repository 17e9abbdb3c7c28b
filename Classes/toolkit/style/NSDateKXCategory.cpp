/*
 * Turns dates, held as seconds in a double, into localized text, and finds the start of a local
 * day. Patterns and phrases are looked up in the toolkit's string table first. The age-based
 * formatters measure the distance to `now` in whole seconds and pick a pattern from it; their
 * overloads without `now` read the clock once and pass it on.
 */
#include "toolkit/style/NSDateKXCategory.h"

#include <cmath>
#include <cstdint>

#include "core/Format.h"
#include "toolkit/style/KXGlobal.h"

namespace NSDateKXCategory {

namespace {

// Formats with a pattern from the toolkit's table in the preferred locale.
// (The platform keeps the locales; a pattern costs nothing to keep apart.)
std::string formatWith(double date, std::string_view patternKey) {
    const std::string pattern = KXToolkitLocalizedString(patternKey);
    return core::date::format(date, pattern, *KXPreferredLocale());
}

// Whole seconds between the date and now, whichever comes first.
int64_t secondsApart(double date, double now) {
    double s = std::fabs(date - now);
    // NaN and infinite distances count as the greatest age, so they take the oldest branch. They
    // and anything from 9.2e18 up must not reach the cast, which is undefined outside the int64_t
    // range.
    if (!std::isfinite(s)) return INT64_MAX;
    return s >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(s);
}

std::string localizedCount(std::string_view formatKey, int64_t count) {
    return core::format(KXToolkitLocalizedString(formatKey), {core::Value(count)});
}

// The time alone within a day of now, `withinWeek` within a week, `older`
// beyond.
std::string formatByAge(double date, double now, std::string_view withinWeek, std::string_view older) {
    const int64_t s = secondsApart(date, now);
    // Elapsed time decides, not the calendar: 23:00 seen at 01:00 the next day is 7200 seconds
    // away and still shows the time alone.
    if (s <= 86399) return formatTime(date);
    return formatWith(date, s > 604799 ? older : withinWeek);
}

}  // namespace

double dateWithToday() { return dateWithToday(core::date::now()); }

double dateWithToday(double now) { return core::date::startOfLocalDay(now); }

double dateAtMidnight(double date) { return core::date::startOfLocalDay(date); }

std::string formatTime(double date) { return formatWith(date, "h:mm a"); }

std::string formatDate(double date) { return formatWith(date, "EEEE, LLLL d, yyyy"); }

std::string formatShortTime(double date) { return formatShortTime(date, core::date::now()); }

std::string formatShortTime(double date, double now) { return formatByAge(date, now, "EEEE", "M/d/yy"); }

std::string formatDateTime(double date) { return formatDateTime(date, core::date::now()); }

std::string formatDateTime(double date, double now) {
    return formatByAge(date, now, "EEE h:mm a", "MMM d h:mm a");
}

std::string formatRelativeTime(double date) { return formatRelativeTime(date, core::date::now()); }

std::string formatRelativeTime(double date, double now) {
    const int64_t s = secondsApart(date, now);
    if (s <= 1) return KXToolkitLocalizedString("just a moment ago");
    if (s <= 59) return localizedCount("%d seconds ago", s);
    if (s <= 119) return KXToolkitLocalizedString("about a minute ago");
    if (s < 3600) return localizedCount("%d minutes ago", s / 60);
    if (s <= 5399) return KXToolkitLocalizedString("about an hour ago");
    // Adding half an hour rounds to the nearest hour: 8999 seconds gives 2, 9000 gives 3. Minutes
    // above are cut instead, so 179 seconds gives 2.
    if (s <= 86399) return localizedCount("%d hours ago", (s + 1800) / 3600);
    // At least 86400 seconds apart here, so the result always carries a weekday or a month and
    // day.
    return formatDateTime(date, now);
}

// The caller supplies both reference days, and they are compared by local day, month and year, so
// the time of day plays no part.
std::string formatDay(double date, const core::date::Components& today, const core::date::Components& yesterday) {
    const core::date::Components c = core::date::localComponents(date);
    auto sameDay = [&](const core::date::Components& o) {
        return c.day == o.day && c.month == o.month && c.year == o.year;
    };
    if (sameDay(today)) return KXToolkitLocalizedString("Today");
    if (sameDay(yesterday)) return KXToolkitLocalizedString("Yesterday");
    return formatWith(date, "MMMM d");
}

std::string formatMonth(double date) { return formatWith(date, "MMMM"); }

std::string formatYear(double date) { return formatWith(date, "yyyy"); }

}  // namespace NSDateKXCategory
