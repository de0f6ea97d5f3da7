// What a document stores is what it refunds and posts through the synced gateway of two devices too: a cash
// sale returned a unit at a time on both devices, one of them offline for a piece, and a sale edited on one
// device after the other returned it in parts. The server's accounts end where the documents say.

#include <gtest/gtest.h>

#include "accounting/posting/document_figures.h"
#include "core/format/money.h"
#include "trade/documents/return_source.h"
#include "trade/documents/tests/synced_company.h"

namespace tesvar::testing {
namespace {

// Drives sales, returns and edits through simulated devices of one company, then reads the server
// database directly, so the checks see what arrived there and not a device's view. The account
// helper sums debit less credit in whole halalas, over the company or one document's journal, and
// gives 0 when no line matches. Returns are built from the database of the device that makes them,
// so a device catches up before it relies on another's work. A test that ends on the cash account
// compares with its opening balance, while the other accounts are expected to end at zero.
Halalas serverAccount(SyncedCompany& company, const std::string& code, std::optional<std::int64_t> doc = std::nullopt) {
    std::string sql = "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN accounts a ON a.id = "
                      "jl.account_id JOIN journals j ON j.id = jl.journal_id WHERE a.code = ?";
    Args args{code};
    if (doc) {
        sql += " AND j.source_id = ?";
        args.push_back(*doc);
    }
    return toHalalas(queryDouble(*company.direct, sql, args));
}

// Quantities run one per source line, in the sale's order. The picker works from this device's
// database as it stands at the call, and the result is an unsaved return: the caller sets any paid
// amount and saves it.
TradeDocument pickedOn(SyncedCompany::Device& d, std::int64_t sale, std::vector<double> quantities) {
    ReturnSourcePicker picker(*d.db, {"sale"});
    picker.openSourceInvoice(sale);
    return returnDocumentFromChoice(*d.db, picker.choose(quantities), "sale_return");
}

TEST(StoredIsPostedSynced, CashPiecesOnTwoDevicesOneOfflineRefundAndPostWhatTheyStore) {
    SyncedCompany company{{{"sales.allow_oversell", "1"}}};
    auto a = company.device(3);
    auto b = company.device(4);
    const std::int64_t item = company.items.front();
    const Halalas opening = serverAccount(company, "1311");
    TradeDocument sale = doc("sale", {itemLine(item, 4, 7.35, 15)});
    sale.payment_method = "cash";
    a.documents->saveTradeDocument(sale, std::nullopt);
    std::vector<std::int64_t> pieces;
    auto giveBack = [&](SyncedCompany::Device& d) {
        TradeDocument r = pickedOn(d, *sale.id, {1});
        // The refund is the picked document's own net, not a quarter of the sale. The sale's VAT
        // is 4.41, so the second piece carries 1.11 where the others carry 1.10, and pays 8.46
        // against 8.45.
        r.paid_amount = documentNetTotal(r);
        // An empty message means the save was accepted. A fatal assertion inside a lambda leaves
        // only the lambda, so the test itself would go on to the later steps.
        ASSERT_EQ(refusalMessage([&] { d.documents->saveTradeDocument(r, std::nullopt); }), "");
        pieces.push_back(*r.id);
    };
    giveBack(a);
    // The second device needs the sale and its first piece before it can work out what is still
    // returnable.
    ASSERT_TRUE(catchUp(b));
    giveBack(b);
    ASSERT_TRUE(b.db->switchToDeviceCopy());
    giveBack(b);
    // The piece saved on the device copy has to reach the server before the first device catches
    // up; otherwise the last piece would be worked out without it.
    ASSERT_TRUE(linkBack(b));
    ASSERT_TRUE(catchUp(a));
    giveBack(a);
    const Rows returns = company.direct->query(
        "SELECT id, net_total, paid_amount, tax_value FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ? ORDER BY id",
        {*sale.id});
    // Four rows show that the offline piece arrived, and arrived once.
    ASSERT_EQ(returns.size(), 4u);
    Halalas refunded = 0;
    for (const Row& r : returns) {
        const std::int64_t id = r.integer("id");
        const auto f = loadDocumentFigures(*company.direct, id);
        ASSERT_TRUE(f);
        EXPECT_EQ(toHalalas(r.number("net_total")), f->payable());
        EXPECT_EQ(toHalalas(r.number("paid_amount")), f->payable());
        // A return credits the drawer and debits 42 and 224, so only the drawer's balance is
        // negated to compare with positive figures.
        EXPECT_EQ(-serverAccount(company, "1311", id), f->payable());
        EXPECT_EQ(serverAccount(company, "42", id), f->own.net);
        EXPECT_EQ(serverAccount(company, "224", id), f->own.vat);
        refunded += toHalalas(r.number("paid_amount"));
    }
    // 4 × 7.35 is 29.40, plus 4.41 VAT: 33.81. Four equal refunds of 8.45 would give 33.80 and
    // leave a halala in the drawer.
    EXPECT_EQ(refunded, 3381);
    EXPECT_EQ(serverAccount(company, "1311"), opening);
    EXPECT_EQ(serverAccount(company, "224"), 0);
    EXPECT_EQ(serverAccount(company, "411") + serverAccount(company, "42"), 0);
}

TEST(StoredIsPostedSynced, ATillRoundingGoesBackWithTheLastPieceOnTheOtherDevice) {
    // 2 × 9.94 at 15 % (22.86) paid 23.00 as the till stores it: the 0.14 an untaxed added amount. One unit
    // returned on each device: the second refunds the rest of what was paid.
    SyncedCompany company{{{"sales.allow_oversell", "1"}}};
    auto a = company.device(8);
    auto b = company.device(9);
    const Halalas opening = serverAccount(company, "1311");
    TradeDocument sale = doc("sale", {itemLine(company.items.front(), 2, 9.94, 15)});
    sale.payment_method = "cash";
    sale.extra_value = 0.14;
    a.documents->saveTradeDocument(sale, std::nullopt);
    ASSERT_EQ(serverAccount(company, "1311") - opening, 2300);
    Halalas refunded = 0;
    // The order matters: the second device makes the closing return, and the pointer comparison
    // below uses that to tell the two pieces apart.
    for (SyncedCompany::Device* d : {&a, &b}) {
        ASSERT_TRUE(catchUp(*d));
        TradeDocument r = pickedOn(*d, *sale.id, {1});
        const Halalas shown = toHalalas(documentNetTotal(r));
        r.paid_amount = documentNetTotal(r);
        ASSERT_EQ(refusalMessage([&] { d->documents->saveTradeDocument(r, std::nullopt); }), "");
        const Row row = company.direct->query("SELECT net_total, paid_amount, rounding_value FROM invoices WHERE id = ?", {*r.id}).front();
        // The first piece is 9.94 + 1.49 = 11.43; the closing one adds the whole 0.14 and comes to
        // 11.57, which together make 23.00.
        EXPECT_EQ(toHalalas(row.number("rounding_value")), d == &b ? 14 : 0);
        EXPECT_EQ(toHalalas(row.number("net_total")), shown) << "what the till's question names";
        EXPECT_EQ(-serverAccount(company, "1311", *r.id), toHalalas(row.number("paid_amount")));
        refunded += toHalalas(row.number("paid_amount"));
    }
    EXPECT_EQ(refunded, 2300);
    EXPECT_EQ(serverAccount(company, "1311"), opening);
    EXPECT_EQ(serverAccount(company, "224"), 0);
    EXPECT_EQ(serverAccount(company, "411") + serverAccount(company, "42"), 0);
    EXPECT_EQ(serverAccount(company, "44"), 0);
}

TEST(StoredIsPostedSynced, AnEditOnOneDeviceKeepsWhatTheOthersReturnsTook) {
    // 3 × 154.72 at 15 % on credit, returned 1 and 1 on the second device, edited to the 2 units on the first.
    SyncedCompany company{{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}}};
    auto a = company.device(5);
    auto b = company.device(6);
    TradeDocument sale = doc("sale", {itemLine(company.items.front(), 3, 154.72, 15)});
    sale.payment_method = "credit";
    sale.partner_id = company.book.customer();
    a.documents->saveTradeDocument(sale, std::nullopt);
    ASSERT_TRUE(catchUp(b));
    Halalas given = 0;
    for (int i = 0; i < 2; ++i) {
        TradeDocument r = pickedOn(b, *sale.id, {1});
        b.documents->saveTradeDocument(r, std::nullopt);
        given += toHalalas(queryDouble(*company.direct, "SELECT net_total FROM invoices WHERE id = ?", {*r.id}));
    }
    // The sale's VAT of 69.62 splits into 23.21 and 23.20 for the two units, so the returns are
    // 177.93 and 177.92.
    EXPECT_EQ(given, 35585);
    // The editing device must hold both returns before it loads and saves the sale, since the
    // edited figures depend on what they took.
    ASSERT_TRUE(catchUp(a));
    auto edited = a.documents->loadTradeDocument(*sale.id);
    ASSERT_TRUE(edited);
    edited->lines[0].qty = 2;
    ASSERT_EQ(refusalMessage([&] { a.documents->saveTradeDocument(*edited, std::nullopt); }), "");
    // Two units charged afresh would be 309.44 + 46.42 = 355.86. The edit has to store the
    // returned 355.85, or a halala would stay on the customer.
    EXPECT_EQ(toHalalas(queryDouble(*company.direct, "SELECT net_total FROM invoices WHERE id = ?", {*sale.id})), given);
    EXPECT_EQ(serverAccount(company, "121001"), 0);
    EXPECT_EQ(serverAccount(company, "224"), 0);
    EXPECT_EQ(serverAccount(company, "411") + serverAccount(company, "42"), 0);
}

TEST(StoredIsPostedSynced, ADiscountAboveTheGoodsReachesNothingOnTheServer) {
    SyncedCompany company;
    auto a = company.device(7);
    TradeDocument d = doc("sale", {itemLine(company.items.front(), 1, 10, 15)});
    d.discount_value = 12;
    const std::int64_t invoices = queryInt(*company.direct, "SELECT COUNT(*) FROM invoices");
    // The limit named is the line's 10.00 before VAT, not 11.50. The whole message is compared, so
    // a change in its wording or amounts fails here.
    EXPECT_EQ(refusalMessage([&] { a.documents->saveTradeDocument(d, std::nullopt); }),
              "حسم المستند 12.00 أكبر من قيمة أسطره 10.00 — لا يُحفظ مستندٌ يجعله الحسم سالباً: خفّض الحسم إلى 10.00 أو أقل");
    EXPECT_EQ(queryInt(*company.direct, "SELECT COUNT(*) FROM invoices"), invoices);
}

}  // namespace
}  // namespace tesvar::testing
