/*
 * Pins down the text that core's printf-like formatter makes from a format and a list of typed
 * Values. A table drives formatArgs through the conversions, and the later tests give format too
 * few arguments or broken formats. A Value is converted to the type its conversion asks for, so a
 * mismatch still has a defined result.
 */
#include "core/Format.h"

#include <gtest/gtest.h>

using core::format;
using core::formatArgs;
using core::Value;

// Length modifiers cut the value: %hd keeps 16 bits, so 70000 gives 70000 - 65536 = 4464, and %u
// turns -1 into 2^32 - 1. Exact ties round to the even digit, so 2.5 gives "2" and 2.25 with one
// decimal gives "2.2".
TEST(Format, Table) {
    struct Case {
        const char* fmt;
        std::vector<Value> args;
        std::string expected;
    } cases[] = {
        {"%@ forums", {Value("12,345")}, "12,345 forums"},
        {"%@|%@|%@|%@", {Value(7), Value(1.5), Value(true), Value()}, "7|1.5|1|(null)"},
        {"%d seconds ago", {Value(59)}, "59 seconds ago"},
        {"%i/%d", {Value(-3), Value(int64_t(1) << 40)}, "-3/1099511627776"},
        {"%ld %lld %qd", {Value(1), Value(2), Value(3)}, "1 2 3"},
        {"%u", {Value(-1)}, "4294967295"},
        {"%lu", {Value(-1)}, "18446744073709551615"},
        {"%x %X %#x", {Value(255), Value(255), Value(255)}, "ff FF 0xff"},
        {"%02.2hhX", {Value(10)}, "0A"},
        {"%02.2hhX", {Value(0x1ff)}, "FF"},  // a byte: the high bits go
        {"%hd", {Value(70000)}, "4464"},
        {"%5d|%-5d|%05d|%+d|% d", {Value(42), Value(42), Value(42), Value(42), Value(42)}, "   42|42   |00042|+42| 42"},
        {"%f", {Value(1.5)}, "1.500000"},
        {"%.0f", {Value(2.5)}, "2"},
        {"%.0f", {Value(3.7)}, "4"},
        {"%3.f|%6.2f", {Value(5.0), Value(3.14159)}, "  5|  3.14"},
        {"%.1f", {Value(7)}, "7.0"},  // an integer given to %f
        {"%d", {Value(9.99)}, "9"},   // a double given to %d
        {"%d", {Value("12abc")}, "12"},
        {"%s and %s", {Value("salt"), Value("pepper")}, "salt and pepper"},
        {"%c%c", {Value(72), Value(0x4E2D)}, "H\xE4\xB8\xAD"},
        {"100%%", {}, "100%"},
        {"%5@|%-5@|", {Value("ab"), Value("ab")}, "   ab|ab   |"},
        {"%3@|", {Value("\xE4\xB8\xAD\xE6\x96\x87")}, " \xE4\xB8\xAD\xE6\x96\x87|"},  // widths count characters
        {"%.2@", {Value("\xE4\xB8\xAD\xE6\x96\x87xyz")}, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"%2$@ %1$@", {Value("world"), Value("hello")}, "hello world"},
        {"%1$@ %1$@", {Value("echo")}, "echo echo"},
        {"%*d|%-*d|%.*f", {Value(4), Value(7), Value(3), Value(8), Value(1), Value(2.25)}, "   7|8  |2.2"},
        {"%e", {Value(1234.5)}, "1.234500e+03"},
        {"%g", {Value(0.0001)}, "0.0001"},
        {"%o", {Value(8)}, "10"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatArgs(c.fmt, c.args), c.expected) << c.fmt;
}

// A missing argument differs from a null Value, which prints "(null)". Its width is dropped too,
// so "[%5d]" gives "[]" and not five blanks.
TEST(Format, MissingArgumentsFormatAsNothing) {
    EXPECT_EQ(format("%@ and %@", {Value("one")}), "one and ");
    EXPECT_EQ(format("%d%s%f%c%x", {}), "");
    EXPECT_EQ(format("%3$@", {Value(1)}), "");
    EXPECT_EQ(format("[%5d]", {}), "[]");
}

TEST(Format, OddFormatsAreCopied) {
    EXPECT_EQ(format("50%", {}), "50%");
    EXPECT_EQ(format("%k %n %", {Value(1)}), "%k %n %");  // %n never writes anything
    // The format ends before the conversion letter, so the unfinished piece is copied as it
    // stands.
    EXPECT_EQ(format("%5", {}), "%5");
    EXPECT_EQ(format("", {Value(1)}), "");
    EXPECT_EQ(format("no conversions", {Value(1)}), "no conversions");
    // Absurd widths are clamped rather than allocating gigabytes.
    EXPECT_EQ(format("%999999999d", {Value(1)}).size(), 4096u);
}
