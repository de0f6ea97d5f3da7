#include <gtest/gtest.h>

#include <limits>

#include "core/format/exact_amount.h"

namespace tesvar {
namespace {

// Figures whose exact value ends in half a halala, while their binary product lies just below it.
TEST(ExactAmount, ProductsOfWrittenFiguresRoundOnceOnTheExactValue) {
    struct Case {
        const char* name;
        ExactAmount amount;
        Halalas halalas;
        double nearest;
    };
    const auto of = [](double x) { return ExactAmount::of(x); };
    const Case cases[] = {
        {"5 x 39.94 at 15 %", of(5) * of(39.94) * of(15) / of(100), 2996, 29.955},
        {"785.50 at 15 %", of(785.5) * of(0.15), 11783, 117.825},
        {"a discount factor taken out again", of(360) * (of(785.5) / of(787.5)) * of(0.15) +
                                                  of(427.5) * (of(785.5) / of(787.5)) * of(0.15),
         11783, 117.825},
        {"1.005", of(1.005), 101, 1.005},
        {"negative half", of(-0.005), -1, -0.005},
        {"just below half", of(0.004999), 0, 0.004999},
        {"a third", of(1) / of(3), 33, 1.0 / 3},
        {"115 with 15 % taken out", of(115) / of(1.15), 10000, 100},
        // Numerators and denominators past 64 bits, reduced again on the way down.
        {"a wide product divided out again", of(9000000000000001) * of(9000000000000003) / of(9000000000000001) / of(90000000000000.03),
         10000, 100},
        {"wide fractions that sum to a whole", of(3) / of(9000000000000001) + (of(9000000000000001) - of(3)) / of(9000000000000001) + of(0.125),
         113, 1.125},
        {"nothing added, nothing multiplied", of(0) * of(1e17) + of(12.34) + of(0), 1234, 12.34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.amount.valid());
        EXPECT_EQ(c.amount.halalas(), c.halalas);
        EXPECT_EQ(c.amount.toDouble(), c.nearest);
        EXPECT_EQ(toHalalas(c.amount.toDouble()), c.halalas);
    }
}

TEST(ExactAmount, OverflowAndDivisionByZeroLeaveAnInvalidAmount) {
    EXPECT_FALSE(ExactAmount::of(std::numeric_limits<double>::quiet_NaN()).valid());
    EXPECT_FALSE(ExactAmount::of(1e300).valid());
    EXPECT_FALSE((ExactAmount::of(1) / ExactAmount()).valid());
    ExactAmount big = ExactAmount::of(1e17);
    for (int i = 0; i < 4; ++i) big = big * big;
    EXPECT_FALSE(big.valid());
    EXPECT_FALSE((big + ExactAmount::of(1)).valid());
    EXPECT_EQ(big.halalas(), std::nullopt);
    EXPECT_EQ(ExactAmount::of(1e17).halalas(), std::nullopt);  // beyond 64-bit halalas
    EXPECT_EQ(ExactAmount::of(9e16).halalas(), Halalas{9'000'000'000'000'000'000});
}

// A whole number is the same exact amount whichever way it is read: as itself, or as the digits of a
// neighbouring fraction less that fraction.
TEST(ExactAmount, AWholeNumberIsItsOwnDigits) {
    for (double x : {1.0, 3.0, 15.0, -7.0, 100.0, 123456789.0, 1e15, 4503599627370495.0, -4503599627370495.0}) {
        SCOPED_TRACE(x);
        const ExactAmount whole = ExactAmount::of(x);
        const ExactAmount viaFraction = ExactAmount::of(x + 0.5) - ExactAmount::of(0.5);
        ASSERT_TRUE(whole.valid());
        EXPECT_TRUE((whole - viaFraction).isZero());
        EXPECT_EQ(whole.toDouble(), x);
        EXPECT_EQ(whole.isNegative(), x < 0);
        EXPECT_TRUE((whole / ExactAmount::whole(static_cast<std::int64_t>(x)) - ExactAmount::whole(1)).isZero());
    }
    // At 2^53 and beyond, a whole double is read from its shortest digits, as every other figure is.
    EXPECT_EQ(ExactAmount::of(9007199254740992.0).toDouble(), 9007199254740992.0);
    EXPECT_EQ(ExactAmount::of(1e17).toDouble(), 1e17);
}

}  // namespace
}  // namespace tesvar
