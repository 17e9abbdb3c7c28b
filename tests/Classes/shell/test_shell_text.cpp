// Connector values as text, list dates, the default signature and the busy item.
#include <gtest/gtest.h>

#include "core/DateFormat.h"
#include "shell/AppSettings.h"
#include "shell/ShellText.h"
#include "ui/ActivityIndicatorView.h"
#include "ui/BarButtonItem.h"

namespace {

// Text and UTF-8 data read as themselves and a dictionary reads through the key, while a number, a
// number under the key, or bytes that are not UTF-8 give nullopt instead of a converted text. The
// array has seven elements, so index 7 is the first past the end.
TEST(ShellTextTest, ElementsOfAConnectorArrayReadAsText) {
    const core::Value array(std::vector<core::Value>{
        core::Value("plain"), core::Value::data("caf\xc3\xa9"), core::Value{{"title", core::Value::data("bytes")}},
        core::Value{{"title", "text"}}, core::Value{{"title", 7}}, core::Value(12), core::Value::data("\xff\xfe\xfd")});
    struct Case {
        size_t index;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {0, "plain"},      {1, "café"},       {2, "bytes"},      {3, "text"},         {4, std::nullopt},
        {5, std::nullopt}, {6, std::nullopt}, {7, std::nullopt}, {100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(shell::getStrFromArrayWithIndexForKey(array, c.index, "title"), c.expected);
    }
    // A lone string is not taken for an array of one element, though index 0 would fit it.
    EXPECT_EQ(shell::getStrFromArrayWithIndexForKey(core::Value("not an array"), 0, "title"), std::nullopt);
}

TEST(ShellTextTest, ListDatesSayTodayAndDropTheCurrentYear) {
    const auto& en = core::date::Locale::english();
    // A fixed "now", made with the same local conversion as the dates of the cases, keeps the
    // result the same in whatever time zone the test runs.
    const double now = core::date::fromLocalComponents({2013, 3, 5, 18, 30, 0});
    struct Case {
        const char* label;
        std::optional<double> date;
        std::string expected;
    };
    // The third date has the day, month and time of the first but lies a year earlier: it must
    // keep its year and not read as "Today".
    const Case cases[] = {
        {"today", core::date::fromLocalComponents({2013, 3, 5, 9, 4, 0}), "Today 9:04 AM"},
        {"this year", core::date::fromLocalComponents({2013, 1, 20, 21, 15, 0}), "Jan 20, 9:15 PM"},
        {"another year", core::date::fromLocalComponents({2012, 3, 5, 9, 4, 0}), "Mar 5, 2012 9:04 AM"},
        {"no date", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shell::stringFromISODate(c.date, en, now), c.expected);
    }
}

TEST(ShellTextTest, OnlyATextEndingWithTheDefaultSignatureLosesIt) {
    shell::DeviceInfo device;
    device.model = "iPhone";
    device.displayName = "Zubrik";
    const std::string plain = "Sent from my iPhone using Zubrik";
    const std::string linked = "Sent from my iPhone using [URL=http://zubrik.example]Zubrik[/URL]";
    struct Case {
        std::string text;
        std::string expected;
    };
    // Once a text ends with the signature, the copies inside it go too: "A  B" keeps the two
    // spaces that stood round the first one. The line breaks before a signature stay. A signature
    // followed by other words, or naming another device model, changes nothing.
    const Case cases[] = {
        {"Hello\n\n" + plain, "Hello\n\n"},
        {"A " + plain + " B\n" + plain, "A  B\n"},
        {"Hello\n" + linked, "Hello\n"},
        {"Quoted: " + plain + " and more", "Quoted: " + plain + " and more"},
        {"Sent from my iPad using Zubrik", "Sent from my iPad using Zubrik"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shell::removeSignature(c.text, device, "zubrik.example"), c.expected);
    }
}

TEST(ShellTextTest, TheBusyItemHoldsAStartedWhiteSpinner) {
    auto item = shell::reoladingData();
    ASSERT_NE(item, nullptr);
    // The cast gives null for a missing custom view as well as for one of another kind, so the
    // check below must stop the test before the spinner is used.
    auto* spinner = dynamic_cast<ui::ActivityIndicatorView*>(item->customView().get());
    ASSERT_NE(spinner, nullptr);
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->frame().size, ui::Size(24, 24));
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), ui::ActivityIndicatorStyle::White);
}

}  // namespace
