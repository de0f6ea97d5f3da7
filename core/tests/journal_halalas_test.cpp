// A journal's lines in halalas: each rounded once, and a balanced journal balanced again by moving only what
// the rounding moved, the line it moved furthest first; a journal out of balance as written stays out by as
// much, no line moved further than its rounding.

#include <gtest/gtest.h>

#include "core/format/journal_halalas.h"

namespace tesvar {
namespace {

TEST(JournalHalalas, OnlyWhatTheRoundingMovedIsMovedBack) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> lines;
        std::vector<std::pair<Halalas, Halalas>> halalas;
    };
    const Case cases[] = {
        {"already in halalas", {{12.5, 0}, {0, 12.5}}, {{1250, 0}, {0, 1250}}},
        {"1.005 on both sides", {{1.005, 0}, {0, 1.005}}, {{101, 0}, {0, 101}}},
        {"two debits of 1.005 against 2.01: the earlier moves", {{1.005, 0}, {1.005, 0}, {0, 2.01}}, {{100, 0}, {101, 0}, {0, 201}}},
        {"the credits rounded up", {{2.675, 0}, {0, 1.3375}, {0, 1.3375}}, {{268, 0}, {0, 134}, {0, 134}}},
        {"the line moved furthest moves", {{1.004, 0}, {1.006, 0}, {0, 2.01}}, {{100, 0}, {101, 0}, {0, 201}}},
        {"out of balance as written", {{100, 0}, {0, 90}}, {{10000, 0}, {0, 9000}}},
        {"out by half a halala as written", {{1.005, 0}, {0, 1}}, {{101, 0}, {0, 100}}},
        {"out by ten riyals and a rounding", {{1.005, 0}, {1.005, 0}, {0, 12.01}}, {{100, 0}, {101, 0}, {0, 1201}}},
    };
    for (const Case& k : cases) {
        std::vector<std::pair<Halalas, Halalas>> got;
        for (const LineHalalas& l : journalLinesInHalalas(k.lines)) got.emplace_back(l.debit, l.credit);
        EXPECT_EQ(got, k.halalas) << k.name;
    }
}

}  // namespace
}  // namespace tesvar
