// Every sales document's e-invoice writes out the figures its save stored, in riyals: its lines, its rate
// groups' taxable amounts and VAT, its VAT total and its payable, and its QR the same; a zero-rated or exempt
// group declares no VAT in any currency. Sales in riyals and in dollars at rates of four decimals, with 15 %,
// 5 % and 0 % lines and a document discount, and their credit notes in parts through the picker, are saved on
// a real file, generated as the device's chain generates them, and every text passes the schema and both
// rule sets with no error and no warning.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "core/dates/dates.h"
#include "core/files/base64.h"
#include "core/secrets/secret_store.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/generation/zatca_service.h"
#include "trade/documents/invoice_figures.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// The amounts of every element of that name in the text, in order, in halalas.
std::vector<Halalas> amountsOf(const std::string& xml, const std::string& name, std::size_t from = 0,
                               std::size_t to = std::string::npos) {
    std::vector<Halalas> out;
    const std::string open = "<" + name + " currencyID=\"SAR\">";
    for (std::size_t at = xml.find(open, from); at != std::string::npos && at < to; at = xml.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        out.push_back(toHalalas(std::stod(xml.substr(start, xml.find('<', start) - start))));
    }
    return out;
}

// The value of a tag of the QR's TLV text, as written.
std::string qrValue(const std::string& qr, int tag) {
    const auto bytes = decodeBase64(qr);
    if (!bytes) return {};
    for (std::size_t i = 0; i + 1 < bytes->size();) {
        const int t = (*bytes)[i], length = (*bytes)[i + 1];
        if (t == tag) return std::string(bytes->begin() + static_cast<std::ptrdiff_t>(i + 2),
                                         bytes->begin() + static_cast<std::ptrdiff_t>(i + 2 + static_cast<std::size_t>(length)));
        i += 2 + static_cast<std::size_t>(length);
    }
    return {};
}

struct SaleCase {
    const char* name;
    double rate;                                  // 1: riyals
    std::vector<DocumentLine> lines;              // item ids: indexes into the book's items
    double discount;                              // the document's discount
    std::vector<std::vector<double>> returns;     // each credit note: the quantity picked of each line
};
void PrintTo(const SaleCase& c, std::ostream* os) { *os << c.name; }

DocumentLine line(std::int64_t item, double qty, double price, double vat, const char* reason = nullptr) {
    DocumentLine l = itemLine(item, qty, price, vat);
    if (reason) l.vat_exempt_code = reason;
    return l;
}

class StoredFiguresXmlTest : public ::testing::TestWithParam<SaleCase> {};

TEST_P(StoredFiguresXmlTest, TheInvoiceAndItsQrAreTheStoredFiguresAndPassTheRules) {
    const SaleCase& c = GetParam();
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}}};
    std::vector<std::int64_t> items;
    for (const char* code : {"A", "B", "C"}) items.push_back(book.addItem(code));
    std::optional<std::int64_t> currency;
    if (c.rate != 1)
        currency = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', ?, 0)", {c.rate});
    auto service = book.service();
    std::vector<DocumentLine> lines = c.lines;
    for (DocumentLine& l : lines) l.item_id = items.at(static_cast<std::size_t>(*l.item_id));
    TradeDocument sale = doc("sale", lines);
    sale.discount_value = c.discount;
    sale.currency_id = currency;
    sale.rate = c.rate;
    sale.payment_method = "credit";
    sale.partner_id = book.customer();
    std::vector<std::int64_t> documents{service->saveTradeDocument(sale, std::nullopt)};
    for (const auto& picked : c.returns) {
        ReturnSourcePicker picker(book.db(), {"sale"});
        picker.openSourceInvoice(documents.front());
        TradeDocument ret = returnDocumentFromChoice(book.db(), picker.choose(picked), "sale_return");
        ASSERT_EQ(refusalMessage([&] { service->saveTradeDocument(ret, std::nullopt); }), "");
        documents.push_back(*ret.id);
    }

    MemorySecretStore store;
    ZatcaChainLocks locks;
    writeCredentialRow(book.db(), store, linkedRow(issueCertificate()), true);
    const std::shared_ptr<DataGateway> db(&book.db(), [](DataGateway*) {});
    const std::string today = todayIsoDate();
    book.db().execute("UPDATE invoices SET doc_date = ?, created_at = ?", {today, today + "T10:15:30"});
    ZatcaService zatca(db, phaseTwoSettings(), {.secretStore = &store, .chainLocks = &locks});
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < documents.size(); ++k) {
        SCOPED_TRACE(k == 0 ? std::string("the sale") : "credit note " + std::to_string(k));
        const std::optional<DocumentFigures> stored = loadDocumentFigures(book.db(), documents[k]);
        ASSERT_TRUE(stored);
        const ZatcaDocRow generated = zatca.generateZatcaDocument(documents[k]);
        const std::string xml = generated.at("xml").toText();
        texts.push_back(xml);

        // The groups: each subtotal is a stored group's riyals, and a 0 % group's VAT is nothing.
        std::vector<Halalas> taxable, vat;
        for (std::size_t at = xml.find("<cac:TaxSubtotal>"); at != std::string::npos; at = xml.find("<cac:TaxSubtotal>", at + 1)) {
            const std::size_t end = xml.find("</cac:TaxSubtotal>", at);
            taxable.push_back(amountsOf(xml, "cbc:TaxableAmount", at, end).at(0));
            vat.push_back(amountsOf(xml, "cbc:TaxAmount", at, end).at(0));
        }
        std::vector<Halalas> storedTaxable, storedVat;
        for (const RateGroupFigures& g : stored->groups) {
            storedTaxable.push_back(g.riyals.taxable());
            storedVat.push_back(g.riyals.vat);
            if (g.rate == 0) EXPECT_EQ(g.riyals.vat, 0) << "a 0 % group's VAT";
        }
        if (stored->extrasRiyals == 0) {
            EXPECT_EQ(taxable, storedTaxable);
            EXPECT_EQ(vat, storedVat);
        }
        // The lines and the document.
        const std::size_t firstLine = xml.find("<cac:InvoiceLine>");
        std::vector<Halalas> lineAmounts = amountsOf(xml, "cbc:LineExtensionAmount", firstLine), storedLines;
        for (const DocumentLineFigures& l : stored->lines) storedLines.push_back(l.riyals.net);
        EXPECT_EQ(lineAmounts, storedLines);
        EXPECT_EQ(amountsOf(xml, "cbc:PayableAmount").at(0), stored->payableRiyals());
        const std::vector<Halalas> vatTotals = amountsOf(xml, "cbc:TaxAmount", 0, xml.find("<cac:TaxSubtotal>"));
        ASSERT_FALSE(vatTotals.empty());
        EXPECT_EQ(vatTotals.back(), stored->riyals.vat);
        // The QR states the same riyals.
        const std::string qr = generated.at("qr").toText();
        EXPECT_EQ(qrValue(qr, 4), halalasText(stored->payableRiyals()));
        EXPECT_EQ(qrValue(qr, 5), halalasText(stored->riyals.vat));
    }
    expectAuthorityRulesPass(texts);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, StoredFiguresXmlTest,
    ::testing::Values(
        // A whole two-line sale returned in one pick declares its sale's groups.
        SaleCase{"TwoRatesLessADiscountReturnedInOnePick", 1, {line(0, 1, 7.40, 15), line(1, 1, 45.71, 5)}, 11.08, {{1, 1}}},
        // A dollar sale with a 0 % export line and a document discount, and its credit notes in parts.
        SaleCase{"DollarsWithAZeroRatedLine",
                 3.7499,
                 {line(0, 3, 6.95, 15), line(1, 2, 12.30, 0, "VATEX-SA-32"), line(2, 1, 99.99, 5)},
                 2.83,
                 {{1, 1, 0}, {1, 0, 1}, {1, 1, 0}}},
        SaleCase{"DollarsWithAnExemptLine", 3.7512, {line(0, 7, 3.33, 15), line(1, 3, 24.87, 0, "VATEX-SA-29")}, 5.55,
                 {{3, 1}, {4, 2}}},
        SaleCase{"DollarCreditNotesInThirds", 3.7499, {line(0, 6, 200.15, 15), line(1, 3, 14.38, 15)}, 60, {{2, 1}, {2, 1}, {2, 1}}}),
    [](const ::testing::TestParamInfo<SaleCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tesvar::testing
