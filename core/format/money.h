#pragma once
// The one rounding rule of money. An amount becomes halalas (one hundredth of the currency unit) by rounding
// its decimal value half away from zero: the shortest text that reads back as the same double is rounded at
// the second decimal, so 1.005 (stored as 1.00499999…) gives 1.01 and 2.675 gives 2.68, as anyone reading the
// figure expects. The ledger stores with this rule and `formatAmount` and the amount in words show with it,
// so what is shown and printed is what is posted. Prices and other figures with their own precision keep
// `roundTo`.

#include <cstdint>
#include <optional>
#include <string>

namespace tesvar {

// A whole number of halalas.
using Halalas = std::int64_t;

// The amount in halalas (0.005 → 1, -0.005 → -1, 0.004999 → 0). NaN and infinities give 0; a magnitude
// beyond the range of Halalas (about 9.2e16 riyals) gives the largest value of that sign.
Halalas toHalalas(double amount);
double fromHalalas(Halalas halalas);
// The amount rounded to halalas, as a double: fromHalalas(toHalalas(amount)).
double roundToHalalas(double amount);

// "#,##0.00" of a number of halalas: formatHalalas(-123456) == "-1,234.56".
std::string formatHalalas(Halalas halalas);

// The amount rounded to halalas, as digits, for amounts of any size (texts and words of huge figures).
struct RoundedAmount {
    bool negative = false;  // only when the rounded amount is not zero
    std::string whole;      // decimal digits of the whole units, at least "0"
    int hundredths = 0;     // 0 to 99
};
// None for NaN and infinities.
std::optional<RoundedAmount> roundAmountToHalalas(double amount);

}  // namespace tesvar
