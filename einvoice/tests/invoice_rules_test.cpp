// What is refused before an invoice takes a counter of the chain, and the figures of the cases the rule
// sets caught: excise in its own line's group, a line discounted in full, a long item name, a buyer VAT
// number that is no Saudi one.
#include <gtest/gtest.h>

#include "core/format/utf8.h"
#include "einvoice/tests/einvoice_fixture.h"
#include "trade/documents/invoice_figures.h"
#include "einvoice/xml/invoice_rules.h"
#include "einvoice/xml/ubl_invoice.h"

namespace tesvar {
namespace {

using namespace testing;

TEST(InvoiceRules, SellerFactsTheAuthorityRefusesAreNamedBeforeAnyInvoice) {
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        std::optional<std::string> problem;
    };
    const std::vector<Case> cases = {
        {"complete", nullptr, nullptr, std::nullopt},
        {"Arabic-Indic digits", "zatca.building_no", "١٢٣٤", std::nullopt},
        {"VAT number not ending in 3", "zatca.tax_number", "399999999900001", "الرقم الضريبي (15 رقماً) غير مكتمل في الإعدادات"},
        {"no district", "zatca.district", " ", "العنوان الوطني ناقص في إعدادات الهيئة: الحي"},
        {"building number of 3 digits", "zatca.building_no", "123",
         "رقم المبنى في إعدادات الهيئة أربعة أرقام بالضبط — كما في العنوان الوطني"},
        {"building number with a letter", "zatca.building_no", "12A4",
         "رقم المبنى في إعدادات الهيئة أربعة أرقام بالضبط — كما في العنوان الوطني"},
        {"postal code of 6 digits", "zatca.postal_code", "123456",
         "الرمز البريدي في إعدادات الهيئة خمسة أرقام بالضبط — كما في العنوان الوطني"},
        {"no commercial registration", "zatca.reg_number", "", "رقم السجل التجاري (CRN) غير مكتوب في إعدادات الهيئة"},
        {"commercial registration with a slash", "zatca.reg_number", "1010/22",
         "رقم السجل التجاري (CRN) في إعدادات الهيئة أرقامٌ وحروفٌ لاتينية فقط"},
    };
    for (const Case& c : cases) {
        SettingsMap settings = sellerSettings();
        if (c.key) settings[c.key] = c.value;
        EXPECT_EQ(sellerRulesProblem(settings), c.problem) << c.what;
    }
}

TEST(InvoiceRules, DocumentFactsTheAuthorityRefuses) {
    struct Case {
        const char* what;
        const char* kind;
        const char* exempt;
        const char* buyerId;
        const char* source;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a plain sale", "sale", "", "", "", false},
        {"healthcare to a citizen with the id", "sale", "VATEX-SA-HEA", "1047382916", "", false},
        {"healthcare to a citizen without the id (BR-KSA-49)", "sale", "VATEX-SA-HEA", " ", "", true},
        {"education to a citizen without the id (BR-KSA-49)", "sale", "VATEX-SA-EDU", "", "", true},
        {"a return of its invoice", "sale_return", "", "", "INV-1000", false},
        {"a return without its invoice (BR-KSA-56)", "sale_return", "", "", "", true},
    };
    for (const Case& c : cases) {
        EInvoiceDocument d = oneLineSale();
        d.kind = c.kind;
        d.vat_exempt_code = c.exempt;
        d.buyer_id_no = c.buyerId;
        d.source_doc_no = c.source;
        const std::optional<std::string> problem = documentRulesProblem(d);
        EXPECT_EQ(problem.has_value(), c.refused) << c.what;
        if (problem) EXPECT_NE(problem->find(d.doc_no), std::string::npos) << c.what << ": names the document";
    }
}

TEST(InvoiceRules, ExciseIsTaxedWithItsOwnLinesGroup) {
    // 5 % on 10.00, and 15 % on 20.00 with 100 % excise: the 15 % group is taxable 40.00, the 5 % one 10.00.
    std::vector<EInvoiceLine> lines{line(10, 5, 1, 10), line(20, 15, 1, 20)};
    lines[1].tax2_value = 20;
    lines[1].tax_value = 6;
    lines[1].total = 46;
    const InvoiceFigures f = computeInvoiceFigures(documentFor(lines, 0, 20), lines);
    ASSERT_EQ(f.groups.size(), 2u);
    EXPECT_EQ(f.groups[0].taxable, 1000);
    EXPECT_EQ(f.groups[0].excise, 0);
    EXPECT_EQ(f.groups[1].taxable, 4000);
    EXPECT_EQ(f.groups[1].excise, 2000);
    EXPECT_EQ(f.groups[1].vat, 600);
    // Excise on both groups: each group carries its own share, together the document's charge.
    lines[0].tax2_value = 5;
    lines[0].tax_value = 0.75;
    lines[0].total = 15.75;
    const InvoiceFigures both = computeInvoiceFigures(documentFor(lines, 0, 25), lines);
    EXPECT_EQ(both.groups[0].excise, 500);
    EXPECT_EQ(both.groups[1].excise, 2000);
    EXPECT_EQ(both.excise, 2500);
    const std::string xml = buildUblInvoiceXml(sellerSettings(), std::nullopt, false, 1, documentFor(lines, 0, 25), lines,
                                               "x", std::nullopt, false, kUuid);
    std::size_t charges = 0;
    for (std::size_t at = xml.find("<cbc:AllowanceChargeReasonCode>ABK"); at != std::string::npos;
         at = xml.find("<cbc:AllowanceChargeReasonCode>ABK", at + 1))
        ++charges;
    EXPECT_EQ(charges, 2u);
}

TEST(InvoiceRules, FullDiscountLongNameAndForeignBuyerVat) {
    std::vector<EInvoiceLine> lines{line(0, 15, 2, 10), line(100, 15, 1, 100)};
    lines[0].discount_value = 20;
    const InvoiceFigures f = computeInvoiceFigures(documentFor(lines), lines);
    EXPECT_EQ(f.lines[0].amount, 0);
    EXPECT_EQ(f.lines[0].allowance, 2000);  // 2 × 10.00 less a line amount of 0

    std::string name;
    while (utf8::length(name) < 1500) name += "اسم طويل ";
    EInvoiceDocument d = oneLineSale();
    d.partner_vat = "4455667";
    std::vector<EInvoiceLine> one = oneLine();
    one[0].item_name = name;
    const std::string xml = buildUblInvoiceXml(sellerSettings(), std::nullopt, true, 1, d, one, "x", std::nullopt, false, kUuid);
    const std::size_t open = xml.find("<cbc:Name>") + 10;
    EXPECT_EQ(utf8::length(xml.substr(open, xml.find("</cbc:Name>") - open)), 1000u);
    EXPECT_EQ(xml.find("4455667"), std::string::npos);
    d.partner_vat = "٣٠٠٠٠٠٠٠٠٠٠٠٠٠٣";
    EXPECT_NE(buildUblInvoiceXml(sellerSettings(), std::nullopt, true, 1, d, oneLine(), "x", std::nullopt, false, kUuid)
                  .find("<cbc:CompanyID>300000000000003</cbc:CompanyID>"),
              std::string::npos);
}

}  // namespace
}  // namespace tesvar
