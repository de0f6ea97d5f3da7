#pragma once
// A loosely typed value as it arrives from a database cell, a JSON field or a form: null, a boolean, an
// integer, a real number or a text. The loose converters (numbers.h) and the text helpers take it.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>


namespace tesvar {

class LooseValue {
public:
    LooseValue() = default;
    LooseValue(std::nullptr_t) {}
    LooseValue(std::nullopt_t) {}
    LooseValue(bool b) : v_(b) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    LooseValue(T i) : v_(static_cast<std::int64_t>(i)) {}
    LooseValue(double d) : v_(d) {}
    LooseValue(const char* s) : v_(std::string(s ? s : "")) {}
    LooseValue(std::string s) : v_(std::move(s)) {}
    LooseValue(std::string_view s) : v_(std::string(s)) {}
    template <class T>
    LooseValue(const std::optional<T>& o) {
        if (o) *this = LooseValue(*o);
    }

    bool isNull() const noexcept { return v_.index() == 0; }
    bool isBool() const noexcept { return v_.index() == 1; }
    bool isInt() const noexcept { return v_.index() == 2; }
    bool isReal() const noexcept { return v_.index() == 3; }
    bool isNumber() const noexcept { return isInt() || isReal(); }
    bool isText() const noexcept { return v_.index() == 4; }

    bool boolValue() const { return std::get<bool>(v_); }
    std::int64_t intValue() const { return std::get<std::int64_t>(v_); }
    double realValue() const { return std::get<double>(v_); }
    const std::string& textValue() const { return std::get<std::string>(v_); }
    double numberValue() const { return isInt() ? static_cast<double>(intValue()) : realValue(); }

    // The value as text: "" for null, "true"/"false", decimal digits, the shortest form of a real with a
    // fraction (5.0, 2.5), or the text itself.
    std::string toText() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string> v_;
};

}  // namespace tesvar
