/*
 * Checks the grouping of digits for a named locale and for the one the environment selects, with
 * English as the fallback. The German case needs that locale installed and is skipped without it.
 */
#include "core/NumberFormat.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

using core::number::grouped;
using core::number::groupedCurrent;

TEST(NumberFormat, GroupedInEnglish) {
    // The smallest int64_t has no positive counterpart, so it cannot be formatted by negating it
    // first.
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {-1, "-1"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {-1234567, "-1,234,567"},
        {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
        {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(grouped(c.value), c.text) << c.value;
}

TEST(NumberFormat, UnknownLocalesAreEnglish) {
    // Names holding path parts must fall back like unknown ones.
    for (const char* name : {"", "C", "POSIX", "en_US.UTF-8", "xx_YY", "../x", "de_DE/../../tmp"})
        EXPECT_EQ(grouped(12345, name), "12,345") << name;
}

TEST(NumberFormat, CurrentLocaleFromEnvironment) {
    // Keeps copies, since setenv may invalidate what getenv returned; an empty optional means the
    // variable was unset.
    std::optional<std::string> saved[3];
    const char* vars[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(vars[i])) saved[i] = v;
    // Both are cleared because they take precedence over LANG.
    unsetenv("LC_ALL");
    unsetenv("LC_NUMERIC");
    setenv("LANG", "C", 1);
    EXPECT_EQ(groupedCurrent(12345), "12,345");
    unsetenv("LANG");
    EXPECT_EQ(groupedCurrent(-5000), "-5,000");
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) setenv(vars[i], saved[i]->c_str(), 1);
        else unsetenv(vars[i]);
    }
}

// Uses the C library's data when the German locale is installed.
TEST(NumberFormat, GermanFromTheCLibrary) {
    // Only asks whether the locale exists; grouped is given the name, not this handle.
    locale_t probe = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (!probe) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(probe);
    EXPECT_EQ(grouped(12345, "de_DE"), "12.345");
    EXPECT_EQ(grouped(-1234567, "de_DE.UTF-8"), "-1.234.567");
}
