#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "accounting/posting/exact_document_figures.h"
#include "core/format/exact_amount.h"
#include "core/format/money_split.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Halalas of a stored amount.
Halalas stored(const Value& v) { return toHalalas(toDoubleOrZero(v)); }

// What one saved document posted: the halalas of each account code (debit less credit) and the two sides.
struct Posted {
    std::map<std::string, Halalas> byCode;
    Halalas debit = 0, credit = 0;
};
Posted posted(TradeBook& book, std::int64_t invoice) {
    Posted p;
    for (const Row& r : book.rows("SELECT a.code, jl.debit, jl.credit FROM journal_lines jl JOIN accounts a ON a.id = jl.account_id "
                                  "JOIN journals j ON j.id = jl.journal_id WHERE j.id = (SELECT journal_id FROM invoices WHERE id = ?)",
                                  {invoice})) {
        p.byCode[r.text("code")] += stored(r["debit"]) - stored(r["credit"]);
        p.debit += stored(r["debit"]);
        p.credit += stored(r["credit"]);
    }
    return p;
}

// Figures whose exact value ends in half a halala, while their binary product lies just below it: each
// kind stores, posts and balances the figure rounded once, half away from zero.
TEST(HalfHalala, EveryKindRoundsTheExactFigureOnceAndEveryJournalBalances) {
    struct Case {
        const char* name;
        const char* kind;
        double qty, price, taxRate, lineDiscountRate;
        Halalas vat, net;
        const char* vatCode;
        const char* partyCode;  // the partner's account, booked on credit
    };
    const Case cases[] = {
        {"credit purchase 5 × 39.94 at 15 %", "purchase", 5, 39.94, 15, 0, 2996, 22966, "124", "221001"},
        {"sale of 6.70 at 15 %", "sale", 1, 6.70, 15, 0, 101, 771, "224", "121001"},
        {"sale of 2.30 at 15 %", "sale", 1, 2.30, 15, 0, 35, 265, "224", "121001"},
        {"purchase of 0.10 at 15 %", "purchase", 1, 0.1, 15, 0, 2, 12, "124", "221001"},
        {"sales return of 2.30 at 15 %", "sale_return", 1, 2.30, 15, 0, 35, 265, "224", "121001"},
        {"purchase return of 10.10 at 15 %", "purchase_return", 1, 10.10, 15, 0, 152, 1162, "124", "221001"},
        {"sale of 0.21 less half", "sale", 1, 0.21, 0, 50, 0, 11, "224", "121001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeBook book;
        const auto item = book.addItem("A");
        book.receive(item, 100, 1);
        TradeDocument d = doc(c.kind, {itemLine(item, c.qty, c.price, c.taxRate)});
        d.lines[0].discount_rate = c.lineDiscountRate;
        const bool sales = isSalesSideKind(c.kind);
        d.partner_id = sales ? book.customer() : book.vendor();
        d.payment_method = "credit";
        const auto id = book.service()->saveTradeDocument(d, std::nullopt);
        const Row row = book.rows("SELECT tax_value, net_total FROM invoices WHERE id = ?", {id}).front();
        EXPECT_EQ(stored(row["tax_value"]), c.vat);
        EXPECT_EQ(stored(row["net_total"]), c.net);
        Posted p = posted(book, id);
        EXPECT_EQ(p.debit, p.credit);
        EXPECT_EQ(p.debit, c.net);
        // The partner owes (or is owed) the whole net; the VAT account carries the VAT.
        const bool partnerDebited = std::string(c.kind) == "sale" || std::string(c.kind) == "purchase_return";
        EXPECT_EQ(p.byCode[c.partyCode], partnerDebited ? c.net : -c.net);
        const bool vatDebited = std::string(c.kind) == "purchase" || std::string(c.kind) == "sale_return";
        EXPECT_EQ(p.byCode[c.vatCode], vatDebited ? c.vat : -c.vat);
    }
}

// A document in dollars posts its figures in riyals as the exact product of the amount it states and the rate,
// rounded once: $4.18 at 3.75 is 15.675 (15.68, where the product of the doubles is 15.67499…), and a purchase
// of 20 × $28.17 + 20 × $15.31 less 10 % at 15 % owes the vendor $900.036, stated and stored as $900.04, at
// 3.75 3 375.15 riyals. A return is written against a source in dollars, whose currency and rate it takes.
TEST(HalfHalala, AForeignCurrencyDocumentPostsTheExactRiyals) {
    struct Case {
        const char* name;
        const char* kind;
        std::vector<std::pair<double, double>> lines;  // qty, price in dollars
        double taxRate, discountRate;
        const char* partyCode;
        Halalas party;  // the partner's account, debit less credit, in riyals
    };
    const Case cases[] = {
        {"purchase return of $4.18", "purchase_return", {{1, 4.18}}, 0, 0, "221001", 1568},
        {"sales return of $4.18", "sale_return", {{1, 4.18}}, 0, 0, "121001", -1568},
        {"purchase less 10 % at 15 %", "purchase", {{20, 28.17}, {20, 15.31}}, 15, 10, "221001", -337515},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
        const auto item = book.addItem("A");
        book.receive(item, 100, 1);
        const auto usd = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
        auto service = book.service();
        const std::string kind = c.kind;
        const bool sales = isSalesSideKind(kind);
        auto dollars = [&](const std::string& k) {
            TradeDocument d = doc(k, {});
            for (const auto& [qty, price] : c.lines) d.lines.push_back(itemLine(item, qty, price, c.taxRate));
            d.discount_rate = c.discountRate;
            d.currency_id = usd;
            d.rate = 3.75;
            d.partner_id = sales ? book.customer() : book.vendor();
            d.payment_method = "credit";
            return d;
        };
        TradeDocument d = dollars(kind);
        if (isReturnKind(kind)) {
            TradeDocument source = dollars(sales ? "sale" : "purchase");
            d.source_doc_id = service->saveTradeDocument(source, std::nullopt);
        }
        const auto id = service->saveTradeDocument(d, std::nullopt);
        Posted p = posted(book, id);
        EXPECT_EQ(p.debit, p.credit);
        EXPECT_EQ(p.byCode[c.partyCode], c.party);
    }
}

// One VAT and one total for a document with a line discount and a document discount: 3 × 120 and
// 1 × 450 less 5 %, less 2.00, at 15 %: 785.50 + 117.83 = 903.33, stored, paid and posted alike.
TEST(HalfHalala, ADocumentDiscountLeavesOneVatAndOneTotal) {
    TradeBook book;
    const auto a = book.addItem("A"), b = book.addItem("B");
    book.receive(a, 10, 50);
    book.receive(b, 10, 200);
    TradeDocument d = doc("sale", {itemLine(a, 3, 120, 15), itemLine(b, 1, 450, 15)});
    d.lines[1].discount_rate = 5;
    d.discount_value = 2;
    d.partner_id = book.customer();
    EXPECT_EQ(toHalalas(documentVatTotal(d)), 11783);
    EXPECT_EQ(toHalalas(documentNetTotal(d)), 90333);
    EXPECT_EQ(toHalalas(documentSubtotal(d) - documentDiscountAmount(d)) + toHalalas(documentVatTotal(d)),
              toHalalas(documentNetTotal(d)));
    const auto id = book.service()->saveTradeDocument(d, std::nullopt);
    const Row row = book.rows("SELECT tax_value, net_total, paid_amount FROM invoices WHERE id = ?", {id}).front();
    EXPECT_EQ(stored(row["tax_value"]), 11783);
    EXPECT_EQ(stored(row["net_total"]), 90333);
    EXPECT_EQ(stored(row["paid_amount"]), 90333);
    // The lines keep their exact shares of the VAT; together they are the document's VAT.
    double lineVat = 0;
    for (const Row& l : book.rows("SELECT tax_value FROM invoice_lines WHERE invoice_id = ?", {id}))
        lineVat += toDoubleOrZero(l["tax_value"]);
    EXPECT_EQ(splitHalalas({lineVat}, 11783).front(), 11783);
    Posted p = posted(book, id);
    EXPECT_EQ(p.debit, p.credit);
    EXPECT_EQ(p.byCode["224"], -11783);
    EXPECT_EQ(p.byCode["1311"], 90333);
    EXPECT_EQ(p.byCode["508"], 200);
    EXPECT_EQ(p.byCode["411"], -78750);
}

// The largest amount is accepted to the halala and one halala more is refused with a clear text, nothing
// written and no statement's text in the message; so are a purchase of 1 × 1e17 and a quantity of 1e308.
TEST(LargestAmount, IsAcceptedAtTheEdgeAndAnythingBeyondIsRefusedWithNothingWritten) {
    EXPECT_EQ(largestAmountText(), "999,999,999,999.99");
    EXPECT_FALSE(exceedsLargestAmount(999'999'999'999.99));
    EXPECT_FALSE(exceedsLargestAmount(-999'999'999'999.99));
    EXPECT_TRUE(exceedsLargestAmount(1'000'000'000'000.00));
    EXPECT_TRUE(exceedsLargestAmount(1e308));

    TradeBook book;
    const auto item = book.addItem("A");
    auto service = book.service();
    {
        TradeDocument edge = doc("purchase", {itemLine(item, 1, 999'999'999'999.99)});
        edge.partner_id = book.vendor();
        edge.payment_method = "credit";
        const auto id = service->saveTradeDocument(edge, std::nullopt);
        Posted p = posted(book, id);
        EXPECT_EQ(p.debit, kLargestAmountHalalas);
        EXPECT_EQ(p.credit, kLargestAmountHalalas);
        EXPECT_EQ(p.byCode["221001"], -kLargestAmountHalalas);
    }
    const std::int64_t invoices = book.count("SELECT COUNT(*) FROM invoices");
    const std::int64_t lines = book.count("SELECT COUNT(*) FROM journal_lines");
    struct Case {
        const char* name;
        double qty, price, taxRate;
        const char* message;
    };
    const std::string beyond = " يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)";
    const std::string line = "المبلغ في السطر «مادة»" + beyond;
    const Case cases[] = {
        {"one halala beyond", 1, 1'000'000'000'000.00, 0, line.c_str()},
        {"1 × 1e17 at 15 %", 1, 1e17, 15, line.c_str()},
        {"the tax takes it beyond", 1, 900'000'000'000, 15, line.c_str()},
        {"a quantity of 1e308", 1e308, 1, 0, "الكمية في السطر «مادة» تتجاوز أكبر كمية يقبلها النظام (999,999,999,999.99)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeDocument d = doc("purchase", {itemLine(item, c.qty, c.price, c.taxRate)});
        d.partner_id = book.vendor();
        d.payment_method = "credit";
        const std::string message = refusalMessage([&] { service->saveTradeDocument(d, std::nullopt); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(message.find("INSERT"), std::string::npos);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), invoices);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM journal_lines"), lines);
    }
}

// A sale keeps the same edge as a purchase: a cash sale of the largest amount posts it to the halala, and a
// line, a tax or an added amount that takes the sale beyond it is refused with the clear text and nothing
// written.
TEST(LargestAmount, ASaleIsAcceptedAtTheEdgeAndRefusedBeyondItWithNothingWritten) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 10, 1);
    auto service = book.service();
    {
        TradeDocument edge = doc("sale", {itemLine(item, 1, 999'999'999'999.99)});
        edge.partner_id = book.customer();
        edge.payment_method = "credit";
        const auto id = service->saveTradeDocument(edge, std::nullopt);
        Posted p = posted(book, id);
        EXPECT_EQ(p.debit, p.credit);
        EXPECT_EQ(p.byCode["121001"], kLargestAmountHalalas);
        EXPECT_EQ(p.byCode["411"], -kLargestAmountHalalas);
    }
    const std::int64_t invoices = book.count("SELECT COUNT(*) FROM invoices");
    const std::int64_t lines = book.count("SELECT COUNT(*) FROM journal_lines");
    const std::string beyond = " يتجاوز أكبر مبلغ يقبله النظام (999,999,999,999.99)";
    struct Case {
        const char* name;
        double qty, price, taxRate, extra;
        std::string message;
    };
    const Case cases[] = {
        {"one halala beyond", 1, 1'000'000'000'000.00, 0, 0, "المبلغ في السطر «مادة»" + beyond},
        {"1 × 1e17 at 15 %", 1, 1e17, 15, 0, "المبلغ في السطر «مادة»" + beyond},
        {"the tax takes it beyond", 1, 900'000'000'000, 15, 0, "المبلغ في السطر «مادة»" + beyond},
        {"an added halala takes it beyond", 1, 999'999'999'999.99, 0, 0.01, "إجمالي المستند" + beyond},
        {"a quantity of 1e308", 1e308, 1, 15, 0,
         "الكمية في السطر «مادة» تتجاوز أكبر كمية يقبلها النظام (999,999,999,999.99)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeDocument d = doc("sale", {itemLine(item, c.qty, c.price, c.taxRate)});
        d.partner_id = book.customer();
        d.payment_method = "credit";
        d.extra_value = c.extra;
        const std::string message = refusalMessage([&] { service->saveTradeDocument(d, std::nullopt); });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(message.find("INSERT"), std::string::npos);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), invoices);
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM journal_lines"), lines);
    }
}

// The figures a save sums once for the whole document are, bit for bit, what each figure's own function gives:
// the stored totals and the journal read them from there. Documents of every shape, and figures beyond the
// range of the exact arithmetic, where every function falls back to plain doubles.
TEST(DocumentTotals, OnePassGivesEveryFigureItsOwnFunctionGives) {
    const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; };
    struct LineSpec {
        double qty, price, discountRate, discountValue, taxRate, tax2Rate;
    };
    struct Case {
        const char* name;
        std::vector<LineSpec> lines;
        double discountRate = 0, discountValue = 0, extra = 0;
    };
    const std::vector<Case> cases = {
        {"plain lines", {{1, 10, 0, 0, 15, 0}, {3, 39.94, 0, 0, 15, 0}, {2, 0.35, 0, 0, 5, 0}}},
        {"half halala tax", {{5, 39.94, 0, 0, 15, 0}, {1, 117.825, 0, 0, 15, 0}}},
        {"line discounts by rate and by value", {{2, 19.99, 12.5, 0, 15, 0}, {4, 7.3, 0, 1.1, 15, 0}}},
        {"document discount by rate", {{3, 33.33, 0, 0, 15, 0}, {1, 0.1, 0, 0, 15, 0}}, 7.5},
        {"document discount by value with extra", {{3, 33.33, 0, 0, 15, 0}, {7, 1.07, 0, 0, 0, 0}}, 0, 9.99, 2.5},
        {"excise", {{2, 12.5, 0, 0, 15, 100}, {6, 4.2, 5, 0, 15, 50}}, 3},
        {"a line taken back", {{-2, 10, 0, 0, 15, 0}, {1, 5, 0, 0, 15, 0}}, 10},
        {"nothing to discount on", {{1, 0, 0, 0, 15, 0}}, 10},
        {"a line without an item and a zero quantity", {{0, 10, 0, 0, 15, 0}, {1, 3, 0, 0, 15, 0}}},
        {"totals beyond the exact range", {{1e18, 1.000000000000001, 0, 0, 15, 10}, {3, 1e-9, 0, 0, 15, 0}}, 3.3},
        {"a line beyond the exact range", {{1e30, 1.000000000000001, 2.5, 0, 15, 10}, {2, 3.5, 0, 0, 15, 0}}, 0, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TradeDocument d = newTradeDocument("sale");
        d.discount_rate = c.discountRate;
        d.discount_value = c.discountValue;
        d.extra_value = c.extra;
        std::int64_t item = 0;
        for (const LineSpec& s : c.lines) {
            DocumentLine l;
            l.item_id = ++item;
            l.qty = s.qty;
            l.price = s.price;
            l.discount_rate = s.discountRate;
            l.discount_value = s.discountValue;
            l.tax_rate = s.taxRate;
            l.tax2_rate = s.tax2Rate;
            d.lines.push_back(l);
        }
        d.lines.push_back(DocumentLine{});  // a text line: no item, counted nowhere
        d.lines.back().qty = 1;
        d.lines.back().price = 99;

        const DocumentTotals t = documentTotals(d);
        EXPECT_TRUE(same(t.subtotal, documentSubtotal(d))) << t.subtotal << " " << documentSubtotal(d);
        EXPECT_TRUE(same(t.discount, documentDiscountAmount(d))) << t.discount << " " << documentDiscountAmount(d);
        EXPECT_TRUE(same(t.factor, documentDiscountFactor(d))) << t.factor << " " << documentDiscountFactor(d);
        EXPECT_TRUE(same(t.excise, documentExciseTotal(d))) << t.excise << " " << documentExciseTotal(d);
        EXPECT_TRUE(same(t.vat, documentVatTotal(d))) << t.vat << " " << documentVatTotal(d);
        EXPECT_TRUE(same(t.net, documentNetTotal(d))) << t.net << " " << documentNetTotal(d);
        const ExactAmount f = exactDocumentDiscountFactor(d);
        EXPECT_EQ(t.exactFactor.valid(), f.valid());
        EXPECT_TRUE(same(t.exactFactor.toDouble(), f.toDouble()));
        for (const DocumentLine& l : d.lines) {
            const LineAmounts a = lineAmounts(l);
            EXPECT_TRUE(same(a.net, lineNet(l))) << a.net << " " << lineNet(l);
            EXPECT_TRUE(same(a.withExcise, lineAmountWithExcise(l))) << a.withExcise << " " << lineAmountWithExcise(l);
            EXPECT_TRUE(same(a.vat, lineVatAmount(l))) << a.vat << " " << lineVatAmount(l);
        }
    }
    // The last two cases do leave the exact range, so the fallbacks were compared too.
    DocumentLine beyond;
    beyond.item_id = 1;
    beyond.qty = 1e30;
    beyond.price = 1.000000000000001;
    EXPECT_FALSE(exactLineNet(beyond).valid());
    TradeDocument d = newTradeDocument("sale");
    beyond.qty = 1e18;
    d.lines.push_back(beyond);
    EXPECT_FALSE(exactDocumentSubtotal(d).valid());
}

}  // namespace
}  // namespace tesvar::testing
