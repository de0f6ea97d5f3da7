// The invoice text, compared whole with golden files (one per edge case), and the pieces the text is made of.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "trade/documents/invoice_figures.h"
#include "einvoice/xml/invoice_hash.h"
#include "einvoice/xml/ubl_invoice.h"
#include "einvoice/xml/xml_text.h"
#include "core/format/utf8.h"

namespace tesvar {
namespace {

using namespace testing;

std::string build(const Built& b) {
    return buildUblInvoiceXml(b.settings, b.extension, b.standard, 7, b.document, b.lines, initialPreviousHash(), b.qr,
                              b.signature, kUuid);
}

TEST(UblInvoiceText, EveryEdgeCaseMatchesItsGoldenText) {
    for (const auto& [name, make] : goldenCases()) {
        const std::string text = build(make());
        EXPECT_EQ(text, golden(name, text)) << name;
    }
}

// The figures of the worked one-line sale, read from the text the builder wrote.
std::string between(const std::string& text, const std::string& open, std::size_t from = 0) {
    const auto at = text.find(open, from);
    if (at == std::string::npos) return "(none)";
    const auto start = text.find('>', at) + 1;
    return text.substr(start, text.find('<', start) - start);
}

TEST(UblInvoiceText, OneLineSaleCarriesTheWorkedFigures) {
    const std::string t = build({.document = oneLineSale(), .lines = oneLine()});
    const auto line = t.find("<cac:InvoiceLine>");
    EXPECT_EQ(between(t, "<cbc:LineExtensionAmount", line), "100.00");
    EXPECT_EQ(between(t, "<cbc:TaxAmount", line), "15.00");
    EXPECT_EQ(between(t, "<cbc:RoundingAmount", line), "115.00");
    EXPECT_EQ(between(t, "<cbc:PriceAmount", line), "100.00");
    EXPECT_EQ(t.find("<cac:AllowanceCharge>"), std::string::npos);
    EXPECT_EQ(between(t, "<cbc:TaxExclusiveAmount"), "100.00");
    EXPECT_EQ(between(t, "<cbc:TaxInclusiveAmount"), "115.00");
    EXPECT_EQ(between(t, "<cbc:AllowanceTotalAmount"), "0.00");
    EXPECT_EQ(between(t, "<cbc:PrepaidAmount"), "0.00");
    EXPECT_EQ(t.find("PayableRoundingAmount"), std::string::npos);
    EXPECT_EQ(between(t, "<cbc:PayableAmount"), "115.00");
    EXPECT_EQ(between(t, "<cbc:TaxableAmount"), "100.00");
    EXPECT_EQ(between(t, "<cbc:Percent", t.find("<cac:TaxSubtotal>")), "15.00");
}

struct FigureCase {
    const char* what;
    std::vector<EInvoiceLine> lines;
    double netTotal, discount, excise, extras;
    std::vector<Halalas> lineAmounts, prices, allowances, groupDiscounts;
    Halalas taxInclusive, payable;
    std::optional<Halalas> rounding;
};

TEST(InvoiceFigures, WorkedCasesComeOutToTheHalala) {
    const double f = 140.0 / 150.0;
    auto discounted = line(100, 15, 1, 100);
    discounted.tax_value = 100 * f * 0.15;
    discounted.total = 100 + discounted.tax_value;
    const std::vector<FigureCase> cases = {
        {"one line", oneLine(), 115, 0, 0, 0, {10000}, {10000}, {0}, {0}, 11500, 11500, std::nullopt},
        {"three lines of 33.333", {line(33.333, 0, 1, 33.333), line(33.333, 0, 1, 33.333), line(33.333, 0, 1, 33.333)},
         100, 0, 0, 0, {3334, 3333, 3333}, {3334, 3333, 3333}, {0, 0, 0}, {0}, 10000, 10000, std::nullopt},
        {"rounding 0.05", oneLine(), 115.05, 0, 0, 0, {10000}, {10000}, {0}, {0}, 11500, 11505, 5},
        {"1.01 above is no rounding", oneLine(), 116.01, 0, 0, 0, {10000}, {10000}, {0}, {0}, 11500, 11500, std::nullopt},
        {"below is no rounding", oneLine(), 114.99, 0, 0, 0, {10000}, {10000}, {0}, {0}, 11500, 11500, std::nullopt},
        {"price search", {line(29.99, 0, 3, 10.00), line(10.00, 0, 3, 3.33)}, 39.99, 0, 0, 0, {2999, 1000},
         {1000, 334}, {1, 2}, {0}, 3999, 3999, std::nullopt},
        {"discount over two rates", {discounted, line(50, 0, 1, 50)}, 154, 10, 0, 0, {10000, 5000}, {10000, 5000},
         {0, 0}, {667, 333}, 15400, 15400, std::nullopt},
        {"excise and extras", oneLine(), 165, 0, 30, 20, {10000}, {10000}, {0}, {0}, 16500, 16500, std::nullopt},
    };
    for (const FigureCase& c : cases) {
        EInvoiceDocument d = documentFor(c.lines, c.discount, c.excise);
        d.net_total = c.netTotal;
        d.extra_value = c.extras;
        const InvoiceFigures fig = computeInvoiceFigures(d, c.lines);
        ASSERT_EQ(fig.lines.size(), c.lineAmounts.size()) << c.what;
        for (std::size_t j = 0; j < fig.lines.size(); ++j) {
            EXPECT_EQ(fig.lines[j].amount, c.lineAmounts[j]) << c.what << " line " << j;
            EXPECT_EQ(fig.lines[j].price, c.prices[j]) << c.what << " line " << j;
            EXPECT_EQ(std::max<Halalas>(0, fig.lines[j].allowance), c.allowances[j]) << c.what << " line " << j;
        }
        for (std::size_t g = 0; g < c.groupDiscounts.size(); ++g)
            EXPECT_EQ(fig.groups.at(g).discount, c.groupDiscounts[g]) << c.what << " group " << g;
        EXPECT_EQ(fig.taxInclusive, c.taxInclusive) << c.what;
        EXPECT_EQ(fig.payable, c.payable) << c.what;
        EXPECT_EQ(fig.rounding, c.rounding) << c.what;
    }
}

TEST(InvoiceFigures, AddedChargesArePaidAndBookedUntaxedInTheZeroGroup) {
    EInvoiceDocument d = oneLineSale();
    d.extra_value = 20;
    d.net_total = 135;
    const InvoiceFigures f = computeInvoiceFigures(d, oneLine());
    EXPECT_EQ(f.payable, 13500);
    EXPECT_EQ(f.chargeTotal, 2000);
    ASSERT_EQ(f.groups.size(), 2u);
    EXPECT_TRUE(f.groups[1].zeroRated);
    EXPECT_EQ(f.groups[1].taxable, 2000);
    EXPECT_EQ(f.groups[1].vat, 0);
    EXPECT_EQ(f.groups[0].taxable, 10000);
}

TEST(InvoiceFigures, ExciseChargeAndChargeTotalComeFromTheSameHalalas) {
    // 2.675 is stored as 2.67499999…; the charge and its total must still agree.
    EInvoiceDocument d = documentFor(oneLine(), 0, 2.675);
    const std::string t = buildUblInvoiceXml(sellerSettings(), std::nullopt, false, 1, d, oneLine(), "x", std::nullopt,
                                             false, kUuid);
    const auto charge = t.find("<cbc:AllowanceChargeReason>Excise tax");
    EXPECT_EQ(between(t, "<cbc:Amount", charge), "2.68");
    EXPECT_EQ(between(t, "<cbc:ChargeTotalAmount"), "2.68");
    EXPECT_EQ(between(t, "<cbc:ID", charge), "S");
    EXPECT_EQ(between(t, "<cbc:Percent", charge), "15.00");
}

TEST(InvoiceFigures, ForeignCurrencyIsWrittenInRiyals) {
    EInvoiceDocument d = oneLineSale();
    d.rate = 3.75;
    SettingsMap s = sellerSettings();
    s["company.currency"] = "USD";
    const std::string t = buildUblInvoiceXml(s, std::nullopt, false, 1, d, oneLine(), "x", std::nullopt, false, kUuid);
    EXPECT_EQ(between(t, "<cbc:DocumentCurrencyCode"), "SAR");
    EXPECT_EQ(between(t, "<cbc:PayableAmount"), "431.25");
    EXPECT_EQ(between(t, "<cbc:PriceAmount"), "375.00");
    EXPECT_EQ(t.find("USD"), std::string::npos);
}

TEST(InvoiceFigures, HalalasAreRoundedHalfAwayFromZeroOnTheDecimalValue) {
    const std::pair<double, Halalas> cases[] = {{0.005, 1}, {-0.005, -1}, {2.675, 268}, {1.005, 101},
                                                {0.004999, 0}, {-2.675, -268}, {0.125, 13}, {100, 10000}};
    for (const auto& [amount, halalas] : cases) EXPECT_EQ(toHalalas(amount), halalas) << amount;
    EXPECT_EQ(halalasText(123450), "1234.50");
    EXPECT_EQ(halalasText(-25), "-0.25");
    EXPECT_EQ(halalasText(0), "0.00");
}

TEST(UblInvoicePieces, IssueDatesInTheAcceptedLayouts) {
    const std::pair<const char*, const char*> good[] = {
        {"2024-03-05", "2024-03-05"}, {"05/03/2024", "2024-03-05"}, {"2024.03.05 10:30", "2024-03-05"},
        {"5-3-2024", "2024-03-05"},   {" 2024-03-05T10:00:00 ", "2024-03-05"}, {"2024/3/5", "2024-03-05"},
        {"29/02/2024", "2024-02-29"}, {"5\\3\\2024", "2024-03-05"}};
    for (const auto& [in, out] : good) EXPECT_EQ(invoiceIssueDate(in), out) << in;
}

TEST(UblInvoicePieces, ADateThatIsNoCalendarDateStopsTheInvoice) {
    // Nothing rolls over into the next month and nothing becomes today.
    for (const char* bad : {"2024-13-45", "31/04/2024", "01/01/1900", "", "   ", "لا تاريخ", "29/02/2023",
                            "2024-02-30", "1900-01-01", "5/3/24"}) {
        try {
            invoiceIssueDate(bad);
            ADD_FAILURE() << "accepted «" << bad << "»";
        } catch (const ValidationError& e) {
            std::string trimmed(bad);
            trimmed.erase(0, trimmed.find_first_not_of(' '));
            trimmed.erase(trimmed.find_last_not_of(' ') + 1);
            EXPECT_EQ(e.message(), "تاريخ الفاتورة «" + trimmed + "» غير صحيح — صحّحه ثم أعد الإرسال");
        }
    }
    EInvoiceDocument d = oneLineSale();
    d.doc_date = "31/04/2024";
    EXPECT_THROW(buildUblInvoiceXml(sellerSettings(), std::nullopt, false, 1, d, oneLine(), "x", std::nullopt, false,
                                    kUuid),
                 ValidationError);
}

TEST(UblInvoicePieces, IssueTimeOfTheCreationMoment) {
    // A time stored with a zone is this computer's local time of the same instant (here Riyadh, UTC+3), as
    // the QR and the signature read it.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Riyadh", 1);
    tzset();
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05T14:30:00", "14:30:00"},  {"2024-03-05 14:30", "14:30:00"},
        {"2024-03-05T14:30:09.123456", "14:30:09"}, {"2024-03-05T14:30:00Z", "17:30:00"},
        {"2024-03-05T01:30:00+03:00", "01:30:00"},  {"2024-03-05T22:30:00-0200", "03:30:00"},
        {"2024-03-05T16:12:00+0300", "16:12:00"},   {"2024-03-05T13:12:00+00", "16:12:00"},
        {"", "00:00:00"}, {"2024-03-05", "00:00:00"}, {"غداً", "00:00:00"}, {"2024-03-05T25:00:00", "00:00:00"},
        {"2024-03-05T14:30:00+25:00", "00:00:00"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(invoiceIssueTime(in), out) << in;
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(UblInvoicePieces, CodesAndReasons) {
    const std::pair<const char*, const char*> means[] = {{"cash", "10"}, {"card", "48"},  {"transfer", "30"},
                                                         {"check", "20"}, {"credit", "30"}, {"tabby", "1"}, {"", "1"}};
    for (const auto& [method, code] : means) EXPECT_EQ(paymentMeansCode(method), code) << method;
    EXPECT_EQ(returnReasonText("  "), "مرتجع مبيعات");
    EXPECT_EQ(returnReasonText(" تالف "), "تالف");
    SettingsMap s;
    EXPECT_EQ(zeroRateCategory(s), "Z");
    EXPECT_EQ(zeroRateReasonCode(s), "VATEX-SA-32");
    EXPECT_EQ(zeroRateReason(s), "توريد خاضع لنسبة الصفر");
    s["zatca.zero_category"] = "E";
    EXPECT_EQ(zeroRateCategory(s), "E");
}

// Every 0 % line carries its own category and reason: an export (Z, VATEX-SA-32) and an exempt financial
// service (E, VATEX-SA-29) are two subtotals beside the standard one, and each line names its own category.
TEST(UblInvoiceText, ZeroRatedAndExemptLinesAreEachTheirOwnSubtotal) {
    std::vector<EInvoiceLine> lines{line(100, 15, 1, 100, "قميص"), line(80, 0, 1, 80, "سلعة مصدّرة"),
                                    line(50, 0, 1, 50, "خدمة مالية")};
    lines[1].vat_exempt_code = "VATEX-SA-32";
    lines[2].vat_exempt_code = "VATEX-SA-29";
    const std::string text = buildUblInvoiceXml(sellerSettings(), std::nullopt, false, 1, documentFor(lines), lines,
                                                initialPreviousHash(), std::nullopt, false, kUuid);
    std::size_t subtotals = 0;
    for (std::size_t at = text.find("<cac:TaxSubtotal>"); at != std::string::npos; at = text.find("<cac:TaxSubtotal>", at + 1)) ++subtotals;
    EXPECT_EQ(subtotals, 3u);
    const auto subtotal = [&](const std::string& code) {
        const std::size_t at = text.find("<cbc:TaxExemptionReasonCode>" + code + "</cbc:TaxExemptionReasonCode>", text.find("<cac:TaxSubtotal>"));
        if (at == std::string::npos) return std::string("(none)");
        const std::size_t start = text.rfind("<cac:TaxSubtotal>", at);
        return text.substr(start, at - start);
    };
    EXPECT_NE(subtotal("VATEX-SA-32").find("<cbc:TaxableAmount currencyID=\"SAR\">80.00</cbc:TaxableAmount>"), std::string::npos);
    EXPECT_NE(subtotal("VATEX-SA-32").find("<cbc:ID>Z</cbc:ID>"), std::string::npos);
    EXPECT_NE(subtotal("VATEX-SA-29").find("<cbc:TaxableAmount currencyID=\"SAR\">50.00</cbc:TaxableAmount>"), std::string::npos);
    EXPECT_NE(subtotal("VATEX-SA-29").find("<cbc:ID>E</cbc:ID>"), std::string::npos);
    const std::size_t exemptLine = text.find("خدمة مالية");
    ASSERT_NE(exemptLine, std::string::npos);
    EXPECT_EQ(text.substr(text.find("<cbc:ID>", exemptLine), 18), "<cbc:ID>E</cbc:ID>");
}

// An exempt supply is declared exempt in its own words wherever its code comes from: the line, the document
// or the company's settings, whose zero-rate wording is kept only for a zero-rated code or where the company
// wrote a text of its own.
TEST(UblInvoiceText, AnExemptSupplyIsNeverDeclaredZeroRated) {
    struct Case {
        const char* name;
        const char* lineCode;
        const char* documentCode;
        const char* companyCode;    // none: the default
        const char* companyReason;  // none: the default
        const char* category;
        const char* code;
        const char* reason;
    };
    const char* financial = "Financial services mentioned in Article 29 of the VAT Regulations";
    const Case cases[] = {
        {"the line's code", "VATEX-SA-29", "", nullptr, nullptr, "E", "VATEX-SA-29", financial},
        {"the document's code", "", "VATEX-SA-29", nullptr, nullptr, "E", "VATEX-SA-29", financial},
        {"the document's real estate code", "", "VATEX-SA-30", nullptr, nullptr, "E", "VATEX-SA-30",
         "Real estate transactions mentioned in Article 30 of the VAT Regulations"},
        {"the company's code", "", "", "VATEX-SA-29", nullptr, "E", "VATEX-SA-29", financial},
        {"the company's code with its own text", "", "", "VATEX-SA-29", "خدمات مصرفية معفاة", "E", "VATEX-SA-29",
         "خدمات مصرفية معفاة"},
        {"the company's zero-rated default", "", "", nullptr, nullptr, "Z", "VATEX-SA-32", "توريد خاضع لنسبة الصفر"},
        {"the document's citizen healthcare", "", "VATEX-SA-HEA", nullptr, nullptr, "Z", "VATEX-SA-HEA",
         "Private healthcare to citizen"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<EInvoiceLine> lines{line(50, 0, 1, 50, "خدمة مالية")};
        lines[0].vat_exempt_code = k.lineCode;
        EInvoiceDocument document = documentFor(lines);
        document.vat_exempt_code = k.documentCode;
        if (std::string(k.documentCode) == "VATEX-SA-HEA") document.buyer_id_no = "1000000008";
        SettingsMap settings = sellerSettings();
        if (k.companyCode) settings["zatca.zero_reason_code"] = k.companyCode;
        if (k.companyReason) settings["zatca.zero_reason"] = k.companyReason;
        const std::string text = buildUblInvoiceXml(settings, std::nullopt, false, 1, document, lines, initialPreviousHash(),
                                                    std::nullopt, false, kUuid);
        const std::size_t subtotal = text.find("<cac:TaxSubtotal>");
        ASSERT_NE(subtotal, std::string::npos);
        const std::string group = text.substr(subtotal, text.find("</cac:TaxSubtotal>", subtotal) - subtotal);
        EXPECT_NE(group.find(std::string("<cbc:ID>") + k.category + "</cbc:ID>"), std::string::npos) << group;
        EXPECT_NE(group.find(std::string("<cbc:TaxExemptionReasonCode>") + k.code + "</cbc:TaxExemptionReasonCode>"),
                  std::string::npos)
            << group;
        EXPECT_NE(group.find(std::string("<cbc:TaxExemptionReason>") + k.reason + "</cbc:TaxExemptionReason>"), std::string::npos)
            << group;
    }
}

TEST(UblInvoicePieces, ReturnReasonIsCutAtAThousandCharactersNotBytes) {
    std::string notes;
    for (int i = 0; i < 1500; ++i) notes += "ب";
    const std::string reason = returnReasonText(notes);
    EXPECT_EQ(utf8::length(reason), 1000u);
    EXPECT_EQ(reason.size(), 2000u);
}

TEST(UblInvoicePieces, TextsLoseWhatXmlCannotCarryAndAreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\x01" "b\x0B\x0C" "c\x1F", "abc"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
        {"\xEF\xBF\xBE\xEF\xBF\xBFok", "ok"},            // U+FFFE, U+FFFF
        {"\xED\xA0\x80x\xFFy\xC3", "xy"},                // an encoded surrogate, stray bytes
        {"عربي \xF0\x9F\x98\x80", "عربي \xF0\x9F\x98\x80"},  // beyond the basic plane stays
        {"<&>\"'", "&lt;&amp;&gt;&quot;'"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escapeXmlText(in), out) << in;
    EXPECT_EQ(escapeXmlMarkup("<a href=\"x\">&</a>"), "&lt;a href=\"x\"&gt;&amp;&lt;/a&gt;");
}

TEST(UblInvoicePieces, ForcedTypeCodeMakesACreditNote) {
    const std::string t = buildUblInvoiceXml(sellerSettings(), std::nullopt, true, 1, withBuyer(oneLineSale()),
                                             oneLine(), "x", std::nullopt, false, kUuid, "383");
    EXPECT_NE(t.find("<cbc:InvoiceTypeCode name=\"0100000\">383</cbc:InvoiceTypeCode>"), std::string::npos);
    EXPECT_NE(t.find("<cbc:InstructionNote>مرتجع مبيعات</cbc:InstructionNote>"), std::string::npos);
}

}  // namespace
}  // namespace tesvar
