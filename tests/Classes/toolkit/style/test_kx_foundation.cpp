/*
 * Checks the helpers for dates, strings, arrays, colours, fonts and images, mostly through tables
 * of inputs with their expected results. The cases gather at thresholds and odd input: the second
 * before a unit changes, malformed queries, greys without a hue, unknown content modes. Date tests
 * pass in the current time where a function accepts it, so their results do not depend on the day
 * they run. The image tests draw into bitmaps and read single pixels back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/DateFormat.h"
#include "core/Settings.h"
#include "graphics/Context.h"
#include "graphics/Font.h"
#include "toolkit/style/NSArrayKXCategory.h"
#include "toolkit/style/NSDateKXCategory.h"
#include "toolkit/style/NSStringKXCategory.h"
#include "toolkit/style/UIColorCategory.h"
#include "toolkit/style/UIFontKXCategory.h"
#include "toolkit/style/UIImageKXCategory.h"

using gfx::Color;
using gfx::ContentMode;
using gfx::Rect;

namespace {

// ------------------------------------------------------------------------ dates

class DateTest : public ::testing::Test {
protected:
    // English names whatever the environment says.
    void SetUp() override {
        core::Settings::shared().set("AppleLanguages", core::Value(std::vector<core::Value>{"en"}));
    }
    // The settings object is shared by the whole process, so the language must not stay behind for
    // other tests.
    void TearDown() override { core::Settings::shared().remove("AppleLanguages"); }

    // Takes local time and gives the instant in seconds. Noon as the default keeps a date on its
    // day even if a clock change moves it by an hour.
    static double at(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
        core::date::Components c;
        c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
        return core::date::fromLocalComponents(c);
    }
};

TEST_F(DateTest, RelativeTimeSteps) {
    const double now = at(2013, 3, 5, 12);
    const std::string dateTime = NSDateKXCategory::formatDateTime(now - 86400, now);
    // Seconds and minutes are cut off, hours are rounded: 179 seconds is 2 minutes, but 5400
    // seconds is 1.5 hours and reads as 2. For the same reason 86399 seconds gives 24 hours. From
    // a full day on, the text is the one formatDateTime writes.
    struct Case {
        double seconds;
        std::string text;
    } cases[] = {
        {0, "just a moment ago"},
        {1, "just a moment ago"},
        {1.9, "just a moment ago"},  // whole seconds
        {2, "2 seconds ago"},
        {59, "59 seconds ago"},
        {60, "about a minute ago"},
        {119, "about a minute ago"},
        {120, "2 minutes ago"},
        {179, "2 minutes ago"},
        {3599, "59 minutes ago"},
        {3600, "about an hour ago"},
        {5399, "about an hour ago"},
        {5400, "2 hours ago"},
        {9000, "3 hours ago"},   // 2.5 hours rounds up
        {8999, "2 hours ago"},
        {86399, "24 hours ago"},
        {86400, dateTime},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSDateKXCategory::formatRelativeTime(now - c.seconds, now), c.text) << c.seconds;
        // The same words serve for a date in the future.
        if (c.seconds < 86400) {
            EXPECT_EQ(NSDateKXCategory::formatRelativeTime(now + c.seconds, now), c.text) << c.seconds;
        }
    }
}

// Both functions change form at one day (86400 seconds) and at one week (604800), and the exact
// threshold already belongs to the longer form.
TEST_F(DateTest, ShortTimeAndDateTimeThresholds) {
    const double now = at(2013, 3, 5, 12);  // a Tuesday
    EXPECT_EQ(NSDateKXCategory::formatShortTime(now - 3600, now), "11:00 AM");
    // This instant is 12:00:01 on Monday, yet it shows only a time because it is one second short
    // of a full day.
    EXPECT_EQ(NSDateKXCategory::formatShortTime(now - 86399, now), "12:00 PM");
    EXPECT_EQ(NSDateKXCategory::formatShortTime(now - 86400, now), "Monday");
    // One second short of a week still gives a weekday name, here the same one as today's.
    EXPECT_EQ(NSDateKXCategory::formatShortTime(now - 604799, now), "Tuesday");
    EXPECT_EQ(NSDateKXCategory::formatShortTime(now - 604800, now), "2/26/13");
    EXPECT_EQ(NSDateKXCategory::formatDateTime(now - 60, now), "11:59 AM");
    EXPECT_EQ(NSDateKXCategory::formatDateTime(now - 2 * 86400, now), "Sun 12:00 PM");
    EXPECT_EQ(NSDateKXCategory::formatDateTime(now - 604800, now), "Feb 26 12:00 PM");
    // A date ahead is measured by its distance too, so a week in the future also takes the form
    // with month and day.
    EXPECT_EQ(NSDateKXCategory::formatDateTime(now + 604800, now), "Mar 12 12:00 PM");
}

TEST_F(DateTest, CalendarYearAroundNewYear) {
    // 30 December 2013 belongs to week 1 of 2014 and 1 January 2016 to the
    // last week of 2015: the year written is the calendar year.
    EXPECT_EQ(NSDateKXCategory::formatDate(at(2013, 12, 30)), "Monday, December 30, 2013");
    EXPECT_EQ(NSDateKXCategory::formatYear(at(2013, 12, 30)), "2013");
    EXPECT_EQ(NSDateKXCategory::formatDate(at(2016, 1, 1)), "Friday, January 1, 2016");
    EXPECT_EQ(NSDateKXCategory::formatYear(at(2016, 1, 1)), "2016");
    EXPECT_EQ(NSDateKXCategory::formatYear(at(2020, 12, 31, 23, 59)), "2020");
}

TEST_F(DateTest, TimeMonthAndDay) {
    EXPECT_EQ(NSDateKXCategory::formatTime(at(2013, 3, 5, 9, 4)), "9:04 AM");
    EXPECT_EQ(NSDateKXCategory::formatTime(at(2013, 3, 5, 0, 30)), "12:30 AM");
    EXPECT_EQ(NSDateKXCategory::formatMonth(at(2013, 3, 5)), "March");

    // formatDay is given the days to compare with, so the test needs no clock. It compares whole
    // dates: any time on 5 March is today, but the same day and month of 2012 is not.
    const core::date::Components today = core::date::localComponents(at(2013, 3, 5));
    const core::date::Components yesterday = core::date::localComponents(at(2013, 3, 4));
    EXPECT_EQ(NSDateKXCategory::formatDay(at(2013, 3, 5, 0, 0), today, yesterday), "Today");
    EXPECT_EQ(NSDateKXCategory::formatDay(at(2013, 3, 5, 23, 59), today, yesterday), "Today");
    EXPECT_EQ(NSDateKXCategory::formatDay(at(2013, 3, 4, 8), today, yesterday), "Yesterday");
    EXPECT_EQ(NSDateKXCategory::formatDay(at(2013, 3, 3, 8), today, yesterday), "March 3");
    EXPECT_EQ(NSDateKXCategory::formatDay(at(2012, 3, 5, 8), today, yesterday), "March 5");  // a year before
}

TEST_F(DateTest, Midnight) {
    const double t = at(2013, 3, 5, 17, 45, 12);
    EXPECT_EQ(NSDateKXCategory::dateAtMidnight(t), at(2013, 3, 5, 0, 0, 0));
    // Given an instant, dateWithToday cuts it to midnight just as dateAtMidnight does. Without one
    // it uses the current time.
    EXPECT_EQ(NSDateKXCategory::dateWithToday(t), at(2013, 3, 5, 0, 0, 0));
    EXPECT_EQ(NSDateKXCategory::dateAtMidnight(at(2013, 3, 5, 0, 0, 0)), at(2013, 3, 5, 0, 0, 0));
    EXPECT_LE(NSDateKXCategory::dateWithToday(), core::date::now());
    // Midnight lies at most one day back, with an hour to spare because a day on which the clocks
    // go back lasts 25 hours.
    EXPECT_GT(NSDateKXCategory::dateWithToday(), core::date::now() - 86400 - 3600);
}

// ---------------------------------------------------------------------- strings

TEST(StringCategory, WhitespaceTests) {
    // The two tests part only at line breaks: a newline counts as whitespace for the first, but
    // not for the second. An empty string satisfies both.
    struct Case {
        const char* text;
        bool whitespace, emptyOrWhitespace;
    } cases[] = {
        {"", true, true},           {" ", true, true},         {" \t ", true, true},
        {"\n", true, false},        {" \r\n", true, false},    {"a", false, false},
        {" a ", false, false},      {"\xC2\xA0", true, true},  // the no-break space is a space separator
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NSStringKXCategory::isWhitespace(c.text), c.whitespace) << '"' << c.text << '"';
        EXPECT_EQ(NSStringKXCategory::isEmptyOrWhitespace(c.text), c.emptyOrWhitespace) << '"' << c.text << '"';
    }
}

TEST(StringCategory, QueryDictionary) {
    // Both & and ; separate pairs. The piece b has no equals sign and d=4=5 has two, so neither
    // gives an entry.
    core::Value d = NSStringKXCategory::queryDictionaryUsingEncoding("a=1&b&c=3;d=4=5");
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(d["a"].str(), "1");
    EXPECT_EQ(d["c"].str(), "3");

    // Spaces before a key are skipped, empty pieces between separators are ignored, and the
    // percent escapes are decoded as UTF-8.
    d = NSStringKXCategory::queryDictionaryUsingEncoding(" x=a%20b;;&&  y=%E2%82%AC&x=later");
    EXPECT_EQ(d["x"].str(), "later");  // a later pair replaces the earlier
    EXPECT_EQ(d["y"].str(), "\xE2\x82\xAC");
    // An escape that cannot be decoded drops its whole pair, while the pairs after it are still
    // read.
    EXPECT_EQ(NSStringKXCategory::queryDictionaryUsingEncoding("k=%zz&ok=1").keys(), (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(NSStringKXCategory::queryDictionaryUsingEncoding("").empty());
}

// The separator is ? when the address has no query yet and & when it has one. It is added even
// when there is nothing to follow it.
TEST(StringCategory, AddingQueryDictionary) {
    core::Value empty = core::Value::dict();
    EXPECT_EQ(NSStringKXCategory::stringByAddingQueryDictionary("http://h/p", empty), "http://h/p?");
    EXPECT_EQ(NSStringKXCategory::stringByAddingQueryDictionary("http://h/p?a=1", empty), "http://h/p?a=1&");

    core::Value d = core::Value::dict();
    d.set("b", "2");
    d.set("a", "x y");
    // Pairs come in the order they were set, so b precedes a. The space in the value is left as it
    // is.
    EXPECT_EQ(NSStringKXCategory::stringByAddingQueryDictionary("/p", d), "/p?b=2&a=x y");
    EXPECT_EQ(NSStringKXCategory::stringByAddingQueryDictionary("/p?z=0", d), "/p?z=0&b=2&a=x y");

    // A value can add no parameter or fragment of its own.
    core::Value hostile = core::Value::dict();
    // Holds the characters that would otherwise end the value or begin a new part: ?, =, & and #.
    // They are written as %3F, %3D, %26 and %23.
    hostile.set("q", "a?b=c&admin=1#top");
    hostile.set("n", 5);
    EXPECT_EQ(NSStringKXCategory::stringByAddingQueryDictionary("/s", hostile), "/s?q=a%3Fb%3Dc%26admin%3D1%23top&n=5");
    // Reading the same query back restores the value whole, and no admin entry appears.
    core::Value back = NSStringKXCategory::queryDictionaryUsingEncoding("q=a%3Fb%3Dc%26admin%3D1%23top&n=5");
    EXPECT_EQ(back["q"].str(), "a?b=c&admin=1#top");
    EXPECT_FALSE(back.has("admin"));
}

// Tags vanish without leaving a space, so one<br/>two becomes onetwo. An entity such as &lt; turns
// into its character and is not taken for the start of a tag, while an unclosed tag swallows the
// rest of the text.
TEST(StringCategory, RemovingHTMLTags) {
    struct Case {
        const char* markup;
        const char* text;
    } cases[] = {
        {"<b>Hi</b> &amp; <i>bye</i>", "Hi & bye"},
        {"a &lt; b &gt; c", "a < b > c"},
        {"x&nbsp;y &quot;q&quot;", "x y \"q\""},
        {"<p class=\"a\">one<br/>two</p>", "onetwo"},
        {"plain", "plain"},
        {"text <unclosed", "text "},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NSStringKXCategory::stringByRemovingHTMLTags(c.markup), c.text) << c.markup;
}

// ---------------------------------------------------------------------- arrays

struct Greeter {
    virtual ~Greeter() = default;
    virtual void greet() = 0;
};
// Has no tie to Greeter. The virtual destructor makes it polymorphic, which a run-time cast from a
// Member pointer to Greeter requires.
struct Member {
    virtual ~Member() = default;
};
// Derives from both bases, so a Member pointer to it can be cast across to Greeter.
struct Friendly : Member, Greeter {
    int greeted = 0;
    // Not owned. When set, it points at the very list being walked, and greet() empties it; null
    // leaves the list alone.
    std::vector<Member*>* list = nullptr;
    void greet() override {
        ++greeted;
        if (list) list->clear();  // members may change the list meanwhile
    }
};
// Has no greet(), so perform must pass over it instead of calling it.
struct Silent : Member {};

TEST(ArrayCategory, PerformOverACopyOnMembersThatAnswer) {
    Friendly a, b;
    Silent s;
    std::vector<Member*> members{&a, &s, &b};
    // Makes the first member clear the list during the walk. Without a copy, the loop would go on
    // over a vector that has just been emptied.
    a.list = &members;
    NSArrayKXCategory::perform<Greeter>(members, [](Greeter& g) { g.greet(); });
    EXPECT_EQ(a.greeted, 1);
    EXPECT_EQ(b.greeted, 1);  // reached although a emptied the list
    EXPECT_TRUE(members.empty());

    // The same helpers take lists of shared pointers. Here the search returns the shared element
    // itself, and with raw pointers a miss is a null pointer.
    std::vector<std::shared_ptr<Member>> shared{std::make_shared<Silent>(), std::make_shared<Friendly>()};
    int calls = 0;
    NSArrayKXCategory::perform<Greeter>(shared, [&](Greeter&) { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(NSArrayKXCategory::objectWithClass<Friendly>(shared), shared[1]);
    std::vector<Member*> raw{&s};
    EXPECT_EQ(NSArrayKXCategory::objectWithClass<Friendly>(raw), nullptr);
}

TEST(ArrayCategory, ObjectWithValueForKey) {
    core::Value list = core::Value::array();
    list.push(core::Value{{"id", 1}, {"name", "one"}});
    list.push("not a dictionary");
    list.push(core::Value{{"id", 2}, {"name", "two"}});
    list.push(core::Value{{"id", 2}, {"name", "second two"}});
    // Two entries have id 2 and the first one wins. The plain string before them is not a
    // dictionary and is passed over.
    const core::Value* found = NSArrayKXCategory::objectWithValue(list, 2, "id");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((*found)["name"].str(), "two");
    EXPECT_EQ(NSArrayKXCategory::objectWithValue(list, 3, "id"), nullptr);
    // A null value does not match entries that merely lack the key, so searching for nothing finds
    // nothing.
    EXPECT_EQ(NSArrayKXCategory::objectWithValue(list, core::Value(), "missing"), nullptr);
    // A value that is not an array gives null as well.
    EXPECT_EQ(NSArrayKXCategory::objectWithValue(core::Value("x"), 1, "id"), nullptr);
}

// ---------------------------------------------------------------------- colours

void expectHSV(double r, double g, double b, double h, double s, double v) {
    // The outputs start at 99, which none of the expected values comes near, so one that is never
    // written fails the check.
    double hh = 99, ss = 99, vv = 99;
    KXRGBToHSV(r, g, b, &hh, &ss, &vv);
    EXPECT_NEAR(hh, h, 1e-9) << r << "," << g << "," << b;
    EXPECT_NEAR(ss, s, 1e-9) << r << "," << g << "," << b;
    EXPECT_NEAR(vv, v, 1e-9) << r << "," << g << "," << b;
}

// A hue of -1 marks a colour without one. For (0.2, 0.4, 0.8) the spread is 0.6, so saturation is
// 0.6 / 0.8 = 0.75 and hue is 60 × (4 - 0.2 / 0.6) = 220.
TEST(ColorCategory, RGBToHSV) {
    expectHSV(0, 0, 0, -1, 0, 0);       // black
    expectHSV(0.5, 0.5, 0.5, -1, 0, 0.5);  // a grey: no hue and no division by zero
    expectHSV(1, 1, 1, -1, 0, 1);
    expectHSV(1, 0, 0, 0, 1, 1);
    expectHSV(0, 1, 0, 120, 1, 1);
    expectHSV(0, 0, 1, 240, 1, 1);
    expectHSV(1, 0, 0.5, 330, 1, 1);    // negative hue + 360
    expectHSV(0.2, 0.4, 0.8, 220, 0.75, 0.8);
}

// Each sector spans 60 degrees, so 30 lies halfway through the first and gives green 0.5. A hue of
// 360 gives the colour of 300, not that of 0, and with saturation 0 even the hue -1 yields a plain
// grey.
TEST(ColorCategory, HSVToRGBSectors) {
    struct Case {
        double h, s, v, r, g, b;
    } cases[] = {
        {0, 1, 1, 1, 0, 0},       {60, 1, 1, 1, 1, 0},    {120, 1, 1, 0, 1, 0},  {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},     {300, 1, 1, 1, 0, 1},   {30, 1, 1, 1, 0.5, 0}, {-1, 0, 0.5, 0.5, 0.5, 0.5},
        {360, 1, 1, 1, 0, 1},  // 360 falls to the last sector
        {0, 1, 2, 2, 0, 0},    // not limited
    };
    for (const Case& c : cases) {
        double r, g, b;
        KXHSVToRGB(c.h, c.s, c.v, &r, &g, &b);
        EXPECT_NEAR(r, c.r, 1e-9) << c.h;
        EXPECT_NEAR(g, c.g, 1e-9) << c.h;
        EXPECT_NEAR(b, c.b, 1e-9) << c.h;
    }
}

TEST(ColorCategory, Arithmetic) {
    // In hue, saturation and value this colour is 220, 0.75 and 0.8; the figures below start from
    // there.
    const Color c(0.2, 0.4, 0.8, 0.5);
    // Factors of 0 for hue and saturation leave only the value, 0.8 × 0.5 = 0.4, in all three
    // channels. Alpha is carried over.
    Color grey = UIColorCategory::multiplyHue(c, 0, 0, 0.5);
    EXPECT_NEAR(grey.r, 0.4, 1e-9);
    EXPECT_NEAR(grey.g, 0.4, 1e-9);
    EXPECT_NEAR(grey.b, 0.4, 1e-9);
    EXPECT_EQ(grey.a, 0.5);

    // Hue 0 plus 120 turns red into green, with saturation and value unchanged.
    Color green = UIColorCategory::addHue(Color(1, 0, 0), 120, 0, 0);
    EXPECT_NEAR(green.r, 0, 1e-9);
    EXPECT_NEAR(green.g, 1, 1e-9);
    EXPECT_EQ(UIColorCategory::multiplyHue(Color(1, 0, 0), 1, 1, 2), Color(2, 0, 0));  // passed on unclamped

    // Gives 0.75 × 0.4 = 0.3 and 0.8 × 1.2 = 0.96, with the hue kept.
    Color h = UIColorCategory::highlight(c);  // saturation × 0.4, value × 1.2
    EXPECT_NEAR(UIColorCategory::hue(h), 220, 1e-9);
    EXPECT_NEAR(UIColorCategory::saturation(h), 0.3, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(h), 0.96, 1e-9);
    // Gives 0.75 × 0.6 = 0.45 and 0.8 × 0.6 = 0.48.
    Color s = UIColorCategory::shadow(c);  // saturation × 0.6, value × 0.6
    EXPECT_NEAR(UIColorCategory::saturation(s), 0.45, 1e-9);
    EXPECT_NEAR(UIColorCategory::value(s), 0.48, 1e-9);
    EXPECT_EQ(s.a, 0.5);

    // Greys stay greys (the undefined hue is not used while saturation is 0).
    Color g2 = UIColorCategory::highlight(Color::grey(0.5));
    EXPECT_NEAR(g2.r, 0.6, 1e-9);
    EXPECT_EQ(g2.r, g2.g);
    EXPECT_EQ(g2.g, g2.b);
    // Black has value 0, where dividing the spread by the largest channel would be 0 / 0 and yield
    // NaN.
    EXPECT_FALSE(std::isnan(UIColorCategory::shadow(Color::black()).r));

    EXPECT_EQ(UIColorCategory::copyWithAlpha(c, 0.25), Color(0.2, 0.4, 0.8, 0.25));
    Color made = UIColorCategory::colorWithHue(240, 1, 0.5, 0.3);
    EXPECT_EQ(made, Color(0, 0, 0.5, 0.3));
}

TEST(FontCategory, LineHeightAddsOnePoint) {
    gfx::Font f = gfx::Font::system(14);
    // The formula subtracts the descender, so it must be negative for the line to grow by it. With
    // a positive one the expectations below would mean something else.
    ASSERT_LT(f.descender(), 0);
    EXPECT_DOUBLE_EQ(UIFontKXCategory::lineHeight(f), f.ascender() - f.descender() + 1);
    EXPECT_GT(UIFontKXCategory::lineHeight(f), f.ascender() + 1);
}

// ---------------------------------------------------------------------- images

TEST(ImageCategory, ConvertRectForEveryMode) {
    // Centring puts the 30 × 20 image at 10 + 35 = 45 and 20 + 15 = 35; the right and bottom edges
    // give 10 + 70 = 80 and 20 + 30 = 50. A mode value outside the known ones returns the
    // rectangle unchanged, like ScaleToFill.
    const Rect r(10, 20, 100, 50);
    const gfx::Size img(30, 20);
    struct Case {
        ContentMode mode;
        Rect expected;
    } cases[] = {
        {ContentMode::ScaleToFill, r},
        {ContentMode::Redraw, r},
        {ContentMode::Center, {45, 35, 30, 20}},
        {ContentMode::Top, {45, 20, 30, 20}},
        {ContentMode::Bottom, {45, 50, 30, 20}},
        {ContentMode::Left, {10, 35, 30, 20}},
        {ContentMode::Right, {80, 35, 30, 20}},
        {ContentMode::TopLeft, {10, 20, 30, 20}},
        {ContentMode::TopRight, {80, 20, 30, 20}},
        {ContentMode::BottomLeft, {10, 50, 30, 20}},
        {ContentMode::BottomRight, {80, 50, 30, 20}},
        {static_cast<ContentMode>(13), r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UIImageKXCategory::convertRect(img, r, c.mode), c.expected) << static_cast<int>(c.mode);
    }
    // An image of the rectangle's size keeps the rectangle in every mode.
    EXPECT_EQ(UIImageKXCategory::convertRect(gfx::Size(100, 50), r, ContentMode::Center), r);
    // Fractional sizes: the size is rounded, centring floors the half difference.
    EXPECT_EQ(UIImageKXCategory::convertRect(gfx::Size(30.4, 20.6), r, ContentMode::Center), Rect(44, 34, 30, 21));
}

// The image's own shape decides which side is matched, not the rectangle's. A 200 × 100 image
// fitted into 100 × 100 takes the width and becomes 50 high, at 20 + 25 = 45. Filling takes the
// height and becomes 200 wide, at 10 - 50 = -40.
TEST(ImageCategory, AspectModesFollowTheImagesOwnShape) {
    struct Case {
        gfx::Size image;
        Rect rect;
        ContentMode mode;
        Rect expected;
    } cases[] = {
        {{200, 100}, {10, 20, 100, 100}, ContentMode::AspectFit, {10, 45, 100, 50}},
        {{200, 100}, {10, 20, 100, 100}, ContentMode::AspectFill, {-40, 20, 200, 100}},
        // A wide image in a tall rectangle, and a tall image in a wide one.
        {{100, 80}, {0, 0, 50, 200}, ContentMode::AspectFit, {0, 80, 50, 40}},
        {{80, 100}, {0, 0, 200, 50}, ContentMode::AspectFit, {80, 0, 40, 50}},
        // A square counts as tall: fit takes the height, fill the width,
        // even where the rectangle is wide.
        {{60, 60}, {0, 0, 100, 40}, ContentMode::AspectFit, {30, 0, 40, 40}},
        {{60, 60}, {0, 0, 100, 40}, ContentMode::AspectFill, {0, -30, 100, 100}},
        // …so a square "fitted" into a tall box takes the box's height and overflows it.
        {{60, 60}, {0, 0, 40, 100}, ContentMode::AspectFit, {-30, 0, 100, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UIImageKXCategory::convertRect(c.image, c.rect, c.mode), c.expected)
            << c.image.width << "x" << c.image.height << " mode " << static_cast<int>(c.mode);
    }
}

// Pixels are packed as 0xAARRGGBB, so the top byte is alpha. In a fresh bitmap 0 means that
// nothing was drawn there.
uint32_t alphaAt(const gfx::Image& img, int x, int y) { return img.pixelARGB(x, y) >> 24; }

TEST(ImageCategory, AspectFillDrawsUnclippedOtherModesClipped) {
    const gfx::Image red = gfx::Image::filled(200, 100, Color(1, 0, 0));
    {
        gfx::Context ctx = gfx::Context::bitmap(300, 300);
        UIImageKXCategory::drawInRect(ctx, red, Rect(50, 50, 100, 100), ContentMode::AspectFill);
        gfx::Image out = ctx.makeImage();
        EXPECT_EQ(out.pixelARGB(10, 100), 0xffff0000u);  // beyond the rectangle (drawn at 0…200)
        EXPECT_EQ(alphaAt(out, 10, 40), 0u);
    }
    {
        gfx::Context ctx = gfx::Context::bitmap(300, 300);
        // The 200 × 100 image keeps its size and would cover 0 to 200 across, but only 50 to 150
        // may show. So x = 10 and x = 160 stay empty although the image reaches them.
        UIImageKXCategory::drawInRect(ctx, red, Rect(50, 50, 100, 100), ContentMode::Center);
        gfx::Image out = ctx.makeImage();
        // Placed at (0, 50, 200, 100), clipped to the rectangle.
        EXPECT_EQ(alphaAt(out, 10, 100), 0u);
        EXPECT_EQ(alphaAt(out, 160, 100), 0u);
        EXPECT_EQ(out.pixelARGB(60, 100), 0xffff0000u);
        EXPECT_EQ(out.pixelARGB(140, 60), 0xffff0000u);
    }
}

TEST(ImageCategory, RoundedClipAndPath) {
    const gfx::Image red = gfx::Image::filled(40, 40, Color(1, 0, 0));
    gfx::Context ctx = gfx::Context::bitmap(60, 60);
    // The corner arc is centred at (20, 20) with radius 10. The middle of pixel (11, 11) is about
    // 12 away from it and so outside, while (30, 11) lies on the straight part of the edge.
    UIImageKXCategory::drawInRect(ctx, red, Rect(10, 10, 40, 40), 10.0);
    // Drawing must leave the context's transform as it was, or whatever the caller draws next
    // would be shifted.
    EXPECT_TRUE(ctx.ctm().isIdentity());
    gfx::Image out = ctx.makeImage();
    EXPECT_EQ(alphaAt(out, 11, 11), 0u);  // the rounded corner
    EXPECT_EQ(alphaAt(out, 48, 48), 0u);
    EXPECT_EQ(out.pixelARGB(30, 30), 0xffff0000u);
    EXPECT_EQ(out.pixelARGB(30, 11), 0xffff0000u);

    UIImageKXCategory::addRoundedRectToPath(ctx, Rect(10, 10, 40, 20), 5);
    EXPECT_TRUE(ctx.ctm().isIdentity());
    Rect box = ctx.pathBoundingBox();
    EXPECT_NEAR(box.x(), 10, 1e-6);
    EXPECT_NEAR(box.maxX(), 50, 1e-6);
    EXPECT_NEAR(box.maxY(), 30, 1e-6);
    // With radius 5 the arc's centre is (15, 15), and this point is about 6.4 away from it, so the
    // rounding cuts it off.
    EXPECT_FALSE(ctx.pathContains({10.5, 10.5}));
    EXPECT_TRUE(ctx.pathContains({30, 20}));
    UIImageKXCategory::addRoundedRectToPath(ctx, Rect(10, 10, 40, 20), 0);
    EXPECT_TRUE(ctx.pathContains({10.5, 10.5}));  // a plain rectangle
}

TEST(ImageCategory, TransformWidthHeight) {
    // Two pixels, red then blue, stored upside down.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
    // The row is 8 bytes long, 2 pixels of 4 bytes. Seen upright the image reads blue then red,
    // the reverse of its storage.
    gfx::Image img = gfx::Image::fromRGBA(2, 1, rgba, 8).withOrientation(gfx::Orientation::Down);
    // Without the last argument set, the stored order is kept and red stays on the left, stretched
    // from 2 × 1 to 4 × 2.
    gfx::Image plain = UIImageKXCategory::transformWidth(img, 4, 2, false);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.pixelWidth(), 4);
    EXPECT_EQ(plain.pixelHeight(), 2);
    EXPECT_EQ(plain.pixelARGB(0, 0), 0xffff0000u);
    EXPECT_EQ(plain.pixelARGB(3, 1), 0xff0000ffu);
    // With it set, the orientation is applied to the pixels, so blue comes first.
    gfx::Image turned = UIImageKXCategory::transformWidth(img, 2, 1, true);
    EXPECT_EQ(turned.pixelARGB(0, 0), 0xff0000ffu);
    EXPECT_EQ(turned.pixelARGB(1, 0), 0xffff0000u);
    // A null image or a width of 0 gives a null image back.
    EXPECT_TRUE(UIImageKXCategory::transformWidth(gfx::Image(), 2, 2, false).isNull());
    EXPECT_TRUE(UIImageKXCategory::transformWidth(img, 0, 2, false).isNull());
}

}  // namespace
