/*
 * Checks the logic behind the recent invoices list and the cashier's quotes, previews and profit
 * figures, without widgets. The first part inserts raw invoice rows into a TradeBook and follows
 * them through the list query, the phone lookup, the footer total, the row actions and the row
 * texts. The second part fills a CashierScreenState, then saves it as a quote or turns it into a
 * preview, and compares the database and the cart before and after. The last test ties the profit
 * breakdown to the cart figures, so that both show the same discount share.
 */
#include "pos/recent/recent_invoices.h"

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/dialogs/pos_dialog_rules.h"
#include "pos/recent/cart_documents.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TradeBook;

// One invoice row to insert. The tests fill it by position, so the order of the fields matters: in
// {"sale", "OLD", 10, {}, 6} the empty braces skip the partner and 6 is the shift.
struct Doc {
    std::string kind, no;
    double net = 0;
    std::optional<std::int64_t> partner, shift, branch;
    std::string buyerName, buyerPhone, createdAt = "2026-03-07T21:05:00.000", method = "cash";
};

// Returns the value from execute, which the tests use as the new invoice's id. Absent partner,
// shift and branch are bound as an empty Value, but an absent buyer name or phone is stored as
// empty text, which is the case the NULLIF calls in the list query handle.
std::int64_t insert(TradeBook& book, const Doc& d) {
    return book.db().execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, net_total, partner_id, shift_id, branch_id, buyer_name, "
        "buyer_phone, created_at, payment_method) VALUES (?, ?, '2026-03-07', ?, ?, ?, ?, ?, ?, ?, ?)",
        {d.no, d.kind, d.net, d.partner ? Value(*d.partner) : Value(), d.shift ? Value(*d.shift) : Value(),
         d.branch ? Value(*d.branch) : Value(), d.buyerName, d.buyerPhone, d.createdAt, d.method});
}

// Reduces rows to their document numbers, keeping the order, so one comparison checks both content
// and sorting.
std::vector<std::string> numbers(const std::vector<RecentInvoiceRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.docNo);
    return out;
}

// Pins the exact statement text, so a change in spacing, column order or limit fails here even if
// the result would be the same.
TEST(RecentInvoices, TheQueryIsTheCashiersOwnWordForWord) {
    DataScopes none;
    RecentInvoicesQuery q{.shiftId = 4, .shiftOnly = true, .search = " 05% "};
    const auto s = recentInvoicesSql(none, q);
    EXPECT_EQ(s.sql,
              "SELECT i.id, i.doc_no, i.kind, i.doc_date, i.net_total, i.payment_method, i.created_at, "
              "COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), p.name) AS partner FROM invoices i "
              "LEFT JOIN partners p ON p.id = i.partner_id WHERE i.kind IN ('sale', 'sale_return', 'quote') AND "
              "i.shift_id = ? AND (i.doc_no LIKE ? OR COALESCE(NULLIF(i.buyer_name, ''), NULLIF(i.buyer_phone, ''), "
              "p.name) LIKE ? OR COALESCE(NULLIF(i.buyer_phone, ''), p.mobile) LIKE ?) ORDER BY i.id DESC LIMIT 60");
    // One argument for the shift and three for the search, which is matched against the number,
    // the shown partner and the phone. The spaces around the typed text are trimmed before the
    // wildcards are added.
    ASSERT_EQ(s.args.size(), 4u);
    EXPECT_EQ(s.args[1].toText(), "%05%%");  // the typed wildcard is used as typed
    // Without a shift id the filter never applies.
    EXPECT_EQ(recentInvoicesSql(none, {.shiftId = std::nullopt, .shiftOnly = true}).args.size(), 0u);
}

TEST(RecentInvoices, ListsTheLatestSixtyOfTheThreeKindsOfThisBranchAndShift) {
    TradeBook book;
    // 62 sales in shift 7, two more than the limit by themselves. With the quote and the return
    // added later, the list holds R1, Q1 and the 58 newest sales, S61 down to S4.
    for (int i = 0; i < 62; ++i) insert(book, {"sale", "S" + std::to_string(i), 10, {}, 7});
    // The purchase and the sale order are of kinds the list leaves out. The sale order's number
    // contains an O, which the later search relies on.
    insert(book, {"purchase", "P1", 10});
    insert(book, {"sale_order", "O1", 10});
    insert(book, {"sale", "OLD", 10, {}, 6});
    insert(book, {"quote", "Q1", 10, {}, 7});
    insert(book, {"sale_return", "R1", 4, {}, 7, 2});  // another branch
    DataScopes scopes;
    // The default scopes name no branch, so the return of branch 2 is listed and, as the newest
    // row, comes first.
    auto rows = loadRecentInvoices(&book.db(), scopes, {.shiftId = 7, .shiftOnly = true});
    ASSERT_EQ(rows.size(), 60u);
    EXPECT_EQ(rows[0].docNo, "R1");
    EXPECT_EQ(rows[1].docNo, "Q1");
    EXPECT_EQ(rows[2].docNo, "S61");
    // All the shifts: the sale of an earlier shift appears; other kinds never do.
    rows = loadRecentInvoices(&book.db(), scopes, {.shiftId = 7, .shiftOnly = false, .search = "O"});
    // O1 contains the letter too, but its kind keeps it out; OLD appears because the shift filter
    // is off.
    EXPECT_EQ(numbers(rows), std::vector<std::string>{"OLD"});
    // A user bound to branch 1 does not see the other branch's return.
    scopes.branchId = 1;
    // Searching for R1 by number makes the branch limit the only thing that can hide it.
    rows = loadRecentInvoices(&book.db(), scopes, {.shiftId = 7, .shiftOnly = true, .search = "R1"});
    EXPECT_TRUE(rows.empty());
    // The list treats a null gateway as an error, while recentInvoicePhone answers it with an
    // empty text.
    EXPECT_THROW(loadRecentInvoices(nullptr, scopes, {}), DbException);
}

// The phone typed on a document takes the place of the customer's mobile in the search, and the
// typed buyer name or phone takes the place of the customer's name in the row.
TEST(RecentInvoices, ASearchFindsTheBuyerPhoneOrTheCustomersMobile) {
    TradeBook book;
    book.db().execute("UPDATE partners SET mobile = '0559990000', name = 'شركة النور' WHERE id = ?", {book.customer()});
    insert(book, {"sale", "A1", 10, book.customer(), {}, {}, "", "0501112222"});  // walk-in credit, typed phone
    insert(book, {"sale", "A2", 10, book.customer()});                             // the customer's own mobile
    insert(book, {"sale", "A3", 10, {}, {}, {}, "سالم"});
    const DataScopes scopes;
    const auto byPhone = loadRecentInvoices(&book.db(), scopes, {.search = "0501112"});
    EXPECT_EQ(numbers(byPhone), std::vector<std::string>{"A1"});
    // A1 belongs to the same customer, yet it is not found by this mobile, because its own typed
    // phone is the one compared.
    const auto byMobile = loadRecentInvoices(&book.db(), scopes, {.search = "559990"});
    EXPECT_EQ(numbers(byMobile), std::vector<std::string>{"A2"});
    const auto all = loadRecentInvoices(&book.db(), scopes, {});
    ASSERT_EQ(all.size(), 3u);
    // Rows come newest first, so index 0 is A3 and index 2 is A1.
    EXPECT_EQ(all[0].partner, std::optional<std::string>("سالم"));
    EXPECT_EQ(all[1].partner, std::optional<std::string>("شركة النور"));
    // A1 has a customer with a name, but the shown text tries buyer name, then buyer phone, then
    // customer name, so the typed phone wins.
    EXPECT_EQ(all[2].partner, std::optional<std::string>("0501112222"));
}

// A sale paid in cash and card is stored as "cash" with a row per way: its row names both ways.
TEST(RecentInvoices, ASalePaidInSeveralWaysNamesThemAll) {
    TradeBook book;
    const std::int64_t split = insert(book, {"sale", "A1", 57.5});
    const std::int64_t card = insert(book, {"sale", "A2", 10, {}, {}, {}, "", "", "2026-03-07T21:05:00.000", "card"});
    const std::int64_t one = insert(book, {"sale", "A3", 10});
    // Three invoices with two payment rows each: A1 splits 57.5 into 30 cash and 27.5 card, A2 has
    // a zero cash row beside its card row, and A3 was paid in cash twice.
    book.db().execute("INSERT INTO invoice_payments (invoice_id, method, amount) VALUES (?, 'cash', 30), (?, 'card', 27.5), "
                      "(?, 'cash', 0), (?, 'card', 10), (?, 'cash', 4), (?, 'cash', 6)",
                      {split, split, card, card, one, one});
    const auto rows = loadRecentInvoices(&book.db(), DataScopes{}, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(recentPaymentTitle(rows[2]), "نقداً + بطاقة");
    EXPECT_EQ(recentPaymentTitle(rows[1]), "بطاقة") << "a way that took nothing is not named";
    // Two cash rows of 4 and 6 name the way once, not twice.
    EXPECT_EQ(recentPaymentTitle(rows[0]), "نقداً");
}

// A WhatsApp send starts from the phone typed on the document, else the customer's mobile, else nothing.
TEST(RecentInvoices, AWhatsAppSendStartsFromTheTypedPhoneElseTheCustomersMobile) {
    // A1 and A2 share one customer, so the differing answers come only from the phone typed on A1.
    // A3 has a buyer name but neither phone nor customer.
    TradeBook book;
    book.db().execute("UPDATE partners SET mobile = '0559990000' WHERE id = ?", {book.customer()});
    const std::int64_t typed = insert(book, {"sale", "A1", 10, book.customer(), {}, {}, "", "0501112222"});
    const std::int64_t own = insert(book, {"sale", "A2", 10, book.customer()});
    const std::int64_t walkIn = insert(book, {"sale", "A3", 10, {}, {}, {}, "سالم"});
    EXPECT_EQ(recentInvoicePhone(&book.db(), typed), "0501112222");
    EXPECT_EQ(recentInvoicePhone(&book.db(), own), "0559990000");
    EXPECT_EQ(recentInvoicePhone(&book.db(), walkIn), "");
    // An id that matches no invoice gives an empty text, the same as an invoice without a phone.
    EXPECT_EQ(recentInvoicePhone(&book.db(), walkIn + 100), "");
    EXPECT_EQ(recentInvoicePhone(nullptr, typed), "");
}

// Returns are stored with positive amounts, so the sign comes from the kind. A list holding only a
// return of 20 totals -20, and the result is not held at zero.
TEST(RecentInvoices, TheTotalIsSalesLessReturnsWithoutQuotations) {
    const struct {
        std::vector<std::pair<std::string, double>> docs;
        double total;
    } cases[] = {
        {{{"sale", 100}, {"sale", 50.5}}, 150.5},
        {{{"sale", 100}, {"sale_return", 30}}, 70},
        {{{"sale", 100}, {"quote", 999}}, 100},
        {{{"sale_return", 20}}, -20},
        {{}, 0},
    };
    for (const auto& c : cases) {
        std::vector<RecentInvoiceRow> rows;
        // Only the kind and the amount are set, which is all the total depends on.
        for (const auto& [kind, net] : c.docs) rows.push_back({.kind = kind, .netTotal = net});
        EXPECT_DOUBLE_EQ(recentInvoicesTotal(rows), c.total);
    }
}

TEST(RecentInvoices, EachRowOffersItsOwnActions) {
    const RecentInvoiceRow sale{.kind = "sale"}, ret{.kind = "sale_return"}, quote{.kind = "quote"};
    // The four expected flags stand for convert, return, WhatsApp and reprint, in that order. A
    // sale with the return right gives {false, true, true, true}; switching WhatsApp off and
    // taking the reprint right away leaves only the return. The return and quote rows are given
    // the return right as well, to show that the kind alone withholds that button.
    const struct {
        RecentInvoiceRow row;
        bool mayReturn, waOff, mayReprint;
        RecentRowActions expected;
    } cases[] = {
        {sale, true, false, true, {false, true, true, true}},
        {sale, false, false, true, {false, false, true, true}},
        {sale, true, true, false, {false, true, false, false}},
        {ret, true, false, true, {false, false, false, true}},
        {quote, true, false, true, {true, false, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recentRowActions(c.row, c.mayReturn, c.waOff, c.mayReprint), c.expected) << c.row.kind;
}

// The time is cut from the creation stamp and written on a 12-hour clock, so 21:05 becomes 9:05
// with the evening mark. Without a stamp the document date stands alone.
TEST(RecentInvoices, RowTextsFallBackAsTheCashierExpects) {
    RecentInvoiceRow r{.docDate = "2026-03-07", .createdAt = "2026-03-07T21:05:00.000"};
    EXPECT_EQ(recentInvoiceWhen(r), "2026-03-07 · 9:05 م");
    r.createdAt = "";
    EXPECT_EQ(recentInvoiceWhen(r), "2026-03-07");
    // Two stored names, bank and transfer, share one title, and an unknown method such as "x"
    // falls back to the cash title.
    const std::pair<const char*, const char*> titles[] = {
        {"credit", "آجل"}, {"card", "بطاقة"}, {"bank", "تحويل"}, {"transfer", "تحويل"}, {"check", "شيك"}, {"x", "نقداً"}};
    for (const auto& [method, title] : titles) EXPECT_EQ(recentPaymentTitle(method), title) << method;
    EXPECT_EQ(recentKindBadge("sale_return"), "مرتجع");
    EXPECT_EQ(recentKindBadge("quote"), "عرض سعر");
    EXPECT_EQ(recentKindBadge("sale"), "فاتورة");
}

// ---- Quotes and the preview ----

CashierSetup setupFor(TradeBook& book) {
    // A setup with every right granted and a signed-in user, so no test below is stopped by
    // permissions. It holds a pointer to the book's gateway, so the book must outlive the state
    // built from it.
    CashierSetup s;
    s.gateway = &book.db();
    s.context = book.context();
    s.terminal = "T1";
    s.rights.may = [](std::string_view) { return true; };
    s.rights.signedIn = true;
    return s;
}

// Puts one line and all the cart's extras into the state, so the tests can see what a save stores,
// clears or keeps. Two pieces at 50 with 15 percent tax make a gross of 115, and the discount of
// 11.5 is a tenth of it.
void fill(CashierScreenState& state, TradeBook& book, std::int64_t item) {
    state.setSaleWarehouse(1);
    DocumentLine l = testing::itemLine(item, 2, 50, 15);
    state.addLine(l);
    state.setWalkInName("سالم");
    state.setWalkInMobile("0501112222");
    state.setDocumentDiscount(true, 11.5);
    state.setOrderNote("يسلّم غداً");
    (void)book;
}

TEST(CartQuotes, AQuoteIsSavedNumberedWithTheBuyerAndTheCartEmptiesButKeepsTheCustomer) {
    TradeBook book(std::map<std::string, std::string>{{"tax.enabled", "1"}});
    const std::int64_t item = book.addItem("I1");
    CashierScreenState state(setupFor(book));
    fill(state, book, item);
    // The customer has a name of its own, so finding the typed name in the stored row proves that
    // the typed one is used.
    Partner walkIn;
    walkIn.id = book.customer();
    walkIn.name = "عميل قطاعي";
    walkIn.is_retail = true;
    state.setCustomer(walkIn);
    state.setOpenShiftId(9);
    // The figures are taken before the save, because a successful save empties the lines they are
    // computed from.
    const CartFigures f = computeCartFigures(state.lines(), true, 11.5, 0);
    RecordingEInvoiceQueue queue;

    const SavedQuote saved = saveCartAsQuote(state, &queue);
    ASSERT_GT(saved.id, 0);
    EXPECT_FALSE(saved.docNo.empty());
    const Rows rows = book.rows("SELECT * FROM invoices WHERE id = ?", {saved.id});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("kind"), "quote");
    EXPECT_EQ(rows[0].text("doc_no"), saved.docNo);
    EXPECT_EQ(rows[0].text("payment_method"), "cash");
    EXPECT_EQ(rows[0].text("buyer_name"), "سالم");
    EXPECT_EQ(rows[0].text("buyer_phone"), "0501112222");
    // The quote keeps the open shift, which is what lets it appear in the list when that list is
    // limited to the shift.
    EXPECT_EQ(toIntOrZero(rows[0]["shift_id"]), 9);
    EXPECT_NEAR(toDoubleOrZero(rows[0]["discount_value"]), f.discountShareBeforeTax, 1e-9);
    EXPECT_NEAR(toDoubleOrZero(rows[0]["net_total"]), fromHalalas(f.netDueHalalas), 0.005);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals"), 0);  // an offer posts nothing
    // Lines, discount and note go with the saved quote, while the chosen customer stays for the
    // next cart.
    EXPECT_FALSE(state.hasLines());
    EXPECT_EQ(state.discountValue(), 0);
    EXPECT_FALSE(state.orderNote());
    ASSERT_TRUE(state.customer());
    EXPECT_EQ(state.customer()->id, book.customer());
    EXPECT_EQ(quoteSavedText(saved.docNo), "حُفظ عرض السعر رقم " + saved.docNo);
}

TEST(CartQuotes, AnEmptyCartOrAFailedSaveKeepsEverything) {
    TradeBook book;
    CashierScreenState empty(setupFor(book));
    // With no line there is nothing to offer, so the save is refused with a ValidationError.
    EXPECT_THROW(saveCartAsQuote(empty), ValidationError);

    const std::int64_t item = book.addItem("I1");
    testing::FailingGateway failing(book.db());
    CashierSetup s = setupFor(book);
    // The gateway has to be swapped before the state is built, since the state takes its setup in
    // the constructor.
    s.gateway = &failing;
    CashierScreenState state(s);
    fill(state, book, item);
    // Taken after the item is added and the cart filled, so any difference later can only come
    // from the save.
    const std::string before = book.file().dump();
    // Breaks the save off partway. The caller sees a ValidationError, and the equal dump shows
    // that nothing written before the failure remains.
    failing.failAt(3);
    EXPECT_THROW(saveCartAsQuote(state), ValidationError);
    EXPECT_EQ(book.file().dump(), before);
    EXPECT_EQ(state.lines().size(), 1u);
    // The busy mark has to be released on failure as well, or the state would still count as busy
    // after the error.
    EXPECT_FALSE(state.busy());
}

TEST(CartQuotes, APreviewNumbersNothingAndSavesNothing) {
    TradeBook book;
    const std::int64_t item = book.addItem("I1");
    CashierScreenState state(setupFor(book));
    fill(state, book, item);
    const std::string before = book.file().dump();
    const TradeDocument preview = previewFromCart(state, 1);
    EXPECT_EQ(preview.kind, "sale");
    EXPECT_EQ(preview.doc_no, "معاينة");
    // The preview carries a fixed word in place of a number and belongs to no shift.
    EXPECT_FALSE(preview.shift_id);
    PrintContext context;
    context.gateway = &book.db();
    context.ledger = book.context().ledger;
    context.signedInFullName = "أحمد";
    const DocumentPrintData data = buildUnsavedPrintData(context, preview);
    EXPECT_EQ(data.document.doc_no, "معاينة");
    EXPECT_EQ(data.userName, "أحمد");
    // The print data gets its warehouse name although the document was never stored.
    EXPECT_FALSE(data.warehouseName.empty());
    EXPECT_EQ(book.file().dump(), before);  // no document, no number drawn, no sequence moved
    EXPECT_EQ(state.lines().size(), 1u);
    // A context without a gateway cannot look anything up, so building the print data throws.
    PrintContext none;
    EXPECT_THROW(buildUnsavedPrintData(none, preview), DbException);
}

// The breakdown's expected net profit is the totals tile's figure for the same cart.
TEST(CartProfit, TheBreakdownSubtractsTheDocumentDiscountShare) {
    // Two cartons of 12 at 60 each, with a piece cost of 4, earn 2 × (60 − 48) = 24 before any
    // discount. With 15 percent tax the gross is 138.
    DocumentLine l = testing::itemLine(1, 2, 60, 15);
    l.unit_factor = 12;
    const std::map<std::int64_t, double> costs{{1, 4}};
    // No discount, a tenth of the gross, and an amount above the gross. The expected profit reads
    // the share from the cart figures instead of a fixed number, so the rule is that both sides
    // use the same share, however large the typed discount.
    for (double discount : {0.0, 13.8, 200.0}) {
        const CartFigures f = computeCartFigures({l}, true, discount, 0);
        const auto b = profitBreakdown({l}, costs, f.discountShareBeforeTax);
        EXPECT_DOUBLE_EQ(b.linesProfit, 24);
        EXPECT_NEAR(b.profit, 24 - f.discountShareBeforeTax, 1e-9) << discount;
        EXPECT_DOUBLE_EQ(cartProfit({l}, costs, f.discountShareBeforeTax), b.profit);
    }
    // 13.8 off a gross of 138 is a tenth: 12 before tax.
    EXPECT_NEAR(computeCartFigures({l}, true, 13.8, 0).discountShareBeforeTax, 12, 1e-9);
}

}  // namespace
}  // namespace tesvar
