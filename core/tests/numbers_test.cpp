/*
 * Checks the number formatters, loose converters, rounding helpers and digit clean-up against
 * tables of inputs and expected results. Formatter tests compare finished text through one shared
 * helper, while the converter and rounding tests declare a local case struct and loop over it. One
 * test works differently: it draws pseudo-random integers and builds the expected amount with
 * integer arithmetic, so the check does not depend on floating-point rounding. The tests share no
 * mutable state and can run in any order. Amount display and numeric rounding treat decimal halves
 * differently, and both rules are pinned here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "core/format/numbers.h"
#include "database/gateway/sql_value.h"  // database cells are loose values too

namespace tesvar {
namespace {

// Both sides are finished strings, so the formatters of a table have already run when the first
// pair is compared.
struct FormatCase {
    std::string got;
    std::string expected;
};

void expectAll(const std::vector<FormatCase>& cases) {
    // The index is the zero-based position in the table and the only label a failing row gets, so
    // inserting a row renumbers those after it.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(DisplayFormats, AmountsAlwaysShowTwoDecimalsWithGrouping) {
    expectAll({
        {formatAmount(std::nullopt), "0.00"},
        {formatAmount(nullptr), "0.00"},
        {formatAmount(Value()), "0.00"},
        {formatAmount(Value(std::int64_t{1500})), "1,500.00"},
        {formatAmount(std::optional<double>(2.5)), "2.50"},
        {formatAmount(1234.5), "1,234.50"},
        {formatAmount(-1234.567), "-1,234.57"},
        {formatAmount(0), "0.00"},
        {formatAmount(1234567890.126), "1,234,567,890.13"},
        {formatAmount(0.125), "0.13"},      // an exact binary half goes away from zero
        {formatAmount(1.005), "1.01"},      // 1.00499999… in binary: rounded as written, as the ledger posts it
        {formatAmount(-0.001), "0.00"},     // rounds to zero: no minus sign
        {formatAmount(100), "100.00"},
        {formatAmount(1e20), "100,000,000,000,000,000,000.00"},
    });
}

// The trimmed form rounds to two decimals before it drops zeros: 0.004 becomes 0.00 and then "0",
// and -12.345 becomes "-12.35". Prices keep up to four decimals, so 0.12345 gives "0.1235", and a
// negative price that rounds to zero loses its sign.
TEST(DisplayFormats, QuantitiesAndPricesDropTrailingZeros) {
    expectAll({
        {formatNumberTrimmed(std::nullopt), "0"},
        {formatNumberTrimmed(nullptr), "0"},
        {formatNumberTrimmed(1234.5), "1,234.5"},
        {formatNumberTrimmed(2.50), "2.5"},
        {formatNumberTrimmed(3), "3"},
        {formatNumberTrimmed(1000000), "1,000,000"},
        {formatNumberTrimmed(0.004), "0"},
        {formatNumberTrimmed(-12.345), "-12.35"},
        {formatPrice(2.125), "2.125"},
        {formatPrice(10), "10"},
        {formatPrice(0.12345), "0.1235"},
        {formatPrice(12345.6), "12,345.6"},
        {formatPrice(-0.00001), "0"},
    });
}

// The dash depends on the value, not on the shown text: 0.001 is not zero, so it prints "0.00".
// The plain form prints whole values without a point but keeps one decimal when a fraction rounds
// away, so 3.0 gives "3" and 1.0004 gives "1.0". Neither the plain nor the compact form groups
// thousands.
TEST(DisplayFormats, DashPlainAndCompactForms) {
    expectAll({
        {formatAmountOrDash(0.0), "\u2014"},
        {formatAmountOrDash(-0.0), "\u2014"},
        {formatAmountOrDash(0.001), "0.00"},
        {formatAmountOrDash(-5), "-5.00"},
        {formatQuantityPlain(3.0), "3"},
        {formatQuantityPlain(-2), "-2"},
        {formatQuantityPlain(2.50), "2.5"},
        {formatQuantityPlain(1.25), "1.25"},
        {formatQuantityPlain(1.0 / 3.0), "0.333"},
        {formatQuantityPlain(1.0004), "1.0"},
        {formatQuantityPlain(12345.5), "12345.5"},
        {formatCompactNumber(1.5), "1.5"},
        {formatCompactNumber(2.0), "2"},
        {formatCompactNumber(0.0), "0"},
        {formatCompactNumber(-0.0), "0"},
        {formatCompactNumber(1234.56789), "1234.5679"},
        {formatCompactNumber(-3.25), "-3.25"},
    });
}

// The amount format shows a figure written with three decimals as anyone rounds it by hand: the third
// decimal decides, halves away from zero, whatever binary noise the double carries (k / 1000 for 1.005 is
// 1.00499999… in binary). The expected text is built from the integer k alone.
TEST(DisplayFormats, AmountsRoundTheWrittenDecimalsOverManyValues) {
    // The constant seed repeats the same draws on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(42);
    // The bounds of 10^15 stay below 2^53, so the cast to double is exact and the division by 1000
    // is the only step that rounds.
    std::uniform_int_distribution<std::int64_t> thousandths(-1'000'000'000'000'000, 1'000'000'000'000'000);
    for (int i = 0; i < 20000; ++i) {
        std::int64_t k = thousandths(random);
        // Odd rounds shrink k to at most 1,000,000 thousandths, which is 1000.000, and so reach
        // amounts near zero where the sign rule matters.
        if (i % 2) k = k / 1'000'000'000;  // small amounts as often as large ones
        const double x = static_cast<double>(k) / 1000.0;
        // For k = -1005 the magnitude is 1010, then 101 hundredths, and the text becomes "-1.01".
        const std::int64_t magnitude = (k < 0 ? -k : k) + 5;  // half away from zero, in thousandths
        const std::int64_t halalas = magnitude / 10;
        std::string want = std::to_string(halalas / 100);
        // Commas go in from the right, so an insertion never shifts a position still to come:
        // "1234567" gets one at 4, then at 1. The index is signed because it starts at zero or
        // below for three digits or fewer, where an unsigned one would wrap.
        for (int at = static_cast<int>(want.size()) - 3; at > 0; at -= 3) want.insert(static_cast<std::size_t>(at), ",");
        char cents[8];
        std::snprintf(cents, sizeof cents, ".%02d", static_cast<int>(halalas % 100));
        // The sign comes from k but is dropped when the rounded amount is zero: k = -4 gives 9 /
        // 10 = 0 and the text "0.00".
        want = (k < 0 && halalas != 0 ? "-" : "") + want + cents;
        // A fatal assertion ends the test at the first mismatch instead of reporting thousands,
        // and the printed k is enough to rebuild the case.
        ASSERT_EQ(formatAmount(x), want) << k << " thousandths";
    }
}

TEST(DisplayFormats, UseAsciiDigitsOnly) {
    for (const std::string& s : {formatAmount(-98765.4321), formatPrice(1234.5678), formatNumberTrimmed(0.5),
                                 formatQuantityPlain(7.125), formatCompactNumber(9.87)}) {
        // The check is per byte, so a non-ASCII digit or separator fails on its UTF-8 bytes. The
        // dash form is not in the list because its dash is not ASCII.
        for (char c : s) EXPECT_TRUE((c >= '0' && c <= '9') || c == ',' || c == '.' || c == '-') << s;
    }
}

// Text must be numeric as a whole once commas and outer spaces are gone, so "12abc" and "0x10"
// give 0, as do the words "inf" and "nan". A boolean is not a number here: true gives 0, not 1.
TEST(LooseConverters, DoubleOrZero) {
    struct Case {
        LooseValue in;
        double expected;
    };
    const Case cases[] = {
        {nullptr, 0.0},       {LooseValue(7), 7.0},  {2.5, 2.5},          {"1,234.5", 1234.5},
        {"abc", 0.0},         {true, 0.0},           {" 12.5 ", 12.5},    {"", 0.0},
        {"-3", -3.0},         {"1e3", 1000.0},       {"inf", 0.0},        {"nan", 0.0},
        {"0x10", 0.0},        {"12abc", 0.0},        {Value("9,000"), 9000.0},
        {Value(nullptr), 0.0}, {Value(std::int64_t{4}), 4.0},
    };
    for (const auto& c : cases) EXPECT_EQ(toDoubleOrZero(c.in), c.expected) << c.in.toText();
}

// A double is cut toward zero, but a text with a decimal point or comma is refused, so 7.9 gives 7
// while "7.0" gives 0. Values beyond the 64-bit range give 0 rather than a wrapped number. The
// last row is 2^53 + 1, which no double can hold, so it fails if integers ever pass through a
// double.
TEST(LooseConverters, IntOrZeroTruncatesNumbersAndReadsOnlyIntegerTexts) {
    struct Case {
        LooseValue in;
        std::int64_t expected;
    };
    const Case cases[] = {
        {nullptr, 0},
        {LooseValue(7), 7},
        {"7", 7},
        {7.9, 7},
        {-2.9, -2},
        {2.9, 2},
        {"7.0", 0},
        {"12.5", 0},
        {"1,200", 0},
        {"", 0},
        {"-15", -15},
        {"+15", 15},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {1e30, 0},
        {"99999999999999999999", 0},
        {LooseValue(std::int64_t{9007199254740993}), 9007199254740993},
    };
    for (const auto& c : cases) EXPECT_EQ(toIntOrZero(c.in), c.expected) << c.in.toText();
    // Null stays null here, while unreadable text still falls back to 0; callers can tell a
    // missing value from a bad one only by that.
    EXPECT_EQ(textToIntOrNull(nullptr), std::nullopt);
    EXPECT_EQ(textToIntOrNull("x"), std::optional<std::int64_t>(0));
    EXPECT_EQ(textToIntOrNull("42"), std::optional<std::int64_t>(42));
}

// Numbers count as true when they are not zero, negatives included. Texts count only as "1" or
// "true" in either tested letter case, and they are not trimmed, so " 1" is false.
TEST(LooseConverters, BoolOrFalse) {
    struct Case {
        LooseValue in;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, false}, {true, true},   {false, false}, {"TRUE", true}, {"true", true}, {"1", true},
        {"yes", false},   {" 1", false},  {0.0, false},   {2, true},      {-1, true},     {"0", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(toBoolOrFalse(c.in), c.expected) << c.in.toText();
}

// An empty result keeps a blank or unreadable entry apart from a typed zero. Commas are taken as
// grouping and never as a decimal point, so "1,5" reads as 15. The integer parser trims spaces but
// refuses "12.0" instead of cutting it.
TEST(LooseConverters, ParseAmountAndIntTexts) {
    EXPECT_EQ(parseAmountText("  "), std::nullopt);
    EXPECT_EQ(parseAmountText(""), std::nullopt);
    EXPECT_EQ(parseAmountText("1,5"), std::optional<double>(15));
    EXPECT_EQ(parseAmountText(" 1,234.50 "), std::optional<double>(1234.5));
    EXPECT_EQ(parseAmountText("abc"), std::nullopt);
    EXPECT_EQ(parseAmountText("-0.5"), std::optional<double>(-0.5));
    EXPECT_EQ(parseIntOrNull(" 12 "), std::optional<std::int64_t>(12));
    EXPECT_EQ(parseIntOrNull("12.0"), std::nullopt);
    EXPECT_EQ(parseIntOrNull(""), std::nullopt);
    EXPECT_EQ(parseIntOrNull("-7"), std::optional<std::int64_t>(-7));
}

// Unlike the amount formatter, which shows 1.005 as "1.01", this rounding gives 1.0, because the
// product with 100 falls just below 100.5. Switching a caller from one to the other can therefore
// move a result by a hundredth. A negative n rounds left of the point: 1250 is 12.5 hundreds,
// which goes to 13 and so to 1300.
TEST(Rounding, HalvesAwayFromZeroOnTheBinaryProduct) {
    struct Case {
        double x;
        int n;
        double expected;
    };
    const Case cases[] = {
        // The double nearest 2.345 lies just above it: the product is 234.50000000000003, so it goes up.
        {2.345, 2, 2.35},
        {1.015, 2, 1.01},  // 101.49999999999999: a decimal half below the binary half goes down
        {1234.56789, 4, 1234.5679},
        {-0.5, 0, -1.0},
        {0.5, 0, 1.0},
        {1250, -2, 1300.0},
        {1249, -2, 1200.0},
        {1.005, 2, 1.0},
        {2.5, 0, 3.0},
        {-2.5, 0, -3.0},
        {0.125, 2, 0.13},
        {123.456, 1, 123.5},
        {5, 30, 5},  // a factor beyond exact powers of ten does not break the value
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundTo(c.x, c.n), c.expected) << c.x << " " << c.n;
    // Without a second argument, four decimals are kept.
    EXPECT_DOUBLE_EQ(roundTo(1234.56789), 1234.5679);
    EXPECT_DOUBLE_EQ(round2(1.015), 1.01);
    EXPECT_DOUBLE_EQ(round2(-2.5), -2.5);
    EXPECT_TRUE(std::isnan(roundTo(std::nan(""), 2)));
    EXPECT_TRUE(std::isinf(roundTo(HUGE_VAL, 2)));
    // Scaling by 10^10 would pass the largest double and become infinite, so a value this large
    // has to come back as it was.
    EXPECT_DOUBLE_EQ(roundTo(1e300, 10), 1e300);
}

TEST(DigitNormalisation, TypedAndImportedCodes) {
    const std::pair<std::string, std::string> cases[] = {
        {" \u0661\u0662\u0663-\u0664\u0665 ", "12345"},
        {"0551234567.00", "0551234567"},
        {"1012345678.0", "1012345678"},
        {"AB 12", "AB12"},
        {"\u06F1\u06F2_\u06F3", "123"},
        {"12\u00A034\t5", "12345"},
        {"12.50", "12.50"},  // not only zeros after the point
        {".0", ".0"},
        {"1.", "1."},
        {"x.0", "x.0"},
        {"", ""},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(normalizeDigits(in), expected) << in;
}

TEST(NumericInputFormatter, MakesArabicDigitsAsciiAndDropsEverythingElse) {
    const TextEditingValue old{"", 0, 0, -1, -1};
    // Offsets count characters, not bytes: these four characters take eight bytes in UTF-8.
    const TextEditingValue pasted{"\u0661\u0662\u066B\u0665", 4, 4, -1, -1};
    EXPECT_EQ(arabicDigitsInputFormatter(old, pasted), (TextEditingValue{"12.5", 4, 4, -1, -1}));

    // Once text is removed, the caret moves to the new end and the composing range is cleared,
    // since the old offsets may no longer fit.
    const TextEditingValue typedMinus{"12-", 3, 3, 0, 3};
    EXPECT_EQ(arabicDigitsInputFormatter(old, typedMinus), (TextEditingValue{"12", 2, 2, -1, -1}));

    const TextEditingValue clean{"12.5", 1, 3, 0, 2};
    EXPECT_EQ(arabicDigitsInputFormatter(old, clean), clean);  // unchanged edit keeps selection and composing

    EXPECT_EQ(arabicDigitsInputFormatter(old, {"1,200 ريال", 10, 10, -1, -1}).text, "1200");
    EXPECT_EQ(arabicDigitsInputFormatter(old, {"\u06F9\u06F0", 2, 2, -1, -1}).text, "90");
    // Signed fields keep the minus sign; grouping commas still go.
    EXPECT_EQ(arabicDigitsInputFormatter(old, {"-3,50", 5, 5, -1, -1}, true).text, "-350");
    // The last argument allows the minus sign; without it the sign is dropped, as in the "12-"
    // case.
    EXPECT_EQ(arabicDigitsInputFormatter(old, {"-\u0663", 2, 2, -1, -1}, true).text, "-3");
}

}  // namespace
}  // namespace tesvar
