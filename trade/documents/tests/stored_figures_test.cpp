// A document's figures are made once at its save and stored; its journal posts them, and its returns take
// their shares of them, so whatever way a document comes back its returns add up to it in every figure.

#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "einvoice/generation/invoice_rows.h"
#include "trade/documents/invoice_figures.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
void PrintTo(const FigureSet& f, std::ostream* os) {
    *os << "net " << formatHalalas(f.net) << ", discount " << formatHalalas(f.discount) << ", excise " << formatHalalas(f.excise)
        << ", VAT " << formatHalalas(f.vat);
}
}  // namespace tesvar

namespace tesvar::testing {
namespace {

struct Currencies {
    std::int64_t dollar = 0;
    explicit Currencies(TradeBook& book) {
        book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
        dollar = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    }
};

DocumentFigures stored(TradeBook& book, std::int64_t id) {
    auto f = loadDocumentFigures(book.db(), id);
    EXPECT_TRUE(f.has_value()) << "document " << id << " has no stored figures";
    return f.value_or(DocumentFigures{});
}

// The journal of a document: what it posts on an account (debit − credit), in riyals.
Halalas posted(TradeBook& book, std::int64_t id, const std::string& where, const Args& args = {}) {
    Args all{id};
    for (const Value& v : args) all.push_back(v);
    return toHalalas(queryDouble(book.db(),
                                 "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON "
                                 "j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id WHERE j.source_id = ? AND " +
                                     where,
                                 all));
}

Halalas partnerBalance(TradeBook& book, std::int64_t partner) {
    return toHalalas(queryDouble(book.db(),
                                 "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl WHERE jl.account_id = "
                                 "(SELECT account_id FROM partners WHERE id = ?)",
                                 {partner}));
}

Halalas accountBalance(TradeBook& book, const std::string& code) {
    return toHalalas(queryDouble(book.db(),
                                 "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON "
                                 "a.id = jl.account_id WHERE a.code = ?",
                                 {code}));
}

// The returns of `source` picked in parts (each a list of quantities, one per source line).
std::vector<std::int64_t> returnInParts(TradeBook& book, std::int64_t source, const std::string& sourceKind,
                                        const std::vector<std::vector<double>>& parts) {
    auto service = book.service();
    std::vector<std::int64_t> ids;
    for (const auto& quantities : parts) {
        ReturnSourcePicker picker(book.db(), {sourceKind});
        picker.openSourceInvoice(source);
        TradeDocument ret = returnDocumentFromChoice(book.db(), picker.choose(quantities),
                                                     sourceKind == "sale" ? "sale_return" : "purchase_return");
        ret.payment_method = "credit";
        ids.push_back(service->saveTradeDocument(ret, std::nullopt));
    }
    return ids;
}

// Every figure of the returns, line by line, group by group and in total, in the source's currency and in
// riyals, adds up to the source's.
void expectReturnsAddUp(TradeBook& book, std::int64_t source, const std::vector<std::int64_t>& returns, const std::string& name) {
    const DocumentFigures s = stored(book, source);
    std::map<std::int64_t, FigureSet> lineOwn, lineRiyals;
    std::map<std::pair<std::string, Halalas>, FigureSet> groupOwn, groupRiyals;
    FigureSet own, riyals;
    for (std::int64_t id : returns) {
        const DocumentFigures r = stored(book, id);
        own += r.own;
        riyals += r.riyals;
        for (const auto& g : r.groups) {
            groupOwn[{g.exemptCode, toHalalas(g.rate)}] += g.own;
            groupRiyals[{g.exemptCode, toHalalas(g.rate)}] += g.riyals;
        }
        for (const Row& l : book.rows("SELECT line_no, source_line_no FROM invoice_lines WHERE invoice_id = ?", {id})) {
            const DocumentLineFigures* x = r.line(l.integer("line_no"));
            ASSERT_NE(x, nullptr);
            lineOwn[l.integer("source_line_no")] += x->own;
            lineRiyals[l.integer("source_line_no")] += x->riyals;
        }
    }
    EXPECT_EQ(own, s.own) << name;
    EXPECT_EQ(riyals, s.riyals) << name;
    for (const auto& g : s.groups) {
        const std::pair<std::string, Halalas> key{g.exemptCode, toHalalas(g.rate)};
        EXPECT_EQ(groupOwn[key], g.own) << name << " group " << g.rate;
        EXPECT_EQ(groupRiyals[key], g.riyals) << name << " group " << g.rate;
        if (g.category != "S") EXPECT_EQ(g.riyals.vat, 0) << name;
    }
    for (const auto& l : s.lines) {
        EXPECT_EQ(lineOwn[l.line_no], l.own) << name << " line " << l.line_no;
        EXPECT_EQ(lineRiyals[l.line_no], l.riyals) << name << " line " << l.line_no;
    }
}

// 1 × 7.40 at 15 % and 1 × 45.71 at 5 %, less 11.08: the invoice's groups are 5.86 and 36.17 taxable, and the
// whole sale returned in one pick declares the very same groups.
TEST(StoredFigures, AWholeSaleReturnedInOnePickMirrorsItsGroups) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto a = book.addItem("A"), b = book.addItem("B");
    TradeDocument sale = doc("sale", {itemLine(a, 1, 7.40, 15), itemLine(b, 1, 45.71, 5)});
    sale.discount_value = 11.08;
    sale.partner_id = book.customer();
    sale.payment_method = "credit";
    const auto id = book.service()->saveTradeDocument(sale, std::nullopt);
    const DocumentFigures s = stored(book, id);
    ASSERT_EQ(s.groups.size(), 2u);
    EXPECT_EQ(s.groups[0].own.taxable(), 586);
    EXPECT_EQ(s.groups[1].own.taxable(), 3617);
    EXPECT_EQ(s.lines[0].own.net, 740);
    EXPECT_EQ(s.lines[1].own.net, 4571);
    const auto returns = returnInParts(book, id, "sale", {{1, 1}});
    const DocumentFigures r = stored(book, returns.front());
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].own.taxable(), 586);
    EXPECT_EQ(r.groups[1].own.taxable(), 3617);
    EXPECT_EQ(r.groups[0].own.vat, s.groups[0].own.vat);
    EXPECT_EQ(r.groups[1].own.vat, s.groups[1].own.vat);
    expectReturnsAddUp(book, id, returns, "one pick");
    EXPECT_EQ(partnerBalance(book, book.customer()), 0);
}

// A dollar sale's zero-rated and exempt groups declare no VAT, in dollars or in riyals, whatever the rate's
// rounding of the other groups; the journal posts the stored riyals at 3.7499.
TEST(StoredFigures, DollarGroupsAtZeroDeclareNoVatAndTheJournalPostsTheStoredRiyals) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    Currencies currencies(book);
    const auto a = book.addItem("A"), b = book.addItem("B"), c = book.addItem("C");
    TradeDocument sale = doc("sale", {itemLine(a, 3, 33.33, 15), itemLine(b, 7, 12.49, 0), itemLine(c, 1, 99.99, 0)});
    sale.lines[2].vat_exempt_code = "VATEX-SA-29";
    sale.discount_value = 5.55;
    sale.currency_id = currencies.dollar;
    sale.rate = 3.7499;
    sale.partner_id = book.customer();
    sale.payment_method = "credit";
    const auto id = book.service()->saveTradeDocument(sale, std::nullopt);
    const DocumentFigures s = stored(book, id);
    ASSERT_EQ(s.groups.size(), 3u);
    for (const auto& g : s.groups)
        if (g.category != "S") {
            EXPECT_EQ(g.own.vat, 0) << g.category;
            EXPECT_EQ(g.riyals.vat, 0) << g.category;
        }
    EXPECT_EQ(s.groups[2].category, "E");
    // The riyal totals are each the rule of the dollar total; the lines and groups add up to them.
    EXPECT_EQ(s.riyals.vat, riyalsOf(s.own.vat, 3.7499));
    EXPECT_EQ(s.payableRiyals(), riyalsOf(s.payable(), 3.7499));
    EXPECT_EQ(s.riyals.discount, riyalsOf(s.own.discount, 3.7499));
    // Posted = stored, on every account the figures reach.
    EXPECT_EQ(posted(book, id, "j.source_type = 'sale' AND a.id = (SELECT account_id FROM partners WHERE id = ?)",
                     {book.customer()}),
              s.payableRiyals());
    EXPECT_EQ(-posted(book, id, "j.source_type = 'sale' AND a.code = '224'"), s.riyals.vat);
    EXPECT_EQ(posted(book, id, "j.source_type = 'sale' AND a.code = '508'"), s.riyals.discount);
    EXPECT_EQ(-posted(book, id, "j.source_type = 'sale' AND a.code = '411'"), s.riyals.net);
    // The row states the dollar figures it was made of.
    const Row row = book.rows("SELECT net_total, tax_value FROM invoices WHERE id = ?", {id}).front();
    EXPECT_EQ(toHalalas(row.number("net_total")), s.payable());
    EXPECT_EQ(toHalalas(row.number("tax_value")), s.own.vat);
}

// Documents returned in parts give back exactly what they charged, in riyals too: the partner ends at 0.00,
// and every excise halala comes back.
TEST(StoredFigures, ReturnsInPartsGiveBackEveryRiyalAndExciseHalala) {
    struct Case {
        std::string name;
        std::string kind;  // sale or purchase
        bool dollars;
        std::vector<DocumentLine> lines;  // items filled in below, one per line
        double lineDiscount;              // on the first line
        double documentDiscount;
        std::vector<std::vector<double>> parts;
        Halalas chargedRiyals;  // what the document charges in riyals; -1: not checked
        Halalas excise;         // the document's excise; -1: not checked
    };
    auto line = [](double qty, double price, double vat, double excise = 0) {
        DocumentLine l = itemLine(0, qty, price, vat);
        l.tax2_rate = excise;
        return l;
    };
    const std::vector<Case> cases{
        // 3 × $6.95 at 5 %, less 0.83 and 2.00: $18.92, 70.95 riyals at 3.7499, returned one by one.
        {"dollar purchase in three parts", "purchase", true, {line(3, 6.95, 5)}, 0.83, 2.00, {{1}, {1}, {1}}, 7095, -1},
        {"dollar sale in three parts", "sale", true, {line(3, 6.95, 5)}, 0.83, 2.00, {{1}, {1}, {1}}, 7095, -1},
        // One line at one excise rate (50 %), less 0.54: excise 4.73, all of it back in one pick.
        {"one excise rate in one pick", "sale", false, {line(1, 10.00, 15, 50)}, 0, 0.54, {{1}}, -1, 473},
        {"one excise rate in dollars", "sale", true, {line(1, 10.00, 15, 50)}, 0, 0.54, {{1}}, -1, 473},
        {"two excise rates in two parts", "sale", true, {line(3, 10.01, 15, 50), line(2, 7.77, 15, 100)}, 0.05, 1.11,
         {{1, 1}, {2, 1}}, -1, -1},
        {"discount over 15/5/0/exempt in four parts", "sale", true,
         {line(4, 12.34, 15), line(4, 5.55, 5), line(4, 3.33, 0), line(4, 9.99, 0)}, 0.07, 3.33,
         {{1, 1, 1, 1}, {1, 0, 2, 1}, {1, 2, 0, 1}, {1, 1, 1, 1}}, -1, -1},
        {"riyal purchase over four rates", "purchase", false,
         {line(4, 12.34, 15), line(4, 5.55, 5), line(4, 3.33, 0), line(3, 9.99, 0)}, 0, 4.44, {{3, 1, 1, 1}, {1, 3, 3, 2}}, -1, -1},
    };
    for (const Case& c : cases) {
        TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
        Currencies currencies(book);
        TradeDocument d = doc(c.kind, c.lines);
        for (std::size_t k = 0; k < d.lines.size(); ++k) {
            d.lines[k].item_id = book.addItem("I" + std::to_string(k));
            if (k == 3) d.lines[k].vat_exempt_code = "VATEX-SA-29";
        }
        d.lines[0].discount_value = c.lineDiscount;
        d.discount_value = c.documentDiscount;
        d.partner_id = c.kind == "sale" ? book.customer() : book.vendor();
        d.payment_method = "credit";
        if (c.dollars) {
            d.currency_id = currencies.dollar;
            d.rate = 3.7499;
        }
        const auto id = book.service()->saveTradeDocument(d, std::nullopt);
        const DocumentFigures s = stored(book, id);
        if (c.chargedRiyals >= 0) EXPECT_EQ(s.payableRiyals(), c.chargedRiyals) << c.name;
        if (c.excise >= 0) EXPECT_EQ(s.own.excise, c.excise) << c.name;
        const auto returns = returnInParts(book, id, c.kind, c.parts);
        expectReturnsAddUp(book, id, returns, c.name);
        EXPECT_EQ(partnerBalance(book, *d.partner_id), 0) << c.name;
        if (c.kind == "sale") {
            EXPECT_EQ(accountBalance(book, "226"), 0) << c.name << ": the excise account keeps nothing";
            EXPECT_EQ(accountBalance(book, "224"), 0) << c.name << ": the VAT account keeps nothing";
        }
        // Every journal posts its document's stored riyals.
        for (std::int64_t r : returns) {
            const DocumentFigures f = stored(book, r);
            const std::string kind = c.kind == "sale" ? "sale_return" : "purchase_return";
            const Halalas partner = posted(book, r, "j.source_type = ? AND a.id = (SELECT account_id FROM partners WHERE id = ?)",
                                           {kind, *d.partner_id});
            EXPECT_EQ(c.kind == "sale" ? -partner : partner, f.payableRiyals()) << c.name << " return " << r;
        }
        EXPECT_EQ(toHalalas(book.trialDifference()), 0) << c.name;
    }
}

// Sales with a document discount that does not divide evenly, returned in awkward parts: no return line is
// written with a discount below nothing (a unit sold at 8.45 never goes back as 8.46 less −0.14 %), each
// return's own figures (its lines' price less discount, its discount, its total) are the figures its save
// stored, its credit note states the price the sale charged, and the returns together give back the sale to
// the halala with the customer at 0.00.
TEST(StoredFigures, ReturnsInPartsAreWrittenAtTheSalesPriceWithNoDiscountBelowNothing) {
    struct Case {
        std::string name;
        std::vector<DocumentLine> lines;
        double lineDiscount;  // on the first line
        double documentDiscount;
        std::vector<std::vector<double>> parts;
    };
    const std::vector<Case> cases{
        {"4 × 8.45 less 0.05, one at a time", {itemLine(0, 4, 8.45, 15)}, 0, 0.05, {{1}, {1}, {1}, {1}}},
        {"4 × 8.45 less 2.02, one at a time", {itemLine(0, 4, 8.45, 15)}, 0, 2.02, {{1}, {1}, {1}, {1}}},
        {"4 × 8.45 less 0.05 in 1, 2, 1", {itemLine(0, 4, 8.45, 15)}, 0, 0.05, {{1}, {2}, {1}}},
        {"6 × 8.45 less 10.57 in 1, 2, 3", {itemLine(0, 6, 8.45, 15)}, 0, 10.57, {{1}, {2}, {3}}},
        {"3 × 6.95 less 0.83 and 2.00, one at a time", {itemLine(0, 3, 6.95, 5)}, 0.83, 2.00, {{1}, {1}, {1}}},
        {"two rates less 1.11", {itemLine(0, 4, 8.45, 15), itemLine(0, 3, 12.34, 5)}, 0.01, 1.11,
         {{1, 1}, {1, 0}, {1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
        TradeDocument sale = doc("sale", c.lines);
        for (std::size_t k = 0; k < sale.lines.size(); ++k) sale.lines[k].item_id = book.addItem("I" + std::to_string(k));
        sale.lines[0].discount_value = c.lineDiscount;
        sale.discount_value = c.documentDiscount;
        sale.partner_id = book.customer();
        sale.payment_method = "credit";
        const auto id = book.service()->saveTradeDocument(sale, std::nullopt);
        const auto returns = returnInParts(book, id, "sale", c.parts);
        for (std::int64_t r : returns) {
            const DocumentFigures f = stored(book, r);
            const Row row = book.rows("SELECT total_before, discount_value, net_total, tax_value FROM invoices WHERE id = ?", {r}).front();
            EXPECT_EQ(toHalalas(row.number("total_before")), f.own.net) << "return " << r;
            EXPECT_EQ(toHalalas(row.number("discount_value")), f.own.discount) << "return " << r;
            EXPECT_EQ(toHalalas(row.number("net_total")), f.payable()) << "return " << r;
            EXPECT_EQ(toHalalas(row.number("tax_value")), f.own.vat) << "return " << r;
            std::vector<EInvoiceLine> lines;
            for (const Row& l : book.rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {r})) {
                EXPECT_GE(l.number("discount_rate"), 0) << "return " << r;
                EXPECT_GE(l.number("discount_value"), 0) << "return " << r;
                // The line's own arithmetic gives the net its save stored.
                const DocumentLineFigures* x = f.line(l.integer("line_no"));
                ASSERT_NE(x, nullptr);
                EXPECT_EQ(toHalalas(l.number("qty") * l.number("price") - l.number("discount_value")), x->own.net) << "return " << r;
                lines.push_back(lineFromRow(l));
            }
            // The credit note states the price the sale charged and the stored amounts.
            const InvoiceFigures e = invoiceFiguresFromStored(f, EInvoiceDocument{}, lines);
            ASSERT_EQ(e.lines.size(), lines.size());
            for (std::size_t k = 0; k < lines.size(); ++k) {
                EXPECT_EQ(e.lines[k].price, toHalalas(lines[k].price)) << "return " << r << " line " << k + 1;
                EXPECT_GE(e.lines[k].allowance, 0);
            }
            EXPECT_EQ(e.payable, f.payableRiyals());
        }
        expectReturnsAddUp(book, id, returns, c.name);
        EXPECT_EQ(partnerBalance(book, book.customer()), 0);
        EXPECT_EQ(accountBalance(book, "224"), 0) << "the VAT account keeps nothing";
        EXPECT_EQ(toHalalas(book.trialDifference()), 0);
    }
}

}  // namespace
}  // namespace tesvar::testing
