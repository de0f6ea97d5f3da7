// A rate group is declared by what its e-invoice writes out: its category, rate and exemption reason. Two 0 %
// groups that write out the same are one breakdown; a credit note's line is declared in the category of the
// group it falls in; an earlier sale's groups are read back from its sent text by that key; and a dollar
// sale's groups state in riyals a VAT the authority finds at its rate. Saved on a real file, generated as the
// device's chain generates them, every text passes the schema and both rule sets with no error and no warning.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "core/dates/dates.h"
#include "core/secrets/secret_store.h"
#include "database/schema/schema.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/generation/zatca_service.h"
#include "trade/documents/return_source.h"
#include "trade/documents/stored_figures.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// The breakdowns of a text: each one's category, reason code and taxable amount.
struct Breakdown {
    std::string category, reason;
    std::string taxable;
};
std::string between(const std::string& xml, const std::string& open, const std::string& close, std::size_t from = 0,
                    std::size_t to = std::string::npos) {
    const std::size_t at = xml.find(open, from);
    if (at == std::string::npos || at >= to) return {};
    const std::size_t start = at + open.size();
    return xml.substr(start, xml.find(close, start) - start);
}
std::vector<Breakdown> breakdowns(const std::string& xml) {
    std::vector<Breakdown> out;
    for (std::size_t at = xml.find("<cac:TaxSubtotal>"); at != std::string::npos; at = xml.find("<cac:TaxSubtotal>", at + 1)) {
        const std::size_t end = xml.find("</cac:TaxSubtotal>", at);
        const std::size_t category = xml.find("<cac:TaxCategory>", at);
        out.push_back({between(xml, "<cbc:ID>", "</cbc:ID>", category, end),
                       between(xml, "<cbc:TaxExemptionReasonCode>", "</cbc:TaxExemptionReasonCode>", category, end),
                       between(xml, "<cbc:TaxableAmount currencyID=\"SAR\">", "</cbc:TaxableAmount>", at, end)});
    }
    return out;
}
// The category each line of the text is declared in, in order.
std::vector<std::string> lineCategories(const std::string& xml) {
    std::vector<std::string> out;
    for (std::size_t at = xml.find("<cac:ClassifiedTaxCategory>"); at != std::string::npos;
         at = xml.find("<cac:ClassifiedTaxCategory>", at + 1))
        out.push_back(between(xml, "<cbc:ID>", "</cbc:ID>", at));
    return out;
}

DocumentLine keyLine(std::int64_t item, double qty, double price, double vat, const char* reason = nullptr) {
    DocumentLine l = itemLine(item, qty, price, vat);
    if (reason) l.vat_exempt_code = reason;
    return l;
}

// A company in phase 2 with three items, a customer, its device linked, its documents dated today.
class GroupKeys : public ::testing::Test {
protected:
    GroupKeys() : book{TradeSettings{{"sales.allow_oversell", "1"}}} {
        for (const char* code : {"A", "B", "C"}) items.push_back(book.addItem(code));
        service = book.service();
        writeCredentialRow(book.db(), store, linkedRow(issueCertificate()), true);
        db = std::shared_ptr<DataGateway>(&book.db(), [](DataGateway*) {});
        zatca = std::make_unique<ZatcaService>(db, phaseTwoSettings(), ZatcaService::Options{.secretStore = &store, .chainLocks = &locks});
    }
    std::int64_t sale(std::vector<DocumentLine> lines, double discount, double rate = 1) {
        for (DocumentLine& l : lines) l.item_id = items.at(static_cast<std::size_t>(*l.item_id));
        TradeDocument d = doc("sale", lines);
        d.discount_value = discount;
        if (rate != 1) {
            if (!dollar)
                dollar = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', ?, 0)", {rate});
            d.currency_id = dollar;
            d.rate = rate;
        }
        d.payment_method = "credit";
        d.partner_id = book.customer();
        return service->saveTradeDocument(d, std::nullopt);
    }
    // The whole sale returned in one pick.
    std::int64_t returnWhole(std::int64_t saleId, std::size_t lineCount) {
        ReturnSourcePicker picker(book.db(), {"sale"});
        picker.openSourceInvoice(saleId);
        TradeDocument ret = returnDocumentFromChoice(book.db(), picker.choose(std::vector<double>(lineCount, 1)), "sale_return");
        EXPECT_EQ(refusalMessage([&] { service->saveTradeDocument(ret, std::nullopt); }), "");
        return ret.id.value_or(0);
    }
    std::string generate(std::int64_t id) {
        const std::string today = todayIsoDate();
        book.db().execute("UPDATE invoices SET doc_date = ?, created_at = ? WHERE id = ?", {today, today + "T10:15:30", id});
        return zatca->generateZatcaDocument(id).at("xml").toText();
    }

    TradeBook book;
    std::vector<std::int64_t> items;
    std::unique_ptr<DocumentService> service;
    std::optional<std::int64_t> dollar;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    std::shared_ptr<DataGateway> db;
    std::unique_ptr<ZatcaService> zatca;
};

TEST_F(GroupKeys, TwoZeroGroupsThatWriteOutTheSameAreOneBreakdown) {
    // One 0 % line without a reason (the company's applies) and one naming the company's reason: one Z
    // breakdown holding both, on the sale and on its credit note.
    const std::int64_t id = sale({keyLine(0, 1, 100, 15), keyLine(1, 1, 50, 0), keyLine(2, 1, 30, 0, "VATEX-SA-32")}, 9);
    const auto stored = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->groups.size(), 3u);
    const Halalas zeroTaxable = stored->groups[1].riyals.taxable() + stored->groups[2].riyals.taxable();
    std::vector<std::string> texts{generate(id)};
    texts.push_back(generate(returnWhole(id, 3)));
    for (const std::string& xml : texts) {
        const std::vector<Breakdown> b = breakdowns(xml);
        ASSERT_EQ(b.size(), 2u) << xml;
        EXPECT_EQ(b[0].category, "S");
        EXPECT_EQ(b[1].category, "Z");
        EXPECT_EQ(b[1].reason, "VATEX-SA-32");
        EXPECT_EQ(b[1].taxable, halalasText(zeroTaxable));
        EXPECT_EQ(lineCategories(xml), (std::vector<std::string>{"S", "Z", "Z"}));
    }
    expectAuthorityRulesPass(texts);
}

TEST_F(GroupKeys, ACreditNoteTypedWithoutCodesDeclaresEachLineInItsGroup) {
    // A sale of a standard, a zero-rated and an exempt line; the credit note typed over the same items without
    // their reasons gives back its source's groups, and each line is declared in its group's category.
    const std::int64_t id = sale({keyLine(0, 2, 100, 15), keyLine(1, 2, 20, 0, "VATEX-SA-32"), keyLine(2, 2, 40, 0, "VATEX-SA-29")}, 6);
    TradeDocument ret = doc("sale_return", {itemLine(items[0], 1, 100, 15), itemLine(items[1], 1, 20, 0), itemLine(items[2], 1, 40, 0)});
    ret.source_doc_id = id;
    ret.payment_method = "credit";
    ret.partner_id = book.customer();
    ASSERT_EQ(refusalMessage([&] { service->saveTradeDocument(ret, std::nullopt); }), "");
    std::vector<std::string> texts{generate(id), generate(*ret.id)};
    for (const std::string& xml : texts) {
        std::vector<std::string> categories;
        for (const Breakdown& b : breakdowns(xml)) categories.push_back(b.category);
        EXPECT_EQ(categories, (std::vector<std::string>{"S", "Z", "E"}));
        EXPECT_EQ(lineCategories(xml), (std::vector<std::string>{"S", "Z", "E"}));
    }
    expectAuthorityRulesPass(texts);
}

TEST_F(GroupKeys, AnUpgradedSaleReadsItsGroupsFromItsSentTextByTheirKeys) {
    // S 1 000 + Z 0.01 + E 40 less 1.04, sent before its figures were stored: the exempt group's allowance
    // (0.04) stays with it, the zero-rated one keeps its 0.01, and the credit note of the whole sale passes.
    const std::int64_t id = sale({keyLine(0, 1, 1000, 15), keyLine(1, 1, 0.01, 0, "VATEX-SA-32"), keyLine(2, 1, 40, 0, "VATEX-SA-29")}, 1.04);
    const std::string sent = generate(id);
    const auto madeAtSave = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(madeAtSave);
    // As an earlier version left it: the document and its sent text, no figures.
    book.db().execute("DELETE FROM invoice_vat_groups WHERE invoice_id = ?", {id});
    book.db().execute("UPDATE invoice_lines SET fig_group = NULL, fig_net = NULL, fig_discount = NULL, fig_excise = NULL, "
                      "fig_vat = NULL, fig_total = NULL, fig_net_sar = NULL, fig_discount_sar = NULL, fig_excise_sar = NULL, "
                      "fig_vat_sar = NULL, fig_total_sar = NULL WHERE invoice_id = ?",
                      {id});
    fillDocumentFigures(book.db());
    const auto filled = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->groups.size(), 3u);
    EXPECT_EQ(filled->groups[1].category, "Z");
    EXPECT_EQ(filled->groups[1].riyals.discount, 0);
    EXPECT_EQ(filled->groups[1].riyals.taxable(), 1);
    EXPECT_EQ(filled->groups[2].category, "E");
    EXPECT_EQ(filled->groups[2].riyals.discount, 4);
    EXPECT_EQ(filled->groups[2].riyals.taxable(), 3996);
    for (std::size_t g = 0; g < 3; ++g) EXPECT_EQ(filled->groups[g].riyals, madeAtSave->groups[g].riyals) << g;
    const std::string credit = generate(returnWhole(id, 3));
    for (const Breakdown& b : breakdowns(credit)) EXPECT_NE(b.taxable.front(), '-') << credit;
    expectAuthorityRulesPass({sent, credit});
}

TEST_F(GroupKeys, AFileFilledByRateAloneIsReadAgainByItsUpgrade) {
    // The same sale in a file an earlier build upgraded, whose fill gave the exempt group's allowance (0.04) to
    // the zero-rated one: the upgrade's step reads its sent text again, and the credit note passes.
    const std::int64_t id = sale({keyLine(0, 1, 1000, 15), keyLine(1, 1, 0.01, 0, "VATEX-SA-32"), keyLine(2, 1, 40, 0, "VATEX-SA-29")}, 1.04);
    const std::string sent = generate(id);
    const auto declared = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(declared);
    for (const auto& [line, by] : {std::pair{2, 4}, std::pair{3, -4}}) {
        book.db().execute("UPDATE invoice_lines SET fig_discount = fig_discount + ?, fig_total = fig_total - ?, fig_discount_sar = "
                          "fig_discount_sar + ?, fig_total_sar = fig_total_sar - ? WHERE invoice_id = ? AND line_no = ?",
                          {by, by, by, by, id, line});
        book.db().execute("UPDATE invoice_vat_groups SET discount = discount + ?, taxable = taxable - ?, total = total - ?, "
                          "discount_sar = discount_sar + ?, taxable_sar = taxable_sar - ?, total_sar = total_sar - ? "
                          "WHERE invoice_id = ? AND group_no = ?",
                          {by, by, by, by, by, by, id, line - 1});
    }
    ASSERT_EQ(loadDocumentFigures(book.db(), id)->groups[1].riyals.taxable(), -3);
    book.db().execute("UPDATE app_meta SET v = '134' WHERE k = 'schema_version'");
    ensureSchema(book.db());
    const auto read = loadDocumentFigures(book.db(), id);
    ASSERT_TRUE(read);
    for (std::size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(read->groups[g].riyals, declared->groups[g].riyals) << g;
        EXPECT_EQ(read->groups[g].own, declared->groups[g].own) << g;
    }
    expectAuthorityRulesPass({sent, generate(returnWhole(id, 3))});
}

TEST_F(GroupKeys, HandEditedGroupsAreDeclaredAsTheRowHasThem) {
    // A group's VAT raised by hand after the save: the e-invoice and its QR state the row's VAT and total.
    const std::int64_t id = sale({keyLine(0, 3, 154.72, 15), keyLine(1, 2, 45.71, 5)}, 11.08);
    const Row row = book.rows("SELECT net_total, tax_value FROM invoices WHERE id = ?", {id}).front();
    book.db().execute("UPDATE invoice_vat_groups SET vat = vat + 100, vat_sar = vat_sar + 100 WHERE invoice_id = ? AND group_no = 0", {id});
    const std::string xml = generate(id);
    EXPECT_EQ(between(xml, "<cbc:PayableAmount currencyID=\"SAR\">", "</cbc:PayableAmount>"), halalasText(toHalalas(row.number("net_total"))));
    EXPECT_EQ(between(xml, "<cac:TaxTotal><cbc:TaxAmount currencyID=\"SAR\">", "</cbc:TaxAmount>"),
              halalasText(toHalalas(row.number("tax_value"))));
    expectAuthorityRulesPass({xml});
}

TEST_F(GroupKeys, OneLineDollarSalesDeclareAVatTheirRateFinds) {
    // 300 one-line dollar sales at rates of four decimals, some under a document discount: each rated group's
    // VAT in riyals lies within the halala the authority allows of its taxable riyals at its rate; 40 of them
    // generated draw no warning from either rule set.
    std::mt19937_64 random(2181);
    std::vector<std::int64_t> sales;
    int outside = 0;
    for (int i = 0; i < 300; ++i) {
        const double rate = std::vector<double>{3.7499, 3.7512, 3.7533, 3.75}[random() % 4];
        const double qty = 1 + static_cast<double>(random() % 9);
        const double price = static_cast<double>(1 + random() % 99999) / 100;
        const double vat = random() % 3 == 0 ? 5 : 15;
        const double discount = random() % 3 == 0 ? static_cast<double>(random() % 100) / 100 : 0;
        const std::int64_t id = sale({keyLine(0, qty, price, vat)}, discount, rate);
        sales.push_back(id);
        const auto f = loadDocumentFigures(book.db(), id);
        ASSERT_TRUE(f);
        for (const RateGroupFigures& g : f->groups) {
            const Halalas shouldBe = std::llround(static_cast<double>(g.riyals.taxable()) * g.rate / 100.0);
            if (std::llabs(g.riyals.vat - shouldBe) > 1) ++outside;
        }
        // The riyals still add up: the document's are its group's, and its payable its total at the rate.
        EXPECT_EQ(f->payableRiyals(), riyalsOf(f->payable(), f->rate)) << i;
        EXPECT_EQ(f->riyals, f->groups.front().riyals) << i;
    }
    EXPECT_EQ(outside, 0);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 40; ++i) texts.push_back(generate(sales[i]));
    expectAuthorityRulesPass(texts);
}

}  // namespace
}  // namespace tesvar::testing
