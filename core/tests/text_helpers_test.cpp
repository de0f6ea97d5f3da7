/*
 * Pins down the text helpers that prepare values for display, search, file names and counted
 * nouns, mostly through tables of input and expected output. Many rows are Arabic, where a letter
 * takes two bytes in UTF-8, so they also show that lengths are counted in characters. Only the
 * count test touches shared state, the interface language, which it sets before each call that
 * depends on it.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/format/counted.h"
#include "core/format/text_helpers.h"
#include "core/text/translation.h"

namespace tesvar {
namespace {

TEST(TextHelpers, NullAndTrimRules) {
    EXPECT_EQ(textOrNull(nullptr), std::nullopt);
    EXPECT_EQ(textOrNull(""), std::nullopt);
    // Only null and the empty string become empty here; blanks survive, whereas trimmedOrNull
    // trims first and so rejects them.
    EXPECT_EQ(textOrNull("  "), std::optional<std::string>("  "));
    EXPECT_EQ(textOrNull(12), std::optional<std::string>("12"));
    EXPECT_EQ(trimmedOrNull(nullptr), std::nullopt);
    EXPECT_EQ(trimmedOrNull("  "), std::nullopt);
    EXPECT_EQ(trimmedOrNull(" ab "), std::optional<std::string>("ab"));
    EXPECT_FALSE(isSearchableText(" a "));
    EXPECT_TRUE(isSearchableText(" أب "));
    // No-break spaces are trimmed too, which leaves one letter. That letter is two bytes long, so
    // a byte count would wrongly accept it.
    EXPECT_FALSE(isSearchableText("\u00A0ب\u00A0"));
}

TEST(TextHelpers, IsolatesJoinsAndFirsts) {
    EXPECT_EQ(isolateLeftToRight(""), "");
    EXPECT_EQ(isolateLeftToRight("INV-12"), "\u2066INV-12\u2069");
    // Ids are ordered as numbers; sorted as text, 12 would come before 3.
    EXPECT_EQ(joinSortedIds(std::set<std::int64_t>{12, 3, 7}), "3,7,12");
    EXPECT_EQ(joinSortedIds(std::set<std::int64_t>{}), "");
    EXPECT_EQ(joinSortedIds(std::nullopt), "");
    EXPECT_EQ(joinWithSlash("a", 3), "a/3");
    EXPECT_EQ(firstOrNullOf(std::vector<int>{}), std::nullopt);
    EXPECT_EQ(firstOrNullOf(std::list<std::string>{"x", "y"}), std::optional<std::string>("x"));
}

TEST(TextHelpers, DatesInsideAnyTextAreIsolatedOnce) {
    const std::string open = "\u2066", close = "\u2069";
    // A time joins the isolated run only with a two-digit hour: "09:00" goes inside, " 9:00" stays
    // outside, and so does the fraction ".120". Dates already inside an isolate, opened by either
    // U+2066 or U+2068, come back unchanged, so a second pass adds no marks.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"", ""},
             {"2026-12-18", open + "2026-12-18" + close},
             {"حتى تاريخ 2026-12-18", "حتى تاريخ " + open + "2026-12-18" + close},
             {"من 2026-01-01 إلى 2026-12-31", "من " + open + "2026-01-01" + close + " إلى " + open + "2026-12-31" + close},
             {"سجّل: 2025-06-15 09:00 ·", "سجّل: " + open + "2025-06-15 09:00" + close + " ·"},
             {"2025-06-15T09:00:05.120", open + "2025-06-15T09:00:05" + close + ".120"},
             {"2025-06-15 9:00", open + "2025-06-15" + close + " 9:00"},
             {"already " + open + "2026-12-18" + close, "already " + open + "2026-12-18" + close},
             {"تاريخ \u20682026-12-18\u2069", "تاريخ \u20682026-12-18\u2069"},
             // A month alone reads "12-2026" after Arabic words just as a date does.
             {"كشف راتب 2026-03", "كشف راتب " + open + "2026-03" + close},
             {"مخصّصات (2025-07) أوّلاً.", "مخصّصات (" + open + "2025-07" + close + ") أوّلاً."},
             {"رُحّل 2026-12.", "رُحّل " + open + "2026-12" + close + "."},
             // Not dates: more digits on either side, a short year, other separators, a month inside a code.
             {"12026-12-18", "12026-12-18"},
             {"2026-12-181", "2026-12-181"},
             {"26-12-18", "26-12-18"},
             {"2026/12/18", "2026/12/18"},
             {"INV-2026-12", "INV-2026-12"},
             {"2026-13", "2026-13"},
             {"1234-05", "1234-05"},
             {"2026-12A", "2026-12A"},
             {"2026-12.5", "2026-12.5"},
         })
        EXPECT_EQ(isolateDatesLeftToRight(text), expected) << text;
}

TEST(BoldMarkup, PairsOfStarsMarkBoldRuns) {
    EXPECT_EQ(boldMarkupText("احذف **كل** القيود"),
              (std::vector<TextRun>{{"احذف ", false}, {"كل", true}, {" القيود", false}}));
    // The marker only switches bold on or off, and empty runs are dropped, so a lone pair of stars
    // yields nothing.
    EXPECT_TRUE(boldMarkupText("**").empty());
    // An unclosed marker keeps the rest of the text bold.
    EXPECT_EQ(boldMarkupText("قبل**بعد"), (std::vector<TextRun>{{"قبل", false}, {"بعد", true}}));
    EXPECT_EQ(boldMarkupText("**a**"), (std::vector<TextRun>{{"a", true}}));
    // The text of each run is escaped, so the b tags are the only markup in the result.
    EXPECT_EQ(boldMarkupHtml("x <y> **&z**"), "x &lt;y&gt; <b>&amp;z</b>");
}

TEST(SafeFileName, WindowsAcceptsEveryResult) {
    const std::string seventy(70, 'a');
    // Windows reserves device names such as CON and LPT9 but not COM10, so only the first two are
    // replaced. In the last row, cutting 59 letters plus " b" to 60 characters leaves a trailing
    // space, so trimming has to follow the cut. The literal before "c" is split because the hex
    // escape would otherwise take in the c as another digit.
    const std::pair<std::string, std::string> cases[] = {
        {"فاتورة: 12/5", "فاتورة 12 5"},
        {"report...", "report"},
        {"report . . ", "report"},
        {"con", "Tesvar"},
        {"LPT9", "Tesvar"},
        {"COM10", "COM10"},
        {"", "Tesvar"},
        {"???", "Tesvar"},
        {"a\tb\n\x01" "c", "a b c"},
        {"  x  *  y  ", "x y"},
        {seventy, std::string(60, 'a')},
        {std::string(59, 'a') + " b", std::string(59, 'a')},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(safeFileName(in), expected) << in;
    std::string arabic;
    for (int i = 0; i < 70; ++i) arabic += "ب";
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "ب";
    EXPECT_EQ(safeFileName(arabic), sixty);  // characters, not bytes
}

TEST(Counts, AnArabicNounAgreesWithItsNumberAndEnglishWithOneOrMany) {
    struct Case {
        std::int64_t n;
        const CountNoun* noun;
        const char* arabic;
        const char* english;
    };
    // Arabic forms follow the last two digits: 103 takes the plural like 3, 111 the form of 11,
    // and 100 the bare singular. One and two are written as words without a digit. The voucher
    // rows matter because the item noun looks the same after 11 and after 0. In English only 1 is
    // singular, so 0 gives "0 items".
    const Case cases[] = {
        {1, &kItemsNoun, "مادة واحدة", "1 item"},       {2, &kItemsNoun, "مادتان", "2 items"},
        {3, &kItemsNoun, "3 مواد", "3 items"},          {10, &kItemsNoun, "10 مواد", "10 items"},
        {11, &kItemsNoun, "11 مادة", "11 items"},       {0, &kItemsNoun, "0 مادة", "0 items"},
        {103, &kItemsNoun, "103 مواد", "103 items"},    {2, &kPartiesNoun, "جهتان", "2 parties"},
        {4, &kVouchersNoun, "4 سندات", "4 vouchers"},   {25, &kVouchersNoun, "25 سنداً", "25 vouchers"},
        {100, &kVouchersNoun, "100 سند", "100 vouchers"}, {111, &kVouchersNoun, "111 سنداً", "111 vouchers"},
        {1, &kVouchersNoun, "سند واحد", "1 voucher"},   {2, &kInvoicesNoun, "فاتورتان", "2 invoices"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(arabicCount(c.n, *c.noun), c.arabic) << c.n;
        EXPECT_EQ(englishCount(c.n, *c.noun), c.english) << c.n;
    }
    // The translated form follows the interface language.
    setUiLanguage("en");
    EXPECT_EQ(countText(3, kItemsNoun), "3 items");
    // The language setting outlives the test, so this last switch also leaves Arabic in place for
    // whatever runs next in the process.
    setUiLanguage("ar");
    EXPECT_EQ(countText(3, kItemsNoun), "3 مواد");
}

}  // namespace
}  // namespace tesvar
