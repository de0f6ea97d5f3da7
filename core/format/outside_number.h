#pragma once
// Numbers an outside party sends (a lead feed, an e-prescription platform, a ministry), read strictly: a
// number is taken only when it is finite, inside the range its field allows and, for counts and row numbers,
// whole. Anything else comes back with the reason in Arabic, for the message or the row that carried it to
// be refused with it, never stored as infinity, as a wrapped 64-bit integer or as a silent default.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tesvar {

struct OutsideRange {
    double min = 0;
    double max = 0;
    bool whole = false;  // a count or a row number: no fraction
};

// Why a number was refused: no text at all, a text that is no number ("abc", "nan", "15 ريال"), or a number
// that is not finite, outside the range or not whole.
enum class OutsideNumberFault { none, empty, notNumber, notFinite, outOfRange, notWhole };

struct OutsideNumber {
    std::optional<double> value;
    std::string problem;  // why it was refused (empty when read); quotes the value as it came, cut short
    OutsideNumberFault fault = OutsideNumberFault::none;

    explicit operator bool() const noexcept { return value.has_value(); }
    // The value as a 64-bit integer; only meaningful for a whole range inside the 64-bit one.
    std::int64_t integer() const { return static_cast<std::int64_t>(*value); }
};

// A number written as text: surrounding blanks trimmed, Arabic-Indic digits and the Arabic decimal point
// read as the digits and point they are, one sign, digits with at most one point, an optional exponent;
// with `thousandsCommas` every "," (and the Arabic thousands separator) is dropped first. "nan", "inf",
// hexadecimal and any other letter are no number.
OutsideNumber readOutsideNumber(std::string_view text, const OutsideRange& range, bool thousandsCommas = false);
// A value already read as a double: NaN and the infinities refused, then the range.
OutsideNumber checkOutsideNumber(double value, const OutsideRange& range, std::string_view shown = {});

// A JSON member: a number as it is (an integer beyond the range is refused, never wrapped), a text through
// readOutsideNumber, anything else is no number.
template <class Json>
OutsideNumber readOutsideJsonNumber(const Json& value, const OutsideRange& range, bool thousandsCommas = false) {
    if (value.is_number_unsigned()) {
        const auto n = value.template get<std::uint64_t>();
        return checkOutsideNumber(static_cast<double>(n), range, std::to_string(n));
    }
    if (value.is_number_integer()) {
        const auto n = value.template get<std::int64_t>();
        return checkOutsideNumber(static_cast<double>(n), range, std::to_string(n));
    }
    if (value.is_number_float()) return checkOutsideNumber(value.template get<double>(), range, value.dump());
    if (value.is_string()) return readOutsideNumber(value.template get_ref<const std::string&>(), range, thousandsCommas);
    return readOutsideNumber(value.dump(-1, ' ', false, Json::error_handler_t::replace), range, thousandsCommas);
}

}  // namespace tesvar
