#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/text/import_numbers.h"
#include "core/text/visible_text.h"

namespace tesvar {
namespace {

TEST(ImportNumbers, CellsReadAsTheNumbersTheyAre) {
    struct Case {
        std::string cell;
        double value;
    };
    const std::vector<Case> cases = {
        {"15", 15},
        {"١٥", 15},
        {"١٥٫٥", 15.5},
        {"١٬٢٠٠", 1200},
        {"۱۲۳", 123},
        {"1,200.50", 1200.5},
        {"  \u200F15\u200E ", 15},
        {"-3", -3},
        {"\u22123", -3},
        {"+4", 4},
        {".5", 0.5},
        {"1.5E+3", 1500},
        {"-0", 0},
        {"6281000000018", 6281000000018.0},
    };
    for (const Case& c : cases) {
        const ImportedNumber n = readImportedNumber(c.cell, 1e13);
        ASSERT_TRUE(n.value) << c.cell << ": " << n.refusal;
        EXPECT_EQ(*n.value, c.value) << c.cell;
        EXPECT_EQ(std::signbit(*n.value), c.value < 0) << c.cell << ": no negative zero";
    }
}

TEST(ImportNumbers, WhatNoOneMeantIsRefusedWithItsReason) {
    const std::vector<std::string> refused = {"1e309", "inf", "nan", "Infinity", "15 ريال", "(100)", "1,5", "12,34.5",
                                              "1.2.3", "abc", "--5", "1e", "0x10", "5%", "1 000", "١٥ ريال",
                                              "1000000000000", "-1e300"};
    for (const std::string& cell : refused) {
        const ImportedNumber n = readImportedNumber(cell);
        EXPECT_FALSE(n.value) << cell;
        EXPECT_FALSE(n.blank) << cell;
        EXPECT_NE(n.refusal.find("«"), std::string::npos) << cell << " names what was written";
    }
    EXPECT_NE(readImportedNumber("(100)").refusal.find("بإشارة"), std::string::npos);
    EXPECT_NE(readImportedNumber("1e309").refusal.find("خارج الحدّ"), std::string::npos);
    EXPECT_NE(readImportedNumber("15 ريال").refusal.find("بلا عملة"), std::string::npos);
    // Hundreds of zeros after the point: too many decimals, not too large; the text is quoted cut short.
    const ImportedNumber tiny = readImportedNumber("0." + std::string(400, '0') + "1");
    EXPECT_FALSE(tiny.value);
    EXPECT_NE(tiny.refusal.find("منازل عشرية أكثر مما يُقرأ"), std::string::npos) << tiny.refusal;
    EXPECT_EQ(tiny.refusal.find("خارج الحدّ"), std::string::npos) << tiny.refusal;
    EXPECT_EQ(tiny.refusal.rfind("«0." + std::string(58, '0') + "…»", 0), 0u) << tiny.refusal;
    EXPECT_EQ(readImportedNumber("1e-400").value, 0.0);
    EXPECT_NE(readImportedNumber("1" + std::string(400, '0')).refusal.find("خارج الحدّ"), std::string::npos);
    // A NUL in the cell is shown as a mark in the refusal.
    const ImportedNumber nul = readImportedNumber(std::string("12\0 ريال", sizeof("12\0 ريال") - 1));
    EXPECT_EQ(nul.refusal.find('\0'), std::string::npos);
    EXPECT_EQ(nul.refusal.rfind("«12\u2400 ريال»", 0), 0u) << nul.refusal;
    for (const std::string blank : {"", "   ", "\u200F", "\xEF\xBB\xBF \u2066"}) {
        const ImportedNumber n = readImportedNumber(blank);
        EXPECT_TRUE(n.blank);
        EXPECT_FALSE(n.value);
        EXPECT_TRUE(n.refusal.empty());
    }
}

TEST(ImportNumbers, AmountsAreExactHalalasRoundedOnce) {
    struct Case {
        std::string cell;
        Halalas halalas;
    };
    const std::vector<Case> cases = {
        {"0.005", 1},          {"-0.005", -1},       {"0.0049999", 0},       {"2.675", 268},
        {"1.005", 101},        {"0.1", 10},          {"١٥٫٥", 1550},         {"1,500", 150000},
        {"5e-3", 1},           {"5e-4", 0},          {"999999999999.99", 99'999'999'999'999},
        {"1.23456789E+5", 12345679},                 {"0.30000000000000004", 30},
    };
    for (const Case& c : cases) {
        const ImportedAmount a = readImportedAmount(c.cell);
        ASSERT_TRUE(a.halalas) << c.cell << ": " << a.refusal;
        EXPECT_EQ(*a.halalas, c.halalas) << c.cell;
    }
    // Thirty amounts of 0.005 are thirty halalas, whatever a binary sum of them says.
    Halalas sum = 0;
    for (int i = 0; i < 30; ++i) sum += *readImportedAmount("0.005").halalas;
    EXPECT_EQ(sum, 30);
    for (const std::string cell : {"1e308", "1e309", "999999999999.995", "1000000000000", "nan", "(5)", "5 SAR"}) {
        const ImportedAmount a = readImportedAmount(cell);
        EXPECT_FALSE(a.halalas) << cell;
        EXPECT_FALSE(a.refusal.empty()) << cell;
    }
    EXPECT_TRUE(readImportedAmount(" ").blank);
}

TEST(VisibleText, InvisibleMarksAtTheEndsAreNotPartOfACodeOrAName) {
    const std::vector<std::string> lookAlikes = {"C1",
                                                 "\u200FC1",
                                                 "\u200EC1",
                                                 "\u202EC1\u202C",
                                                 "\u200BC1",
                                                 "C1\u200D",
                                                 "\xEF\xBB\xBF" "C1",
                                                 "\u2067C1\u2069 ",
                                                 " \u061C C1 \u200C"};
    for (const std::string& code : lookAlikes) {
        EXPECT_EQ(visibleTrimmed(code), "C1") << code;
        EXPECT_EQ(visibleCode(code), "C1") << code;
    }
    // Inside a name a joiner stays; inside a code every mark goes.
    EXPECT_EQ(visibleTrimmed("\u200Fمي\u200Cخانه\u200F"), "مي\u200Cخانه");
    EXPECT_EQ(visibleCode("C\u200B1\u200F0"), "C10");
    for (const std::string onlyMarks : {"\u200F", "\u200E\u200B\u2066\u2069", " \xEF\xBB\xBF "})
        EXPECT_EQ(visibleTrimmed(onlyMarks), "") << onlyMarks;
    EXPECT_EQ(visibleTextRefusal("C1"), std::nullopt);
    EXPECT_EQ(visibleTextRefusal(std::string("C\0" "1", 3)), std::string(kTextHoldsNul));
}

}  // namespace
}  // namespace tesvar
