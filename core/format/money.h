#pragma once
// The one rounding rule of money. An amount becomes halalas (one hundredth of the currency unit) by rounding
// its decimal value half away from zero: the shortest text that reads back as the same double is rounded to
// the seventh decimal and then at the second decimal, so 1.005 (stored as 1.00499999…) gives 1.01 and 2.675 gives
// 2.68, as anyone reading the figure expects, and so does a difference of amounts whose binary noise lies
// just below a half halala (100.005 - 100 is 0.0049999999999954525: 0.01). The ledger stores with this rule and `formatAmount` and the amount in words show with it,
// so what is shown and printed is what is posted. Prices and other figures with their own precision keep
// `roundTo`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tesvar {

// A whole number of halalas.
using Halalas = std::int64_t;

// The amount in halalas (0.005 → 1, -0.005 → -1, 0.004999 → 0, 100.005 - 100 → 1). NaN and infinities give 0; a magnitude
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

// Arithmetic on halalas. Every product and quotient below is worked on the exact value and rounded once, half
// away from zero, at the end. A factor or divisor given as a double is read as the decimal it was written as
// (its shortest text that reads back as the same double: 0.15 is 15/100, 23485.85 is 2348585/100), so a rate,
// a quantity or a number of days carries no binary error into the figure. A zero, NaN or infinite divisor, or
// a NaN or infinite factor, gives 0; a result beyond the range of Halalas gives the largest value of its sign.

// amount × numerator ÷ denominator: mulDivHalalas(2348585, 33, 30) == 2583444 (25 834.435 → 25 834.44).
Halalas mulDivHalalas(Halalas amount, std::int64_t numerator, std::int64_t denominator);
Halalas mulDivHalalas(Halalas amount, double numerator, double denominator = 1.0);

// An amount of money (as written) × factor ÷ divisor, in halalas: amountTimes(23485.85, 33, 30) == 2583444,
// amountTimes(19579.50, 0.15) == 293693. The amount itself is not rounded first: a unit price with more
// decimals keeps them until the product is rounded.
Halalas amountTimes(double amount, double factor, double divisor = 1.0);

// percent % of an amount: percentOfHalalas(1957950, 15) == 293693.
Halalas percentOfHalalas(Halalas amount, double percent);

// The tax inside a tax-inclusive amount at percent %: gross × percent ÷ (100 + percent). The tax-exclusive
// part is the gross less this, so the two add up to what the customer pays.
Halalas taxInsideHalalas(Halalas gross, double percent);

// total shared in proportion to weights (largest remainder: every share rounded down, the halalas still
// missing one each to the shares that lost the most, the earlier share first on a tie). The shares add up to
// total exactly; with no positive weight everything goes to the first share (none when there are no weights).
std::vector<Halalas> prorateHalalas(Halalas total, const std::vector<Halalas>& weights);

// The same amount to the halala, and an amount that rounds to nothing: comparisons of money, in place of a
// tolerance. sameAmount(0.1 + 0.2, 0.3), isZeroAmount(0.004), !isZeroAmount(0.005).
bool sameAmount(double a, double b);
bool isZeroAmount(double amount);
// a is more than b by at least a halala (each rounded first); the test of "something left to pay".
bool exceedsAmount(double a, double b);

}  // namespace tesvar
