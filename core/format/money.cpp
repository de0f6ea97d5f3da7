#include "core/format/money_split.h"
#include "core/format/exact_amount.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>

namespace tesvar {

namespace {

// Adds one at the last digit of a string of decimal digits; true when it carries out of the first.
bool incrementDigits(std::string& digits) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) return true;
    ++digits[i - 1];
    return false;
}

}  // namespace

std::optional<RoundedAmount> roundAmountToHalalas(double amount) {
    if (!std::isfinite(amount)) return std::nullopt;
    // The shortest fixed form that reads back as the same double: the amount as it was written, without the
    // binary error that multiplying by 100 first would add (1.005 × 100 = 100.49999…). The largest double
    // takes 309 digits, the smallest fraction 327 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(amount), std::chars_format::fixed);
    if (ec != std::errc()) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const auto dot = text.find('.');
    std::string whole(text.substr(0, dot));
    std::string fraction(dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1));
    // First to the seventh decimal, half away from zero: a sum or difference of amounts carries binary noise
    // far below it (100.005 - 100 is 0.0049999999999954525), which would otherwise decide the halala of a
    // figure that is exactly half of one. A quantity of three decimals times a price of four has seven, so no
    // figure as written is moved by it.
    // A query rounds the same way (sqlRoundedAmount), so a list and the code agree to the halala.
    constexpr std::size_t kPlaces = 7;
    if (fraction.size() > kPlaces) {
        const bool up = fraction[kPlaces] >= '5';
        fraction.resize(kPlaces);
        if (up && incrementDigits(fraction) && incrementDigits(whole)) whole.insert(whole.begin(), '1');
    }
    auto digit = [&](std::size_t i) { return i < fraction.size() ? fraction[i] - '0' : 0; };

    RoundedAmount r;
    r.whole = std::move(whole);
    r.hundredths = digit(0) * 10 + digit(1);
    if (digit(2) >= 5 && ++r.hundredths == 100) {
        // Carry into the whole units: 9.995 → 10.00, 99.999 → 100.00.
        r.hundredths = 0;
        if (incrementDigits(r.whole)) r.whole.insert(r.whole.begin(), '1');
    }
    // A value that rounds to zero carries no sign.
    r.negative = amount < 0 && (r.hundredths != 0 || r.whole.find_first_not_of('0') != std::string::npos);
    return r;
}

Halalas toHalalas(double amount) {
    // Most figures are written with at most two decimals. When the amount is the double nearest to a whole
    // number of halalas h, that number is the one its digits give: below 1e13 two such numbers are further apart
    // than the doubles around them, so the shortest text that reads back as the amount is h / 100 itself, and
    // it needs no rounding. h is then found without writing the digits out.
    if (std::fabs(amount) < 1e13) {
        const long long h = std::llround(amount * 100.0);
        if (static_cast<double>(h) / 100.0 == amount) return h;
    }
    const auto r = roundAmountToHalalas(amount);
    if (!r) return 0;
    constexpr Halalas kMax = std::numeric_limits<Halalas>::max();
    Halalas magnitude = 0;
    for (char c : r->whole) {
        const int d = c - '0';
        if (magnitude > (kMax - d) / 10) return r->negative ? -kMax : kMax;
        magnitude = magnitude * 10 + d;
    }
    if (magnitude > (kMax - r->hundredths) / 100) return r->negative ? -kMax : kMax;
    magnitude = magnitude * 100 + r->hundredths;
    return r->negative ? -magnitude : magnitude;
}

double fromHalalas(Halalas halalas) { return static_cast<double>(halalas) / 100.0; }

double roundToHalalas(double amount) { return fromHalalas(toHalalas(amount)); }

std::string formatHalalas(Halalas halalas) {
    const bool negative = halalas < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(halalas + 1)) + 1 : static_cast<std::uint64_t>(halalas);
    const std::string whole = std::to_string(magnitude / 100);
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(magnitude % 100));
    return out + "." + cents;
}

std::vector<Halalas> splitHalalas(const std::vector<double>& parts, Halalas total) {
    std::vector<Halalas> out(parts.size());
    std::vector<double> lost(parts.size());
    Halalas sum = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const double x = std::isfinite(parts[i]) ? parts[i] * 100 : 0;
        // A part that is a whole number of halalas but for the binary error of × 100 counts as whole.
        const double nearest = std::round(x);
        const double down = std::fabs(x - nearest) < 1e-6 ? nearest : std::floor(x);
        out[i] = static_cast<Halalas>(down);
        lost[i] = x - down;
        sum += out[i];
    }
    const Halalas missing = total - sum;
    if (missing < 0 || missing > static_cast<Halalas>(parts.size())) {
        for (std::size_t i = 0; i < parts.size(); ++i) out[i] = toHalalas(parts[i]);
        return out;
    }
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&lost](std::size_t a, std::size_t b) { return lost[a] > lost[b]; });
    for (Halalas k = 0; k < missing; ++k) ++out[order[static_cast<std::size_t>(k)]];
    return out;
}

std::vector<Halalas> splitHalalas(const std::vector<ExactAmount>& parts, Halalas total) {
    const auto plain = [&parts, total] {
        std::vector<double> doubles;
        for (const ExactAmount& p : parts) doubles.push_back(p.toDouble());
        return splitHalalas(doubles, total);
    };
    const ExactAmount hundredth = ExactAmount::whole(1) / ExactAmount::whole(100);
    std::vector<Halalas> out(parts.size());
    std::vector<ExactAmount> lost(parts.size());
    Halalas sum = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::optional<Halalas> nearest = parts[i].valid() ? parts[i].halalas() : std::nullopt;
        if (!nearest) return plain();
        Halalas down = *nearest;
        ExactAmount rest = parts[i] - ExactAmount::whole(down) * hundredth;
        if (rest.isNegative()) --down, rest += hundredth;
        if (!rest.valid()) return plain();
        out[i] = down;
        lost[i] = rest;
        sum += down;
    }
    const Halalas missing = total - sum;
    if (missing < 0 || missing > static_cast<Halalas>(parts.size())) {
        for (std::size_t i = 0; i < parts.size(); ++i) out[i] = *parts[i].halalas();
        return out;
    }
    std::vector<std::size_t> order(parts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&lost](std::size_t a, std::size_t b) {
        const ExactAmount d = lost[a] - lost[b];
        return !d.isNegative() && !d.isZero();
    });
    for (Halalas k = 0; k < missing; ++k) ++out[order[static_cast<std::size_t>(k)]];
    return out;
}

namespace {
__extension__ typedef __int128 Wide;
Wide wideGcd(Wide a, Wide b) {
    __extension__ typedef unsigned __int128 Unsigned;
    Unsigned x = a < 0 ? -static_cast<Unsigned>(a) : static_cast<Unsigned>(a);
    Unsigned y = b < 0 ? -static_cast<Unsigned>(b) : static_cast<Unsigned>(b);
    while (y != 0) {
        // The amounts of a document are small: once both fit in 64 bits the processor's own division does
        // the rest, not the far slower 128-bit routine a sum of many lines otherwise spends its time in.
        if ((x >> 64) == 0 && (y >> 64) == 0)
            return static_cast<Wide>(std::gcd(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y)));
        const Unsigned t = x % y;
        x = y;
        y = t;
    }
    return static_cast<Wide>(x);
}
}  // namespace

ExactAmount::ExactAmount(Wide num, Wide den, bool valid) : num_(num), den_(den), valid_(valid) {}

ExactAmount ExactAmount::make(Wide num, Wide den) {
    if (den == 0) return ExactAmount(0, 1, false);
    if (den < 0) num = -num, den = -den;
    const Wide g = wideGcd(num, den);
    if (g > 1) num /= g, den /= g;
    return ExactAmount(num, den, true);
}

ExactAmount ExactAmount::whole(std::int64_t value) { return ExactAmount(value, 1, true); }

ExactAmount ExactAmount::of(double written) {
    if (!std::isfinite(written)) return ExactAmount(0, 1, false);
    if (written == 0) return ExactAmount();
    // Beyond about 1e18 the digits no longer fit with room to multiply.
    if (std::fabs(written) >= 1e18) return ExactAmount(0, 1, false);
    // A whole number below 2^53 is written as its own digits, and every such double is one: it is taken as
    // it is, without printing and reading back its digits (quantities, rates and many prices are whole).
    if (std::fabs(written) < 9007199254740992.0 && written == std::trunc(written))
        return make(static_cast<Wide>(static_cast<std::int64_t>(written)), 1);
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, written, std::chars_format::fixed);
    if (ec != std::errc()) return ExactAmount(0, 1, false);
    Wide num = 0, den = 1;
    bool negative = false, fraction = false;
    int decimals = 0;
    for (const char* c = buffer; c != end; ++c) {
        if (*c == '-') negative = true;
        else if (*c == '.') fraction = true;
        else {
            // A written number with more than 18 decimals is rounded there (it is no amount anyone typed).
            if (fraction && decimals == 18) {
                if (*c >= '5') ++num;
                break;
            }
            num = num * 10 + (*c - '0');
            if (fraction) ++decimals, den *= 10;
        }
    }
    return make(negative ? -num : num, den);
}

ExactAmount ExactAmount::operator+(const ExactAmount& o) const {
    if (!valid_ || !o.valid_) return ExactAmount(0, 1, false);
    // Amounts are kept reduced, so adding nothing leaves the other as it is.
    if (o.num_ == 0) return *this;
    if (num_ == 0) return o;
    const Wide g = wideGcd(den_, o.den_);
    Wide a, b, sum, den;
    if (__builtin_mul_overflow(num_, o.den_ / g, &a) || __builtin_mul_overflow(o.num_, den_ / g, &b) ||
        __builtin_add_overflow(a, b, &sum) || __builtin_mul_overflow(den_ / g, o.den_, &den))
        return ExactAmount(0, 1, false);
    return make(sum, den);
}

ExactAmount ExactAmount::operator-(const ExactAmount& o) const {
    if (!o.valid_) return ExactAmount(0, 1, false);
    return *this + ExactAmount(-o.num_, o.den_, true);
}

ExactAmount ExactAmount::operator*(const ExactAmount& o) const {
    if (!valid_ || !o.valid_) return ExactAmount(0, 1, false);
    if (num_ == 0 || o.num_ == 0) return ExactAmount();  // a line without discount or excise
    const Wide g1 = wideGcd(num_, o.den_), g2 = wideGcd(o.num_, den_);
    Wide num, den;
    if (__builtin_mul_overflow(g1 ? num_ / g1 : num_, g2 ? o.num_ / g2 : o.num_, &num) ||
        __builtin_mul_overflow(g2 ? den_ / g2 : den_, g1 ? o.den_ / g1 : o.den_, &den))
        return ExactAmount(0, 1, false);
    return make(num, den);
}

ExactAmount ExactAmount::operator/(const ExactAmount& o) const {
    if (!valid_ || !o.valid_ || o.num_ == 0) return ExactAmount(0, 1, false);
    return *this * make(o.den_, o.num_);
}

double ExactAmount::toDouble() const {
    if (!valid_) return std::numeric_limits<double>::quiet_NaN();
    // The whole part and 24 decimals as text, read back: the nearest double of a value given to 24 places.
    const bool negative = num_ < 0;
    Wide magnitude = negative ? -num_ : num_;
    Wide whole = magnitude / den_, rest = magnitude % den_;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(whole % 10)));
        whole /= 10;
    } while (whole != 0);
    digits += '.';
    for (int i = 0; i < 24 && rest != 0; ++i) {
        // rest < den_; ten times it may overflow for huge denominators, so step in a safe way.
        Wide next;
        if (__builtin_mul_overflow(rest, Wide(10), &next)) break;
        digits += static_cast<char>('0' + static_cast<int>(next / den_));
        rest = next % den_;
    }
    double out = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return negative ? -out : out;
}

std::optional<Halalas> ExactAmount::halalas() const {
    if (!valid_) return std::nullopt;
    Wide scaled;
    if (__builtin_mul_overflow(num_, Wide(100), &scaled)) return std::nullopt;
    const bool negative = scaled < 0;
    const Wide magnitude = negative ? -scaled : scaled;
    Wide q = magnitude / den_;
    // Half away from zero: the remainder at least half the denominator rounds up in magnitude.
    const Wide rest = magnitude % den_;
    if (rest >= den_ - rest) ++q;
    if (q > std::numeric_limits<Halalas>::max()) return std::nullopt;
    return static_cast<Halalas>(negative ? -q : q);
}

bool exceedsLargestAmount(double amount) {
    if (!std::isfinite(amount)) return true;
    if (std::fabs(amount) > 1e13) return true;  // far beyond, and beyond what toHalalas reads exactly
    // Far within, whatever the rounding: no need to read the amount's digits.
    if (std::fabs(amount) < 1e11) return false;
    const Halalas h = toHalalas(amount);
    return h > kLargestAmountHalalas || h < -kLargestAmountHalalas;
}

std::string largestAmountText() { return formatHalalas(kLargestAmountHalalas); }

namespace {

using UWide = unsigned __int128;

// A double as the decimal it was written as: value = digits × 10^exponent, digits at most 17 long.
struct Decimal {
    std::int64_t digits = 0;
    int exponent = 0;
};

std::optional<Decimal> decimalOf(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    if (x == 0) return Decimal{};
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    if (ec != std::errc()) return std::nullopt;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    Decimal d;
    bool negative = false;
    std::size_t i = 0;
    if (text[i] == '-') negative = true, ++i;
    int fractionDigits = 0;
    bool afterPoint = false;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
            continue;
        }
        d.digits = d.digits * 10 + (text[i] - '0');
        if (afterPoint) ++fractionDigits;
    }
    int exponent = 0;
    std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    d.exponent = exponent - fractionDigits;
    while (d.digits != 0 && d.digits % 10 == 0) d.digits /= 10, ++d.exponent;
    if (negative) d.digits = -d.digits;
    return d;
}

constexpr Halalas kMaxHalalas = std::numeric_limits<Halalas>::max();

// 10^n for 0 <= n <= 38, none beyond what 128 bits hold.
std::optional<Wide> powerOfTen(int n) {
    if (n < 0 || n > 38) return std::nullopt;
    Wide p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

Halalas clampToHalalas(UWide magnitude, bool negative) {
    const Halalas m = magnitude > static_cast<UWide>(kMaxHalalas) ? kMaxHalalas : static_cast<Halalas>(magnitude);
    return negative ? -m : m;
}

// numerator ÷ denominator rounded half away from zero; denominator not 0.
Halalas divideRounded(Wide numerator, Wide denominator) {
    const bool negative = (numerator < 0) != (denominator < 0);
    const UWide n = numerator < 0 ? UWide(0) - UWide(numerator) : UWide(numerator);
    const UWide d = denominator < 0 ? UWide(0) - UWide(denominator) : UWide(denominator);
    UWide q = n / d;
    const UWide r = n % d;
    if (r >= d - r) ++q;  // r × 2 >= d without overflow
    return q == 0 ? 0 : clampToHalalas(q, negative);
}

// (a × b × 10^shift) ÷ (c), where a, b, c fit in 64 bits; none when an intermediate leaves 128 bits.
std::optional<Halalas> exactMulDiv(std::int64_t a, std::int64_t b, int shift, std::int64_t c) {
    Wide numerator = Wide(a) * Wide(b);  // below 2^126
    Wide denominator = c;
    if (shift > 0) {
        const auto p = powerOfTen(shift);
        if (!p) return std::nullopt;
        Wide scaled;
        if (__builtin_mul_overflow(numerator, *p, &scaled)) return std::nullopt;
        numerator = scaled;
    } else if (shift < 0) {
        const auto p = powerOfTen(-shift);
        // A divisor beyond 10^38 leaves less than half a halala of any amount that fits here.
        if (!p) return Halalas{0};
        Wide scaled;
        if (__builtin_mul_overflow(denominator, *p, &scaled)) return Halalas{0};
        denominator = scaled;
    }
    return divideRounded(numerator, denominator);
}

// The last resort for figures beyond 128 bits: long double, rounded by the one rule.
Halalas approximateMulDiv(long double value) {
    if (std::isnan(value)) return 0;
    const long double limit = static_cast<long double>(kMaxHalalas) / 100;
    if (value >= limit) return kMaxHalalas;
    if (value <= -limit) return -kMaxHalalas;
    return toHalalas(static_cast<double>(value));
}

}  // namespace

Halalas mulDivHalalas(Halalas amount, std::int64_t numerator, std::int64_t denominator) {
    if (denominator == 0) return 0;
    return divideRounded(Wide(amount) * Wide(numerator), Wide(denominator));
}

Halalas mulDivHalalas(Halalas amount, double numerator, double denominator) {
    const auto n = decimalOf(numerator);
    const auto d = decimalOf(denominator);
    if (!n || !d || d->digits == 0) return 0;
    if (const auto exact = exactMulDiv(amount, n->digits, n->exponent - d->exponent, d->digits)) return *exact;
    return approximateMulDiv(static_cast<long double>(amount) * numerator / denominator / 100.0L);
}

Halalas amountTimes(double amount, double factor, double divisor) {
    const auto a = decimalOf(amount);
    const auto f = decimalOf(factor);
    const auto d = decimalOf(divisor);
    if (!a || !f || !d || d->digits == 0) return 0;
    // amount × 100 in halalas: the digits of amount × factor, shifted by the exponents and the two places.
    if (const auto exact = exactMulDiv(a->digits, f->digits, a->exponent + f->exponent + 2 - d->exponent, d->digits))
        return *exact;
    return approximateMulDiv(static_cast<long double>(amount) * factor / divisor);
}

Halalas percentOfHalalas(Halalas amount, double percent) { return mulDivHalalas(amount, percent, 100.0); }

Halalas taxInsideHalalas(Halalas gross, double percent) {
    const auto p = decimalOf(percent);
    if (!p || p->digits <= 0) return 0;
    // gross × p ÷ (100 + p) with p = digits × 10^e: scale both by 10^-e when e < 0 to keep them whole.
    if (p->exponent >= 0) {
        const auto scale = powerOfTen(p->exponent);
        Wide rate;
        if (scale && !__builtin_mul_overflow(Wide(p->digits), *scale, &rate) && rate < Wide(kMaxHalalas))
            return divideRounded(Wide(gross) * rate, rate + 100);
    } else if (const auto scale = powerOfTen(-p->exponent); scale && *scale < Wide(kMaxHalalas)) {
        return divideRounded(Wide(gross) * Wide(p->digits), Wide(p->digits) + 100 * *scale);
    }
    return approximateMulDiv(static_cast<long double>(gross) * percent / (100.0L + percent) / 100.0L);
}

std::vector<Halalas> prorateHalalas(Halalas total, const std::vector<Halalas>& weights) {
    std::vector<Halalas> out(weights.size(), 0);
    if (weights.empty()) return out;
    Wide sumOfWeights = 0;
    for (Halalas w : weights) sumOfWeights += std::max<Halalas>(w, 0);
    if (sumOfWeights == 0) {
        out.front() = total;
        return out;
    }
    const bool negative = total < 0;
    const UWide magnitude = negative ? UWide(0) - UWide(Wide(total)) : UWide(Wide(total));
    std::vector<UWide> lost(weights.size(), 0);
    UWide given = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const UWide product = magnitude * UWide(std::max<Halalas>(weights[i], 0));
        out[i] = static_cast<Halalas>(product / UWide(sumOfWeights));
        lost[i] = product % UWide(sumOfWeights);
        given += UWide(out[i]);
    }
    std::vector<std::size_t> order(weights.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&lost](std::size_t a, std::size_t b) { return lost[a] > lost[b]; });
    for (UWide k = 0, missing = magnitude - given; k < missing; ++k) ++out[order[static_cast<std::size_t>(k)]];
    if (negative)
        for (Halalas& share : out) share = -share;
    return out;
}

bool sameAmount(double a, double b) { return toHalalas(a) == toHalalas(b); }

bool isZeroAmount(double amount) { return toHalalas(amount) == 0; }

bool exceedsAmount(double a, double b) { return toHalalas(a) > toHalalas(b); }

}  // namespace tesvar
