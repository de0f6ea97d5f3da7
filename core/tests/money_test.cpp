#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/format/money_split.h"
#include "core/format/numbers.h"
#include "core/words/amount_in_words.h"

namespace tesvar {
namespace {

// One rule for every amount of money: what the ledger stores (toHalalas), what screens show (formatAmount)
// and what a printout writes in words are the same halalas.
TEST(MoneyRounding, OneRuleForPostingShowingAndWords) {
    struct Case {
        const char* name;
        double amount;
        Halalas halalas;
        const char* shown;
        const char* words;  // English, empty when not checked
    };
    const Case cases[] = {
        {"1.005 is 1.00499999... in binary", 1.005, 101, "1.01", "One Saudi Riyal and one halala only"},
        {"15 % VAT of 6.70", 6.70 * 0.15, 101, "1.01", "One Saudi Riyal and one halala only"},
        {"2.675", 2.675, 268, "2.68", "Two Saudi Riyals and sixty-eight halalas only"},
        {"an exact binary half", 0.125, 13, "0.13", "Thirteen halalas only"},
        {"half a halala", 0.005, 1, "0.01", "One halala only"},
        {"just under half a halala", 0.004999, 0, "0.00", "Zero Saudi Riyals only"},
        // Noise below the seventh decimal does not decide a half halala: the double just below 1.005 and a
        // difference of amounts are their decimal figures; a figure of seven decimals is taken as written.
        {"the double just below 1.005", std::nextafter(1.005, 0.0), 101, "1.01", "One Saudi Riyal and one halala only"},
        {"a difference just below half a halala in binary", 100.005 - 100, 1, "0.01", "One halala only"},
        {"a negative difference", 100 - 100.005, -1, "-0.01", "Minus one halala only"},
        {"a sum of amounts", 0.335 + 0.67, 101, "1.01", ""},
        {"1.0049999", 1.0049999, 100, "1.00", ""},
        {"six decimals just under half a halala", 2.004999, 200, "2.00", ""},
        {"carry from the seventh decimal into the whole units", 9.99499999999, 1000, "10.00", ""},
        {"binary noise of a sum", 0.1 + 0.2, 30, "0.30", ""},
        {"carry into the whole units", 9.995, 1000, "10.00", "Ten Saudi Riyals only"},
        {"carry through every digit", 999999.995, 100000000, "1,000,000.00", ""},
        {"negative 1.005", -1.005, -101, "-1.01", "Minus one Saudi Riyal and one halala only"},
        {"negative half a halala", -0.005, -1, "-0.01", "Minus one halala only"},
        {"negative, rounds to zero", -0.004, 0, "0.00", "Zero Saudi Riyals only"},
        {"negative 2.675", -2.675, -268, "-2.68", ""},
        {"large", 123456789.125, 12345678913, "123,456,789.13", ""},
        {"large with a half halala", 1000000000000.005, 100000000000001, "1,000,000,000,000.01", ""},
        {"large negative", -98765432.105, -9876543211, "-98,765,432.11", ""},
        {"a third", 100.0 / 3, 3333, "33.33", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toHalalas(c.amount), c.halalas);
        EXPECT_EQ(formatAmount(c.amount), c.shown);
        EXPECT_EQ(formatHalalas(toHalalas(c.amount)), c.shown);
        EXPECT_DOUBLE_EQ(roundToHalalas(c.amount), static_cast<double>(c.halalas) / 100);
        if (*c.words) EXPECT_EQ(amountInWordsEnglish("", c.amount), c.words);
    }
    // The Arabic line names the same halala as the posting.
    EXPECT_EQ(amountInWordsArabic("", 6.70 * 0.15), "فقط ريال سعودي واحد وهللة واحدة لا غير");
    EXPECT_EQ(amountInWordsArabic("", 2.675), "فقط ريالان سعوديان وثماني وستون هللة لا غير");
}

TEST(MoneyRounding, AmountsBeyondHalalasAndValuesWithoutDigits) {
    constexpr Halalas kMax = std::numeric_limits<Halalas>::max();
    EXPECT_EQ(toHalalas(1e20), kMax);
    EXPECT_EQ(toHalalas(-1e20), -kMax);
    EXPECT_EQ(toHalalas(92233720368547758.0), kMax);  // 9.2e18 halalas and a little more
    EXPECT_EQ(toHalalas(std::nan("")), 0);
    EXPECT_EQ(toHalalas(HUGE_VAL), 0);
    EXPECT_EQ(formatAmount(1e20), "100,000,000,000,000,000,000.00");
    EXPECT_EQ(formatAmount(-1e300).substr(0, 5), "-1,00");
    EXPECT_EQ(formatAmount(std::numeric_limits<double>::denorm_min()), "0.00");
    EXPECT_EQ(formatHalalas(std::numeric_limits<Halalas>::min()), "-92,233,720,368,547,758.08");
    EXPECT_FALSE(roundAmountToHalalas(std::nan("")));
    EXPECT_EQ(amountInWordsEnglish("", 1e20), "100000000000000000000 Saudi Riyals only");
}

// toHalalas reads an amount written with at most two decimals without writing its digits out: for every kind of
// amount (two decimals or fewer, more, half a halala as written, sums carrying binary noise, near the bound of
// that reading and past it, negative and -0) it gives the halalas the digits round to.
TEST(MoneyRounding, TheHalalasOfAnAmountAreThoseItsDigitsRoundTo) {
    const auto byDigits = [](double amount) -> Halalas {
        const auto r = roundAmountToHalalas(amount);
        Halalas h = 0;
        for (char c : r->whole) h = h * 10 + (c - '0');
        h = h * 100 + r->hundredths;
        return r->negative ? -h : h;
    };
    std::vector<double> amounts = {0.0,        -0.0,          0.01,         0.1 + 0.2,          1.005,          2.675,
                                   100.005 - 100, 57.5,       115,          23485.85,           9.995,          99.999,
                                   0.125,      1e-9,          6.70 * 0.15,  9999999999999.99,   1e13 - 0.01,    1e13,
                                   1e13 + 0.5, 123456789012.345, 4503599627370.49, 0.285,     1.015,          8.345};
    std::uint64_t seed = 88172645463325252ull;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 20000; ++i) {
        const double whole = static_cast<double>(next() % 100000000000ull);
        const int places = static_cast<int>(next() % 5);
        const double fraction = static_cast<double>(next() % 10000) / std::pow(10.0, places);
        amounts.push_back((whole + fraction) / std::pow(10.0, static_cast<double>(next() % 9)));
    }
    for (const double a : amounts) {
        EXPECT_EQ(toHalalas(a), byDigits(a)) << std::to_string(a);
        EXPECT_EQ(toHalalas(-a), byDigits(-a)) << std::to_string(-a);
    }
}

}  // namespace
}  // namespace tesvar


namespace tesvar {
namespace {

// Columns of a printout add up to the total printed under them: largest remainder to the halala.
TEST(MoneySplit, PartsAddUpToTheTotalAndStayWithinAHalala) {
    struct Case {
        std::vector<double> parts;
        Halalas total;
        std::vector<Halalas> expected;
    };
    const std::vector<Case> cases = {
        {{64.555, 64.555, 64.555}, 19367, {6456, 6456, 6455}},  // three halves: the first two get them
        {{64.554, 64.556, 64.555}, 19367, {6455, 6456, 6456}},  // the largest remainders win
        {{10.10, 20.20, 0.30}, 3060, {1010, 2020, 30}},          // whole halalas stay as they are
        {{-1.004, -2.006}, -301, {-100, -201}},                    // refunds: rounded down, then the same rule
        {{1.234}, 999, {123}},                                     // a total out of reach: each rounded alone
        {{}, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(splitHalalas(c.parts, c.total), c.expected) << c.total;
    // Exact parts: the same rule, remainders compared without binary error. 966.4535 and 2 145.6435 both lose
    // 0.35 of a halala; the first takes the missing one (their doubles alone give it to the second).
    for (const Case& c : std::vector<Case>{{{966.4535, 2145.6435}, 311210, {96646, 214564}},
                                           {{2145.6435, 966.4535}, 311210, {214565, 96645}},  // the earlier first
                                           {{64.554, 64.556, 64.555}, 19367, {6455, 6456, 6456}},
                                           {{-1.004, -2.006}, -301, {-100, -201}},
                                           {{1.234}, 999, {123}},
                                           {{}, 0, {}}}) {
        std::vector<ExactAmount> exact;
        for (double p : c.parts) exact.push_back(ExactAmount::of(p));
        EXPECT_EQ(splitHalalas(exact, c.total), c.expected) << c.total;
    }
    // Random columns: the sum is the total of the exact sum, and every part is within a halala of its value.
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round) {
        std::vector<double> parts;
        double exact = 0;
        for (int i = 0, n = 1 + int(next() % 40); i < n; ++i) {
            parts.push_back(double(next() % 1000000) / 1000.0 * 0.15);
            exact += parts.back();
        }
        const Halalas total = toHalalas(exact);
        const std::vector<Halalas> split = splitHalalas(parts, total);
        Halalas sum = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            sum += split[i];
            EXPECT_LT(std::fabs(double(split[i]) - parts[i] * 100), 1.0) << round;
        }
        EXPECT_EQ(sum, total) << round;
    }
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Products and quotients of money are worked on the exact value and rounded once: a figure whose exact value
// ends in half a halala goes up, though its double (and the double of any product on the way) lies below.
TEST(MoneyArithmetic, ProductsAndQuotientsRoundOnceOnTheExactValue) {
    struct Case {
        const char* name;
        Halalas got;
        Halalas expected;
    };
    constexpr Halalas kMax = std::numeric_limits<Halalas>::max();
    const Case cases[] = {
        {"33 days of a 23 485.85 month", mulDivHalalas(2348585, std::int64_t{33}, std::int64_t{30}), 2583444},
        {"the same with the days as a double", mulDivHalalas(2348585, 33.0, 30.0), 2583444},
        {"the same from the amount", amountTimes(23485.85, 33, 30), 2583444},
        {"15 % of 19 579.50", percentOfHalalas(1957950, 15), 293693},
        {"15 % of 19 579.50 from the amount", amountTimes(19579.50, 0.15), 293693},
        {"VAT of 6.70 ends in half a halala", percentOfHalalas(670, 15), 101},
        {"negative: away from zero", mulDivHalalas(-2348585, std::int64_t{33}, std::int64_t{30}), -2583444},
        {"negative divisor", mulDivHalalas(2348585, std::int64_t{33}, std::int64_t{-30}), -2583444},
        {"just below the half", mulDivHalalas(2348584, std::int64_t{33}, std::int64_t{30}), 2583442},
        {"a fractional quantity", amountTimes(1.15, 2.5), 288},  // 2.875
        {"a unit price with four decimals", amountTimes(12.3455, 3), 3704},  // 37.0365
        {"1.005 × 1", amountTimes(1.005, 1), 101},
        {"a factor of 0.1 + 0.2", amountTimes(10, 0.1 + 0.2), 300},
        {"a rate of 12.5 %", percentOfHalalas(1004, 12.5), 126},  // 125.5
        {"a tiny factor", amountTimes(100, 1e-30), 0},
        {"a zero divisor", mulDivHalalas(100, 1.0, 0.0), 0},
        {"a NaN factor", amountTimes(100, std::nan("")), 0},
        {"an infinite divisor", amountTimes(100, 1, HUGE_VAL), 0},
        {"beyond the range", mulDivHalalas(kMax, std::int64_t{3}, std::int64_t{2}), kMax},
        {"a huge factor", amountTimes(1e10, 1e300), kMax},
        {"large with half a halala", amountTimes(1000000000000.01, 0.5), 50000000000001},  // …0.005
        {"tax inside 1 500.00 at 15 %", taxInsideHalalas(150000, 15), 19565},              // 195.652…
        {"tax inside 115.00 at 15 %", taxInsideHalalas(11500, 15), 1500},
        {"tax inside at a rate of 2.5 %", taxInsideHalalas(10250, 2.5), 250},
        {"tax inside with no rate", taxInsideHalalas(10250, 0), 0},
        {"tax inside a refund", taxInsideHalalas(-11500, 15), -1500},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(MoneyArithmetic, SharesAddUpAndComparisonsAreInHalalas) {
    struct Case {
        Halalas total;
        std::vector<Halalas> weights;
        std::vector<Halalas> expected;
    };
    const std::vector<Case> cases = {
        {100, {1, 1, 1}, {34, 33, 33}},     // the earlier share first on a tie
        {-100, {1, 1, 1}, {-34, -33, -33}},  // a refund is shared the same way
        {1000, {1, 2}, {333, 667}},
        {5, {0, 0}, {5, 0}},               // nothing to weigh by: the first share takes it
        {7, {3, -1, 4}, {3, 0, 4}},         // a negative weight counts as none
        {0, {}, {}},
        {std::numeric_limits<Halalas>::max(), {1, 1}, {4611686018427387904, 4611686018427387903}},
    };
    for (const Case& c : cases) EXPECT_EQ(prorateHalalas(c.total, c.weights), c.expected) << c.total;
    std::uint32_t seed = 777;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 200; ++round) {
        std::vector<Halalas> weights;
        for (int i = 0, n = 1 + int(next() % 12); i < n; ++i) weights.push_back(Halalas(next() % 100000));
        const Halalas total = Halalas(next() % 10000000) - 5000000;
        Halalas sum = 0;
        for (Halalas share : prorateHalalas(total, weights)) sum += share;
        EXPECT_EQ(sum, total) << round;
    }

    EXPECT_TRUE(sameAmount(0.1 + 0.2, 0.3));
    EXPECT_TRUE(sameAmount(1.005, 1.01));
    EXPECT_FALSE(sameAmount(1.004, 1.005));
    EXPECT_TRUE(isZeroAmount(0.004));
    EXPECT_TRUE(isZeroAmount(-0.004999));
    EXPECT_FALSE(isZeroAmount(0.005));
    EXPECT_FALSE(isZeroAmount(-0.005));
    EXPECT_TRUE(exceedsAmount(100.005, 100.0));
    EXPECT_FALSE(exceedsAmount(100.004, 100.0));
}

}  // namespace
}  // namespace tesvar
