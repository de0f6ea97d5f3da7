/*
 * Turns settings text and database cells into integers and decides when an amount is too small to
 * count. Malformed text and null cells come back as none rather than as an error or a zero.
 */
#include "accounting/common/amounts.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tesvar {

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
    // from_chars takes a minus sign but no plus, so the plus is removed first.
    if (s.front() == '+') s.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both tests are needed: "12x" parses as 12 but stops early, while a number beyond 64 bits
    // sets ec.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}





std::optional<std::int64_t> toOptionalId(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return toIntOrZero(value);
}


bool isBalancedDifference(double difference) { return isZeroAmount(difference); }

double postedCashDiscount(double discount) {
    // The sign is tested after rounding, so 0.004 and a negative discount both give 0.
    const Halalas h = toHalalas(discount);
    return h > 0 ? fromHalalas(h) : 0.0;
}

bool isBalancedMicroDifference(std::int64_t differenceMicro) {
    // A halala is 10,000 millionths, so the limit is half of one, open at both ends: 4,999 and
    // -4,999 balance, 5,000 and -5,000 do not.
    return differenceMicro > -5'000 && differenceMicro < 5'000;
}

}  // namespace tesvar
