// The statements' rounding: micro amounts to cents, lists rounded as a whole so they add up to their total.

#include <gtest/gtest.h>

#include "core/format/money.h"
#include "reports/statements/statement_model.h"

namespace tesvar {
namespace {

// Checks the path from stored cell values to the cents shown on a statement: a value becomes
// integer micros, micros round to cents, and lists are then shared out so that their cents add up
// to a given total. The first two tests cover single amounts, the later ones whole lists, where a
// row's cents can differ from its own rounding.
TEST(StatementRounding, CellsAndCentsRoundHalfAwayFromZero) {
    struct Case {
        Value cell;
        Micro micro;
    };
    // Half a micro already counts: -0.0000005 is -0.5 micro and becomes -1. Empty and non-numeric
    // cells give 0.
    for (const auto& c : std::vector<Case>{{Value("1,234.5"), 1'234'500'000},
                                           {Value(0.07), 70'000},
                                           {Value(std::int64_t{3}), 3'000'000},
                                           {Value(-0.0000005), -1},
                                           {Value(), 0},
                                           {Value("abc"), 0}})
        EXPECT_EQ(toMicro(c.cell), c.micro) << c.cell.toText();
    struct CentsCase {
        Micro micro;
        Cents cents;
    };
    // One cent is 10,000 micros, so 5,000 is the half that moves away from zero on both sides:
    // -15,000 is -1.5 cents and gives -2.
    for (const auto& c : std::vector<CentsCase>{{49'999, 5}, {5'000, 1}, {-5'000, -1}, {4'999, 0}, {-4'999, 0}, {-15'000, -2}})
        EXPECT_EQ(microToCents(c.micro), c.cents) << c.micro;
}

TEST(StatementRounding, TwoDecimalAmountsShowWhatWasPosted) {
    for (double x : {0.01, 0.05, 0.07, 0.29, 1.15, 2.675 - 0.005, 12.34, -12.34, 99999.99, 123456789.01, -0.01, 1e9 + 0.07})
        EXPECT_EQ(microToCents(toMicro(x)), toHalalas(x)) << x;
}

TEST(StatementRounding, ApportionKeepsTheTotalByLargestRemainder) {
    struct Case {
        const char* name;
        std::vector<Micro> amounts;
        Cents target;
        std::vector<Cents> cents;
    };
    // Each amount is floored to cents, then the difference to the target is spread one cent at a
    // time. For -1 the floors 1, 2, 3 exceed the target by 7: two rounds of three leave -1, 0, 1,
    // and the last cent comes off the end of the list, as the remainders tie.
    const std::vector<Case> cases = {
        {"equal remainders go in list order", {333'333, 333'333, 333'333}, 100, {34, 33, 33}},
        {"two tiny amounts, one cent", {4'000, 4'000}, 1, {1, 0}},
        {"a negative amount floors down", {-5'000}, -1, {-1}},
        {"floors toward minus infinity", {-1, -10'000, -10'001}, -4, {-1, -1, -2}},
        {"a target below the floors takes from the smallest remainders", {10'100, 10'900, 10'500}, 2, {0, 1, 1}},
        {"a difference larger than the list wraps", {10'000, 20'000}, 7, {3, 4}},
        {"a negative difference larger than the list wraps back", {10'000, 20'000, 30'000}, -1, {-1, 0, 0}},
        {"nothing to share", {}, 5, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(apportionCents(c.amounts, c.target), c.cents) << c.name;
}

TEST(StatementRounding, RowsAndLinesKeepFixedCentsAndTheirTotal) {
    std::vector<WorkingRow> rows = {{"a", 333'333, {}, "1", std::nullopt},
                                    {"fixed", 10'000'000, {}, "2", Cents{999}},
                                    {"b", 333'333, {}, "3", std::nullopt},
                                    {"tiny", 4'000, std::string("k"), "4", std::nullopt},
                                    {"minus", -6'000, {}, "5", std::nullopt}};
    // The fixed 999 leaves 67 cents for the others. Their floors 33, 33, 0, -1 make 65, and the
    // two missing cents go to "tiny" and "minus", whose remainders of 4,000 beat 3,333.
    const auto cents = roundRowsToTotal(rows, 1'066);
    EXPECT_EQ(cents, (std::vector<Cents>{33, 999, 33, 1, 0}));
    const auto lines = toStatementLines(rows, 1'066);
    ASSERT_EQ(lines.size(), 4u) << "rows of 0 cents are left out";
    EXPECT_EQ(lines[1], (StatementLine{"fixed", 999, std::nullopt}));
    // One cent less leaves a single cent to share: "tiny" wins the tie by list order and "minus"
    // stays at -1.
    const auto all = toStatementLines(rows, 1'065, true);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].key, std::optional<std::string>("k"));
    EXPECT_EQ(toStatementLines({{"x", -10'000, {}, "", std::nullopt}}, -1).front().amountCents, -1)
        << "a line of −1 cent is kept";
}

}  // namespace
}  // namespace tesvar
