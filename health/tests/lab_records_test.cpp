// The laboratory's pure rules: the number rule shared by values and limits, the flag of a value, the
// reference range by sex and its text, the sample barcode and the picked file's name.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/format/numbers.h"
#include "health/lab/lab_records.h"

namespace tesvar {
namespace {

// Checks pure functions that need no database or widget, mostly with tables whose rows pair one
// input with its expected result. The parts build on each other: labValueFlag receives a value as
// typed text, and the range tests pass the limits chosen by labReferenceRange straight into it. An
// empty optional stands in turn for "not a number", "no limit" and "no flag", so a row can demand
// that nothing comes back. The tests share no state and can run in any order.
TEST(LabNumbers, OneRuleForValuesAndLimits) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    // A comma is read by what follows it: one or two digits make it a decimal mark ("4,5" is 4.5,
    // "3,45" is 3.45), while full groups of three make it a thousands mark ("1,500" is 1500). Text
    // that fits neither pattern, such as "1,5000" or "1234,567", gives no number instead of a
    // guess.
    const Case cases[] = {
        {"5.2", 5.2},         {" 5.2 ", 5.2},     {"4,5", 4.5},        {"3,45", 3.45},      {"1,500", 1500},
        {"1,500,000", 1.5e6},   {"1,500.25", 1500.25}, {"-2.5", -2.5},   {"+7", 7},           {"٥٫٢", 5.2},
        {"۱۲", 12},           {"-٣", -3},         {".5", 0.5},         {"12", 12},          {"5abc", std::nullopt},
        {"abc", std::nullopt}, {"", std::nullopt}, {"1,5000", std::nullopt}, {"1,2,3", std::nullopt},
        {"12,34,567", std::nullopt}, {"1234,567", std::nullopt}, {"4,5.1", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt}, {"-", std::nullopt}, {",5", std::nullopt},
        {"5 2", std::nullopt}, {"<5", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parseLabNumber(c.text);
        // Compares presence first and stops on a mismatch, so that the next line never
        // dereferences an empty expectation.
        ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
        if (got) EXPECT_DOUBLE_EQ(*got, *c.number) << c.text;
    }
    EXPECT_EQ(normalizeNumberText("−٥٫٢ و ١٬٥٠٠"), "−5.2 و 1,500") << "only digits and the two separators change";
}

TEST(LabFlags, ValuesAgainstLimitsAndNormalText) {
    struct Case {
        const char* value;
        std::optional<double> low, high;
        std::optional<std::string> refText;
        std::optional<std::string> flag;
    };
    const std::optional<double> none;
    const std::optional<std::string> noText, noFlag;
    // Both limits are inclusive: 3.5 and 5.1 are "N", 3,4 is "L" and 5.2 is "H". A value that is
    // no number falls back to the normal text, compared without regard to case or outer spaces, so
    // "trace" gets "A" only when such a text exists.
    const Case cases[] = {
        // Limits 3.5 - 5.1.
        {"3,4", 3.5, 5.1, noText, "L"},
        {"3.5", 3.5, 5.1, noText, "N"},
        {"5.1", 3.5, 5.1, noText, "N"},
        {"5.2", 3.5, 5.1, noText, "H"},
        {"٥٫٢", 3.5, 5.1, noText, "H"},
        {"", 3.5, 5.1, noText, noFlag},
        {"   ", 3.5, 5.1, noText, noFlag},
        {"trace", 3.5, 5.1, noText, noFlag},
        {"5abc", 3.5, 5.1, noText, noFlag},
        // Limits 4 - 6.
        {"5,2", 4, 6, noText, "N"},
        {"6", 4, 6, noText, "N"},
        {"3.9", 4, 6, noText, "L"},
        {"6.1", 4, 6, noText, "H"},
        {"abc", 4, 6, noText, noFlag},
        {"4,5", 4, 6, noText, "N"},
        // Only one limit.
        {"9", 10, none, noText, "L"},
        {"1000", 10, none, noText, "N"},
        {"7", none, 6, noText, "H"},
        {"1,500", 1000, 1400, noText, "H"},
        {"1,500", 1500, none, noText, "N"},
        // Normal text.
        {"negative", none, none, "Negative", "N"},
        {" negative ", none, none, "Negative", "N"},
        {"Positive", none, none, "Negative", "A"},
        {"12", none, none, "Negative", "A"},
        {"12", none, none, noText, noFlag},
        {"trace", 3.5, 5.1, "Negative", "A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labValueFlag(c.value, {c.low, c.high}, c.refText), c.flag) << c.value;
}

TEST(LabRanges, FemaleLimitsWhenEitherIsSetAndTheirText) {
    LabComponent hb;
    hb.refLow = 13;
    hb.refHigh = 17;
    hb.refLowF = 12;
    // The female limits replace the general pair as a whole: with only 12 set, the general upper
    // limit of 17 is not borrowed.
    EXPECT_EQ(labReferenceRange(hb, std::string_view("female")), (LabLimits{12, std::nullopt}));
    EXPECT_EQ(labReferenceRange(hb, std::string_view("male")), (LabLimits{13, 17}));
    EXPECT_EQ(labReferenceRange(hb, std::nullopt), (LabLimits{13, 17}));
    EXPECT_EQ(labReferenceRangeText(hb, std::string_view("female")), "≥ 12");
    // The same 20 is normal without an upper limit and high against 17.
    EXPECT_EQ(labValueFlag("20", labReferenceRange(hb, std::string_view("female")), std::nullopt), "N");
    EXPECT_EQ(labValueFlag("20", labReferenceRange(hb, std::string_view("male")), std::nullopt), "H");

    LabComponent onlyHighF;
    onlyHighF.refLow = 4;
    onlyHighF.refHigh = 8;
    onlyHighF.refHighF = 6;
    EXPECT_EQ(labValueFlag("1", labReferenceRange(onlyHighF, std::string_view("female")), std::nullopt), "N")
        << "a woman judged by the high limit alone never gets L";
    EXPECT_EQ(labValueFlag("1", labReferenceRange(onlyHighF, std::string_view("male")), std::nullopt), "L");

    struct Case {
        std::optional<double> low, high;
        std::optional<std::string> refText;
        const char* text;
    };
    // The text only formats what is stored: at most two decimals (4.678 becomes 4.68), grouped
    // thousands, and no ordering of the limits, as "1,500 - 4.68" shows.
    const Case cases[] = {{3.5, 5.1, std::nullopt, "3.5 - 5.1"}, {12, std::nullopt, std::nullopt, "≥ 12"},
                          {std::nullopt, 5, std::nullopt, "≤ 5"},  {1500, 4.678, std::nullopt, "1,500 - 4.68"},
                          {std::nullopt, std::nullopt, "Negative", "Negative"},
                          {std::nullopt, std::nullopt, std::nullopt, ""}};
    for (const Case& c : cases) {
        LabComponent component;
        component.refLow = c.low;
        component.refHigh = c.high;
        component.refText = c.refText;
        EXPECT_EQ(labReferenceRangeText(component, std::nullopt), c.text);
    }
}

TEST(LabRecords, BarcodesFileNamesAndPrintableImages) {
    // Seven digits is a minimum width, not a maximum: longer ids are kept whole, so two orders
    // never share a barcode through cutting.
    EXPECT_EQ(labSampleBarcode(7), "L0000007");
    EXPECT_EQ(labSampleBarcode(42), "L0000042");
    EXPECT_EQ(labSampleBarcode(12345678), "L12345678");
    EXPECT_EQ(labSampleBarcode(123456789), "L123456789");

    // Both kinds of slash separate folders on every platform, even mixed in one path; the name
    // starts after the last of either.
    EXPECT_EQ(pickedFileName("C:\\scans\\chest.png"), "chest.png");
    EXPECT_EQ(pickedFileName("/home/u/chest.png"), "chest.png");
    EXPECT_EQ(pickedFileName("chest.png"), "chest.png");
    EXPECT_EQ(pickedFileName("/home/u\\mixed/a.jpg"), "a.jpg");

    // Only the last extension counts, in any case: "a.jpg.txt" is refused, and so is "png", which
    // has no dot.
    for (const char* yes : {"rad_1-abc.jpg", "x.JPEG", "/old/scan.PNG", "a.bmp"}) EXPECT_TRUE(isPrintableRadImage(yes)) << yes;
    for (const char* no : {"study.dcm", "report.pdf", "a.jpg.txt", "png", ""}) EXPECT_FALSE(isPrintableRadImage(no)) << no;

    OrderWorkRow row;
    row.fileNo = "F-7";
    row.doctorName = "د. سالم";
    row.visitDate = "2025-06-15";
    row.orderStatus = "ordered";
    row.barcode = "L0000042";
    // The status "ordered" adds the closing unbilled mark. Below, a billed row without a barcode
    // drops both parts together with their separators.
    EXPECT_EQ(orderWorkSubtitle(row), "ملف F-7 · د. سالم · 2025-06-15 · L0000042 · غير مفوتر");
    row.orderStatus = "billed";
    row.barcode.reset();
    EXPECT_EQ(orderWorkSubtitle(row), "ملف F-7 · د. سالم · 2025-06-15");
}

}  // namespace
}  // namespace tesvar
