// A sale returned in parts: whatever the parts, picked or typed, they give back to the halala what the sale
// charged, the last part takes what is left and is never refused, and what is stored is what was posted.

#include <gtest/gtest.h>

#include <variant>

#include "core/format/money.h"
#include "einvoice/generation/invoice_rows.h"
#include "trade/documents/invoice_figures.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

struct PartFigures {
    Halalas net = 0, discount = 0, vat = 0, excise = 0;
};
bool operator==(const PartFigures& a, const PartFigures& b) {
    return a.net == b.net && a.discount == b.discount && a.vat == b.vat && a.excise == b.excise;
}
std::ostream& operator<<(std::ostream& o, const PartFigures& f) {
    return o << "net " << formatHalalas(f.net) << ", discount " << formatHalalas(f.discount) << ", VAT " << formatHalalas(f.vat)
             << ", excise " << formatHalalas(f.excise);
}
PartFigures operator+(PartFigures a, const PartFigures& b) {
    a.net += b.net;
    a.discount += b.discount;
    a.vat += b.vat;
    a.excise += b.excise;
    return a;
}

struct PartsBook {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}};
    std::int64_t item = book.addItem("A");
    std::int64_t zero = book.addItem("Z");
    std::int64_t exempt = book.addItem("E");
    std::unique_ptr<DocumentService> service = book.service();

    std::int64_t sale(std::vector<DocumentLine> lines, double discount = 0) {
        TradeDocument d = doc("sale", std::move(lines));
        d.payment_method = "credit";
        d.partner_id = book.customer();
        d.discount_value = discount;
        return service->saveTradeDocument(d, std::nullopt);
    }
    // The stored figures of a document.
    PartFigures stored(std::int64_t id) {
        const Rows rows = book.rows("SELECT net_total, discount_value, tax_value, tax2_value FROM invoices WHERE id = ?", {id});
        if (rows.empty()) return {};
        const Row& r = rows.front();
        return {toHalalas(r.number("net_total")), toHalalas(r.number("discount_value")), toHalalas(r.number("tax_value")),
                toHalalas(r.number("tax2_value"))};
    }
    // A return through the picker of the given quantities (one per source line); its id, or the refusal.
    std::variant<std::int64_t, std::string> picked(std::int64_t source, const std::vector<double>& quantities) {
        ReturnSourcePicker picker(book.db(), {"sale"});
        picker.openSourceInvoice(source);
        TradeDocument r = returnDocumentFromChoice(book.db(), picker.choose(quantities), "sale_return");
        return save(r);
    }
    // A return typed in the editor: the item, quantity and price, naming no source line.
    std::variant<std::int64_t, std::string> typed(std::int64_t source, std::vector<DocumentLine> lines) {
        TradeDocument r = doc("sale_return", std::move(lines));
        r.source_doc_id = source;
        r.payment_method = "credit";
        r.partner_id = book.customer();
        return save(r);
    }
    std::variant<std::int64_t, std::string> save(TradeDocument& r) {
        std::int64_t id = 0;
        const std::string refusal = refusalMessage([&] { id = service->saveTradeDocument(r, std::nullopt); });
        if (!refusal.empty()) return refusal;
        return id;
    }
    // The customer's balance: what the sale and its returns leave on the account.
    Halalas owed() {
        return toHalalas(queryDouble(book.db(), "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN "
                                                "partners p ON p.account_id = jl.account_id WHERE p.id = ?",
                                     {book.customer()}));
    }
};

std::int64_t savedId(const std::variant<std::int64_t, std::string>& r) {
    if (const auto* refusal = std::get_if<std::string>(&r)) ADD_FAILURE() << "refused «" << *refusal << "»";
    return std::holds_alternative<std::int64_t>(r) ? std::get<std::int64_t>(r) : 0;
}

DocumentLine taxedLine(std::int64_t item, double qty, double price, double rate, double discount = 0) {
    DocumentLine l = itemLine(item, qty, price, rate);
    l.discount_value = discount;
    return l;
}

TEST(ReturnParts, PickedPartsAddUpToTheSale) {
    // 4 × 25.18 at 15 % less 14.10: due 99.61, returned 3 then 1.
    {
        PartsBook b;
        const auto sale = b.sale({taxedLine(b.item, 4, 25.18, 15)}, 14.10);
        const PartFigures first = b.stored(savedId(b.picked(sale, {3})));
        const PartFigures second = b.stored(savedId(b.picked(sale, {1})));
        EXPECT_EQ(first + second, b.stored(sale)) << first << " + " << second;
        EXPECT_EQ(b.stored(sale).net, 9961);
        EXPECT_EQ((first + second).discount, 1410);
        EXPECT_EQ(b.owed(), 0);
    }
    // 6 × 200.15 under a 60.00 discount with a zero-rated and an exempt line, returned 2, 2, 2: the line's
    // share of the discount is 40.58, and so is what its returns give back.
    {
        PartsBook b;
        DocumentLine exempt = taxedLine(b.exempt, 1, 274.70, 0);
        exempt.vat_exempt_code = "VATEX-SA-29";
        const auto sale = b.sale({taxedLine(b.item, 6, 200.15, 15), taxedLine(b.zero, 1, 300, 0), exempt}, 60);
        PartFigures parts;
        for (int i = 0; i < 3; ++i) parts = parts + b.stored(savedId(b.picked(sale, {2, 0, 0})));
        EXPECT_EQ(parts.discount, 4058);
        const PartFigures whole = b.stored(savedId(b.picked(sale, {0, 1, 1})));
        EXPECT_EQ(parts + whole, b.stored(sale)) << parts << " + " << whole;
        EXPECT_EQ(b.owed(), 0);
    }
    // 2 × 3.72 + 5 × 1.37 (less 0.75) at 15 % less 3.38: VAT 1.52, due 11.68, each line returned in turn.
    {
        PartsBook b;
        const auto sale = b.sale({taxedLine(b.item, 2, 3.72, 15), taxedLine(b.zero, 5, 1.37, 15, 0.75)}, 3.38);
        EXPECT_EQ(b.stored(sale), (PartFigures{1168, 338, 152, 0}));
        const PartFigures first = b.stored(savedId(b.picked(sale, {2, 0})));
        const PartFigures second = b.stored(savedId(b.picked(sale, {0, 5})));
        EXPECT_EQ(first + second, b.stored(sale)) << first << " + " << second;
        EXPECT_EQ(b.owed(), 0);
    }
}

TEST(ReturnParts, TheLastPartIsNeverRefused) {
    // The last unit of 2 × 118.378 at 15 %: the first took 17.76 of its VAT of 35.51, the typed rest 17.75.
    {
        PartsBook b;
        const auto sale = b.sale({taxedLine(b.item, 2, 118.378, 15)});
        const PartFigures first = b.stored(savedId(b.picked(sale, {1})));
        EXPECT_EQ(first.vat, 1776);
        const PartFigures rest = b.stored(savedId(b.typed(sale, {taxedLine(b.item, 1, 118.378, 15)})));
        EXPECT_EQ(rest.vat, 1775);
        EXPECT_EQ(first + rest, b.stored(sale));
        EXPECT_EQ(b.owed(), 0);
    }
    // 6 × 200.15 at 15 % typed back 2, 2, 2; then typed parts and a picked rest.
    {
        PartsBook b;
        const auto sale = b.sale({taxedLine(b.item, 6, 200.15, 15)});
        PartFigures parts;
        for (int i = 0; i < 3; ++i) parts = parts + b.stored(savedId(b.typed(sale, {taxedLine(b.item, 2, 200.15, 15)})));
        EXPECT_EQ(parts, b.stored(sale));
        EXPECT_EQ(b.owed(), 0);
    }
    {
        PartsBook b;
        const auto sale = b.sale({taxedLine(b.item, 7, 12.37, 15, 1.21), taxedLine(b.zero, 3, 9.99, 5)}, 2.05);
        PartFigures parts = b.stored(savedId(b.typed(sale, {taxedLine(b.item, 3, 12.37, 15)})));
        parts = parts + b.stored(savedId(b.typed(sale, {taxedLine(b.item, 2, 12.37, 15), taxedLine(b.zero, 1, 9.99, 5)})));
        parts = parts + b.stored(savedId(b.picked(sale, {2, 2})));
        EXPECT_EQ(parts, b.stored(sale));
        EXPECT_EQ(b.owed(), 0);
    }
}

TEST(ReturnParts, PartsOfASaleWithExciseAddUpToIt) {
    // 7 × 3.33 at 100 % excise and 15 % VAT and 5 × 2.19 at 50 % excise, less 1.37: typed parts, then a picked rest.
    PartsBook b;
    DocumentLine drink = taxedLine(b.item, 7, 3.33, 15);
    drink.tax2_rate = 100;
    DocumentLine sweet = taxedLine(b.zero, 5, 2.19, 15);
    sweet.tax2_rate = 50;
    const auto sale = b.sale({drink, sweet}, 1.37);
    DocumentLine typedDrink = taxedLine(b.item, 3, 3.33, 15);
    typedDrink.tax2_rate = 100;
    DocumentLine typedSweet = taxedLine(b.zero, 2, 2.19, 15);
    typedSweet.tax2_rate = 50;
    PartFigures parts = b.stored(savedId(b.typed(sale, {typedDrink, typedSweet})));
    typedDrink.qty = 1;
    parts = parts + b.stored(savedId(b.typed(sale, {typedDrink})));
    parts = parts + b.stored(savedId(b.picked(sale, {3, 3})));
    EXPECT_EQ(parts, b.stored(sale));
    EXPECT_EQ(b.owed(), 0);
}

TEST(ReturnParts, AUnitAtATimeAtTheTillTakesWhatIsLeftLast) {
    // 3 × 33.33 at 15 % less 10.00 (89.99 before its VAT), a unit at a time as the till takes them back: the
    // third gives back what the first two left.
    PartsBook b;
    const auto sale = b.sale({taxedLine(b.item, 3, 33.33, 15)}, 10);
    PartFigures parts;
    for (int i = 0; i < 3; ++i) {
        ReturnSourcePicker picker(b.book.db(), {"sale"});
        picker.openSourceInvoice(sale);
        TradeDocument r = returnDocumentFromChoice(b.book.db(), picker.choose({1}), "sale_return");
        for (DocumentLine& l : r.lines) l.cost = 0;
        r.payment_method = "cash";
        r.paid_amount = documentNetTotal(r);
        parts = parts + b.stored(savedId(b.save(r)));
    }
    EXPECT_EQ(parts, b.stored(sale));
}

// A sale in dollars at 3.7499: its returns reverse its own riyals, so the customer's account clears, and each
// credit note's e-invoice declares the figures its journal posts.
TEST(ReturnParts, DollarsTheSame) {
    auto dollarSale = [](PartsBook& b, std::vector<DocumentLine> lines, double discountRate, double discountValue) {
        const auto usd = b.book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
        TradeDocument d = doc("sale", std::move(lines));
        d.payment_method = "credit";
        d.partner_id = b.book.customer();
        d.currency_id = usd;
        d.rate = 3.7499;
        d.discount_rate = discountRate;
        d.discount_value = discountValue;
        return b.service->saveTradeDocument(d, std::nullopt);
    };
    {
        // 12 × $3.32 at 5 % and 1 × $966.18 at 0 % less 38.65, less 2.5 %: 11 back, then the rest.
        PartsBook b;
        const auto sale = dollarSale(b, {taxedLine(b.item, 12, 3.32, 5), taxedLine(b.zero, 1, 966.18, 0, 38.65)}, 2.5, 0);
        savedId(b.picked(sale, {11, 0}));
        savedId(b.picked(sale, {1, 1}));
        EXPECT_EQ(b.owed(), 0);
    }
    {
        // 1 of 3 × $6.95 at 5 % (less 0.83 on the line, 2.00 on the document).
        PartsBook b;
        const auto sale = dollarSale(b, {taxedLine(b.item, 3, 6.95, 5, 0.83)}, 0, 2);
        const std::int64_t id = savedId(b.picked(sale, {1}));
        const Row row = b.book.rows("SELECT i.*, s.doc_no AS source_doc_no FROM invoices i JOIN invoices s ON s.id = i.source_doc_id "
                                    "WHERE i.id = ?",
                                    {id})
                            .front();
        std::vector<EInvoiceLine> lines;
        for (const Row& l : b.book.rows("SELECT * FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id})) lines.push_back(lineFromRow(l));
        EInvoiceDocument note = documentFromRow(row);
        takeReturnRiyals(b.book.db(), row, note);
        // The figures its e-invoice is written from: those its save stored.
        const std::optional<DocumentFigures> stored = loadDocumentFigures(b.book.db(), id);
        ASSERT_TRUE(stored && stored->lines.size() == lines.size());
        const InvoiceFigures f = invoiceFiguresFromStored(*stored, note, lines);
        const Halalas journalVat = toHalalas(queryDouble(
            b.book.db(), "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                         "JOIN accounts a ON a.id = jl.account_id WHERE j.source_id = ? AND j.source_type = 'sale_return' AND a.code = '224'",
            {id}));
        EXPECT_FALSE(f.rounding) << "a rounding of " << f.rounding.value_or(0);
        EXPECT_EQ(f.vatTotal, journalVat);
        const Halalas journalTotal = toHalalas(queryDouble(
            b.book.db(), "SELECT COALESCE(SUM(jl.credit - jl.debit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                         "JOIN partners p ON p.account_id = jl.account_id WHERE j.source_id = ? AND j.source_type = 'sale_return'",
            {id}));
        EXPECT_EQ(f.payable, journalTotal);
    }
}

TEST(ReturnParts, AReturnTypedAtAnotherPriceIsStillHeldToTheSale) {
    // A line typed at a price the sale did not charge keeps its own figures and is held to what is left.
    PartsBook b;
    const auto sale = b.sale({taxedLine(b.item, 2, 100, 15)});
    savedId(b.picked(sale, {1}));
    const auto refused = b.typed(sale, {taxedLine(b.item, 1, 100.01, 15)});
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_EQ(std::get<std::string>(refused),
              "الصنف «مادة»: قيمته في المرتجع 100.01 وأعلى ما يُرجَع بحسب المستند الأصلي 100.00 — خفّض السعر أو الكمية");
    const PartFigures lower = b.stored(savedId(b.typed(sale, {taxedLine(b.item, 1, 90, 15)})));
    EXPECT_EQ(lower.net, 10350);
}

TEST(ReturnParts, StoredTotalsAreTheHalalasPostedAndReadersAddThem) {
    // 6 × 200.15 at 15 % is 1 381.035: stored, printed and posted as 1 381.04, its returns of 2, 2, 2 as
    // 460.35 (of 460.345), 460.34 (920.69 less it) and 460.35 (what is left), and a list that sums them finds
    // the sale fully returned.
    PartsBook b;
    const auto sale = b.sale({taxedLine(b.item, 6, 200.15, 15)});
    EXPECT_EQ(b.book.rows("SELECT net_total FROM invoices WHERE id = ?", {sale}).front().number("net_total"), 1381.04);
    std::vector<double> nets;
    for (int i = 0; i < 3; ++i)
        nets.push_back(b.book.rows("SELECT net_total FROM invoices WHERE id = ?", {savedId(b.picked(sale, {2}))}).front().number("net_total"));
    EXPECT_EQ(nets, (std::vector<double>{460.35, 460.34, 460.35}));
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM invoices WHERE id = ? AND net_total = (SELECT SUM(net_total) FROM invoices "
                           "WHERE source_doc_id = ?)",
                           {sale, sale}),
              1);
    EXPECT_EQ(b.owed(), 0);
}

TEST(ReturnParts, EarlierReturnsStayOnTheLineTheyGaveBackAfterAnEdit) {
    // A sale of 5 + 100 + 10 of one item; the 100 line comes back, then the sale loses its first line.
    PartsBook b;
    const auto sale = b.sale({taxedLine(b.item, 1, 5, 15), taxedLine(b.item, 1, 100, 15), taxedLine(b.item, 1, 10, 15)});
    const PartFigures hundred = b.stored(savedId(b.picked(sale, {0, 1, 0})));
    EXPECT_EQ(hundred.net, 11500);
    auto edited = b.service->loadTradeDocument(sale);
    ASSERT_TRUE(edited);
    edited->lines.erase(edited->lines.begin());
    b.service->saveTradeDocument(*edited, std::nullopt);
    ReturnSourcePicker picker(b.book.db(), {"sale"});
    picker.openSourceInvoice(sale);
    EXPECT_EQ(picker.returnableQty(), (std::vector<double>{0, 1}));
    const PartFigures ten = b.stored(savedId(b.picked(sale, {0, 1})));
    EXPECT_EQ(ten.net, 1150);
    EXPECT_EQ(b.owed(), 0);
}

}  // namespace
}  // namespace tesvar::testing
