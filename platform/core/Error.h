// Failures are values: a domain, a code and a message. Nothing in the program
// throws across a module boundary.
//
//   core::Result<T>   a value of T or an Error
//   core::Status      success (okStatus() or {}) or an Error; it holds no
//                     value, so `return false;` / `return true;` do not compile
//
// Both are [[nodiscard]]. A call whose failure truly does not matter says so:
//   (void)core::removeFile(temp);  // best effort: a leftover is harmless
//
// Passing a failure on: ZB_TRY and ZB_TRY_STATUS replace the hand-written
// `if (!r.ok()) return r.error();` in any function whose return type can be
// made from an Error (a Result of any type, a Status, an Error):
//
//   core::Result<Value> readConfig(const std::string& path) {
//       ZB_TRY(core::Bytes bytes, core::readFile(path));   // declares `bytes`
//       ZB_TRY(Value v, plist::parse(bytes));
//       ZB_TRY_STATUS(check(v));                           // any Result; its value is dropped
//       return v;
//   }
//
// ZB_TRY(declaration-or-variable, expression) evaluates the expression once;
// on failure the enclosing function returns its error, otherwise the value is
// moved into the declared (or existing) variable. Each use is two statements
// and must not be the lone body of an `if` or a loop without braces.
// Codes are only meaningful within their domain: compare both
// (`error.is(domain, code)`), never a code alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Value.h"

namespace core {

struct Error {
    std::string domain;
    int64_t code = 0;
    std::string message;
    Value userInfo;

    Error() = default;
    Error(std::string d, int64_t c, std::string m = {}, Value info = {})
        : domain(std::move(d)), code(c), message(std::move(m)), userInfo(std::move(info)) {}
    std::string describe() const { return domain + " " + std::to_string(code) + ": " + message; }
    // True when the error is that code of that domain.
    bool is(std::string_view d, int64_t c) const { return code == c && domain == d; }
};

// A result or an error. `ok()` tells which; `value()` of a failed result is a
// programming error and aborts.
template <class T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    Result(T v) : v_(std::move(v)) {}
    Result(Error e) : e_(std::move(e)) {}
    bool ok() const noexcept { return v_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    const T& value() const& { check(); return *v_; }
    T& value() & { check(); return *v_; }
    T&& value() && { check(); return std::move(*v_); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    // The error of a failed result (an empty Error for a successful one).
    const Error& error() const& noexcept { return e_; }
    Error&& error() && noexcept { return std::move(e_); }
    T valueOr(T fallback) const& { return ok() ? *v_ : std::move(fallback); }

private:
    void check() const {
        if (!v_) __builtin_trap();
    }
    std::optional<T> v_;
    Error e_;
};

// The result of an operation that gives no value: success or an error.
template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    // Success.
    Result() noexcept = default;
    Result(Error e) : e_(std::move(e)), failed_(true) {}
    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const Error& error() const& noexcept { return e_; }
    Error&& error() && noexcept { return std::move(e_); }

private:
    Error e_;
    bool failed_ = false;
};

using Status = Result<void>;
inline Status okStatus() { return {}; }

}  // namespace core

#define ZB_TRY_CONCAT_INNER_(a, b) a##b
#define ZB_TRY_CONCAT_(a, b) ZB_TRY_CONCAT_INNER_(a, b)
#define ZB_TRY_IMPL_(tmp, decl, expr)                \
    auto tmp = (expr);                               \
    if (!tmp.ok()) return std::move(tmp).error();    \
    decl = std::move(tmp).value()

// `decl` = the value of `expr`, or return its error (see above).
#define ZB_TRY(decl, expr) ZB_TRY_IMPL_(ZB_TRY_CONCAT_(zbTryResult_, __COUNTER__), decl, expr)

// Return the error of `expr` (a Status or a Result of any type) when it failed.
#define ZB_TRY_STATUS(expr)                                                           \
    do {                                                                              \
        if (auto zbTryStatus_ = (expr); !zbTryStatus_.ok()) return std::move(zbTryStatus_).error(); \
    } while (false)
