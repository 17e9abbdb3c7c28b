// NSDate(KXCategory): dates written for people, relative to now.
//
// Dates are moments in seconds since 1970 (what a core::Value date holds).
// Every pattern and word passes through the toolkit's localisation table
// (KXToolkitLocalizedString), so a translation may change a pattern, and is
// written in the preferred locale (KXPreferredLocale). Years are always the
// calendar year ("yyyy"), never the year of the week, which differs in the
// last and first days of a year. The operations that compare with now take
// `now` as an optional last argument (tests); by default the clock's.
#pragma once

#include <string>

#include "core/DateFormat.h"

namespace NSDateKXCategory {

// Today at local midnight.
double dateWithToday();
double dateWithToday(double now);
// The date's day at local midnight.
double dateAtMidnight(double date);

// "h:mm a": "9:04 AM".
std::string formatTime(double date);
// "EEEE, LLLL d, yyyy": "Monday, December 30, 2013".
std::string formatDate(double date);
// s = |date − now| in whole seconds: s ≤ 86399 → formatTime; s > 604799 →
// "M/d/yy"; otherwise "EEEE".
std::string formatShortTime(double date);
std::string formatShortTime(double date, double now);
// s ≤ 86399 → formatTime; s > 604799 → "MMM d h:mm a"; otherwise "EEE h:mm a".
std::string formatDateTime(double date);
std::string formatDateTime(double date, double now);
// "just a moment ago", "%d seconds ago", "about a minute ago", "%d minutes
// ago", "about an hour ago", "%d hours ago" (rounded to the nearest hour),
// then formatDateTime; the same words for past and future dates.
std::string formatRelativeTime(double date);
std::string formatRelativeTime(double date, double now);
// "Today" when the date's day, month and year equal `today`'s, else
// "Yesterday" when they equal `yesterday`'s, else "MMMM d".
std::string formatDay(double date, const core::date::Components& today, const core::date::Components& yesterday);
// "MMMM".
std::string formatMonth(double date);
// "yyyy".
std::string formatYear(double date);

}  // namespace NSDateKXCategory
