// The page of a template in numbers, its colours and the tax decisions the blocks share.
#include <gtest/gtest.h>

#include "core/format/money.h"
#include "accounting/payments/payment_methods.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/page_geometry.h"
#include "printing/tests/gui_environment.h"

namespace tesvar {
namespace {

// The options default to an empty object, so a test names just the keys it is about and the rest
// take their defaults.
PrintTemplate on(PaperSize paper, TemplateOptions options = TemplateOptions::object()) {
    return makePrintTemplate("t", "invoice", paper, false, options);
}

// Custom paper is clamped to 40 to 600 mm in width and 40 to 1200 mm in height, while the named
// papers keep their fixed sizes. Its preview grows with the width at A4's scale: 241 mm gives 241
// × 640 / 210, about 734.5.
TEST(PageGeometry, PapersAndTheirClamps) {
    struct Case {
        PaperSize paper;
        TemplateOptions options;
        double width, height, preview;
    };
    // Text that is no finite number ends at the lower limit of 40, unlike a missing key, which
    // gives the A4 size. "1,000" reads as a thousand, the comma being a group separator, and is
    // cut to 600; read as 1 it would have given 40.
    const std::vector<Case> cases = {
        {PaperSize::a4, {}, 210, 297, 640},
        {PaperSize::a5, {}, 148, 210, 460},
        {PaperSize::thermal80, {}, 80, 297, 300},
        {PaperSize::thermal58, {}, 58, 297, 220},
        {PaperSize::label, {}, 50, 297, 200},
        {PaperSize::a4, {{"paper_w_mm", 100}, {"paper_h_mm", 100}}, 210, 297, 640},  // only custom reads them
        {PaperSize::custom, {}, 210, 297, 640},
        {PaperSize::custom, {{"paper_w_mm", 241}, {"paper_h_mm", 279}}, 241, 279, 241 * 640.0 / 210},
        {PaperSize::custom, {{"paper_w_mm", 30}, {"paper_h_mm", 20}}, 40, 40, 40 * 640.0 / 210},
        {PaperSize::custom, {{"paper_w_mm", "abc"}, {"paper_h_mm", "x"}}, 40, 40, 40 * 640.0 / 210},
        {PaperSize::custom, {{"paper_w_mm", 9000}, {"paper_h_mm", 9000}}, 600, 1200, 600 * 640.0 / 210},
        {PaperSize::custom, {{"paper_w_mm", "1e999"}, {"paper_h_mm", "nan"}}, 40, 40, 40 * 640.0 / 210},
        {PaperSize::custom, {{"paper_w_mm", "1,000"}, {"paper_h_mm", "250"}}, 600, 250, 600 * 640.0 / 210},
    };
    for (const Case& c : cases) {
        // A case written with {} holds a JSON null, which is turned into an empty object here so
        // the template gets options of the usual kind.
        const PrintTemplate t = on(c.paper, c.options.is_null() ? TemplateOptions::object() : c.options);
        EXPECT_DOUBLE_EQ(paperWidthMm(t), c.width) << c.options.dump();
        EXPECT_DOUBLE_EQ(paperHeightMm(t), c.height) << c.options.dump();
        EXPECT_DOUBLE_EQ(previewWidthPx(t), c.preview) << c.options.dump();
    }
    // A page unit is 1/640 of the A4 width, so one millimetre is about 3.05 units.
    EXPECT_DOUBLE_EQ(mmToPageUnits(on(PaperSize::a4), 210), 640);
    EXPECT_DOUBLE_EQ(mmToPageUnits(on(PaperSize::a4), 1), 640.0 / 210);
}

TEST(PageGeometry, MarginsInPageUnits) {
    // The 20 mm asked for has no effect on the receipt roll, which keeps its margin of 10.
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::thermal80, {{"page_margin_mm", 20}})), 10);
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::a4)), 6 * 640.0 / 210);
    // On A4 the margin is held between 0 and 25 mm: 40 becomes 25, about 76.2 units, and -3
    // becomes 0.
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::a4, {{"page_margin_mm", 40}})), 25 * 640.0 / 210);
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::a4, {{"page_margin_mm", -3}})), 0);
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::a4, {{"page_margin_mm", "12"}})), 12 * 640.0 / 210);
    // Unreadable text and null fall back to the default of 6 mm, not to the lower limit as the
    // custom paper sizes do.
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::a4, {{"page_margin_mm", "wide"}})), 6 * 640.0 / 210);
    EXPECT_DOUBLE_EQ(pageMarginPreviewPx(on(PaperSize::a4, {{"page_margin_mm", nullptr}})), 6 * 640.0 / 210);
    EXPECT_TRUE(isThermalPaper(on(PaperSize::thermal58)));
    EXPECT_FALSE(isThermalPaper(on(PaperSize::label)));
    EXPECT_DOUBLE_EQ(contentWidth(on(PaperSize::a4, {{"page_margin_mm", 0}})), 640);
}

// The reserve is in millimetres. It is 0 by default, 20 when the footer mode is "none", and with a
// letterhead footer it is the stored height held between 0 and 120, so 300 gives 120 and -5 gives
// 0. The switch counts as on both as the text "1" and as true. The receipt roll reserves nothing
// even with the mode "none".
TEST(PageGeometry, FooterReserve) {
    EXPECT_DOUBLE_EQ(footerReserveMm(on(PaperSize::a4)), 0);
    EXPECT_DOUBLE_EQ(footerReserveMm(on(PaperSize::a4, {{"footer_mode", "none"}})), 20);
    EXPECT_DOUBLE_EQ(footerReserveMm(on(PaperSize::a4, {{"letterhead_footer", "1"}, {"letterhead_bottom_mm", 300}})), 120);
    EXPECT_DOUBLE_EQ(footerReserveMm(on(PaperSize::a5, {{"letterhead_footer", true}, {"letterhead_bottom_mm", "-5"}})), 0);
    EXPECT_DOUBLE_EQ(footerReserveMm(on(PaperSize::thermal80, {{"footer_mode", "none"}})), 0);
}

// Preset names are matched with their case. An unknown or empty name falls back by paper: standard
// on A4, receipt on the thermal rolls.
TEST(PageGeometry, PresetsByExactName) {
    EXPECT_EQ(templateLayoutPreset(on(PaperSize::a4, {{"layout", "Compact"}})), DesignLayout::standard);
    EXPECT_EQ(templateLayoutPreset(on(PaperSize::thermal80, {{"layout", "Compact"}})), DesignLayout::receipt);
    EXPECT_EQ(templateLayoutPreset(on(PaperSize::a4, {{"layout", "compact"}})), DesignLayout::compact);
    EXPECT_EQ(templateLayoutPreset(on(PaperSize::thermal58, {{"layout", ""}})), DesignLayout::receipt);
}

TEST(PageGeometry, AccentColours) {
    struct Case {
        nlohmann::ordered_json stored;
        QRgb expected;
    };
    // The leading # is optional and small letters are accepted, while words, blanks inside the
    // digits and empty text give the default 1F3A5F. A stored number is read by its digits: 255
    // becomes the hex text 255, so 0x000255 and not 0x0000FF.
    const Case cases[] = {{"C0392B", 0xC0392B}, {"#C0392B", 0xC0392B}, {"FF1F3A5F", 0x1F3A5F}, {"blue", 0x1F3A5F},
                          {"", 0x1F3A5F},       {"#", 0x1F3A5F},       {"12 34", 0x1F3A5F},   {"e9a81c", 0xE9A81C},
                          {255, 0x000255},      {nullptr, 0x1F3A5F}};
    for (const Case& c : cases) {
        const QColor colour = accentColor(on(PaperSize::a4, {{"accent_color", c.stored}}));
        // QColor::rgb() carries the alpha in its top byte, so the mask leaves the three colour
        // bytes to compare.
        EXPECT_EQ(colour.rgb() & 0xFFFFFF, c.expected) << c.stored.dump();
        EXPECT_EQ(colour.alpha(), 255);
    }
    // Thermal paper gets no tint at all, whatever strength is asked for.
    EXPECT_EQ(accentTint(on(PaperSize::thermal80), 0.5).alpha(), 0);
    // The tolerance covers an alpha rounded to a byte: 0.08 × 255 is 20.4, and 20 / 255 is 0.0784.
    EXPECT_NEAR(accentTint(on(PaperSize::a4), 0.08).alphaF(), 0.08, 0.005);
    EXPECT_EQ(titleColor(on(PaperSize::thermal58)), QColor(Qt::black));
}

TEST(PageGeometry, TextSizesAndFaces) {
    // Must come first, since looking up installed font families needs the application object.
    testing::ensureGuiApplication();
    EXPECT_DOUBLE_EQ(baseFontSize(on(PaperSize::a4)), 14);
    EXPECT_DOUBLE_EQ(baseFontSize(on(PaperSize::thermal80)), 15.5);
    // The scale multiplies the paper's base size: 14 × 1.5 = 21.
    EXPECT_DOUBLE_EQ(baseFontSize(on(PaperSize::a4, {{"font_scale", "1.5"}})), 21);
    // A blank family counts as none chosen, and a real name is trimmed before use.
    EXPECT_FALSE(templateFontFamily(on(PaperSize::a4, {{"font_family", "  "}})));
    EXPECT_EQ(templateFontFamily(on(PaperSize::a4, {{"font_family", " Noto Naskh Arabic "}})), "Noto Naskh Arabic");
    EXPECT_EQ(printFontFamily(on(PaperSize::a4)), "Noto Sans Arabic");
    EXPECT_EQ(printFontFamily(on(PaperSize::a4, {{"font_family", "Noto Naskh Arabic"}})), "Noto Naskh Arabic");
    // A family that is not installed is replaced by the default face, so the template's wish and
    // the face printed can differ.
    EXPECT_EQ(printFontFamily(on(PaperSize::a4, {{"font_family", "No Such Face"}})), "Noto Sans Arabic");
}

TEST(PageGeometry, BilingualLabels) {
    EXPECT_EQ(bilingualLabel(on(PaperSize::a4), "الخصم", "Discount"), "الخصم");
    // Either the bilingual preset or the option alone turns the English half on.
    EXPECT_EQ(bilingualLabel(on(PaperSize::a4, {{"layout", "bilingual"}}), "الخصم", "Discount"), "الخصم / Discount");
    EXPECT_EQ(bilingualLabel(on(PaperSize::a4, {{"bilingual", "1"}}), "الخصم", "Discount"), "الخصم / Discount");
    // No English is passed for this label, so it prints alone, without a trailing slash.
    EXPECT_EQ(bilingualLabel(on(PaperSize::a4, {{"bilingual", true}}), "خاص"), "خاص");
}

// Builds print data with just the parts the tax decisions read. An empty stored type means the
// document has none, and the choice is then made from the rule and the party.
DocumentPrintData dataWith(LedgerSettings settings, PartyBlock party = {}, std::string storedType = {}) {
    DocumentPrintData d;
    d.settings = std::make_shared<LedgerSettings>(std::move(settings));
    d.party = std::move(party);
    d.zatcaInvoiceType = std::move(storedType);
    return d;
}

TEST(TaxDecisions, StandardOrSimplified) {
    struct Case {
        const char* title;
        std::optional<std::string> rule;
        std::string taxable, vat, stored;
        bool standard;
    };
    // The stored type comes first, then an explicit rule, then auto, which needs a taxable party
    // and a VAT number of 15 digits that begins and ends with 3. So 300000003 fails under auto but
    // prints as standard under the "tax" rule, where the number is not checked.
    const std::vector<Case> cases = {
        {"auto, a valid number", std::nullopt, "1", "300000000000003", "", true},
        {"auto, written with Arabic digits", "auto", "1", "٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣", "", true},
        {"auto, 10 characters is no VAT number", "auto", "1", "3000000003", "", false},
        {"auto, 9 characters", "auto", "1", "300000003", "", false},
        {"auto, 15 digits not 3…3", "auto", "1", "100000000000001", "", false},
        {"auto, not taxable", "auto", "0", "300000000000003", "", false},
        {"tax", "tax", "1", "300000003", "", true},
        {"simplified", "simplified", "1", "300000000000003", "", false},
        {"unknown rule reads as auto", "sometimes", "1", "300000000000003", "", true},
        {"stored standard wins", "simplified", "0", "", "standard", true},
        {"stored simplified wins", "tax", "1", "300000000000003", "simplified", false},
    };
    for (const Case& c : cases) {
        LedgerSettings s;
        // Without a rule the key is left out altogether, which tests the default and not an empty
        // value.
        if (c.rule) s["tax.invoice_rule"] = *c.rule;
        const auto d = dataWith(s, {{"is_taxable", c.taxable}, {"tax_number", c.vat}}, c.stored);
        EXPECT_EQ(isStandardInvoiceForPrint(d), c.standard) << c.title;
    }
}

TEST(TaxDecisions, SettingsReadWithTheirDefaults) {
    // A missing key means tax is on, but a key stored as empty text means off, so the two must not
    // be merged when settings are read.
    EXPECT_TRUE(isTaxEnabledForPrint(dataWith({})));
    EXPECT_FALSE(isTaxEnabledForPrint(dataWith({{"tax.enabled", "0"}})));
    EXPECT_TRUE(isTaxEnabledForPrint(dataWith({{"tax.enabled", "TRUE"}})));
    EXPECT_FALSE(isTaxEnabledForPrint(dataWith({{"tax.enabled", ""}})));
    EXPECT_EQ(secondTaxName(dataWith({})), "ضريبة انتقائية");
    EXPECT_EQ(secondTaxName(dataWith({{"tax.name2", " رسوم "}})), "رسوم");
    DocumentPrintData d = dataWith({{"zatca.phase", "phase2"}});
    EXPECT_FALSE(isEInvoicingPhase2(d));  // the phase is the record's one reading, taken when it was loaded
    d.einvoicingPhase = ZatcaPhase::phase2;
    EXPECT_TRUE(isEInvoicingPhase2(d));
    EXPECT_EQ(partnerNameOrRetail(dataWith({})), "عميل قطاعي");
    EXPECT_EQ(partnerVatNumber(dataWith({})), "");
    EXPECT_EQ(paymentMethodTitle("cash"), "نقداً");
    EXPECT_EQ(paymentMethodTitle("check"), "شيك مصرفي");
    EXPECT_EQ(paymentMethodTitle("credit"), "آجل");
    // A method without a title prints its own code.
    EXPECT_EQ(paymentMethodTitle("wallet"), "wallet");
    replacePaymentMethodLabels({{"card", "مدى"}});  // a label set on the payment methods screen wins
    EXPECT_EQ(paymentMethodTitle("card"), "مدى");
    // Replacing the labels for some methods leaves the others with their built-in titles.
    EXPECT_EQ(paymentMethodTitle("cash"), "نقداً");
    // The labels are shared by the whole process. Without this reset the split payment below would
    // print the label set above instead of «بطاقة», and later tests would see it too.
    replacePaymentMethodLabels({});

    // A split payment names every method it was paid with, the header no longer «نقداً» alone.
    TradeDocument split;
    split.payment_method = "cash";
    DocumentLine line;
    line.item_id = 1;
    line.qty = 1;
    line.unit_factor = 1;
    line.price = 100;
    split.lines = {line};
    // The payments below are measured against this total of 100.00, so the test stops here if it
    // is anything else.
    ASSERT_EQ(toHalalas(documentNetTotal(split)), 10000);
    EXPECT_EQ(documentPaymentTitle(split), "نقداً");
    split.payments = {{"cash", 60, std::nullopt, std::nullopt}, {"card", 40, std::nullopt, std::nullopt}};
    EXPECT_EQ(documentPaymentTitle(split), "نقداً + بطاقة");
    // One recorded payment is enough to override the document's own payment_method, which is still
    // "cash".
    split.payments = {{"card", 100, std::nullopt, std::nullopt}};
    EXPECT_EQ(documentPaymentTitle(split), "بطاقة");
    // Two cash rows give one title. They pay 30 + 20 = 50 of the 100, and the 50 left over adds
    // the credit title.
    split.payments = {{"cash", 30, std::nullopt, std::nullopt}, {"cash", 20, std::nullopt, std::nullopt}};
    EXPECT_EQ(documentPaymentTitle(split), "نقداً + آجل") << "half left on credit";
}

TEST(BlockRules, GapsPerBlockPaperAndPreset) {
    struct Case {
        PaperSize paper;
        const char* layout;
        const char* block;
        double gap;
    };
    // A gap can depend on the block, the paper and the preset. The meta block takes 4 for slim and
    // 6 for receipt on the 80 mm roll, but 10 for slim on a label, so the small gaps belong to
    // thermal paper. "Compact" with a capital is no preset and gives the ordinary 10, while
    // "compact" sets the table to 6 on both papers.
    const Case cases[] = {
        {PaperSize::thermal80, "receipt", "words", 4},     {PaperSize::a4, "standard", "words", 8},
        {PaperSize::thermal80, "receipt", "terms", 6},     {PaperSize::a4, "standard", "terms", 12},
        {PaperSize::thermal58, "receipt", "bank", 8},      {PaperSize::a4, "standard", "bank", 8},
        {PaperSize::thermal80, "receipt", "qr", 8},        {PaperSize::a4, "standard", "qr", 14},
        {PaperSize::thermal80, "receipt", "signatures", 26}, {PaperSize::a5, "standard", "signatures", 26},
        {PaperSize::thermal80, "receipt", "footer", 8},    {PaperSize::a4, "standard", "footer", 14},
        {PaperSize::thermal80, "slim", "meta", 4},         {PaperSize::thermal80, "receipt", "meta", 6},
        {PaperSize::thermal80, "compact", "table", 6},     {PaperSize::a4, "compact", "table", 6},
        {PaperSize::a4, "detailed", "totals", 12},         {PaperSize::a4, "standard", "notes", 10},
        {PaperSize::label, "slim", "meta", 10},            {PaperSize::custom, "Compact", "meta", 10},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(blockGap(on(c.paper, {{"layout", c.layout}}), c.block), c.gap) << c.block << " " << c.layout;
}

TEST(BlockRules, TextScalesPerBlock) {
    const PrintTemplate t = on(PaperSize::a4, {{"header_scale", 1.3}, {"table_scale", "0.8"}, {"totals_scale", 1.1}});
    EXPECT_DOUBLE_EQ(blockTextScale(t, "header"), 1.3);
    EXPECT_DOUBLE_EQ(blockTextScale(t, "table"), 0.8);
    EXPECT_DOUBLE_EQ(blockTextScale(t, "totals"), 1.1);
    // The amount in words has no scale of its own here and follows the totals, 1.1; a block with
    // no scale stored stays at 1.
    EXPECT_DOUBLE_EQ(blockTextScale(t, "words"), 1.1);
    EXPECT_DOUBLE_EQ(blockTextScale(t, "footer"), 1);
}

TEST(BlockRules, BlockOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Known names come first in the stored order, trimmed and without repeats, and the blocks not
    // named follow in the default order. Names are matched with their case, so "Header" is ignored
    // and the header takes its default place. Notes are the exception: when not named they go
    // straight after words, so "words,qr" begins words, notes, qr and then goes on with header. No
    // block is ever lost from these results, whatever the text.
    const std::vector<Case> cases = {
        {"", {"header", "meta", "table", "totals", "words", "notes", "warranty", "terms", "bank", "qr", "signatures", "footer"}},
        {"nonsense, ,", {"header", "meta", "table", "totals", "words", "notes", "warranty", "terms", "bank", "qr", "signatures", "footer"}},
        {" footer , header,footer,table", {"footer", "header", "table", "meta", "totals", "words", "notes", "warranty", "terms", "bank", "qr", "signatures"}},
        {"words,qr", {"words", "notes", "qr", "header", "meta", "table", "totals", "warranty", "terms", "bank", "signatures", "footer"}},
        {"qr,Header", {"qr", "header", "meta", "table", "totals", "words", "notes", "warranty", "terms", "bank", "signatures", "footer"}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseBlockOrder(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tesvar
