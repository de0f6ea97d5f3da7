// The template record: the option catalogue of each kind and the one typed reader of options.
#include <gtest/gtest.h>

#include "printing/templates/print_template.h"

namespace tesvar {
namespace {

// Pins the size, the first and last key and the key order of each default catalogue. The options
// sit in an ordered map, so begin() and the last element are the first and last keys laid down,
// not the alphabetical ones.
TEST(TemplateOptions, EachKindCarriesItsCatalogueInOrder) {
    const auto invoice = defaultTemplateOptions("invoice");
    const auto quote = defaultTemplateOptions("quote");
    const auto label = defaultTemplateOptions("label");
    EXPECT_EQ(invoice.size(), 93u);
    EXPECT_EQ(quote.size(), 93u);
    EXPECT_EQ(label.size(), 15u);
    EXPECT_EQ(invoice.begin().key(), "design");
    EXPECT_EQ((--invoice.end()).key(), "copies_label");
    EXPECT_EQ(label.begin().key(), "label_width_mm");
    EXPECT_EQ((--label.end()).key(), "custom_text");

    // The keys in which a quotation template differs from an invoice template, and nothing else.
    std::vector<std::string> differing;
    auto q = quote.begin();
    // Both maps are walked in lockstep, which works because they hold the same 93 keys in the same
    // order. The ASSERT stops at the first key that differs, since after one shift each later pair
    // would compare unrelated options.
    for (auto i = invoice.begin(); i != invoice.end(); ++i, ++q) {
        ASSERT_EQ(i.key(), q.key());
        if (i.value() != q.value()) differing.push_back(i.key());
    }
    EXPECT_EQ(differing, (std::vector<std::string>{"design", "show_warehouse", "show_payment_method", "show_payments",
                                                   "show_sale_type", "show_paid", "show_balance", "show_qr",
                                                   "show_terms", "terms_text", "validity_days", "show_signature"}));
    EXPECT_EQ(quote["validity_days"], 15);
    // These options exist but are not part of the defaults, so hasOption can tell whether a
    // template ever set them.
    EXPECT_FALSE(invoice.contains("free_design"));
    EXPECT_FALSE(invoice.contains("paper_w_mm"));
}

TEST(TemplateOptions, CreatingLaysGivenOptionsOverTheDefaultsAndCopiesOwnTheirMap) {
    // show_qr is already among the 93 defaults and is replaced in place, while dot_matrix is not
    // and is appended: 93 + 1 = 94.
    PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::a5, false,
                                        TemplateOptions{{"show_qr", false}, {"dot_matrix", true}});
    EXPECT_EQ(t.options.size(), 94u);
    // The fallback is the opposite of the stored value, so a false here can only have come from
    // the map.
    EXPECT_FALSE(t.getOptionBool("show_qr", true));
    EXPECT_TRUE(t.getOptionBool("dot_matrix"));
    PrintTemplate copy = copyPrintTemplate(t);
    // If the copy shared its map with the source, this write would turn show_qr on in t as well.
    copy.setOption("show_qr", true);
    EXPECT_FALSE(t.getOptionBool("show_qr"));
    EXPECT_EQ(copy.name, t.name);
    EXPECT_EQ(copy.paper, PaperSize::a5);
}

TEST(TemplateOptions, FlagsAreOnOnlyForTrueOneOrTrueText) {
    struct Case {
        nlohmann::ordered_json stored;
        bool fallback;
        bool expected;
    };
    // The fallback answers for null or a missing option, not for a value that is merely
    // unreadable: "yes" with fallback true still reads false. Letter case is ignored in "true",
    // but text is not trimmed, so " 1" is off. The integer 1 is on, while 2 and the floating point
    // 1.0 are off.
    const Case cases[] = {
        {true, false, true},     {false, true, false},  {"1", false, true},    {"true", false, true},
        {"TRUE", false, true},   {"True", false, true}, {"yes", true, false},  {"0", true, false},
        {"", true, false},       {" 1", false, false},  {1, false, true},      {0, true, false},
        {2, false, false},       {1.0, false, false},   {nullptr, true, true}, {nullptr, false, false},
        {nlohmann::ordered_json::array({1}), true, false},
    };
    for (const Case& c : cases) {
        PrintTemplate t;
        t.setOption("f", c.stored);
        EXPECT_EQ(t.getOptionBool("f", c.fallback), c.expected) << c.stored.dump() << " fallback " << c.fallback;
    }
    PrintTemplate t;
    EXPECT_TRUE(t.getOptionBool("absent", true));
}

TEST(TemplateOptions, NumbersReadLooselyAndNeverAsNonFiniteValues) {
    struct Case {
        nlohmann::ordered_json stored;
        double expected;
    };
    // Group commas and outer spaces are dropped, so "1,234.5" gives 1234.5. Text that is no number
    // gives 0 and not the fallback of 42, which is kept for null. "1e999" overflows a double to
    // infinity and is therefore read as 0 too, so no infinite or NaN size reaches the layout
    // arithmetic.
    const Case cases[] = {
        {12.5, 12.5},   {"1,234.5", 1234.5}, {" 7 ", 7},    {"abc", 0},     {"", 0},
        {"nan", 0},     {"NaN", 0},          {"inf", 0},    {"-inf", 0},    {"1e999", 0},
        {"-1e999", 0},  {true, 0},           {3, 3},        {nullptr, 42},  {"1e3", 1000},
    };
    for (const Case& c : cases) {
        PrintTemplate t;
        t.setOption("n", c.stored);
        EXPECT_DOUBLE_EQ(t.getOptionNumber("n", 42), c.expected) << c.stored.dump();
    }
    PrintTemplate t;
    EXPECT_DOUBLE_EQ(t.getOptionNumber("absent", 6), 6);
    t.setOption("i", "12.9");
    EXPECT_EQ(t.getOptionInt("i", 5), 0);  // a text is read as a whole number or not at all
    t.setOption("i", 12.9);
    // A stored number is cut towards zero; rounding would give 13.
    EXPECT_EQ(t.getOptionInt("i", 5), 12);
    t.setOption("i", "-7");
    EXPECT_EQ(t.getOptionInt("i"), -7);
    t.setOption("i", nullptr);
    EXPECT_EQ(t.getOptionInt("i", 5), 5);
}

TEST(TemplateOptions, TextsFallBackWhenEmptyOrNull) {
    PrintTemplate t;
    t.setOption("a", "");
    t.setOption("b", nullptr);
    t.setOption("c", 2.5);
    t.setOption("d", " x ");
    EXPECT_EQ(t.getOptionText("a", "dflt"), "dflt");
    EXPECT_EQ(t.getOptionText("b", "dflt"), "dflt");
    // A number is turned into its text form instead of being treated as missing.
    EXPECT_EQ(t.getOptionText("c"), "2.5");
    EXPECT_EQ(t.getOptionText("d"), " x ");  // not trimmed here
    EXPECT_EQ(t.getOptionText("absent"), "");
}

TEST(TemplateOptions, KindsPapersAndLayoutsByExactName) {
    EXPECT_EQ(templateKindForDocument("quote"), "quote");
    EXPECT_EQ(templateKindForDocument("sale_order"), "quote");
    EXPECT_EQ(templateKindForDocument("purchase_order"), "quote");
    EXPECT_EQ(templateKindForDocument("sale"), "invoice");
    EXPECT_EQ(templateKindForDocument("transfer"), "invoice");
    EXPECT_EQ(parsePaperSize("thermal58"), PaperSize::thermal58);
    // Names match by exact case: "A4" finds nothing although "a4" is a paper, and the caller gets
    // an empty optional.
    EXPECT_FALSE(parsePaperSize("A4"));
    EXPECT_FALSE(parseDesignLayout("Compact"));
    EXPECT_EQ(parseDesignLayout("columnizedTax"), DesignLayout::columnizedTax);
    // Custom paper counts as a page, so it shares one default with A4 and A5 when templates are
    // saved.
    EXPECT_EQ(familyPapers(PaperFamily::page), (std::vector<PaperSize>{PaperSize::a4, PaperSize::a5, PaperSize::custom}));
    EXPECT_EQ(templateKindTitle("label"), "ملصق باركود");
}

TEST(TemplateOptions, PositionedLayouts) {
    PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::thermal80);
    t.setOption("free_design", true);
    EXPECT_TRUE(isCustomLayoutTemplate(t));
    EXPECT_FALSE(isPositionedLayout(t));  // a free design on a roll flows
    t.paper = PaperSize::a4;
    EXPECT_TRUE(isPositionedLayout(t));
    // Switched off first, so that pre_printed alone has to make the layout positioned in the last
    // check.
    t.setOption("free_design", "0");
    t.setOption("pre_printed", "true");
    EXPECT_TRUE(isPositionedLayout(t));
}

}  // namespace
}  // namespace tesvar
