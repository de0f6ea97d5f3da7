/*
 * Reads numbers from outside parties and refuses them with an Arabic reason and a fault code
 * instead of substituting a default. Text is normalized, matched against a plain decimal grammar
 * and converted, and then goes through the same finite, range and whole-number checks as a value
 * that arrives as a double. Each step returns at the first failure, so a result holds either a
 * value or a problem with its fault. Messages quote the input as it came, not its normalized form.
 */
#include "core/format/outside_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/format/numbers.h"
#include "core/format/untrusted_text.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

// The value as the reason quotes it: valid UTF-8, at most 40 characters.
std::string quoted(std::string_view text) {
    // Invalid bytes are replaced before the cut, so the cut works on valid UTF-8; the size
    // comparison then shows whether an ellipsis is due.
    const std::string clean = replaceInvalidUtf8(text);
    const std::string_view cut = utf8::prefix(clean, 40);
    return "«" + std::string(cut) + (cut.size() < clean.size() ? "…" : "") + "»";
}

std::string boundText(double value) {
    char buffer[64];
    // Whole bounds print in full (1000000, not "1e+06"), and the 1e18 limit keeps the cast within
    // long long.
    if (value == std::trunc(value) && std::fabs(value) < 1e18)
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    else
        std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// sign? digits* ("." digits*)? ((e|E) sign? digits+)? with at least one digit before the exponent.
bool plainDecimal(std::string_view s) {
    // Checked before std::from_chars, which would itself accept "nan" and "inf".
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

}  // namespace

OutsideNumber checkOutsideNumber(double value, const OutsideRange& range, std::string_view shown) {
    OutsideNumber out;
    const std::string label = quoted(shown.empty() ? realText(value) : shown);
    // This test has to come first: NaN compares false with both bounds and would slip through the
    // range check.
    if (!std::isfinite(value)) {
        out.problem = label + " ليس رقماً محدوداً";
        out.fault = OutsideNumberFault::notFinite;
        return out;
    }
    // Both bounds are accepted. With a whole range of 0 to 120, 120.5 is reported as out of range,
    // not as not whole.
    if (value < range.min || value > range.max) {
        out.problem = label + " خارج المدى المقبول (من " + boundText(range.min) + " إلى " + boundText(range.max) + ")";
        out.fault = OutsideNumberFault::outOfRange;
        return out;
    }
    if (range.whole && value != std::trunc(value)) {
        out.problem = label + " ليس عدداً صحيحاً";
        out.fault = OutsideNumberFault::notWhole;
        return out;
    }
    out.value = value == 0 ? 0.0 : value;  // no minus zero
    return out;
}

OutsideNumber readOutsideNumber(std::string_view text, const OutsideRange& range, bool thousandsCommas) {
    std::string s(utf8::trim(normalizeNumberText(utf8::trim(text))));
    // The Arabic thousands separator has already become "," and goes here too. Without the flag,
    // "1,200" fails the grammar below.
    if (thousandsCommas) std::erase(s, ',');
    if (!plainDecimal(s)) {
        OutsideNumber out;
        // Emptiness is judged on the original text, so "," with `thousandsCommas` is reported as
        // no number and not as empty.
        const bool empty = utf8::trim(text).empty();
        out.problem = empty ? std::string("قيمة فارغة حيث يُنتظر رقم") : quoted(utf8::trim(text)) + " ليس رقماً";
        out.fault = empty ? OutsideNumberFault::empty : OutsideNumberFault::notNumber;
        return out;
    }
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Both directions are refused here, whereas the reader in numbers.cpp turns "1e309" into
    // infinity and "1e-400" into zero.
    if (ec == std::errc::result_out_of_range) {
        // Beyond what a double holds ("1e309") or below its smallest step ("1e-400").
        OutsideNumber out;
        out.problem = quoted(utf8::trim(text)) + " ليس رقماً محدوداً";
        out.fault = OutsideNumberFault::notFinite;
        return out;
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        OutsideNumber out;
        out.problem = quoted(utf8::trim(text)) + " ليس رقماً";
        out.fault = OutsideNumberFault::notNumber;
        return out;
    }
    // The original text is passed along so that a range message quotes what the sender wrote.
    return checkOutsideNumber(value, range, utf8::trim(text));
}

}  // namespace tesvar
