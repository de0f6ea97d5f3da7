#include "accounting/common/amounts.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tesvar {

namespace {

// Rounds the decimal text of a non-negative value at `places` digits after the point, half up, and returns
// the result scaled by 10^places. Working on the shortest round-trip text avoids the binary error of
// multiplying first (1.005 × 100 = 100.49999…).
std::int64_t scaledRoundHalfUp(double magnitude, int places) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed);
    if (ec != std::errc()) return static_cast<std::int64_t>(std::llround(magnitude * std::pow(10.0, places)));
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    auto dot = text.find('.');
    std::string_view whole = text.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
    std::int64_t result = 0;
    for (char c : whole) result = result * 10 + (c - '0');
    for (int i = 0; i < places; ++i) {
        result = result * 10 + (static_cast<std::size_t>(i) < fraction.size() ? fraction[i] - '0' : 0);
    }
    if (static_cast<std::size_t>(places) < fraction.size() && fraction[places] >= '5') ++result;
    return result;
}

}  // namespace

Halalas toHalalas(double amount) {
    if (!std::isfinite(amount)) return 0;
    Halalas magnitude = scaledRoundHalfUp(std::fabs(amount), 2);
    return amount < 0 ? -magnitude : magnitude;
}

double fromHalalas(Halalas halalas) { return static_cast<double>(halalas) / 100.0; }


std::string formatHalalas(Halalas halalas) {
    bool negative = halalas < 0;
    std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(halalas + 1)) + 1 : static_cast<std::uint64_t>(halalas);
    std::string whole = std::to_string(magnitude / 100);
    std::string grouped;
    int count = 0;
    for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
        if (count > 0 && count % 3 == 0) grouped.insert(grouped.begin(), ',');
        grouped.insert(grouped.begin(), *it);
        ++count;
    }
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(magnitude % 100));
    return (negative && magnitude != 0 ? "-" : "") + grouped + "." + cents;
}


std::string trimmed(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    std::string t = trimmed(text);
    if (t.empty()) return std::nullopt;
    std::string_view s = t;
    if (s.front() == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

namespace {
std::optional<double> parseNumber(std::string_view text) {
    std::string t;
    for (char c : text)
        if (c != ',') t.push_back(c);
    t = trimmed(t);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}
}  // namespace




std::optional<std::int64_t> toOptionalId(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return toIntOrZero(value);
}


}  // namespace tesvar
