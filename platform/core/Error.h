// Failures are values: a domain, a code and a message. Nothing in the program
// throws across a module boundary.
#pragma once

#include <optional>
#include <string>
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
};

// A result or an error. `ok()` tells which; `value()` of a failed result is a
// programming error and aborts.
template <class T>
class Result {
public:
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
    const Error& error() const noexcept { return e_; }
    T valueOr(T fallback) const& { return ok() ? *v_ : std::move(fallback); }

private:
    void check() const {
        if (!v_) __builtin_trap();
    }
    std::optional<T> v_;
    Error e_;
};

// A result that carries no value.
using Status = Result<bool>;
inline Status okStatus() { return Status(true); }

}  // namespace core
