/*
 * Checks how Arabic interface texts become English, first with small tables written here, then
 * with those the program ships. A lookup tries the runtime dictionary and the exact rows, then the
 * parts around a separator, and last the patterns with {} placeholders, whose outcome is
 * remembered. The fixture builds fresh tables for a test, while setUiLanguage changes one language
 * for the whole process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/text/translation.h"

namespace tesvar {
namespace {

constexpr std::string_view kExact =
    "# comment\n"
    "، \t, \n"
    "المحاسبة\tAccounting\n"
    "حفظ\tSave\n"
    "سطر\\nثان\tLine\\ntwo\n";

// Row order is part of the test: the short الإجمالي {} stands before its longer form and the
// catch-all {}{} before the last row, so matching in file order would fail the cases below.
constexpr std::string_view kPatterns =
    "منذ {} ثانية\tFor {} seconds\n"
    "لا يمكن حذف «{}»\tCannot delete “{}”\n"
    "عدد الفواتير: {} · مرتجعات: {}\tInvoices: {} · Returns: {}\n"
    "{} … و{} غيرهم\t{} … and {} more\n"
    "الإجمالي {}\tTotal {}\n"
    "الإجمالي {} ريال\tTotal {} riyals\n"
    "{}{}\t[{}|{}]\n"
    "بدون عنصر\tNo placeholder\n";

class TranslationTablesTest : public ::testing::Test {
protected:
    TranslationTables tables{kExact, kPatterns};
};

TEST_F(TranslationTablesTest, LoadsRowsWithEscapes) {
    EXPECT_EQ(tables.exactCount(), 4u);
    EXPECT_EQ(tables.patternCount(), 8u);
    EXPECT_EQ(tables.translate("سطر\nثان"), "Line\ntwo");
    EXPECT_EQ(tables.translate("، "), ", ");
}

TEST_F(TranslationTablesTest, LookupCases) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // In "المحاسبة — 12" the 12 comes back plain, not as "[|12]": parts of a split text do not
    // reach the catch-all.
    const Case cases[] = {
        {"المحاسبة", "Accounting"},
        {"المحاسبة — 12", "Accounting — 12"},
        {"12 - حفظ", "12 - Save"},
        {"حفظ · المحاسبة", "Save · Accounting"},
        // A separator at the very start is not a split point: the text goes on to the patterns.
        {" — حفظ", "[| — حفظ]"},
        {"منذ 12 ثانية", "For 12 seconds"},
        // Captured parts stay untranslated.
        {"لا يمكن حذف «المحاسبة»", "Cannot delete “المحاسبة”"},
        {"عدد الفواتير: 3 · مرتجعات: 1", "Invoices: 3 · Returns: 1"},
        {"أ … وب غيرهم", "أ … and ب more"},
        // The longer expression is tried first.
        {"الإجمالي 5 ريال", "Total 5 riyals"},
        {"الإجمالي 5", "Total 5"},
        {"بدون عنصر", "No placeholder"},
        {"منذ 3\nسطر ثانية", "For 3\nسطر seconds"},
        {"نص لا يعرفه أحد", "[|نص لا يعرفه أحد]"},
    };
    for (const Case& c : cases) EXPECT_EQ(tables.translate(c.in), c.out) << c.in;
}

TEST_F(TranslationTablesTest, MissIsRememberedAndNeverScansAgain) {
    // The fixture's {}{} row matches any text, so a miss can only be produced with tables that
    // lack it.
    TranslationTables noCatchAll{kExact, "منذ {} ثانية\tFor {} seconds\n"};
    EXPECT_EQ(noCatchAll.translate("نص مجهول"), "نص مجهول");
    EXPECT_EQ(noCatchAll.patternScans(), 1u);
    EXPECT_EQ(noCatchAll.translate("نص مجهول"), "نص مجهول");
    EXPECT_EQ(noCatchAll.translate("منذ 4 ثانية"), "For 4 seconds");
    EXPECT_EQ(noCatchAll.translate("منذ 4 ثانية"), "For 4 seconds");
    // Two different texts were scanned once apiece; repeating either, hit or miss, adds nothing.
    EXPECT_EQ(noCatchAll.patternScans(), 2u);
    // Exact hits never reach the patterns.
    EXPECT_EQ(noCatchAll.translate("حفظ"), "Save");
    EXPECT_EQ(noCatchAll.patternScans(), 2u);
}

TEST_F(TranslationTablesTest, RuntimeDictionaryComesFirstAndCanBeReplaced) {
    EXPECT_EQ(tables.translate("كرتون"), "[|كرتون]");
    // The lookup above left a catch-all result for كرتون, which must not hide the new entry.
    tables.setRuntimeDictionary({{"كرتون", "Carton"}, {"حفظ", "Keep"}});
    EXPECT_EQ(tables.translate("كرتون"), "Carton");
    EXPECT_EQ(tables.translate("حفظ"), "Keep");
    EXPECT_EQ(tables.translate("كرتون — 2"), "Carton — 2");
    tables.setRuntimeDictionary({});
    EXPECT_EQ(tables.translate("حفظ"), "Save");
}

TEST(Translation, ArabicInterfaceReturnsTextsUnchanged) {
    setUiLanguage("ar");
    EXPECT_EQ(uiLanguage(), "ar");
    EXPECT_EQ(tr("المحاسبة"), "المحاسبة");
    setUiLanguage("en");
    EXPECT_EQ(uiLanguage(), "en");
    EXPECT_EQ(tr("المحاسبة"), "Accounting");
    EXPECT_EQ(tr("منذ 12 ثانية"), "For 12 seconds");
    // This also leaves the process in Arabic for the tests that run after it.
    setUiLanguage("EN");  // only exactly "en" is English
    EXPECT_EQ(uiLanguage(), "ar");
}

TEST(Translation, ShippedPatternRowsCarryAsManyPlaceholdersAsTheirKeys) {
    const char* root = std::getenv("TESVAR_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const auto count = [](const std::string& s) {
        std::size_t n = 0;
        for (std::size_t at = s.find("{}"); at != std::string::npos; at = s.find("{}", at + 2)) ++n;
        return n;
    };
    std::size_t rows = 0;
    for (const auto& file : std::filesystem::directory_iterator(std::string(root) + "/assets/translations/patterns")) {
        std::ifstream in(file.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t tab = line.find('\t');
            // Without a tab, npos + 1 wraps to 0, both substr calls return the whole line and the
            // comparison below would pass unnoticed.
            ASSERT_NE(tab, std::string::npos) << file.path() << ": " << line;
            EXPECT_EQ(count(line.substr(0, tab)), count(line.substr(tab + 1))) << line;
            ++rows;
        }
    }
    // Blank and # lines are skipped above so that this number matches the rows the loader keeps.
    EXPECT_EQ(rows, translationTables().patternCount());
}

}  // namespace
}  // namespace tesvar
