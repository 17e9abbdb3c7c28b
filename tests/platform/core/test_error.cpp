// Result, Status and the propagation macros.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "core/Error.h"

namespace {

using core::Error;
using core::Result;
using core::Status;

// A Status is success or an error, never a truth value: a bare `false` (or
// `true`) returned from a Status function does not compile.
static_assert(!std::is_constructible_v<Status, bool>);
static_assert(!std::is_convertible_v<bool, Status>);
static_assert(!std::is_constructible_v<Status, int>);
static_assert(std::is_convertible_v<Error, Status>);
static_assert(std::is_default_constructible_v<Status>);

Result<int> parseDigit(char c, int* calls = nullptr) {
    if (calls) ++*calls;
    if (c < '0' || c > '9') return Error("test", 1, std::string("not a digit: ") + c);
    return c - '0';
}

Status checkEven(int n) {
    if (n % 2) return Error("test", 2, "odd");
    return {};
}

// Two digits, the first even: every failure is passed on unchanged.
Result<int> twoDigits(const std::string& s, int* calls) {
    ZB_TRY(const int tens, parseDigit(s.at(0), calls));
    ZB_TRY_STATUS(checkEven(tens));
    int ones = 0;
    ZB_TRY(ones, parseDigit(s.at(1), calls));  // into an existing variable
    return tens * 10 + ones;
}

TEST(ErrorTest, TryPassesValuesOnAndReturnsTheFirstError) {
    struct Case {
        const char* input;
        bool ok;
        int value;          // when ok
        int64_t code;       // when not
        int parseCalls;     // each expression is evaluated once, and nothing after a failure
    };
    const Case cases[] = {
        {"42", true, 42, 0, 2},
        {"x2", false, 0, 1, 1},
        {"32", false, 0, 2, 1},
        {"4y", false, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        int calls = 0;
        Result<int> r = twoDigits(c.input, &calls);
        EXPECT_EQ(calls, c.parseCalls);
        ASSERT_EQ(r.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(*r, c.value);
        } else {
            EXPECT_TRUE(r.error().is("test", c.code)) << r.error().describe();
        }
    }
}

// Move-only values go through, and a Status function can pass on the error of
// a Result of any type.
Result<std::unique_ptr<int>> boxed(int n) {
    if (n < 0) return Error("test", 3, "negative");
    return std::make_unique<int>(n);
}

Status storeBoxed(int n, int* out) {
    ZB_TRY(std::unique_ptr<int> box, boxed(n));
    *out = *box;
    return core::okStatus();
}

TEST(ErrorTest, TryMovesValuesOutAndWorksInStatusFunctions) {
    int out = 0;
    EXPECT_TRUE(storeBoxed(7, &out).ok());
    EXPECT_EQ(out, 7);
    Status failed = storeBoxed(-1, &out);
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().is("test", 3));
    EXPECT_EQ(out, 7);
}

TEST(ErrorTest, StatusSuccessIsOnlyOkStatusOrEmpty) {
    Status a = core::okStatus();
    Status b{};
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(static_cast<bool>(b));
    Status c = Error("test", 0, "a zero code is still an error");
    EXPECT_FALSE(c.ok());
    EXPECT_FALSE(static_cast<bool>(c));
    EXPECT_EQ(c.error().message, "a zero code is still an error");
}

TEST(ErrorTest, IsComparesDomainAndCode) {
    const Error e("gfx.image", 2, "corrupt");
    EXPECT_TRUE(e.is("gfx.image", 2));
    EXPECT_FALSE(e.is("zubrik", 2));
    EXPECT_FALSE(e.is("gfx.image", 3));
    EXPECT_FALSE(e.is("", 2));
}

}  // namespace
