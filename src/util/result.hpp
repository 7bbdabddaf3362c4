#pragma once
// A value or one error text. Failures travel as values across storage, tasks and commands; only the
// text reaches a log line or the page.

#include <string>
#include <utility>
#include <variant>

namespace korvane {

// Wraps an error text so that Result<std::string> can tell a failure from a value.
struct Err {
    std::string text;
};

inline Err fail(std::string text) { return Err{std::move(text)}; }

struct Unit {
    friend bool operator==(Unit, Unit) { return true; }
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Err err) : v_(std::in_place_index<1>, std::move(err.text)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(v_); }

private:
    std::variant<T, std::string> v_;
};

// Success carrying nothing, or an error text.
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

}  // namespace korvane
