// Companies of earlier versions upgrade with every document's stored figures equal to what it declared: its
// row's totals do not move, and its figures add up to them in its currency and, as its journal posted them, in
// riyals.

#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"
#include "accounting/posting/exact_document_figures.h"
#include "core/format/money.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/testing/earlier_companies.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// One document to write into an earlier company file. `source` is an index from 0 into the list of
// documents, not a row id, and stays empty for a document that returns nothing.
struct Earlier {
    std::string kind;
    double rate;
    std::vector<DocumentLine> lines;
    double discount;
    std::optional<std::int64_t> source;  // the place of the source among the documents inserted before
};

// Writes the document into the earlier file as that version's save stored it: its totals each rounded once
// from their exact values, its lines' taxes as exact doubles.
std::int64_t insertEarlier(LocalDatabase& db, const Earlier& e, std::int64_t source) {
    TradeDocument d;
    d.kind = e.kind;
    d.rate = e.rate;
    d.lines = e.lines;
    d.discount_value = e.discount;
    // VAT, excise and net are each rounded separately from these totals below, so the stored net
    // can differ by a halala from what the other stored totals add up to.
    const DocumentTotals t = documentTotals(d);
    const std::int64_t id = db.execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, rate, total_before, discount_value, tax_value, tax2_value, "
        "net_total, paid_amount, status, is_posted, source_doc_id) VALUES (?, ?, '2026-12-02', 1, ?, ?, ?, ?, ?, ?, 0, 'open', 1, ?)",
        {e.kind + "-" + std::to_string(e.lines.size()) + "-" + std::to_string(source), e.kind, e.rate, t.subtotal, t.discount,
         fromHalalas(toHalalas(t.vat)), fromHalalas(toHalalas(t.excise)), fromHalalas(toHalalas(t.net)),
         source > 0 ? Value(source) : Value()});
    std::int64_t n = 0;
    // The tax columns carry t.factor and stay unrounded, while `total` is written without it. The
    // quantity goes in twice because the unit factor is fixed at 1.
    for (const DocumentLine& l : e.lines)
        db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, unit_factor, base_qty, price, discount_value, "
                   "tax_rate, tax_value, tax2_rate, tax2_value, total) VALUES (?, ?, 1, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {id, ++n, l.qty, l.qty, l.price, l.discount_value, l.tax_rate, lineVatAmount(l) * t.factor, l.tax2_rate,
                    lineExciseAmount(l) * t.factor, lineAmountWithExcise(l) + lineVatAmount(l)});
    return id;
}

TEST(FiguresUpgrade, EveryEarlierDocumentStoresTheFiguresItDeclared) {
    auto line = [](double qty, double price, double vat, double discount = 0, double excise = 0) {
        DocumentLine l = itemLine(1, qty, price, vat);
        l.discount_value = discount;
        l.tax2_rate = excise;
        return l;
    };
    // Order matters: the first sale is the one given an e-invoice below, and both returns point at
    // index 1, which must be inserted before them. Together they give back that whole sale:
    // quantities 1 + 2 = 3, line discounts 0.28 + 0.55 = 0.83, document discounts 0.67 + 1.33 =
    // 2.00. The 0.515 discount puts half a halala into a line, and the purchase adds excise at a
    // foreign rate.
    const std::vector<Earlier> documents{
        {"sale", 1, {line(1, 7.40, 15), line(1, 45.71, 5)}, 11.08, {}},
        {"sale", 3.7499, {line(3, 6.95, 5, 0.83), line(2, 12.49, 0)}, 2.00, {}},
        {"sale_return", 3.7499, {line(1, 6.95, 5, 0.28)}, 0.67, 1},
        {"sale_return", 3.7499, {line(2, 6.95, 5, 0.55), line(2, 12.49, 0)}, 1.33, 1},
        {"sale", 1, {line(1, 10.30, 15, 0.515)}, 0, {}},
        {"purchase", 3.7499, {line(4, 9.99, 15, 0, 50), line(1, 3.33, 15)}, 0.54, {}},
    };
    for (const EarlierCompany& company : earlierCompanies()) {
        // Earlier companies below this version are passed over, so the inserts run only on files
        // of version 117 or later.
        if (company.version < 117) continue;
        SCOPED_TRACE(company.version);
        TempFolder folder;
        const std::string path = folder.file("company.db");
        writeEarlierCompanyFile(company, path);
        LocalDatabase db(path, {.separateConnection = true});
        db.open();
        std::vector<std::int64_t> ids;
        // Turns the index into the row id the source got in this file; 0 tells insertEarlier to
        // store NULL. The schema is still the earlier one here, since ensureSchema has not run.
        for (const Earlier& e : documents) ids.push_back(insertEarlier(db, e, e.source ? ids[static_cast<std::size_t>(*e.source)] : 0));
        // The first sale was sent: its e-invoice declared its lines as the balancing of its day made them.
        const char* sentXml =
            "<Invoice xmlns:cac=\"urn:cac\" xmlns:cbc=\"urn:cbc\">"
            "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount>1.54</cbc:Amount>"
            "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>15.00</cbc:Percent></cac:TaxCategory></cac:AllowanceCharge>"
            "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator><cbc:Amount>9.54</cbc:Amount>"
            "<cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>5.00</cbc:Percent></cac:TaxCategory></cac:AllowanceCharge>"
            "<cac:TaxTotal><cbc:TaxAmount>2.69</cbc:TaxAmount></cac:TaxTotal>"
            "<cac:TaxTotal><cbc:TaxAmount>2.69</cbc:TaxAmount>"
            "<cac:TaxSubtotal><cbc:TaxableAmount>5.85</cbc:TaxableAmount><cbc:TaxAmount>0.88</cbc:TaxAmount></cac:TaxSubtotal>"
            "<cac:TaxSubtotal><cbc:TaxableAmount>36.18</cbc:TaxableAmount><cbc:TaxAmount>1.81</cbc:TaxAmount></cac:TaxSubtotal>"
            "</cac:TaxTotal>"
            "<cac:InvoiceLine><cbc:LineExtensionAmount>7.39</cbc:LineExtensionAmount><cac:TaxTotal><cbc:TaxAmount>0.88</cbc:TaxAmount>"
            "</cac:TaxTotal></cac:InvoiceLine>"
            "<cac:InvoiceLine><cbc:LineExtensionAmount>45.72</cbc:LineExtensionAmount><cac:TaxTotal><cbc:TaxAmount>1.81</cbc:TaxAmount>"
            "</cac:TaxTotal></cac:InvoiceLine></Invoice>";
        // Must be stored before the upgrade, which reads it. Its amounts agree among themselves:
        // 7.39 - 1.54 = 5.85 with VAT 0.88, and 45.72 - 9.54 = 36.18 with VAT 1.81, together 2.69.
        // Its lines are a halala away from the prices 7.40 and 45.71, yet both pairs add up to
        // 53.11.
        db.execute("INSERT INTO zatca_docs (invoice_id, uuid, xml, status) VALUES (?, 'u-1', ?, 'reported')", {ids[0], sentXml});
        const Rows before = db.query("SELECT id, kind, rate, net_total, tax_value, tax2_value, discount_value FROM invoices ORDER BY id");
        // The upgrade alone has to fill the figures: the test never calls fillDocumentFigures
        // itself.
        ensureSchema(db);
        const Rows after = db.query("SELECT id, kind, rate, net_total, tax_value, tax2_value, discount_value FROM invoices ORDER BY id");
        ASSERT_EQ(before.size(), after.size());
        // Returns in riyals: of each total, what the returns up to it come to at the rate less those before it.
        std::map<std::int64_t, std::pair<Halalas, Halalas>> returned;  // source → (payable, VAT) returned so far
        // Rows come in id order, which pairs them with `before` and also visits a source's returns
        // in the order they were saved, as the running sums in `returned` need.
        for (std::size_t i = 0; i < after.size(); ++i) {
            const Row& r = after[i];
            // Compared as exact doubles, not in halalas, so even a rewrite that rounds to the same
            // halala would fail.
            for (const char* c : {"net_total", "tax_value", "tax2_value", "discount_value"})
                EXPECT_EQ(r.number(c), before[i].number(c)) << r.text("kind") << " " << r.integer("id") << " " << c;
            const auto f = loadDocumentFigures(db, r.integer("id"));
            ASSERT_TRUE(f) << r.integer("id");
            EXPECT_EQ(f->payable(), toHalalas(r.number("net_total"))) << r.integer("id");
            EXPECT_EQ(f->own.vat, toHalalas(r.number("tax_value"))) << r.integer("id");
            EXPECT_EQ(f->own.excise, toHalalas(r.number("tax2_value"))) << r.integer("id");
            EXPECT_EQ(f->own.discount, toHalalas(r.number("discount_value"))) << r.integer("id");
            FigureSet lines;
            for (const auto& l : f->lines) lines += l.own;
            EXPECT_EQ(lines, f->own) << r.integer("id");
            // A halala left over from converting VAT to riyals must not land on a group outside
            // category S.
            for (const auto& g : f->groups)
                if (g.category != "S") EXPECT_EQ(g.riyals.vat, 0) << r.integer("id");
            const double rate = r.number("rate");
            const Row source = db.query("SELECT source_doc_id FROM invoices WHERE id = ?", {r["id"]}).front();
            if (source["source_doc_id"].isNull()) {
                // The document's total is converted once; riyals added up from separately
                // converted lines could miss it by a halala.
                EXPECT_EQ(f->payableRiyals(), riyalsOf(toHalalas(r.number("net_total")), rate)) << r.integer("id");
                EXPECT_EQ(f->riyals.vat, riyalsOf(toHalalas(r.number("tax_value")), rate)) << r.integer("id");
            } else {
                // Starts at zero for a source's first return and is bound by reference, so the
                // assignments below carry over to the next. With rounding to the nearest halala,
                // two returns of 10 halalas at 3.7499 give 37, then 75 - 37 = 38, where converting
                // the second alone would give 37.
                auto& [payable, vat] = returned[source.integer("source_doc_id")];
                const Halalas p = payable + toHalalas(r.number("net_total")), v = vat + toHalalas(r.number("tax_value"));
                EXPECT_EQ(f->payableRiyals(), riyalsOf(p, rate) - riyalsOf(payable, rate)) << r.integer("id");
                EXPECT_EQ(f->riyals.vat, riyalsOf(v, rate) - riyalsOf(vat, rate)) << r.integer("id");
                payable = p;
                vat = v;
            }
        }
        // The mark must be gone once the fill is done.
        EXPECT_EQ(queryScalar(db, "SELECT v FROM app_meta WHERE k = 'document_figures_pending'"), std::nullopt);
        const auto sent = loadDocumentFigures(db, ids[0]);
        ASSERT_TRUE(sent);
        ASSERT_EQ(sent->lines.size(), 2u);
        // 739 comes from the e-invoice line, where the row's own price of 7.40 would give 740.
        EXPECT_EQ(sent->lines[0].own.net, 739);
        EXPECT_EQ(sent->lines[1].own.net, 4572);
        // Each group keeps its own allowance from the e-invoice: 739 - 154 = 585 and 4572 - 954 =
        // 3618.
        EXPECT_EQ(sent->groups[0].riyals.taxable(), 585);
        EXPECT_EQ(sent->groups[1].riyals.taxable(), 3618);
        // The upgrade only reads the sent e-invoice; its stored text must stay the same to the
        // last character.
        EXPECT_EQ(queryScalar(db, "SELECT xml FROM zatca_docs WHERE invoice_id = ?", {ids[0]})->toText(), sentXml);
        db.close();
    }
}

}  // namespace
}  // namespace tesvar::testing
