#pragma once
// Exact arithmetic of amounts, for figures that must round once on their exact value.

#include <optional>
#include <string>

#include "core/format/money.h"

namespace tesvar {

// An amount computed without binary error: a fraction of two 128-bit integers. Each input double counts as
// the decimal it was written as (its shortest text, as toHalalas reads it), so 5 × 39.94 × 15 % is exactly
// 29.955 and rounds once, half away from zero, to 29.96. A result that leaves the range of the integers, or
// a division by zero, makes the amount invalid (and every amount computed from it): callers then fall back
// to plain doubles.
class ExactAmount {
public:
    ExactAmount() = default;  // 0
    static ExactAmount of(double written);
    static ExactAmount whole(std::int64_t value);
    bool valid() const { return valid_; }
    bool isZero() const { return valid_ && num_ == 0; }
    bool isNegative() const { return valid_ && num_ < 0; }
    ExactAmount operator+(const ExactAmount& other) const;
    ExactAmount operator-(const ExactAmount& other) const;
    ExactAmount operator*(const ExactAmount& other) const;
    ExactAmount operator/(const ExactAmount& other) const;
    ExactAmount& operator+=(const ExactAmount& other) { return *this = *this + other; }
    // The double nearest the exact value; NaN when invalid.
    double toDouble() const;
    // Halalas of the exact value, half away from zero; none when invalid or beyond the range of Halalas.
    std::optional<Halalas> halalas() const;

private:
    __extension__ typedef __int128 Wide;
    ExactAmount(Wide num, Wide den, bool valid);
    static ExactAmount make(Wide num, Wide den);
    Wide num_ = 0;
    Wide den_ = 1;
    bool valid_ = true;
};

// The largest amount the system accepts anywhere, 999,999,999,999.99: every amount below it is a whole
// number of halalas that a double holds exactly, with room for sums and taxes of many such amounts. A
// figure beyond it (a quantity too) is refused before anything is written.
inline constexpr Halalas kLargestAmountHalalas = 99'999'999'999'999;
// Not finite, or beyond the largest amount in magnitude (after rounding to halalas).
bool exceedsLargestAmount(double amount);
// "999,999,999,999.99".
std::string largestAmountText();

}  // namespace tesvar
