// The built-in starters and presets and what applying them does to a template.
#include <gtest/gtest.h>

#include "printing/templates/overlay_positions.h"
#include "printing/templates/template_presets.h"

namespace tesvar {
namespace {

TEST(TemplatePresets, StartersInOrderWithTheirPapersAndDefaults) {
    const auto starters = starterPrintTemplates();
    // Fatal on purpose, because the loop below indexes seven starters without looking at the size
    // again.
    ASSERT_EQ(starters.size(), 7u);
    struct Row {
        const char* name;
        const char* kind;
        PaperSize paper;
        bool isDefault;
    };
    const Row expected[] = {
        {"فاتورة A4 — قياسي", "invoice", PaperSize::a4, true},
        {"فاتورة حرارية 80 مم", "invoice", PaperSize::thermal80, true},
        {"فاتورة نقطية — ٩٫٥ × ١١ بوصة", "invoice", PaperSize::custom, false},
        {"فاتورة نقطية على دفتر مطبوع — ٩٫٥ × ٥٫٥ بوصة", "invoice", PaperSize::custom, false},
        {"عرض سعر A4", "quote", PaperSize::a4, true},
        {"ملصق 50×30 مم", "label", PaperSize::label, true},
        {"ملصق رفّ 70×40 مم", "label", PaperSize::label, false},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(starters[i].name, expected[i].name);
        EXPECT_EQ(starters[i].kind, expected[i].kind);
        EXPECT_EQ(starters[i].paper, expected[i].paper);
        EXPECT_EQ(starters[i].is_default, expected[i].isDefault);
        // A starter is a plain record without an id until the store inserts it.
        EXPECT_FALSE(starters[i].id);
    }
    // The invoice starters print the seller's VAT number, which a tax invoice must carry.
    EXPECT_TRUE(starters[0].getOptionBool("show_tax_number"));
    EXPECT_TRUE(starters[1].getOptionBool("show_tax_number"));
    // Reading with a fallback of true shows that the roll starter stores the logo as off, and does
    // not merely lack the option.
    EXPECT_FALSE(starters[1].getOptionBool("show_logo", true));
    EXPECT_DOUBLE_EQ(starters[1].getOptionNumber("font_scale"), 0.95);
    EXPECT_EQ(starters[6].getOptionInt("label_columns"), 2);
}

TEST(TemplatePresets, LayoutPresetsByExactKeyAndKind) {
    EXPECT_EQ(layoutPresets().size(), 25u);
    std::vector<std::string> quoteKeys;
    for (const LayoutPreset* p : layoutPresetsForKind("quote")) quoteKeys.push_back(p->key);
    // The four quotation presets and the 21 invoice presets add up to the full 25, and the order
    // is part of the check.
    EXPECT_EQ(quoteKeys, (std::vector<std::string>{"quote_a4", "quote_detailed", "quote_parties_a4", "quote_letterhead_a4"}));
    EXPECT_TRUE(layoutPresetsForKind("label").empty());
    EXPECT_EQ(layoutPresetsForKind("invoice").size(), 21u);
    // An unknown key gives a null pointer, and a key in the wrong case counts as unknown. Callers
    // have to test the result before they dereference it.
    EXPECT_EQ(findLayoutPreset(""), nullptr);
    EXPECT_EQ(findLayoutPreset("TAX_80"), nullptr);
    ASSERT_NE(findLayoutPreset("tax_80"), nullptr);
}

TEST(TemplatePresets, ApplyingALayoutPresetSetsPaperDesignLayoutAndOverridesOnly) {
    PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::a4);
    // Both flags start as off so that the preset has to turn them on; left at their defaults, the
    // checks below could pass without any override.
    t.setOption("show_qr", false);
    t.setOption("show_tax_number", false);
    t.setOption("footer_text", "مع الشكر");
    // Copied after the user's own settings and before the preset, so the loop at the end also
    // proves that footer_text survives.
    TemplateOptions before = t.options;
    applyLayoutPreset(*findLayoutPreset("tax_80"), t);
    EXPECT_EQ(t.paper, PaperSize::thermal80);
    EXPECT_EQ(t.getOptionText("design"), "tax_80");
    EXPECT_EQ(t.getOptionText("layout"), "receipt");
    EXPECT_TRUE(t.getOptionBool("show_qr"));
    EXPECT_TRUE(t.getOptionBool("show_tax_number"));
    for (const auto& [k, v] : before.items()) {
        // These four keys are the ones the preset may change here. Any other difference from the
        // earlier copy is reported with its key.
        if (k == "design" || k == "layout" || k == "show_qr" || k == "show_tax_number") continue;
        EXPECT_EQ(t.options[k], v) << k;
    }
}

TEST(TemplatePresets, PaperPresetsMatchWithinHalfAMillimetre) {
    struct Case {
        std::optional<double> w, h;
        std::optional<std::string> expected;
    };
    // Each side may be off by up to half a millimetre. Against a width of 241, 241.4 is 0.4 off
    // and still gets the name, while 241.6 is 0.6 off and gets none.
    const Case cases[] = {
        {241.4, 139.6, "نقطية قصيرة — ٩٫٥ × ٥٫٥ بوصة"},
        {241.6, 139.6, std::nullopt},
        {241, 279, "نقطية طويلة — ٩٫٥ × ١١ بوصة"},
        {210, 297, "A4 — ٢١٠ × ٢٩٧ مم"},
        {std::nullopt, std::nullopt, std::nullopt},  // prints 210 × 297 but was never set
    };
    for (const Case& c : cases) {
        PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::custom);
        // A missing side stays absent instead of being stored as zero, because the last case is
        // about options that were never set.
        if (c.w) t.setOption("paper_w_mm", *c.w);
        if (c.h) t.setOption("paper_h_mm", *c.h);
        EXPECT_EQ(paperPresetName(t), c.expected) << c.w.value_or(-1);
    }
    PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::custom);
    EXPECT_TRUE(applyPaperPreset("نقطية ضيّقة — ٨ × ١٢ بوصة", t));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("paper_w_mm"), 203);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("paper_h_mm"), 305);
    // An unknown preset name is reported by the return value and leaves the paper kind as it was.
    EXPECT_FALSE(applyPaperPreset("A3", t));
    EXPECT_EQ(t.paper, PaperSize::custom);
}

// Finds a style by key for the tests below. The lists are static because the function returns a
// reference into them; a local vector would be gone on return. Any kind other than "quote"
// searches the invoice styles, and an unknown key throws, so a misspelt key fails the test at
// once.
const StylePreset& style(std::string_view kind, std::string_view key) {
    static std::vector<StylePreset> invoice = stylePresetsForKind("invoice");
    static std::vector<StylePreset> quote = stylePresetsForKind("quote");
    for (const StylePreset& s : kind == "quote" ? quote : invoice)
        if (s.key == key) return s;
    throw std::runtime_error("no style");
}

TEST(TemplatePresets, StylesPerKind) {
    EXPECT_EQ(stylePresetsForKind("invoice").size(), 6u);
    EXPECT_EQ(stylePresetsForKind("quote").size(), 2u);
    EXPECT_TRUE(stylePresetsForKind("label").empty());
}

TEST(TemplatePresets, AStyleKeepsContentAndTheCalibratedPaperAndTurnsFreeDesignOff) {
    // The options set below fall into two groups: content and calibration, which a style must
    // carry over (logo, header, paper size, printing mode, overlay positions, free layout), and
    // appearance, which it resets (column width, bank line, design). The template is a default on
    // custom paper so that both facts can be checked afterwards.
    PrintTemplate t = makePrintTemplate("نقطية", "invoice", PaperSize::custom, true);
    t.setOption("logo_path", "logo_1.png");
    t.setOption("header_text", "مؤسسة");
    t.setOption("paper_w_mm", 241.0);
    t.setOption("paper_h_mm", 279.0);
    t.setOption("dot_matrix", true);
    t.setOption("pre_printed", true);
    t.setOption("ovl_x_doc_no", 120.0);
    t.setOption("free_design", true);
    t.setOption("free_layout", "{\"elements\":[]}");
    t.setOption("col_w_name", 4.0);
    t.setOption("show_bank", true);
    t.setOption("design", "classic");
    applyStylePreset(style("invoice", "compact"), t);

    EXPECT_EQ(t.getOptionText("logo_path"), "logo_1.png");
    EXPECT_EQ(t.getOptionText("header_text"), "مؤسسة");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("paper_w_mm"), 241);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("paper_h_mm"), 279);
    EXPECT_TRUE(t.getOptionBool("dot_matrix"));
    EXPECT_TRUE(t.getOptionBool("pre_printed"));
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), 120);
    // The free layout itself stays stored although the mode is turned off on the next line, so the
    // user's drawing is not lost by trying a style.
    EXPECT_EQ(t.getOptionText("free_layout"), "{\"elements\":[]}");
    EXPECT_FALSE(t.getOptionBool("free_design"));
    EXPECT_FALSE(t.hasOption("col_w_name"));      // a style option outside the defaults goes
    EXPECT_FALSE(t.getOptionBool("show_bank"));   // back to the default
    // The design comes from the style and replaces "classic". A style's key and the design it sets
    // are different names: "compact" sets "tax_a4".
    EXPECT_EQ(t.getOptionText("design"), "tax_a4");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("logo_scale"), 0.7);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("table_scale"), 0.82);
    // The fallback of true would show through if the style had left the option out.
    EXPECT_FALSE(t.getOptionBool("show_logo", true));
    EXPECT_EQ(t.name, "نقطية");
    EXPECT_EQ(t.paper, PaperSize::custom);
    EXPECT_TRUE(t.is_default);
}

TEST(TemplatePresets, AQuotationStyleResetsValidityAndKeepsTheTerms) {
    PrintTemplate t = makePrintTemplate("q", "quote", PaperSize::a4);
    t.setOption("validity_days", 30);
    t.setOption("terms_text", "شروطنا");
    applyStylePreset(style("quote", "quote_simple"), t);
    // The validity goes back to the quotation default of 15, so the 30 set above counts as style
    // and not as content.
    EXPECT_EQ(t.getOptionInt("validity_days"), 15);
    EXPECT_EQ(t.getOptionText("terms_text"), "شروطنا");
    // The style hides the terms, yet their text is still stored and returns when the flag is
    // turned on again.
    EXPECT_FALSE(t.getOptionBool("show_terms", true));
}

TEST(TemplatePresets, OlderDesignsTakeTheirSuccessor) {
    struct Case {
        const char* design;
        const char* preset;
        PaperSize paper;
        const char* layout;
    };
    // Several older designs lead to the same successor: the payments and credit note designs both
    // take seller_buyer_a4, as band_seller_buyer does. The thermal one also changes the paper
    // family.
    const Case cases[] = {
        {"band_seller_buyer", "seller_buyer_a4", PaperSize::a4, "standard"},
        {"band_simplified", "tax_columns_a4", PaperSize::a4, "standard"},
        {"band_bilingual", "bilingual_parties_a4", PaperSize::a4, "bilingual"},
        {"band_classic", "classic", PaperSize::a4, "standard"},
        {"band_classic_tax", "columnize_taxes", PaperSize::a4, "columnizedTax"},
        {"band_payments", "seller_buyer_a4", PaperSize::a4, "standard"},
        {"band_credit_note", "seller_buyer_a4", PaperSize::a4, "standard"},
        {"band_thermal", "tax_80", PaperSize::thermal80, "receipt"},
        {"band_quote", "quote_parties_a4", PaperSize::a4, "standard"},
    };
    for (const Case& c : cases) {
        // A5 is the paper of none of the successors, so each row shows that the upgrade really
        // sets the paper.
        PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::a5);
        t.setOption("design", c.design);
        // The result tells whether the template was changed.
        EXPECT_TRUE(upgradeTemplateDesign(t)) << c.design;
        EXPECT_EQ(t.getOptionText("design"), c.preset);
        EXPECT_EQ(t.paper, c.paper);
        EXPECT_EQ(t.getOptionText("layout"), c.layout);
    }
    PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::a5);
    t.setOption("design", "tax_80");  // a current key is left as it is
    // Although tax_80 belongs on an 80 mm roll, the preset is not applied again, so a paper the
    // user chose later stays.
    EXPECT_FALSE(upgradeTemplateDesign(t));
    EXPECT_EQ(t.paper, PaperSize::a5);
}

TEST(TemplatePresets, SeedingAddsOnlyAbsentPositions) {
    PrintTemplate t = makePrintTemplate("x", "invoice", PaperSize::custom);
    t.setOption("paper_w_mm", 241);  // the book the seeds are measured on
    t.setOption("paper_h_mm", 140);
    // One coordinate of the field is given and the others are not. Seeding works key by key, so x
    // keeps 120 while y and width are filled with 36 and 40.
    t.setOption("ovl_x_doc_no", 120);
    t.setOption("ovl_rows_n", 6);
    seedOverlayPositions(t);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_doc_no"), 120);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_y_doc_no"), 36);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_w_doc_no"), 40);
    EXPECT_EQ(t.getOptionText("ovl_a_total"), "end");
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_x_row_no"), 222);
    EXPECT_FALSE(t.hasOption("ovl_y_row_no"));  // row columns take the row's y
    // The row count given above stays, while the row start beside it was absent and gets its
    // seeded 66.
    EXPECT_EQ(t.getOptionInt("ovl_rows_n"), 6);
    EXPECT_EQ(t.getOptionInt("ovl_rows_y"), 66);
    EXPECT_DOUBLE_EQ(t.getOptionNumber("ovl_font_mm"), 3.2);
    // Seeding must leave these options absent, so that a template which never set them can still
    // be told from one that did.
    for (const char* untouched : {"ovl_on_doc_title", "ovl_qr", "ovl_lpi", "ovl_cpi", "ovl_bg_path", "ovl_x_qr"})
        EXPECT_FALSE(t.hasOption(untouched)) << untouched;
    EXPECT_EQ(overlayHeaderFields().size(), 17u);
    EXPECT_EQ(overlayRowColumns().size(), 6u);
}

}  // namespace
}  // namespace tesvar
