/*
 * Helpers over a gateway's query that reduce a result to one value and coerce it to a number, plus
 * a generator of random codes. queryInt and queryDouble pass through queryScalar and then a
 * converter that turns a missing, null or unreadable value into zero. A caller that must tell zero
 * from no row should use queryScalar itself.
 */
#include "database/gateway/data_gateway.h"

#include <openssl/rand.h>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tesvar {
namespace {

std::string_view trimAscii(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    std::string_view s = trimAscii(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // One sign at most was removed, and from_chars reads no sign into an unsigned number, so "+-5"
    // is refused. So is "12.5", since the whole text must be used up.
    if (s.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is accepted
        // only with a minus. Negating while unsigned avoids signed overflow.
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseReal(std::string_view text) {
    std::string_view s = trimAscii(text);
    // from_chars takes a leading "-" but not a "+", hence the removal.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double d = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return d;
}

std::int64_t truncateToInt(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63, as INT64_MAX has no exact double. Casting a value outside the range is
    // undefined, so it is clamped first; inside it the fraction is dropped, -2.7 giving -2.
    if (d >= 9.2233720368547758e18) return INT64_MAX;
    if (d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

}  // namespace

std::optional<Value> queryScalar(DataGateway& gateway, std::string_view sql, const Args& args) {
    Rows rows = gateway.query(sql, args);
    // None means no row or no column; a NULL in the first column still comes back as a value.
    if (rows.empty() || rows.front().size() == 0) return std::nullopt;
    return rows.front()[std::size_t{0}];
}

std::int64_t valueToIntOrZero(const std::optional<Value>& value) {
    if (!value || value->isNull()) return 0;
    if (value->isInt()) return value->intValue();
    if (value->isReal()) return truncateToInt(value->realValue());
    // Text must be a whole number here: "12.5" as text gives 0, while the real 12.5 gives 12.
    return parseDecimalInteger(value->toText()).value_or(0);
}

double valueToDoubleOrZero(const std::optional<Value>& value) {
    if (!value || value->isNull()) return 0.0;
    if (value->isInt()) return static_cast<double>(value->intValue());
    if (value->isReal()) return value->realValue();
    return parseReal(value->toText()).value_or(0.0);
}

std::int64_t queryInt(DataGateway& gateway, std::string_view sql, const Args& args) {
    return valueToIntOrZero(queryScalar(gateway, sql, args));
}

double queryDouble(DataGateway& gateway, std::string_view sql, const Args& args) {
    return valueToDoubleOrZero(queryScalar(gateway, sql, args));
}

std::string randomCode() {
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static_assert(sizeof kAlphabet - 1 == 32, "the low five bits of a random byte pick a letter evenly");
    unsigned char bytes[10];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("secure random generator failed");
    std::string code;
    code.reserve(sizeof bytes);
    // 256 is a multiple of 32, so each letter answers to eight byte values; byte 37 gives 37 & 31
    // = 5, "F". Ten letters carry 50 random bits, and uniqueness is not checked here.
    for (unsigned char b : bytes) code.push_back(kAlphabet[b & 31]);
    return code;
}

}  // namespace tesvar
