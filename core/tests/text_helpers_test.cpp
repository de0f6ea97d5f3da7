#include <gtest/gtest.h>

#include <list>

#include "core/format/text_helpers.h"

namespace tesvar {
namespace {

TEST(TextHelpers, NullAndTrimRules) {
    EXPECT_EQ(textOrNull(nullptr), std::nullopt);
    EXPECT_EQ(textOrNull(""), std::nullopt);
    EXPECT_EQ(textOrNull("  "), std::optional<std::string>("  "));
    EXPECT_EQ(textOrNull(12), std::optional<std::string>("12"));
    EXPECT_EQ(trimmedOrNull(nullptr), std::nullopt);
    EXPECT_EQ(trimmedOrNull("  "), std::nullopt);
    EXPECT_EQ(trimmedOrNull(" ab "), std::optional<std::string>("ab"));
    EXPECT_FALSE(isSearchableText(" a "));
    EXPECT_TRUE(isSearchableText(" أب "));
    EXPECT_FALSE(isSearchableText("\u00A0ب\u00A0"));
}

TEST(TextHelpers, IsolatesJoinsAndFirsts) {
    EXPECT_EQ(isolateLeftToRight(""), "");
    EXPECT_EQ(isolateLeftToRight("INV-12"), "\u2066INV-12\u2069");
    EXPECT_EQ(joinSortedIds(std::set<std::int64_t>{12, 3, 7}), "3,7,12");
    EXPECT_EQ(joinSortedIds(std::set<std::int64_t>{}), "");
    EXPECT_EQ(joinSortedIds(std::nullopt), "");
    EXPECT_EQ(joinWithSlash("a", 3), "a/3");
    EXPECT_EQ(firstOrNullOf(std::vector<int>{}), std::nullopt);
    EXPECT_EQ(firstOrNullOf(std::list<std::string>{"x", "y"}), std::optional<std::string>("x"));
}

TEST(BoldMarkup, PairsOfStarsMarkBoldRuns) {
    EXPECT_EQ(boldMarkupText("احذف **كل** القيود"),
              (std::vector<TextRun>{{"احذف ", false}, {"كل", true}, {" القيود", false}}));
    EXPECT_TRUE(boldMarkupText("**").empty());
    EXPECT_EQ(boldMarkupText("قبل**بعد"), (std::vector<TextRun>{{"قبل", false}, {"بعد", true}}));
    EXPECT_EQ(boldMarkupText("**a**"), (std::vector<TextRun>{{"a", true}}));
    EXPECT_EQ(boldMarkupHtml("x <y> **&z**"), "x &lt;y&gt; <b>&amp;z</b>");
}

TEST(SafeFileName, WindowsAcceptsEveryResult) {
    const std::string seventy(70, 'a');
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

}  // namespace
}  // namespace tesvar
