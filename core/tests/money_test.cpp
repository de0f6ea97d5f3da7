#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
        {"the double just below 1.005", std::nextafter(1.005, 0.0), 100, "1.00", "One Saudi Riyal only"},
        {"1.0049999", 1.0049999, 100, "1.00", ""},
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
