#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "core/text/translation.h"

namespace tesvar {
namespace {

// The value wrapped in the first-strong isolate, as sentences place a value of the other direction.
std::string iso(std::string_view v) { return "\u2068" + std::string(v) + "\u2069"; }

constexpr std::string_view kExact =
    "# comment\n"
    "، \t, \n"
    "المحاسبة\tAccounting\n"
    "حفظ\tSave\n"
    "سطر\\nثان\tLine\\ntwo\n";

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
        std::string out;
    };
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
    TranslationTables noCatchAll{kExact, "منذ {} ثانية\tFor {} seconds\n"};
    EXPECT_EQ(noCatchAll.translate("نص مجهول"), "نص مجهول");
    EXPECT_EQ(noCatchAll.patternScans(), 1u);
    EXPECT_EQ(noCatchAll.translate("نص مجهول"), "نص مجهول");
    EXPECT_EQ(noCatchAll.translate("منذ 4 ثانية"), "For 4 seconds");
    EXPECT_EQ(noCatchAll.translate("منذ 4 ثانية"), "For 4 seconds");
    EXPECT_EQ(noCatchAll.patternScans(), 2u);
    // Exact hits never reach the patterns.
    EXPECT_EQ(noCatchAll.translate("حفظ"), "Save");
    EXPECT_EQ(noCatchAll.patternScans(), 2u);
}

TEST(Sentences, AValueKeepsItsOwnOrderInsideASentenceOfTheOtherDirection) {
    struct Case {
        std::string value;
        bool rightToLeft;
        std::string out;
    };
    const Case cases[] = {
        {"2026-12-16", true, iso("2026-12-16")},           // a date after an Arabic word would show 16-12-2026
        {"/tmp/a/test1.db", true, iso("/tmp/a/test1.db")},  // a path would show "tmp/a/test1.db/"
        {"R-5", true, iso("R-5")},
        {"12", true, "12"},                                 // a plain number keeps its order
        {"-5.00", true, iso("-5.00")},                      // a sign would jump to the other side
        {"Tesvar", true, iso("Tesvar")},
        {"الصندوق الرئيسي", true, "الصندوق الرئيسي"},      // Arabic in Arabic flows as it is
        {"الصندوق الرئيسي", false, "الصندوق الرئيسي"},    // an English sentence needs no isolates
        {"12", false, "12"},                                // numbers and Latin in English need nothing
        {"Cash box", false, "Cash box"},
        {"", true, ""},
        {iso("2026-12-16"), true, iso("2026-12-16")},       // never wrapped twice
        {"\u2066R-5\u2069", true, "\u2066R-5\u2069"},
    };
    for (const Case& c : cases) EXPECT_EQ(isolateInSentence(c.value, c.rightToLeft), c.out) << c.value;
}

TEST(Sentences, TheMessageBuilderIsolatesByThePatternsDirectionAndPicksEnglishPlurals) {
    struct Case {
        std::string_view pattern;
        std::vector<std::string> values;
        std::string out;
    };
    const Case cases[] = {
        {"تاريخ غير صالح «{}» — اكتبه مثل {}", {"أمس", "2026-12-16"}, "تاريخ غير صالح «أمس» — اكتبه مثل " + iso("2026-12-16")},
        {"محلي: {}", {"/tmp/x/test1.db"}, "محلي: " + iso("/tmp/x/test1.db")},
        {"Local: {}", {"/tmp/x/test1.db"}, "Local: /tmp/x/test1.db"},
        {"Cannot delete “{}”", {"الصندوق"}, "Cannot delete “الصندوق”"},
        {"{} {user|users}", {"1"}, "1 user"},
        {"{} {user|users}", {"3"}, "3 users"},
        {"{} {user|users}", {"0"}, "0 users"},
        {"{} {user|users}", {"11"}, "11 users"},
        {"{} {user|users}", {"1.5"}, "1.5 users"},
        {"{} (all permissions) — {} {user|users}", {"Admin", "1"}, "Admin (all permissions) — 1 user"},
        {"try again in {} {minute|minutes}", {"1"}, "try again in 1 minute"},
        {"{user holds|users hold} {} roles", {"1"}, "user holds 1 roles"},  // no placeholder before: the one after
        {"{} and {}", {"a"}, "a and "},                                       // a missing value leaves nothing
        {"set {a} {}", {"1"}, "set {a} 1"},                                   // braces that are no group stay
    };
    for (const Case& c : cases) EXPECT_EQ(fillPlaceholders(c.pattern, c.values), c.out) << c.pattern;
}

TEST(Sentences, PatternTranslationCountsByTheCapturedNumber) {
    TranslationTables tables{"", "{} مستخدم\t{} {user|users}\nبعد {} دقيقة\tin {} {minute|minutes}\n"};
    EXPECT_EQ(tables.translate("1 مستخدم"), "1 user");
    EXPECT_EQ(tables.translate("4 مستخدم"), "4 users");
    // A number that an Arabic sentence isolated still counts.
    EXPECT_EQ(tables.translate("بعد " + iso("1") + " دقيقة"), "in " + iso("1") + " minute");
}

TEST(TranslationTablesJoin, AKeyInSeveralFilesIsOneRowAndTheLastFileHolds) {
    // The build joins one file per area; the same text may stand in two of them.
    TranslationTables joined{"حفظ\tSave\nحفظ\tStore\n", "منذ {} ثانية\tFor {} seconds\nمنذ {} ثانية\t{} seconds ago\n"};
    EXPECT_EQ(joined.exactCount(), 1u);
    EXPECT_EQ(joined.patternCount(), 1u);
    EXPECT_EQ(joined.translate("حفظ"), "Store");
    EXPECT_EQ(joined.translate("منذ 3 ثانية"), "3 seconds ago");
}

TEST_F(TranslationTablesTest, RuntimeDictionaryComesFirstAndCanBeReplaced) {
    EXPECT_EQ(tables.translate("كرتون"), "[|كرتون]");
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
    setUiLanguage("EN");  // only exactly "en" is English
    EXPECT_EQ(uiLanguage(), "ar");
}

// The riyal reads in the interface's language after an amount; any other currency keeps its code.
TEST(Translation, TheShownCurrencyIsTheRiyalsSignInArabicAndItsCodeInEnglish) {
    struct Case {
        const char* code;
        const char* arabic;
        const char* english;
    };
    const std::vector<Case> cases = {{"SAR", "ر.س", "SAR"}, {"", "ر.س", "SAR"}, {"USD", "USD", "USD"}, {"AED", "AED", "AED"}};
    for (const Case& c : cases) {
        setUiLanguage("ar");
        EXPECT_EQ(shownCurrency(c.code), c.arabic) << c.code;
        setUiLanguage("en");
        EXPECT_EQ(shownCurrency(c.code), c.english) << c.code;
    }
    setUiLanguage("ar");
}

// Every row of every shipped table file, in file-name order as the build joins them.
struct ShippedRow {
    std::string file, key, value;
};
std::vector<ShippedRow> shippedRows(const std::string& kind) {
    const char* root = std::getenv("TESVAR_SOURCE_DIR");
    if (root == nullptr) return {};
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(std::string(root) + "/assets/translations/" + kind))
        files.push_back(file.path());
    std::sort(files.begin(), files.end());
    std::vector<ShippedRow> rows;
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t tab = line.find('\t');
            rows.push_back({path.filename().string(), line.substr(0, tab),
                            tab == std::string::npos ? std::string() : line.substr(tab + 1)});
            if (tab == std::string::npos) rows.back().key = "(no tab) " + line;
        }
    }
    return rows;
}

std::size_t placeholders(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t at = s.find("{}"); at != std::string::npos; at = s.find("{}", at + 2)) ++n;
    return n;
}

TEST(ShippedTranslationTables, EveryRowIsWellFormedAndEveryTextHasOneEnglishForm) {
    ASSERT_NE(std::getenv("TESVAR_SOURCE_DIR"), nullptr);
    for (const std::string kind : {"exact", "patterns"}) {
        const std::vector<ShippedRow> rows = shippedRows(kind);
        std::map<std::string, const ShippedRow*> byKey;
        for (const ShippedRow& row : rows) {
            EXPECT_FALSE(row.key.starts_with("(no tab)")) << row.file << ": " << row.key;
            EXPECT_FALSE(row.value.empty()) << row.file << ": " << row.key;
            EXPECT_EQ(row.value.find('\t'), std::string::npos) << row.file << ": " << row.key;
            if (kind == "patterns") {
                EXPECT_EQ(placeholders(row.key), placeholders(row.value)) << row.file << ": " << row.key;
            }
            // Two areas that translate one text differently would leave one of them wrong without a word.
            const auto [it, added] = byKey.emplace(row.key, &row);
            if (!added) {
                EXPECT_EQ(it->second->value, row.value)
                    << "«" << row.key << "» in " << it->second->file << " and " << row.file;
            }
        }
        EXPECT_EQ(byKey.size(), kind == "exact" ? translationTables().exactCount() : translationTables().patternCount())
            << kind;
    }
    // The shipped tables cover every text the program knows of, not only the screens built so far.
    EXPECT_GT(translationTables().exactCount(), 9000u);
    EXPECT_GT(translationTables().patternCount(), 1000u);
}

TEST(ShippedTranslationTables, TypicalRowsTranslate) {
    const struct {
        std::string_view arabic;
        std::string english;
    } cases[] = {
        {"، ", ", "},
        {"المحاسبة", "Accounting"},
        {"قراءة إعداد الاتصال", "Reading connection settings"},
        {"تسفار", "Tesvar"},
        {"منذ 12 ثانية", "For 12 seconds"},
        {"عدد الفواتير: 7 · مرتجعات: 2", "Invoices: 7 · Returns: 2"},
        {"عدد الفواتير: 7 · مرتجعات: 2 بقيمة 1,062.00 — المبلغ قبل خصمها",
         "Invoices: 7 · Returns: 2 worth 1,062.00 — the amount is before them"},
        {"أحمد … و3 غيرهم", "أحمد … and 3 more"},
        {"لا يمكن حذف «الصندوق الرئيسي»", "Cannot delete “الصندوق الرئيسي”"},
    };
    for (const auto& c : cases) EXPECT_EQ(translateToEnglish(c.arabic), c.english) << c.arabic;
}

}  // namespace
}  // namespace tesvar
