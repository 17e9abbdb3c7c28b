/*
 * Checks date conversion, calendar arithmetic, pattern and style formatting, locale lookup and ISO
 * 8601 parsing against fixed expected values. The fixture switches the process to a zone at
 * UTC+05:30 before each test and restores the former setting afterwards, so local results don't
 * depend on the machine. Most tests start from one shared moment, kMarch5, whose UTC and local
 * clock times differ. The German and Japanese tests skip themselves when the system lacks those
 * locales.
 */
#include "core/DateFormat.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

using namespace core::date;

namespace {

// Runs each test in a fixed zone without daylight saving time: UTC+05:30.
class DateTest : public testing::Test {
protected:
    void SetUp() override {
        // setenv may invalidate the pointer getenv returned, so the text is copied into saved_
        // first.
        const char* old = std::getenv("TZ");
        if (old) saved_ = old;
        // POSIX counts offsets westward, so -5:30 means five and a half hours ahead of UTC.
        setenv("TZ", "<+0530>-5:30", 1);
        // Changing TZ alone need not reach the C library's conversions; tzset makes it read the
        // variable again.
        tzset();
    }
    void TearDown() override {
        // An empty TZ differs from an unset one, so a variable that was absent is removed, not set
        // to "".
        if (saved_) setenv("TZ", saved_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // 2013-03-05 09:04:07 in the test zone (a Tuesday).
    static constexpr double kMarch5 = 1362454447;

private:
    // Stays empty when TZ was not set before the test.
    std::optional<std::string> saved_;
};

}  // namespace

// The reference date is 2001-01-01 00:00 UTC, 978307200 seconds after the 1970 epoch. Negative and
// fractional values must survive the round trip.
TEST_F(DateTest, ReferenceDateConversions) {
    EXPECT_EQ(fromReferenceDate(0), 978307200.0);
    EXPECT_EQ(toReferenceDate(978307200.0), 0.0);
    EXPECT_EQ(toReferenceDate(fromReferenceDate(-12.5)), -12.5);
    EXPECT_NEAR(now(), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST_F(DateTest, LocalComponents) {
    const Components c = localComponents(kMarch5);
    // The last field is the weekday, counted from Sunday as 1, so Tuesday is 3.
    EXPECT_EQ(c, (Components{2013, 3, 5, 9, 4, 7, 3}));
    EXPECT_EQ(fromLocalComponents(c), kMarch5);
    // Fractions of a second do not round up.
    EXPECT_EQ(localComponents(kMarch5 + 0.999).second, 7);
    // Out-of-range fields carry over.
    EXPECT_EQ(localComponents(fromLocalComponents({2013, 1, 32, 0, 0, 0})), (Components{2013, 2, 1, 0, 0, 0, 6}));
    // Before 1970.
    EXPECT_EQ(localComponents(-86400.0 * 365).year, 1969);
}

TEST_F(DateTest, SameDayAndYearFollowTheLocalZone) {
    // 23:30 and 00:30 local: one UTC day, two local days.
    const double lateEvening = 1362504600;  // 2013-03-05 17:30 UTC = 23:00 local
    const double afterMidnight = lateEvening + 3600;  // 00:00 local, 6 March
    EXPECT_FALSE(isSameLocalDay(lateEvening, afterMidnight));
    EXPECT_TRUE(isSameLocalDay(kMarch5, lateEvening));
    // Local midnight lies 9 h 4 min 7 s before kMarch5.
    EXPECT_EQ(startOfLocalDay(lateEvening), kMarch5 - (9 * 3600 + 4 * 60 + 7));
    // Midnight belongs to the day it begins, so it maps to itself.
    EXPECT_EQ(startOfLocalDay(afterMidnight), afterMidnight);

    // One second later it is 2013 locally but still 18:30 on 31 December in UTC, so comparing UTC
    // years would wrongly give a match.
    const double newYearsEve = fromLocalComponents({2012, 12, 31, 23, 59, 59});
    EXPECT_FALSE(isSameLocalYear(newYearsEve, newYearsEve + 1));
    EXPECT_TRUE(isSameLocalYear(newYearsEve, fromLocalComponents({2012, 1, 1, 0, 0, 0})));
}

// Quoted text is copied literally, a doubled quote yields one apostrophe inside or outside quotes,
// and an unclosed quote runs to the end of the pattern.
TEST_F(DateTest, PatternsInEnglish) {
    struct Case {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"h:mm a", "9:04 AM"},
        {"hh:mm:ss a", "09:04:07 AM"},
        {"HH:mm:ss", "09:04:07"},
        {"H:m:s", "9:4:7"},
        {"EEEE, LLLL d, yyyy", "Tuesday, March 5, 2013"},
        {"EEEE, LLLL d, YYYY", "Tuesday, March 5, 2013"},
        {"MMM d h:mm a", "Mar 5 9:04 AM"},
        {"EEE h:mm a", "Tue 9:04 AM"},
        {"E", "Tue"},
        {"M/d/yy", "3/5/13"},
        {"MMMM d", "March 5"},
        {"MMMM", "March"},
        {"yyyy", "2013"},
        {"yyyy-d-M", "2013-5-3"},
        {"dd.MM.yy", "05.03.13"},
        {"yyyyMMdd'T'HH:mm:ss", "20130305T09:04:07"},
        {"EEEE 'at' h:mm a", "Tuesday at 9:04 AM"},
        {"h 'o''clock'", "9 o'clock"},
        {"''h''", "'9'"},
        {"'unterminated", "unterminated"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(format(kMarch5, c.pattern), c.expected) << c.pattern;
}

// Hour 0 and hour 12 both print as 12, and only the AM or PM marker tells them apart.
TEST_F(DateTest, TwelveHourClock) {
    EXPECT_EQ(format(fromLocalComponents({2013, 3, 5, 0, 30, 0}), "h:mm a"), "12:30 AM");
    EXPECT_EQ(format(fromLocalComponents({2013, 3, 5, 12, 0, 0}), "h:mm a"), "12:00 PM");
    EXPECT_EQ(format(fromLocalComponents({2013, 3, 5, 23, 59, 0}), "h:mm a"), "11:59 PM");
}

// 2012-12-31 belongs to the first week of 2013; the year printed must still be 2012.
TEST_F(DateTest, NewYearWeekYearTrap) {
    const double dec31 = fromLocalComponents({2012, 12, 31, 12, 0, 0});
    EXPECT_EQ(format(dec31, "yyyy"), "2012");
    EXPECT_EQ(format(dec31, "YYYY"), "2012");
    EXPECT_EQ(format(dec31, "EEEE, LLLL d, YYYY"), "Monday, December 31, 2012");
    EXPECT_EQ(format(dec31, "yy"), "12");
    // The year keeps its leading zero. By ISO weeks this day belongs to 2004, so a week-based year
    // would print 04.
    EXPECT_EQ(format(fromLocalComponents({2005, 1, 1, 0, 0, 0}), "yy"), "05");
}

// The first style governs the date and the second the time. None drops its part together with the
// joining space, and a Medium time adds seconds to a Short one.
TEST_F(DateTest, Styles) {
    const Locale& en = Locale::english();
    EXPECT_EQ(formatStyle(kMarch5, Style::Medium, Style::None, en), "Mar 5, 2013");
    EXPECT_EQ(formatStyle(kMarch5, Style::Long, Style::None, en), "March 5, 2013");
    EXPECT_EQ(formatStyle(kMarch5, Style::Short, Style::None, en), "3/5/13");
    EXPECT_EQ(formatStyle(kMarch5, Style::None, Style::Short, en), "9:04 AM");
    EXPECT_EQ(formatStyle(kMarch5, Style::Medium, Style::Short, en), "Mar 5, 2013 9:04 AM");
    EXPECT_EQ(formatStyle(kMarch5, Style::None, Style::Medium, en), "9:04:07 AM");
    EXPECT_EQ(formatStyle(kMarch5, Style::None, Style::None, en), "");
}

TEST_F(DateTest, LocalesFallBackToEnglish) {
    for (const char* name : {"", "C", "POSIX", "en", "en_US.UTF-8", "xx_YY", "../../etc"}) {
        auto l = Locale::named(name);
        // Unknown or malformed names must still yield a locale; the assertion stops the test
        // before a null one is dereferenced.
        ASSERT_TRUE(l) << name;
        EXPECT_TRUE(l->isEnglish()) << name;
        EXPECT_EQ(l->monthName(3), "March");
    }
    EXPECT_EQ(Locale::english().shortWeekdayName(1), "Sun");
    EXPECT_EQ(Locale::english().weekdayName(7), "Saturday");
    // Months run from 1 to 12, and a number outside that range gives an empty name.
    EXPECT_EQ(Locale::english().monthName(13), "");
    EXPECT_EQ(Locale::english().monthName(0), "");
}

// Uses the C library's data when the German locale is installed.
TEST_F(DateTest, GermanFromTheCLibrary) {
    // The probe only finds out whether the data is installed, so it is freed at once.
    locale_t probe = newlocale(LC_TIME_MASK, "de_DE.UTF-8", nullptr);
    if (!probe) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(probe);
    auto de = Locale::named("de_DE");
    ASSERT_FALSE(de->isEnglish());
    // The name is expected in UTF-8 although "de_DE" gives no codeset.
    EXPECT_EQ(de->monthName(3), "M\xC3\xA4rz");
    EXPECT_EQ(de->weekdayName(3), "Dienstag");
    EXPECT_EQ(format(kMarch5, "EEEE, d. MMMM yyyy", *de), "Dienstag, 5. M\xC3\xA4rz 2013");
    EXPECT_EQ(formatStyle(kMarch5, Style::Medium, Style::Short, *de), "05.03.2013 09:04");
    EXPECT_EQ(formatStyle(kMarch5, Style::Long, Style::None, *de), "5 M\xC3\xA4rz 2013");
}

TEST_F(DateTest, ParseIso8601) {
    struct Case {
        const char* text;
        // Expected result when a zone suffix counts: 09:04:07+08:00 is 01:04:07 UTC, or
        // 1362445447. An empty optional means the text is refused.
        std::optional<double> honour;
        // Expected result when the wall clock is read as local time: whatever follows the seconds
        // is dropped, even junk or a fraction. Impossible fields such as 29 February 2013 or hour
        // 24 are still refused, not carried over.
        std::optional<double> ignore;
    } cases[] = {
        {"20130305T09:04:07", kMarch5, kMarch5},
        {"20130305T090407", kMarch5, kMarch5},
        {"2013-03-05T09:04:07", kMarch5, kMarch5},
        {"2013-03-05 09:04:07", kMarch5, kMarch5},
        {" 20130305T09:04:07 ", kMarch5, kMarch5},
        {"20130305T09:04:07+08:00", 1362445447, kMarch5},
        {"20130305T09:04:07+0800", 1362445447, kMarch5},
        {"20130305T09:04:07+08", 1362445447, kMarch5},
        {"2013-03-05T09:04:07Z", 1362474247, kMarch5},
        {"2013-03-05T09:04:07-01:30", 1362474247 + 5400, kMarch5},
        {"2013-03-05T09:04:07.25Z", 1362474247.25, kMarch5},
        {"20120229T00:00:00Z", 1330473600, 1330473600 - 19800},
        {"20130305T09:04:07 junk", std::nullopt, kMarch5},
        {"20130305T09:04:07+8", std::nullopt, kMarch5},
        {"20130305T09:04:07+08:00:00", std::nullopt, kMarch5},
        {"20130305T09:04:07.", std::nullopt, kMarch5},
        {"20130229T00:00:00", std::nullopt, std::nullopt},
        {"20131305T09:04:07", std::nullopt, std::nullopt},
        {"20130305T24:00:00", std::nullopt, std::nullopt},
        {"20130305T09:60:00", std::nullopt, std::nullopt},
        {"20130305T09:04", std::nullopt, std::nullopt},
        {"2013-0305T09:04:07", std::nullopt, std::nullopt},
        {"20130305", std::nullopt, std::nullopt},
        {"x20130305T09:04:07", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseIso8601(c.text, Zone::Honour), c.honour) << c.text;
        EXPECT_EQ(parseIso8601(c.text, Zone::Ignore), c.ignore) << c.text;
    }
}

TEST_F(DateTest, LocalIsoOutput) {
    EXPECT_EQ(formatIso8601Local(kMarch5), "20130305T09:04:07");
    EXPECT_EQ(formatIso8601Local(kMarch5 + 0.9), "20130305T09:04:07");
    EXPECT_EQ(parseIso8601(formatIso8601Local(kMarch5)), kMarch5);
    // The same moment written in another zone shows that zone's wall clock.
    setenv("TZ", "UTC0", 1);
    // The local clock now equals UTC, 5:30 behind the fixture's zone, so 09:04:07 becomes
    // 03:34:07. TearDown undoes the change.
    tzset();
    EXPECT_EQ(formatIso8601Local(kMarch5), "20130305T03:34:07");
}

// A year-first locale, when installed: long date from the numeric one, short time without seconds.
TEST_F(DateTest, JapaneseFromTheCLibrary) {
    locale_t probe = newlocale(LC_TIME_MASK, "ja_JP.UTF-8", nullptr);
    if (!probe) GTEST_SKIP() << "ja_JP.UTF-8 is not installed";
    freelocale(probe);
    auto ja = Locale::named("ja_JP.UTF-8");
    ASSERT_FALSE(ja->isEnglish());
    // The literals are split because a digit right after a hex escape would be read as part of it.
    // Month and day carry no leading zero here, unlike the hour and minute below.
    EXPECT_EQ(formatStyle(kMarch5, Style::Long, Style::None, *ja), "2013\xE5\xB9\xB4" "3\xE6\x9C\x88" "5\xE6\x97\xA5");
    EXPECT_EQ(formatStyle(kMarch5, Style::None, Style::Short, *ja), "09\xE6\x99\x82" "04\xE5\x88\x86");
    EXPECT_EQ(format(kMarch5, "EEE", *ja), "\xE7\x81\xAB");
}
