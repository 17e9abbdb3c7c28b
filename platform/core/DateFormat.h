// Dates: moments as seconds since 1970-01-01 00:00 UTC (a Value::date holds
// them), their local calendar components, texts in the user's locale and the
// ISO 8601 forms the forum connectors speak.
//
// "Local" is the C library's local time zone (TZ is respected; call tzset()
// after changing it). The calendar is the Gregorian one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace core::date {

// Seconds from 1970-01-01 to 2001-01-01, the reference of the stored form.
inline constexpr double kReferenceDateOffset = 978307200.0;

inline double fromReferenceDate(double secondsSince2001) { return secondsSince2001 + kReferenceDateOffset; }
inline double toReferenceDate(double secondsSince1970) { return secondsSince1970 - kReferenceDateOffset; }

// The current moment.
double now();

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month
// 1-12), for any year; negative before 1970.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);

struct Components {
    int year = 1970;
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int hour = 0;     // 0-23
    int minute = 0;
    int second = 0;
    int weekday = 5;  // 1 = Sunday ... 7 = Saturday
    bool operator==(const Components&) const = default;
};

// The moment's calendar components in the local time zone.
Components localComponents(double t);
// The moment of local components (weekday ignored; out-of-range fields carry
// over, as mktime does: day 32 is the next month's first).
double fromLocalComponents(const Components& c);
// Local midnight that starts the moment's day.
double startOfLocalDay(double t);
bool isSameLocalDay(double a, double b);
bool isSameLocalYear(double a, double b);

// Names and patterns of one locale. English unless a locale's data from the C
// library is installed and asked for.
class Locale {
public:
    // English (United States): "Mar 5, 2013", "March 5, 2013", "9:04 AM".
    static const Locale& english();
    // A named locale ("de_DE", "fr_FR.UTF-8", "ja"); English when the C library
    // has no data for it, and for "C", "POSIX" and plain English names.
    static std::shared_ptr<const Locale> named(std::string_view name);
    // The locale named by LC_ALL, else LC_TIME, else LANG.
    static std::shared_ptr<const Locale> current();

    const std::string& name() const { return name_; }
    bool isEnglish() const { return english_; }

    // Names; month 1-12, weekday 1 = Sunday ... 7 = Saturday.
    const std::string& monthName(int month) const;            // MMMM: "March"
    const std::string& standaloneMonthName(int month) const;  // LLLL (nominative where the language has cases)
    const std::string& shortMonthName(int month) const;       // MMM: "Mar"
    const std::string& weekdayName(int weekday) const;        // EEEE: "Tuesday"
    const std::string& shortWeekdayName(int weekday) const;   // EEE: "Tue"
    const std::string& amSymbol() const { return am_; }
    const std::string& pmSymbol() const { return pm_; }

    // Patterns of the styles, in the pattern language of format(). Other
    // locales than English take their numeric date and their time from the C
    // library's D_FMT and T_FMT, and write the long date as "d MMMM yyyy"
    // (where the numeric date starts with the year, as that date without
    // leading zeros: "2013年3月5日").
    const std::string& shortDatePattern() const { return shortDate_; }    // "M/d/yy"
    const std::string& mediumDatePattern() const { return mediumDate_; }  // "MMM d, yyyy"
    const std::string& longDatePattern() const { return longDate_; }      // "MMMM d, yyyy"
    const std::string& shortTimePattern() const { return shortTime_; }    // "h:mm a"
    const std::string& mediumTimePattern() const { return mediumTime_; }  // "h:mm:ss a"

    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

private:
    Locale() = default;
    friend struct LocaleBuilder;

    std::string name_;
    bool english_ = true;
    std::string months_[12], standaloneMonths_[12], shortMonths_[12];
    std::string weekdays_[7], shortWeekdays_[7];
    std::string am_ = "AM", pm_ = "PM";
    std::string shortDate_, mediumDate_, longDate_, shortTime_, mediumTime_;
};

// Formats a moment in local time with a pattern:
//   yyyy year (yy: two digits; y: as many as needed) - always the calendar
//        year; Y is read as y, never as the year of the week
//   MMMM month name, MMM short name, MM two digits, M number; LLLL/LLL/LL/L the
//        stand-alone forms
//   dd day of month, two digits; d day
//   EEEE weekday name; EEE (and E, EE) short name
//   HH hour 00-23, H 0-23; hh hour 01-12, h 1-12
//   mm minute, two digits; m minute; ss second, two digits; s second
//   a AM/PM symbol
//   'text' literal text ('' is one quote); other letters and signs as they are
std::string format(double t, std::string_view pattern, const Locale& locale = Locale::english());

enum class Style { None, Short, Medium, Long };
// The moment in the locale's date style and time style, separated by a blank
// (English: medium + short = "Mar 5, 2013 9:04 AM"). Long time is medium time.
std::string formatStyle(double t, Style dateStyle, Style timeStyle, const Locale& locale = Locale::english());

enum class Zone {
    Honour,  // a zone suffix (Z, +08:00, +0800, +08) fixes the moment; none means local
    Ignore,  // the wall-clock fields are read as local time whatever follows them
};
// Parses ISO 8601 date-times as the connectors send them: "20130305T09:04:07",
// "2013-03-05T09:04:07", basic or extended time, optional fraction of a second,
// optional zone. Nothing for anything else or impossible dates.
std::optional<double> parseIso8601(std::string_view text, Zone zone = Zone::Honour);
// The zone-less local form "20130305T09:04:07" that requests carry.
std::string formatIso8601Local(double t);

}  // namespace core::date
