/*
 * Checks the readers that take in numbers, UTF-8 text and XML from outside, and the marking of
 * spreadsheet text that could be read as a formula. Number readers return either a value or a
 * reason in Arabic, and the tests search that reason for a fragment. The XML check returns nothing
 * for an acceptable document and otherwise one of a set of named problems. The tests are
 * independent of each other; one helper builds a nested-entity document for the XML test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/format/csv_text.h"
#include "core/format/outside_number.h"
#include "core/format/outside_xml.h"
#include "core/format/untrusted_text.h"

namespace tesvar {
namespace {

TEST(OutsideNumber, FiniteInRangeOrRefusedWithReason) {
    const OutsideRange packs{0, 10000};
    struct Case {
        std::string text;
        // An empty optional marks a row that must be refused; the reason fragment is looked at
        // only for those rows.
        std::optional<double> value;
        std::string reasonPart;
    };
    // The reasons differ by cause: 1e309 overflows a double and is reported as not finite, while
    // 10001 is a good number outside the range. The words "nan" and "inf" are not numbers at all.
    const std::vector<Case> cases{
        {"2", 2.0, ""},
        {" 2.5 ", 2.5, ""},
        {"+3", 3.0, ""},
        {"١٥", 15.0, ""},            // Arabic-Indic digits are the number they are
        {"١٥٫٥", 15.5, ""},          // with the Arabic decimal point
        {"1e3", 1000.0, ""},
        {"-0", 0.0, ""},
        {"1e309", std::nullopt, "ليس رقماً محدوداً"},
        {"-1e309", std::nullopt, "ليس رقماً محدوداً"},
        {"nan", std::nullopt, "ليس رقماً"},
        {"inf", std::nullopt, "ليس رقماً"},
        {"0x10", std::nullopt, "ليس رقماً"},
        {"15 ريال", std::nullopt, "ليس رقماً"},
        {"(100)", std::nullopt, "ليس رقماً"},
        {"1,000", std::nullopt, "ليس رقماً"},  // commas only where the field allows them
        {"", std::nullopt, "فارغة"},
        {"-3", std::nullopt, "خارج المدى المقبول (من 0 إلى 10000)"},
        {"10001", std::nullopt, "خارج المدى"},
    };
    for (const Case& c : cases) {
        const OutsideNumber n = readOutsideNumber(c.text, packs);
        EXPECT_EQ(n.value, c.value) << c.text;
        if (c.value) EXPECT_TRUE(n.problem.empty()) << c.text;
        else EXPECT_NE(n.problem.find(c.reasonPart), std::string::npos) << c.text << " → " << n.problem;
    }
    // The third argument allows grouping marks, both the ASCII comma and the Arabic thousands
    // separator.
    EXPECT_EQ(readOutsideNumber("1,000", packs, true).value, 1000.0);
    EXPECT_EQ(readOutsideNumber("1٬000", packs, true).value, 1000.0);
    // The reason quotes what came, made valid text and cut short.
    const OutsideNumber bad = readOutsideNumber("\xff" + std::string(100, '9'), packs);
    // The input starts with a byte that is invalid in UTF-8, so quoting it unchanged would make
    // the message invalid too. The limit below counts bytes.
    EXPECT_TRUE(isValidUtf8(bad.problem));
    EXPECT_LT(bad.problem.size(), 160u);
}

TEST(OutsideNumber, JsonIntegersAreNeverWrapped) {
    // The third member asks for whole numbers: 7.0 passes although JSON stores it as a floating
    // value, and 7.5 is refused with its own reason.
    const OutsideRange rows{0, 1e9, true};
    const auto json = nlohmann::json::parse(
        R"({"a": 7, "b": 1e20, "c": 1e300, "d": 18446744073709551615, "e": -9223372036854775808, "f": 7.5,
            "g": "12", "h": true, "i": 7.0})");
    EXPECT_EQ(readOutsideJsonNumber(json["a"], rows).value, 7.0);
    EXPECT_EQ(readOutsideJsonNumber(json["i"], rows).integer(), 7);
    EXPECT_EQ(readOutsideJsonNumber(json["g"], rows).integer(), 12);
    // The value under "d" is 2^64 - 1, which a plain cast to a signed 64-bit integer would turn
    // into -1. Range has to be judged before conversion. The object is const, so a key looked up
    // here must exist in the literal above.
    for (const char* key : {"b", "c", "d", "e"}) {
        const OutsideNumber n = readOutsideJsonNumber(json[key], rows);
        EXPECT_FALSE(n) << key;
        EXPECT_NE(n.problem.find("خارج المدى"), std::string::npos) << key << " " << n.problem;
    }
    EXPECT_NE(readOutsideJsonNumber(json["f"], rows).problem.find("ليس عدداً صحيحاً"), std::string::npos);
    // A boolean is refused rather than read as 1, while the text "12" is accepted as a number.
    EXPECT_FALSE(readOutsideJsonNumber(json["h"], rows));
}

TEST(OutsideUtf8, ValidityMatchesTheReplacement) {
    for (const std::string& text : {std::string("نص عربي"), std::string("plain"), std::string("\xF0\x9F\x98\x80")})
        EXPECT_TRUE(isValidUtf8(text)) << text;
    // In order: a stray byte, an overlong form of the slash, a surrogate, a sequence cut short,
    // and a code point above U+10FFFF.
    for (const std::string& text : {std::string("a\xff"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
                                    std::string("\xE2\x82"), std::string("\xF4\x90\x80\x80")}) {
        EXPECT_FALSE(isValidUtf8(text));
        EXPECT_TRUE(isValidUtf8(replaceInvalidUtf8(text)));
    }
}

// An entity bomb in the style of "billion laughs": each entity ten of the one before.
std::string entityBomb(int levels) {
    std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [\n<!ENTITY l0 \"ha\">\n";
    // Each level repeats the previous one ten times, so nine levels stand for 10^9 copies of "ha",
    // about 2 GB, from a document under one kilobyte.
    for (int i = 1; i <= levels; ++i) {
        doc += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) doc += "&l" + std::to_string(i - 1) + ";";
        doc += "\">\n";
    }
    return doc + "]>\n<Invoice><ID>&l" + std::to_string(levels) + ";</ID></Invoice>";
}

// A declaration is reported as the same problem whether it is an internal subset, an external
// reference or a lone entity after the root.
TEST(OutsideXml, RefusesDeclarationsAndBoundsTheDocument) {
    EXPECT_EQ(outsideXmlProblem(entityBomb(9)), std::string(kOutsideXmlDoctype));
    EXPECT_EQ(outsideXmlProblem("<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"), std::string(kOutsideXmlDoctype));
    EXPECT_EQ(outsideXmlProblem("<a/><!ENTITY x \"y\">"), std::string(kOutsideXmlDoctype));
    // The same words inside a comment, a CDATA section or an attribute value are text.
    EXPECT_EQ(outsideXmlProblem("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- <!DOCTYPE x> --><a b=\"<!DOCTYPE>\" c='>'>"
                                "<![CDATA[<!DOCTYPE y>]]></a>"),
              std::nullopt);

    std::string many = "<a";
    // The names are numbered to keep them unique, so the count is the problem and not a repeated
    // attribute.
    for (int i = 0; i < 100000; ++i) many += " a" + std::to_string(i) + "=\"1\"";
    many += "/>";
    EXPECT_EQ(outsideXmlProblem(many), std::string(kOutsideXmlTooManyAttributes));

    OutsideXmlLimits small;
    small.maxBytes = 10;
    EXPECT_EQ(outsideXmlProblem("<a>0123456789</a>", small), std::string(kOutsideXmlTooLarge));
    // Restoring the defaults matters: the next document has 19 bytes and would otherwise exceed
    // the limit of 10 before its elements counted.
    small = {};
    small.maxElements = 3;
    // Four elements including the root, against a limit of three.
    EXPECT_EQ(outsideXmlProblem("<a><b/><c/><d/></a>", small), std::string(kOutsideXmlTooManyElements));
    EXPECT_EQ(outsideXmlProblem("<a>\xff</a>"), std::string(kOutsideXmlNotUtf8));
    EXPECT_EQ(outsideXmlProblem("<a b=\"1"), std::string(kOutsideXmlUnfinished));
    EXPECT_EQ(outsideXmlProblem("<a><!-- never closed"), std::string(kOutsideXmlUnfinished));
}

// A leading apostrophe is added when the text starts with =, +, -, @, a tab or a carriage return,
// unless it reads as a plain number. So "-2+3" is marked, while "-12.50" and a phone number with +
// stay as they are. A lone sign is also left alone, and an equals sign later in the text does not
// matter.
TEST(SpreadsheetText, FormulaLookingTextsGetTheTextMark) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases{
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1+cmd", "'+1+cmd"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+1", "'\t=1+1"},
        {"\r=1+1", "'\r=1+1"},
        {"-12.50", "-12.50"},
        {"+966501234567", "+966501234567"},
        {"-1,234.50", "-1,234.50"},
        {"-", "-"},
        {"=", "="},
        {"سارة = 1", "سارة = 1"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(spreadsheetSafeText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tesvar
