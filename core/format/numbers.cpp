/*
 * Turns loosely typed values and typed or imported text into numbers, and numbers into display
 * text. Reading strips commas where the rule allows, checks the shape of the text, and only then
 * lets std::from_chars convert it. On the way out, formatAmount takes its digits from the money
 * rule, while the trimmed and price formats share one fixed-decimal writer that rounds the binary
 * product. The normalizers work before reading: they rewrite Arabic digits and separators or drop
 * filler characters, and leave judging the result to the readers. Nothing here keeps state between
 * calls.
 */
#include "core/format/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/format/money.h"
#include "core/format/utf8.h"

namespace tesvar {

// The case numbers are positions in the variant `v_`, so reordering its alternatives means
// reordering these cases. Null gives an empty text.
std::string LooseValue::toText() const {
    switch (v_.index()) {
    case 0:
        return {};
    case 1:
        return boolValue() ? "true" : "false";
    case 2:
        return std::to_string(intValue());
    case 3:
        return realText(realValue());
    default:
        return textValue();
    }
}

std::string realText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    // std::to_chars writes 5.0 as "5", so ".0" is added to keep a real number recognisable as
    // real. "2.5" already has a point and "1e+21" an exponent, and both stay as they are.
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

namespace {

// Powers of ten up to 10^22 are exact in a double, so scaling by one of these brings in no error
// from the factor itself. The table is indexed by the number of decimals.
constexpr double kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
                             1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Writes |x| rounded to `maxDecimals` (halves away from zero, on the binary product, like roundTo) into
// `out` with grouping when asked, keeping at least `minDecimals` decimals. Returns the written length.
std::size_t writeFixed(char* out, double x, int maxDecimals, int minDecimals, bool grouping) {
    // No terminating zero is written on any path, so the caller must use the returned length.
    if (std::isnan(x)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    char* p = out;
    if (std::isinf(x)) {
        if (x < 0) *p++ = '-';
        std::memcpy(p, "\xE2\x88\x9E", 3);  // ∞
        return static_cast<std::size_t>(p - out) + 3;
    }
    const bool negative = x < 0;
    const double magnitude = std::fabs(x);
    // `maxDecimals` is not checked here: it must lie within the table and fit `fracDigits`. The
    // callers pass 2 or 4.
    const double factor = kPow10[maxDecimals];
    char intDigits[400];
    std::size_t intLen = 0;
    char fracDigits[24];
    int fracLen = maxDecimals;
    bool nonZero = false;
    const double scaled = std::round(magnitude * factor);
    // 9e15 lies just under 2^53, so below it the scaled value is an exact integer and the split
    // into whole and fraction is done in integer arithmetic. With two decimals the other branch
    // starts at a magnitude of 9e13.
    if (scaled < 9e15) {
        auto n = static_cast<std::uint64_t>(scaled);
        nonZero = n != 0;
        const auto p10 = static_cast<std::uint64_t>(factor);
        std::uint64_t whole = n / p10;
        std::uint64_t frac = n % p10;
        // Filling from the right keeps leading zeros: 12.05 with two decimals gives n = 1205,
        // whole = 12, frac = 5, and the digits "05".
        for (int i = maxDecimals - 1; i >= 0; --i) {
            fracDigits[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        char tmp[24];
        std::size_t t = 0;
        // The loop runs at least once, so a whole part of zero still yields "0". Digits come out
        // lowest first and are reversed afterwards.
        do {
            tmp[t++] = static_cast<char>('0' + whole % 10);
            whole /= 10;
        } while (whole);
        while (t) intDigits[intLen++] = tmp[--t];
    } else {
        // Beyond exact integers the fraction is noise anyway; print the magnitude as it is.
        char buf[400];
        // The largest double has 309 digits here, which fits both 400-byte buffers.
        const int len = std::snprintf(buf, sizeof buf, "%.0f", magnitude);
        nonZero = true;
        std::memcpy(intDigits, buf, static_cast<std::size_t>(len));
        intLen = static_cast<std::size_t>(len);
        std::memset(fracDigits, '0', static_cast<std::size_t>(maxDecimals));
    }
    while (fracLen > minDecimals && fracDigits[fracLen - 1] == '0') --fracLen;
    // A value that rounds to zero is shown without a minus sign.
    if (negative && nonZero) *p++ = '-';
    for (std::size_t i = 0; i < intLen; ++i) {
        // A comma goes in when the digits still to come are a multiple of three: for "1234567"
        // before index 1 (six left) and index 4 (three left).
        if (grouping && i > 0 && (intLen - i) % 3 == 0) *p++ = ',';
        *p++ = intDigits[i];
    }
    if (fracLen > 0) {
        *p++ = '.';
        std::memcpy(p, fracDigits, static_cast<std::size_t>(fracLen));
        p += fracLen;
    }
    return static_cast<std::size_t>(p - out);
}

std::string fixed(double x, int maxDecimals, int minDecimals, bool grouping) {
    // Room for the longest result: 309 digits, 102 commas, a sign, a point and the decimals.
    char buf[600];
    return std::string(buf, writeFixed(buf, x, maxDecimals, minDecimals, grouping));
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimAscii(std::string_view s) {
    while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number: optional sign, digits with an optional fraction (at least one digit in all), optional
// exponent. No "inf", "nan" or hexadecimal forms.
std::optional<double> readDecimal(std::string_view s) {
    // The shape is checked by hand because std::from_chars would also take "inf" and "nan", and
    // would stop quietly after the "12" of "12abc".
    s = trimAscii(s);
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // "5." and ".5" pass, a lone "." or sign does not.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string_view body = s;
    // std::from_chars accepts a leading minus but no plus.
    if (body.front() == '+') body.remove_prefix(1);
    double result = 0;
    const auto res = std::from_chars(body.data(), body.data() + body.size(), result);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or zero with the sign, as other readers give.
        const bool neg = body.front() == '-';
        const bool tiny = body.find_first_of("eE") != std::string_view::npos &&
                          body[body.find_first_of("eE") + 1] == '-';
        return tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
    }
    if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
    return result;
}

std::optional<std::int64_t> readInteger(std::string_view s) {
    s = trimAscii(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        // With the plus removed, "+-5" would otherwise be read as -5.
        if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    std::int64_t result = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), result);
    // Overflow sets an error code, and "12.5" stops at the point before the end of the text; both
    // give none rather than a partial value.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return result;
}

// Commas go wherever they stand, with no check of the grouping: "1,2,3" becomes "123".
std::string withoutCommas(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ',') out.push_back(c);
    return out;
}

std::int64_t truncateToInt(double d) {
    if (!std::isfinite(d)) return 0;
    const double t = std::trunc(d);
    // 2^63 itself is a double but not a 64-bit integer, hence `>=` above, while -2^63 fits and is
    // let through. Casting a value outside this range would be undefined behaviour.
    if (t < -9.223372036854775808e18 || t >= 9.223372036854775808e18) return 0;
    return static_cast<std::int64_t>(t);
}

}  // namespace

std::string formatAmount(const LooseValue& value) {
    const double x = value.isNumber() ? value.numberValue() : toDoubleOrZero(value);
    // Money is shown rounded as the ledger stores it, so a figure on screen or paper is the posted one.
    const auto rounded = roundAmountToHalalas(x);
    if (!rounded) return fixed(x, 2, 2, true);  // NaN and infinities
    std::string out = rounded->negative ? "-" : "";
    const std::string& whole = rounded->whole;
    // The whole part is grouped as text, so amounts beyond the 64-bit range keep all their digits.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    out += '.';
    // Two separate digits keep the leading zero: 5 hundredths give "05".
    out += static_cast<char>('0' + rounded->hundredths / 10);
    out += static_cast<char>('0' + rounded->hundredths % 10);
    return out;
}

// Rounds the binary product and not by the money rule, so 1.005 shows as "1" here and as "1.01" in
// formatAmount. Use it for quantities, not for posted amounts.
std::string formatNumberTrimmed(const LooseValue& value) {
    return fixed(value.isNumber() ? value.numberValue() : toDoubleOrZero(value), 2, 0, true);
}

std::string formatPrice(double value) { return fixed(value, 4, 0, true); }

std::string formatAmountOrDash(double value) {
    // The test is on the unrounded value: 0.004 is not zero and shows as "0.00", not as a dash.
    if (value == 0.0) return "\xE2\x80\x94";  // —
    return formatAmount(value);
}

std::string formatQuantityPlain(double value) {
    if (!std::isfinite(value)) return realText(value);
    // The limit stays under 2^63 so that the cast is defined. Larger integral values go on to
    // realText and may appear with an exponent, such as "1e+19".
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        const auto n = static_cast<std::int64_t>(value);
        return std::to_string(n);
    }
    return realText(roundTo(value, 3));
}

std::string formatCompactNumber(double value) {
    if (!std::isfinite(value)) return realText(value);
    char buf[400];
    int len = std::snprintf(buf, sizeof buf, "%.4f", value);
    std::string s(buf, static_cast<std::size_t>(len));
    const auto point = s.find('.');
    if (point != std::string::npos) {
        std::size_t end = s.size();
        while (end > point + 1 && s[end - 1] == '0') --end;
        // When every decimal was a zero the point goes too: "2.0000" is cut to "2." and then to
        // "2".
        if (end == point + 1) end = point;
        s.resize(end);
    }
    // A tiny negative such as -0.00001 prints as "-0.0000", which the trimming leaves as "-0".
    if (s == "-0") s = "0";
    return s;
}

double toDoubleOrZero(const LooseValue& value) {
    if (value.isNull()) return 0.0;
    if (value.isNumber()) return value.numberValue();
    // Text that is no number becomes 0.0 and cannot be told from a real zero; parseAmountText
    // keeps the two apart.
    return readDecimal(withoutCommas(value.toText())).value_or(0.0);
}

std::int64_t toIntOrZero(const LooseValue& value) {
    if (value.isNull()) return 0;
    if (value.isInt()) return value.intValue();
    if (value.isReal()) return truncateToInt(value.realValue());
    return readInteger(value.toText()).value_or(0);
}

// Same bounds as truncateToInt, but a value that does not fit gives none, so the caller can tell
// it from a true 0.
std::optional<std::int64_t> truncatedInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double t = std::trunc(value);
    if (t < -9.223372036854775808e18 || t >= 9.223372036854775808e18) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// Text that is no integer still gives 0 here ("abc" → 0), whereas parseIntOrNull gives none for
// it.
std::optional<std::int64_t> textToIntOrNull(const LooseValue& value) {
    if (value.isNull()) return std::nullopt;
    return toIntOrZero(value);
}

bool toBoolOrFalse(const LooseValue& value) {
    if (value.isNull()) return false;
    if (value.isBool()) return value.boolValue();
    // NaN differs from 0, so it counts as true.
    if (value.isNumber()) return value.numberValue() != 0.0;
    const std::string lower = utf8::asciiLower(value.textValue());
    return lower == "1" || lower == "true";
}

std::optional<double> parseAmountText(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    // A text of commas alone is empty once they are removed and gives none. "1e400" comes back as
    // infinity, not as none.
    return readDecimal(withoutCommas(t));
}

std::optional<std::int64_t> parseIntOrNull(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    return readInteger(t);
}

// Minus signs are dropped as separators, so "-5" becomes "5": meant for codes, not for signed
// quantities.
std::string normalizeDigits(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    std::string out;
    out.reserve(t.size());
    for (std::size_t p = 0; p < t.size();) {
        const char32_t c = utf8::next(t, p);
        const int digit = utf8::arabicDigitValue(c);
        if (digit >= 0) {
            out.push_back(static_cast<char>('0' + digit));
        } else if (c == '\t' || c == ' ' || c == '-' || c == '_' || c == 0xA0) {
            continue;
        } else {
            utf8::append(out, c);
        }
    }
    // "1012345678.0" as a spreadsheet cell gives it: digits, a point and zeros only.
    const auto point = out.find('.');
    // Digits are required on the left and zeros alone on the right, so "12.50", "AB.0" and "1.0.0"
    // keep their point and what follows it.
    if (point != std::string::npos && point > 0 && point + 1 < out.size()) {
        bool shape = true;
        for (std::size_t i = 0; i < point && shape; ++i) shape = out[i] >= '0' && out[i] <= '9';
        for (std::size_t i = point + 1; i < out.size() && shape; ++i) shape = out[i] == '0';
        if (shape) out.resize(point);
    }
    return out;
}

std::string normalizeNumberText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const char32_t c = utf8::next(text, p);
        const int digit = utf8::arabicDigitValue(c);
        if (digit >= 0) {
            out.push_back(static_cast<char>('0' + digit));
        } else if (c == 0x066B) {
            out.push_back('.');
        } else if (c == 0x066C) {
            // The separator is turned into a comma and not dropped, so each reader still decides
            // whether commas are allowed.
            out.push_back(',');
        } else {
            utf8::append(out, c);
        }
    }
    return out;
}

std::string normalizeIdentifier(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const char32_t c = utf8::next(text, p);
        const int digit = utf8::arabicDigitValue(c);
        if (digit >= 0) {
            out.push_back(static_cast<char>('0' + digit));
            continue;
        }
        // Unlike normalizeDigits, this keeps "_" and a trailing ".0". Letter case is kept as well,
        // so "sa03" and "SA03" remain different identifiers.
        const bool dropped = c < 33 || c == '-' || c == 0xA0 || c == 0x202F || c == 0x2007 || c == 0x200E ||
                             c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (!dropped) utf8::append(out, c);
    }
    return out;
}

double roundTo(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    // Outside the table std::pow supplies the factor; a negative count rounds to tens or hundreds.
    const double factor = decimals >= 0 && decimals <= 22 ? kPow10[decimals] : std::pow(10.0, decimals);
    const double product = x * factor;
    // A finite value can overflow when scaled (1e308 with four decimals). It is returned as it is,
    // since dividing infinity back would lose it.
    if (!std::isfinite(product)) return x;
    return std::round(product) / factor;
}

double round2(double x) { return roundTo(x, 2); }

// Filters character by character and does not check the number as a whole: "1.2.3" passes, as does
// a minus in any position when allowed. The reader that follows refuses such text.
TextEditingValue arabicDigitsInputFormatter(const TextEditingValue& oldValue, const TextEditingValue& newValue,
                                            bool allowMinus) {
    std::string filtered;
    filtered.reserve(newValue.text.size());
    const std::string_view t = newValue.text;
    for (std::size_t p = 0; p < t.size();) {
        const char32_t c = utf8::next(t, p);
        const int digit = utf8::arabicDigitValue(c);
        if (digit >= 0) {
            filtered.push_back(static_cast<char>('0' + digit));
        } else if (c == 0x066B || c == '.') {
            filtered.push_back('.');
        } else if ((c >= '0' && c <= '9') || (allowMinus && c == '-')) {
            filtered.push_back(static_cast<char>(c));
        }
    }
    // Returning the new value itself keeps its caret and composing range, so typing in the middle
    // of a clean text does not move the caret.
    if (filtered == newValue.text) return newValue;
    // The length is taken before `filtered` is moved from. For "12a" the text becomes "12" with
    // the caret at 2.
    const int end = static_cast<int>(filtered.size());  // ASCII only: one UTF-16 unit per byte
    return TextEditingValue{std::move(filtered), end, end, -1, -1};
}

}  // namespace tesvar
