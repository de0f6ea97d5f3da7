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

double roundTo(double value, int places) {
    if (!std::isfinite(value) || places < 0 || places > 12) return value;
    std::int64_t scaled = scaledRoundHalfUp(std::fabs(value), places);
    double result = static_cast<double>(scaled) / std::pow(10.0, places);
    return value < 0 ? -result : result;
}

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

std::string formatAmount(double amount) { return formatHalalas(toHalalas(amount)); }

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

std::int64_t toIntOrZero(const Value& value) {
    if (value.isInt()) return value.intValue();
    if (value.isReal()) {
        double d = value.realValue();
        if (!std::isfinite(d)) return 0;
        return static_cast<std::int64_t>(std::trunc(d));
    }
    if (value.isText()) return parseInteger(value.textValue()).value_or(0);
    return 0;
}

double toDoubleOrZero(const Value& value) {
    if (value.isInt()) return static_cast<double>(value.intValue());
    if (value.isReal()) return value.realValue();
    if (value.isText()) return parseNumber(value.textValue()).value_or(0.0);
    return 0.0;
}

bool toBoolOrFalse(const Value& value) {
    if (value.isInt()) return value.intValue() != 0;
    if (value.isReal()) return value.realValue() != 0.0;
    if (value.isText()) {
        std::string lower;
        for (char c : value.textValue()) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return lower == "1" || lower == "true";
    }
    return false;
}

std::optional<std::int64_t> toOptionalId(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return toIntOrZero(value);
}

std::string joinSortedIds(const std::optional<std::set<std::int64_t>>& ids) {
    if (!ids) return {};
    std::string out;
    for (auto id : *ids) {
        if (!out.empty()) out += ",";
        out += std::to_string(id);
    }
    return out;
}

}  // namespace tesvar
