// What a document stores is what it shows, refunds and posts: a return's pieces, an edit after returns, a
// dollar piece whose own VAT rounds to nothing, a discount above the goods, and the row's and lines' own columns.
// Each case follows its own road on a real company file; a sale returned whole leaves nothing on the customer,
// the drawer, the VAT or the revenue.

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

struct Book {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}};
    std::int64_t item = book.addItem("A");
    std::int64_t other = book.addItem("B");
    std::unique_ptr<DocumentService> service = book.service();

    std::int64_t dollar() {
        return book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
    }
    // Σ debit − Σ credit on the account, over the whole file or one document's journal.
    Halalas account(const std::string& code, std::optional<std::int64_t> doc = std::nullopt) {
        std::string sql = "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON a.id = "
                          "jl.account_id JOIN journals j ON j.id = jl.journal_id WHERE a.code = ?";
        Args args{code};
        if (doc) {
            sql += " AND j.source_id = ?";
            args.push_back(*doc);
        }
        return toHalalas(queryDouble(book.db(), sql, args));
    }
    Row row(std::int64_t id) { return book.rows("SELECT * FROM invoices WHERE id = ?", {id}).front(); }
    std::int64_t count(const std::string& table) { return book.count("SELECT COUNT(*) FROM " + table); }
    // A return of the given quantities (one per source line) as the till builds it from the picker.
    TradeDocument picked(std::int64_t source, const std::vector<double>& quantities, const std::string& kind = "sale_return") {
        ReturnSourcePicker picker(book.db(), {kind == "sale_return" ? "sale" : "purchase"});
        picker.openSourceInvoice(source);
        return returnDocumentFromChoice(book.db(), picker.choose(quantities), kind);
    }
};

DocumentLine line(std::int64_t item, double qty, double price, double rate) { return itemLine(item, qty, price, rate); }

// The document's own columns hold its stored figures: the row's discount and VAT, and its lines' VAT, add up
// to what its groups declare and its journal posts.
void expectColumnsAreTheFigures(Book& b, std::int64_t id) {
    const std::optional<DocumentFigures> f = loadDocumentFigures(b.book.db(), id);
    ASSERT_TRUE(f);
    const Row r = b.row(id);
    EXPECT_EQ(toHalalas(r.number("discount_value")), f->own.discount) << "document " << id;
    EXPECT_EQ(toHalalas(r.number("tax_value")), f->own.vat) << "document " << id;
    EXPECT_EQ(toHalalas(r.number("net_total")), f->payable()) << "document " << id;
    Halalas lines = 0, excise = 0;
    for (const Row& l : b.book.rows("SELECT tax_value, tax2_value FROM invoice_lines WHERE invoice_id = ?", {id})) {
        EXPECT_EQ(l.number("tax_value"), fromHalalas(toHalalas(l.number("tax_value")))) << "a line's VAT in halalas";
        lines += toHalalas(l.number("tax_value"));
        excise += toHalalas(l.number("tax2_value"));
    }
    EXPECT_EQ(lines, f->own.vat) << "document " << id;
    EXPECT_EQ(excise, f->own.excise) << "document " << id;
}

TEST(StoredIsPosted, ACashSaleReturnedAPieceAtATimeShowsStoresRefundsAndPostsOneFigure) {
    // 4 × 7.35 at 15 % (8.45 each) paid in cash by nobody named, returned one at a time at the till: piece 2's
    // share of the VAT is 1.11, and it shows, stores, refunds and posts 8.46.
    Book b;
    TradeDocument sale = doc("sale", {line(b.item, 4, 7.35, 15)});
    sale.payment_method = "cash";
    b.service->saveTradeDocument(sale, std::nullopt);
    Halalas refunded = 0;
    const std::vector<Halalas> expected{845, 846, 845, 845};
    for (int piece = 0; piece < 4; ++piece) {
        TradeDocument r = b.picked(*sale.id, {1});
        r.payment_method = "cash";
        const Halalas shown = toHalalas(documentNetTotal(r));
        r.paid_amount = fromHalalas(shown);
        b.service->saveTradeDocument(r, std::nullopt);
        const Row row = b.row(*r.id);
        EXPECT_EQ(shown, expected[static_cast<std::size_t>(piece)]) << "piece " << piece + 1;
        EXPECT_EQ(toHalalas(row.number("net_total")), shown) << "piece " << piece + 1;
        EXPECT_EQ(toHalalas(row.number("paid_amount")), shown) << "piece " << piece + 1;
        EXPECT_EQ(-b.account("1311", *r.id), shown) << "piece " << piece + 1;
        EXPECT_EQ(b.account("42", *r.id), 735) << "piece " << piece + 1 << ": the revenue is the stored net, no halala moved";
        EXPECT_EQ(b.account("224", *r.id), toHalalas(row.number("tax_value"))) << "piece " << piece + 1;
        expectColumnsAreTheFigures(b, *r.id);
        refunded += toHalalas(row.number("paid_amount"));
    }
    EXPECT_EQ(b.account("411") + b.account("42"), 0);
    EXPECT_EQ(b.account("224"), 0);
    EXPECT_EQ(b.account("1311"), 0);
    EXPECT_EQ(refunded, 3381);
    EXPECT_EQ(toHalalas(queryDouble(b.book.db(), "SELECT SUM(paid_amount) FROM invoices WHERE kind = 'sale_return'")), refunded);
}

TEST(StoredIsPosted, ARefundBesideTheStoredFiguresWithNobodyNamedIsRefusedNotBalanced) {
    // The second piece's figures charge 8.46; a refund of 8.45 typed with no customer has no account for the
    // halala: the save is refused saying so, and nothing is written.
    Book b;
    TradeDocument sale = doc("sale", {line(b.item, 4, 7.35, 15)});
    sale.payment_method = "cash";
    b.service->saveTradeDocument(sale, std::nullopt);
    TradeDocument first = b.picked(*sale.id, {1});
    first.paid_amount = documentNetTotal(first);
    b.service->saveTradeDocument(first, std::nullopt);
    TradeDocument second = b.picked(*sale.id, {1});
    second.paid_amount = 8.45;
    const std::int64_t invoices = b.count("invoices"), journals = b.count("journals"), lines = b.count("journal_lines");
    EXPECT_EQ(refusalMessage([&] { b.service->saveTradeDocument(second, std::nullopt); }),
              "القيد غير متوازن (مدين 8.46 / دائن 8.45) — المدفوع 8.45 غير صافي المستند 8.46 وليس له جهة يبقى الفرق عليها: "
              "اجعل المدفوع 8.46 أو اختر جهة");
    EXPECT_EQ(b.count("invoices"), invoices);
    EXPECT_EQ(b.count("journals"), journals);
    EXPECT_EQ(b.count("journal_lines"), lines);
}

TEST(StoredIsPosted, TheLastPieceOfADiscountedSaleCarriesTheDiscountItStoresAndOwesNothing) {
    // 4 × 25.18 at 15 % less 14.10, cash with nobody named, a unit at a time: each piece's discount box is the
    // discount it stores, what it refunds is what it stores, and nothing remains on it.
    Book b;
    TradeDocument sale = doc("sale", {line(b.item, 4, 25.18, 15)});
    sale.payment_method = "cash";
    sale.discount_value = 14.10;
    b.service->saveTradeDocument(sale, std::nullopt);
    Halalas discounts = 0, refunded = 0;
    for (int piece = 0; piece < 4; ++piece) {
        TradeDocument r = b.picked(*sale.id, {1});
        const Halalas box = toHalalas(r.discount_value);
        r.paid_amount = documentNetTotal(r);
        b.service->saveTradeDocument(r, std::nullopt);
        const Row row = b.row(*r.id);
        EXPECT_EQ(toHalalas(row.number("discount_value")), box) << "piece " << piece + 1;
        EXPECT_EQ(toHalalas(row.number("net_total")), toHalalas(row.number("paid_amount"))) << "piece " << piece + 1;
        expectColumnsAreTheFigures(b, *r.id);
        discounts += box;
        refunded += toHalalas(row.number("paid_amount"));
    }
    EXPECT_EQ(discounts, 1410);
    EXPECT_EQ(refunded, toHalalas(b.row(*sale.id).number("net_total")));
    EXPECT_EQ(b.account("224"), 0);
    EXPECT_EQ(b.account("1311"), 0);
    EXPECT_EQ(b.account("508"), 0);
}

TEST(StoredIsPosted, AnEditAfterTwoReturnsKeepsWhatTheyTook) {
    // 3 × 154.72 at 15 % on credit, returned 1 and 1 (177.93 + 177.92), then edited to the 2 units: the sale
    // keeps the 355.85 its returns gave back, so the customer and the VAT clear. The same at $ × 3.7499.
    for (const bool dollars : {false, true}) {
        SCOPED_TRACE(dollars ? "dollars" : "riyals");
        Book b;
        TradeDocument sale = doc("sale", {line(b.item, 3, 154.72, 15)});
        sale.payment_method = "credit";
        sale.partner_id = b.book.customer();
        if (dollars) {
            sale.currency_id = b.dollar();
            sale.rate = 3.7499;
        }
        b.service->saveTradeDocument(sale, std::nullopt);
        Halalas given = 0;
        for (int i = 0; i < 2; ++i) {
            TradeDocument r = b.picked(*sale.id, {1});
            b.service->saveTradeDocument(r, std::nullopt);
            given += toHalalas(b.row(*r.id).number("net_total"));
        }
        if (!dollars) EXPECT_EQ(given, 35585);
        auto edited = b.service->loadTradeDocument(*sale.id);
        ASSERT_TRUE(edited);
        edited->lines[0].qty = 2;
        ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(*edited, std::nullopt); }), "");
        EXPECT_EQ(toHalalas(b.row(*sale.id).number("net_total")), given);
        expectColumnsAreTheFigures(b, *sale.id);
        EXPECT_EQ(b.account("121001"), 0);
        EXPECT_EQ(b.account("224"), 0);
        EXPECT_EQ(b.account("411") + b.account("42"), 0);
        // Saved again as it stands, it keeps them.
        auto again = b.service->loadTradeDocument(*sale.id);
        ASSERT_TRUE(again);
        b.service->saveTradeDocument(*again, std::nullopt);
        EXPECT_EQ(toHalalas(b.row(*sale.id).number("net_total")), given);
        EXPECT_EQ(b.account("121001"), 0);
        if (dollars) continue;
        // A price the edit raises is charged: the line is no longer what its returns gave back.
        auto dearer = b.service->loadTradeDocument(*sale.id);
        ASSERT_TRUE(dearer);
        dearer->lines[0].price = 160;
        ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(*dearer, std::nullopt); }), "");
        EXPECT_EQ(toHalalas(b.row(*sale.id).number("net_total")), 36800);
        EXPECT_EQ(b.account("121001"), 36800 - given);
    }
}

TEST(StoredIsPosted, AnEditAfterItsReturnsKeepsTheDocumentDiscountOnALineStillHeld) {
    // 2 × 33.33 + 1 × 50.05 at 15 % less 4.4 %: the first line's share of the discount is 2.94; it comes back
    // whole, then the edit raises the second line to 3, where the first line's share would be 2.93. The
    // returned line keeps the 2.94 its return took, the discount stays the edit's 9.54 (the second line carries
    // 6.60) and the journal balances.
    Book b;
    TradeDocument sale = doc("sale", {line(b.item, 2, 33.33, 15), line(b.other, 1, 50.05, 15)});
    sale.payment_method = "credit";
    sale.partner_id = b.book.customer();
    sale.discount_rate = 4.4;
    b.service->saveTradeDocument(sale, std::nullopt);
    TradeDocument r = b.picked(*sale.id, {2, 0});
    b.service->saveTradeDocument(r, std::nullopt);
    const Halalas given = toHalalas(b.row(*r.id).number("net_total"));
    auto edited = b.service->loadTradeDocument(*sale.id);
    ASSERT_TRUE(edited);
    edited->lines[1].qty = 3;
    ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(*edited, std::nullopt); }), "");
    const std::optional<DocumentFigures> f = loadDocumentFigures(b.book.db(), *sale.id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->own.discount, 954);
    EXPECT_EQ(f->lines[0].own.discount, 294);
    EXPECT_EQ(f->lines[1].own.discount, 660);
    EXPECT_EQ(f->lines[0].own.total(), given);
    expectColumnsAreTheFigures(b, *sale.id);
    // The rest comes back: nothing is left anywhere.
    TradeDocument rest = b.picked(*sale.id, {0, 3});
    b.service->saveTradeDocument(rest, std::nullopt);
    EXPECT_EQ(b.account("121001"), 0);
    EXPECT_EQ(b.account("224"), 0);
    EXPECT_EQ(b.account("508"), 0);
}

TEST(StoredIsPosted, ADollarPieceWhoseOwnVatRoundsToNothingPostsTheRiyalsItStores) {
    // 3 × $0.07 at 5 %: the VAT is $0.01 (0.04 riyals); a piece's own share rounds to $0.00 while its riyals
    // do not. Each piece posts the VAT it stores and declares, and the document returned whole leaves nothing
    // on 224 (sales) or 124 (purchases).
    for (const std::string kind : {"sale", "purchase"}) {
        SCOPED_TRACE(kind);
        Book b;
        const std::string vatAccount = kind == "sale" ? "224" : "124";
        TradeDocument source = doc(kind, {line(b.item, 3, 0.07, 5)});
        source.payment_method = "credit";
        source.partner_id = kind == "sale" ? b.book.customer() : b.book.vendor();
        source.currency_id = b.dollar();
        source.rate = 3.75;
        b.service->saveTradeDocument(source, std::nullopt);
        bool sawNothingOwn = false;
        for (int piece = 0; piece < 3; ++piece) {
            TradeDocument r = b.picked(*source.id, {1}, kind + "_return");
            b.service->saveTradeDocument(r, std::nullopt);
            const std::optional<DocumentFigures> f = loadDocumentFigures(b.book.db(), *r.id);
            ASSERT_TRUE(f);
            sawNothingOwn = sawNothingOwn || (f->own.vat == 0 && f->riyals.vat != 0);
            EXPECT_EQ(std::llabs(b.account(vatAccount, *r.id)), f->riyals.vat) << "piece " << piece + 1;
            expectColumnsAreTheFigures(b, *r.id);
        }
        EXPECT_TRUE(sawNothingOwn);
        EXPECT_EQ(b.account(vatAccount), 0);
        EXPECT_EQ(b.account(kind == "sale" ? "121001" : "221001"), 0);
    }
}

TEST(StoredIsPosted, ADiscountAboveWhatItDiscountsIsRefusedAndNothingIsSaved) {
    Book b;
    struct Case {
        const char* name;
        double discount, lineDiscount;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"the document's 12.00 on 10.00", 12, 0,
         "حسم المستند 12.00 أكبر من قيمة أسطره 10.00 — لا يُحفظ مستندٌ يجعله الحسم سالباً: خفّض الحسم إلى 10.00 أو أقل"},
        {"the document's 0.01 above", 10.01, 0,
         "حسم المستند 10.01 أكبر من قيمة أسطره 10.00 — لا يُحفظ مستندٌ يجعله الحسم سالباً: خفّض الحسم إلى 10.00 أو أقل"},
        {"a line's 10.50 on 10.00", 0, 10.5,
         "حسم السطر «مادة» 10.50 أكبر من قيمته 10.00 — لا يُحفظ سطرٌ يجعله الحسم سالباً: خفّض حسمه إلى 10.00 أو أقل"},
        {"the document's 5 on a line discounted to 4", 5, 6,
         "حسم المستند 5.00 أكبر من قيمة أسطره 4.00 — لا يُحفظ مستندٌ يجعله الحسم سالباً: خفّض الحسم إلى 4.00 أو أقل"},
    };
    for (const std::string kind : {"sale", "purchase"})
        for (const Case& c : cases) {
            SCOPED_TRACE(kind + ": " + c.name);
            TradeDocument d = doc(kind, {line(b.item, 1, 10, 15)});
            d.discount_value = c.discount;
            d.lines[0].discount_value = c.lineDiscount;
            const std::int64_t invoices = b.count("invoices"), journals = b.count("journals"), moves = b.count("stock_moves");
            EXPECT_EQ(refusalMessage([&] { b.service->saveTradeDocument(d, std::nullopt); }), c.refusal);
            EXPECT_FALSE(d.id);
            EXPECT_EQ(b.count("invoices"), invoices);
            EXPECT_EQ(b.count("journals"), journals);
            EXPECT_EQ(b.count("stock_moves"), moves);
        }
    // All of it is a discount that takes nothing below zero.
    TradeDocument whole = doc("sale", {line(b.item, 1, 10, 15)});
    whole.discount_value = 10;
    EXPECT_EQ(refusalMessage([&] { b.service->saveTradeDocument(whole, std::nullopt); }), "");
    EXPECT_EQ(toHalalas(b.row(*whole.id).number("net_total")), 0);
}

TEST(StoredIsPosted, TheRowsAndLinesOwnColumnsAreTheDeclaredFigures) {
    // A rate's discount of half a halala and lines whose VAT runs to fractions: the row's discount and VAT and
    // the lines' VAT are the figures the groups declare and the journal posts (508, 224).
    struct Case {
        std::vector<std::pair<double, double>> lines;  // quantity, price (15 % and 5 % in turn)
        double rate, value;
    };
    const std::vector<Case> cases{
        {{{1, 36989.30}}, 5, 0},
        {{{3, 7.35}, {2, 0.10}, {7, 12.37}}, 2.5, 0},
        {{{1, 29.62}, {1, 22.08}, {3, 1.37}}, 0, 3.38},
        {{{6, 200.15}, {1, 0.10}}, 7.5, 0},
    };
    Book b;
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        TradeDocument d = doc("sale", {});
        for (std::size_t k = 0; k < cases[i].lines.size(); ++k)
            d.lines.push_back(line(k % 2 ? b.other : b.item, cases[i].lines[k].first, cases[i].lines[k].second, k % 2 ? 5 : 15));
        d.payment_method = "credit";
        d.partner_id = b.book.customer();
        d.discount_rate = cases[i].rate;
        d.discount_value = cases[i].value;
        b.service->saveTradeDocument(d, std::nullopt);
        ids.push_back(*d.id);
        expectColumnsAreTheFigures(b, *d.id);
        const std::optional<DocumentFigures> f = loadDocumentFigures(b.book.db(), *d.id);
        ASSERT_TRUE(f);
        EXPECT_EQ(b.account("508", *d.id), f->own.discount);
        EXPECT_EQ(-b.account("224", *d.id), f->own.vat);
        // Saved again as it stands, every figure stays.
        auto again = b.service->loadTradeDocument(*d.id);
        ASSERT_TRUE(again);
        b.service->saveTradeDocument(*again, std::nullopt);
        const std::optional<DocumentFigures> after = loadDocumentFigures(b.book.db(), *d.id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->own, f->own);
        expectColumnsAreTheFigures(b, *d.id);
    }
    EXPECT_EQ(b.row(ids.front()).number("discount_value"), 1849.47) << "36 989.30 at 5 % is 1 849.465";
}

}  // namespace
}  // namespace tesvar::testing

namespace tesvar::testing {
namespace {

// A seeded run of sales (one to three lines at 0, 5 and 15 %, discounted by a rate or an amount or not, in
// riyals or dollars, cash with nobody named or on credit) given back in pieces through the picker until whole,
// some edited to more after their first piece. Every document's journal posts its stored figures, its columns
// are those figures, and each sale returned whole leaves nothing on the customer, the drawer, the VAT, the
// discount or the revenue.
TEST(StoredIsPosted, RandomSalesGivenBackInPiecesPostWhatTheyStoreAndLeaveNothing) {
    std::mt19937 random(218);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int faults = 0;
    for (int n = 0; n < 25; ++n) {
        SCOPED_TRACE("sale " + std::to_string(n));
        Book b;
        const bool dollars = pick(0, 3) == 0, cash = !dollars && pick(0, 1) == 0;
        TradeDocument sale = doc("sale", {});
        const int lines = pick(1, 3);
        for (int k = 0; k < lines; ++k) {
            const double rate = std::array<double, 3>{0, 5, 15}[static_cast<std::size_t>(pick(0, 2))];
            sale.lines.push_back(line(k % 2 ? b.other : b.item, pick(1, 5), pick(5, 30000) / 100.0, rate));
        }
        const int discount = pick(0, 2);
        if (discount == 1) sale.discount_rate = std::array<double, 4>{2.5, 5, 7.5, 3.7}[static_cast<std::size_t>(pick(0, 3))];
        if (discount == 2) sale.discount_value = pick(1, 300) / 100.0;
        sale.payment_method = cash ? "cash" : "credit";
        if (!cash) sale.partner_id = b.book.customer();
        if (dollars) {
            sale.currency_id = b.dollar();
            sale.rate = 3.7499;
        }
        ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(sale, std::nullopt); }), "");
        std::vector<std::int64_t> documents{*sale.id};
        bool edited = false;
        for (int guard = 0; guard < 40; ++guard) {
            ReturnSourcePicker picker(b.book.db(), {"sale"});
            picker.openSourceInvoice(*sale.id);
            std::vector<double> back = picker.returnableQty();
            double left = 0;
            for (double& q : back) {
                left += q;
                q = q > 0 ? std::min<double>(q, pick(1, 2)) : 0;
            }
            if (left <= 0) break;
            TradeDocument r = returnDocumentFromChoice(b.book.db(), picker.choose(back), "sale_return");
            if (cash) r.paid_amount = documentNetTotal(r);
            ASSERT_EQ(refusalMessage([&] { b.service->saveTradeDocument(r, std::nullopt); }), "");
            documents.push_back(*r.id);
            if (!edited && pick(0, 2) == 0) {
                // The sale edited after its first piece: one of its lines raised by a unit. Under a discount of an
                // amount that moves a returned line's share below what its return carried it is refused, naming
                // the return, and the sale stays as it was.
                auto more = b.service->loadTradeDocument(*sale.id);
                ASSERT_TRUE(more);
                more->lines[static_cast<std::size_t>(pick(0, lines - 1))].qty += 1;
                const std::string refusal = refusalMessage([&] { b.service->saveTradeDocument(*more, std::nullopt); });
                EXPECT_TRUE(refusal.empty() || refusal.rfind("لا يُحفظ التعديل: ", 0) == 0) << refusal;
                edited = true;
            }
        }
        for (const std::int64_t id : documents) {
            const std::optional<DocumentFigures> f = loadDocumentFigures(b.book.db(), id);
            ASSERT_TRUE(f);
            const Row row = b.row(id);
            const bool ret = row.text("kind") == "sale_return";
            const Halalas vat = ret ? b.account("224", id) : -b.account("224", id);
            const Halalas settled = cash ? (ret ? -b.account("1311", id) : b.account("1311", id))
                                         : (ret ? -b.account("121001", id) : b.account("121001", id));
            const Halalas discountPosted = ret ? -b.account("508", id) : b.account("508", id);
            if (vat != f->riyals.vat || settled != (cash ? f->payable() : f->payableRiyals()) || discountPosted != f->riyals.discount ||
                toHalalas(row.number("discount_value")) != f->own.discount || toHalalas(row.number("tax_value")) != f->own.vat) {
                ++faults;
                ADD_FAILURE() << "document " << id << ": VAT posted " << vat << " stored " << f->riyals.vat << ", settled " << settled
                              << " stored " << f->payableRiyals() << ", discount posted " << discountPosted << " stored "
                              << f->riyals.discount;
            }
        }
        EXPECT_EQ(b.account("121001"), 0);
        EXPECT_EQ(b.account("1311"), 0);
        EXPECT_EQ(b.account("224"), 0);
        EXPECT_EQ(b.account("508"), 0);
        EXPECT_EQ(b.account("411") + b.account("42"), 0);
    }
    EXPECT_EQ(faults, 0);
}

}  // namespace
}  // namespace tesvar::testing
