/*
 * Commits cart sales through PosSaleCommitter on a test book and judges them by the rows written,
 * or by comparing a dump of the file before and after. The cart lines go through
 * computeCartFigures, cartSale turns the figures into a document, and a request joins that
 * document to a cart token and a terminal. Failures are brought in through a gateway that breaks
 * at a chosen statement, a queue that throws and follow-ups that throw. The walk-in credit
 * customer and the drug events are also tested by calling their functions directly.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "accounting/common/amounts.h"
#include "inventory/catalogue/drug_movements.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/checkout/pos_sale_commit.h"
#include "pos/checkout/split_payment.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// An e-invoice queue that fails on each submission, used to show that this failure becomes a
// warning on a sale that stays saved.
struct ThrowingQueue : EInvoiceQueue {
    void queueZatcaSubmission(std::int64_t) override { throw DbException("الخادم لا يرد"); }
};

// A sale of the cart as the cashier pays it: the figures' discount share and added charge, the paid amount.
TradeDocument cartSale(const std::vector<DocumentLine>& lines, const CartFigures& f, const std::string& method,
                       const std::vector<DocumentPayment>& payments = {}) {
    TradeDocument d = doc("sale", lines);
    // The discount and the extra value come from the figures, so f must have been computed from
    // the same lines as the document, or the saved net will not match the net due.
    d.discount_value = f.discountShareBeforeTax;
    d.extra_value = f.extraValue;
    d.payment_method = method;
    d.payments = payments;
    // The paid amount is worked out in whole halalas and converted once at the end. An unsplit
    // cash sale is paid in full, while an unsplit credit sale gets 0.
    d.paid_amount = fromHalalas(salePaidAmount(method, payments, f.netDueHalalas));
    return d;
}

struct Book {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}}};
    std::int64_t item = book.addItem("A");
    // The parent account for customers. Creating the walk-in credit customer depends on it, and
    // one test deletes it to provoke the refusal.
    std::int64_t customersParent = book.db().execute(
        "INSERT INTO accounts (code, name, level, category, party_kind) VALUES ('121', 'العملاء', 3, 'asset', 'customer')");
    // Starts empty and is handed to the code under test, which stores the walk-in customer's id in
    // it. It lives outside the database, so a rollback does not restore it.
    LedgerSettings settings;
};

TEST(PosSaleCommit, TheSavedNetIsTheNetDueAndATokenSellsOnce) {
    Book b;
    const std::vector<DocumentLine> lines{itemLine(b.item, 1, 100, 15)};
    // The line is 100 plus 15% tax, 115.00. Taking off 11.60 gives 103.40, and the further -0.40
    // gives 103.00, the 10300 halalas expected below.
    const CartFigures f = computeCartFigures(lines, true, 11.60, -0.40);
    auto documents = b.book.service();
    RecordingEInvoiceQueue queue;
    PosSaleCommitter committer(b.book.db(), *documents, &queue, b.settings, 7);
    PosSaleRequest request{cartSale(lines, f, "cash"), newCartToken(), "T1"};
    const PosSaleOutcome first = committer.commit(request);
    EXPECT_FALSE(first.alreadySaved);
    EXPECT_TRUE(first.warnings.empty());
    const Rows row = b.book.rows("SELECT net_total, paid_amount FROM invoices WHERE id = ?", {first.invoiceId});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(toHalalas(toDoubleOrZero(row.front()["net_total"])), 10300);
    EXPECT_EQ(toHalalas(toDoubleOrZero(row.front()["paid_amount"])), 10300);
    EXPECT_EQ(queue.calls(), std::vector<std::int64_t>{first.invoiceId});

    // The same cart again (a double press, a lost reply, a restart): the saved invoice, nothing new.
    const std::string before = b.book.file().dump();
    // The document is built anew and not taken from the first request, so nothing the first commit
    // may have written into it can help. The shared token is what identifies the cart.
    PosSaleRequest again{cartSale(lines, f, "cash"), request.cartToken, "T1"};
    const PosSaleOutcome second = committer.commit(again);
    EXPECT_TRUE(second.alreadySaved);
    EXPECT_EQ(second.invoiceId, first.invoiceId);
    EXPECT_EQ(second.docNo, first.docNo);
    EXPECT_EQ(b.book.file().dump(), before);
    // Still one call: a repeated cart must not be submitted for e-invoicing a second time.
    EXPECT_EQ(queue.calls().size(), 1u);
}

// Broken at each statement in turn: file, record and settings as they were; the run that goes through is whole.
TEST(PosSaleCommit, AFailureAtAnyStepLeavesFileAndCartUnchanged) {
    Book b;
    // The sale below names this quote as its source, so a complete commit also has to close it,
    // and a failed one has to leave it open.
    TradeDocument quote = doc("quote", {itemLine(b.item, 2, 50)});
    b.book.service()->saveTradeDocument(quote, std::nullopt);
    const std::vector<DocumentLine> lines{itemLine(b.item, 2, 50, 15)};
    const CartFigures f = computeCartFigures(lines, false, 0, 0);
    // The committer and the document service both write through this wrapper, while the checks
    // read through the book's own gateway and are not hit by the planned failure.
    FailingGateway failing(b.book.db());
    auto documents = b.book.service(&failing);
    PosSaleCommitter committer(failing, *documents, nullptr, b.settings, 7);
    // A credit sale with no customer set, so the commit must also create the walk-in customer.
    // That puts the customer's statements among those that can break.
    PosSaleRequest request{cartSale(lines, f, "credit"), newCartToken(), "T1", true};
    request.document.source_doc_id = quote.id;
    request.document.buyer_phone = "0500000000";
    const std::string before = b.book.file().dump();
    bool saved = false;
    int steps = 0;
    // n is the statement that breaks. Once n is past the last statement of the sale nothing
    // breaks, the commit succeeds and the loop ends. The limit of 300 keeps a sale that fails on
    // each run from looping forever. The same request and token are used throughout, so a failed
    // attempt must leave the token free for the next one.
    for (int n = 1; n < 300 && !saved; ++n) {
        failing.failAt(n);
        try {
            committer.commit(request);
            saved = true;
            steps = n;
        } catch (const DbException&) {
            ASSERT_EQ(b.book.file().dump(), before) << "step " << n;
            // A rollback restores the database but not objects in memory. The id, number, customer
            // and settings must therefore be put back separately, or the next attempt would start
            // from an invoice and a customer that do not exist.
            ASSERT_FALSE(request.document.id) << "step " << n;
            ASSERT_TRUE(request.document.doc_no.empty()) << "step " << n;
            ASSERT_FALSE(request.document.partner_id) << "step " << n;
            ASSERT_TRUE(b.settings.empty()) << "step " << n;
        }
    }
    ASSERT_TRUE(saved);
    // Guards the loop itself: if the commit went through after very few statements, the failures
    // would have covered almost nothing.
    EXPECT_GT(steps, 5);
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM pos_cart_commits WHERE cart_token = ?", {request.cartToken}), 1);
    EXPECT_EQ(b.book.rows("SELECT status FROM invoices WHERE id = ?", {*quote.id}).front().text("status"), "closed");
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM partners WHERE name = ?", {std::string(kWalkInCreditPartnerName)}), 1);
    // Debits and credits are compared as doubles, hence the small tolerance.
    EXPECT_NEAR(b.book.trialDifference(), 0, 1e-6);
}

TEST(PosSaleCommit, WalkInCreditCustomerIsMadeOnceAndLinked) {
    Book b;
    DataGateway& g = b.book.db();
    // Counted up front so that the later check measures the increase and does not depend on what
    // partners the fixture already has.
    const std::int64_t partners0 = b.book.count("SELECT COUNT(*) FROM partners");
    const std::int64_t first = walkInCreditPartnerId(g, b.settings);
    const Rows made = b.book.rows("SELECT name, account_id FROM partners WHERE id = ?", {first});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front().text("name"), kWalkInCreditPartnerName);
    const auto account = toOptionalId(made.front()["account_id"]);
    ASSERT_TRUE(account);
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM payment_links WHERE method = 'credit' AND account_id = ? AND label = 'آجل'",
                           {*account}), 1);
    // The id is kept as text in the settings map; the check on the settings table further down
    // covers the stored copy.
    EXPECT_EQ(b.settings.at("pos.walkin_credit_partner"), std::to_string(first));
    // The second finds it through the link.
    EXPECT_EQ(walkInCreditPartnerId(g, b.settings), first);
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM partners"), partners0 + 1);

    // A stored customer that was deleted while "credit" has no account: a new one replaces the setting.
    g.execute("DELETE FROM payment_links");
    // The settings map still holds the deleted id at this point, so the function cannot simply
    // return it and has to find out that the partner is gone.
    g.execute("DELETE FROM partners WHERE id = ?", {first});
    const std::int64_t replaced = walkInCreditPartnerId(g, b.settings);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(b.book.rows("SELECT v FROM settings WHERE k = 'pos.walkin_credit_partner'").front().text("v"),
              std::to_string(replaced));

    // "credit" linked to an account with no customer: one is made on that account, named after it.
    const std::int64_t own = g.execute("INSERT INTO accounts (code, name, level, category) VALUES ('1299', 'ذمم نقطة البيع', 4, 'asset')");
    // An UPDATE needs an existing row. It relies on the previous call having made the 'credit'
    // link again after the table was emptied.
    g.execute("UPDATE payment_links SET account_id = ? WHERE method = 'credit'", {own});
    const std::int64_t onAccount = walkInCreditPartnerId(g, b.settings);
    EXPECT_EQ(b.book.rows("SELECT name FROM partners WHERE id = ?", {onAccount}).front().text("name"), "ذمم نقطة البيع");
    // The new customer takes over the linked account; a second account with the same code would
    // split its balance.
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM accounts WHERE code = '1299'"), 1);
}

TEST(PosSaleCommit, NoWalkInCreditCustomerWithoutAnAccount) {
    Book b;
    b.book.db().execute("DELETE FROM accounts WHERE id = ?", {b.customersParent});
    const std::string before = b.book.file().dump();
    try {
        // The call runs in a transaction so that the exception rolls back whatever was written
        // before the missing parent account was noticed. The dump comparison below depends on
        // this.
        b.book.db().transaction([&] { walkInCreditPartnerId(b.book.db(), b.settings); });
        FAIL() << "made a customer without an account";
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kNoCustomersParentAccount);
    }
    EXPECT_EQ(b.book.file().dump(), before);
}

TEST(PosSaleCommit, FollowUpsAfterTheCommitReportTheirOwnFailure) {
    Book b;
    const std::vector<DocumentLine> lines{itemLine(b.item, 1, 20)};
    const CartFigures f = computeCartFigures(lines, false, 0, 0);
    auto documents = b.book.service();
    ThrowingQueue queue;
    PosSaleCommitter committer(b.book.db(), *documents, &queue, b.settings, 7);
    PosSaleRequest request{cartSale(lines, f, "cash"), newCartToken(), "T1"};
    bool printed = false;
    // Each follow-up is a phrase and an action that receives the invoice id. The phrase completes
    // the warning sentence if the action throws. The first one throws here and the second must
    // still run, which printed shows.
    const PosSaleOutcome out = committer.commit(
        request, {{"إرسالها بواتساب", [](std::int64_t) { throw std::runtime_error("لا اتصال"); }},
                  {"طباعتها", [&](std::int64_t) { printed = true; }}});
    EXPECT_GT(out.invoiceId, 0);
    EXPECT_TRUE(printed);
    ASSERT_EQ(out.warnings.size(), 2u);
    // rfind with position 0 tests for a prefix. The two warnings come in the order of the work:
    // the e-invoice queue first, then the follow-up.
    EXPECT_EQ(out.warnings[0].rfind("حُفظت الفاتورة رقم " + out.docNo + " وتعذّر تسليمها للفوترة الإلكترونية: ", 0), 0u);
    EXPECT_EQ(out.warnings[1], "حُفظت الفاتورة رقم " + out.docNo + " وتعذّر إرسالها بواتساب: لا اتصال");
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

TEST(PosSaleCommit, ASaveRefusedByTheDocumentRulesSavesNothing) {
    Book b;
    auto documents = b.book.service();
    PosSaleCommitter committer(b.book.db(), *documents, nullptr, b.settings, 7);
    // A sale without lines is refused by the document service with PostingError, and the committer
    // lets that exception through to the caller.
    PosSaleRequest request{doc("sale", {}), newCartToken(), "T1"};
    const std::string before = b.book.file().dump();
    EXPECT_THROW(committer.commit(request), PostingError);
    EXPECT_EQ(b.book.file().dump(), before);
    PosSaleRequest noToken{doc("sale", {itemLine(b.item, 1, 1)}), "", "T1"};
    EXPECT_THROW(committer.commit(noToken), ValidationError);
}

// A sale of a medicine leaves its track-and-trace events in the sale's own transaction: one per scanned pack
// of its lines and one of the GTIN alone for what the packs do not cover; a pack sold before refuses the whole
// sale, and nothing of it is written.
TEST(PosSaleCommit, ADrugSaleRecordsItsPackEventsInTheSale) {
    Book b;
    const std::int64_t drug = b.book.addItem("D");
    b.book.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, '06287012345679')", {drug});
    // Three packs of the drug are sold and two are scanned below, which leaves 3 - 2 = 1 for an
    // event without a serial. The second line has no drug code and produces no event.
    const std::vector<DocumentLine> lines{itemLine(drug, 3, 20, 15), itemLine(b.item, 1, 100, 15)};
    const CartFigures f = computeCartFigures(lines, false, 0, 0);
    auto documents = b.book.service();
    PosSaleCommitter committer(b.book.db(), *documents, nullptr, b.settings, 7);
    PosSaleRequest request{cartSale(lines, f, "cash"), newCartToken(), "T1"};
    request.drugPacks = {DrugPack{.gtin = "06287012345679", .serial = "S1"}, DrugPack{.gtin = "06287012345679", .serial = "S2"}};
    const PosSaleOutcome sold = committer.commit(request);
    // COALESCE turns a missing serial into empty text for the comparison, and the order by id
    // matches the expected lists: scanned packs first, then the remainder.
    const Rows events = b.book.rows(
        "SELECT event, gtin, COALESCE(serial, '') AS serial, item_id, qty, ref_type, ref_id, status FROM rasd_events ORDER BY id");
    ASSERT_EQ(events.size(), 3u);
    const std::vector<std::string> serials{"S1", "S2", ""};
    const std::vector<double> quantities{1, 1, 1};
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].text("event"), "dispense");
        EXPECT_EQ(events[i].text("gtin"), "06287012345679");
        EXPECT_EQ(events[i].text("serial"), serials[i]);
        EXPECT_EQ(toIntOrZero(events[i]["item_id"]), drug);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(events[i]["qty"]), quantities[i]);
        EXPECT_EQ(events[i].text("ref_type"), "sale_invoice");
        EXPECT_EQ(toIntOrZero(events[i]["ref_id"]), sold.invoiceId);
        EXPECT_EQ(events[i].text("status"), "pending");
    }

    // A second cart with the pack S2 again: refused whole, the file as it was.
    const std::string before = b.book.file().dump();
    // This cart has its own new token, so it is not taken for a repeat of the first sale, and the
    // refusal comes from the pack S2.
    PosSaleRequest again{cartSale({itemLine(drug, 1, 20, 15)}, computeCartFigures({itemLine(drug, 1, 20, 15)}, false, 0, 0), "cash"),
                         newCartToken(), "T1"};
    again.drugPacks = {DrugPack{.gtin = "06287012345679", .serial = "S2"}};
    EXPECT_THROW(committer.commit(again), PackAlreadyDispensed);
    EXPECT_EQ(b.book.file().dump(), before);
}

// The events of a saved document, as the editor records them (no packs): one per drug and GTIN with the whole
// base quantity; none for a document without drug lines; a return records returns; recording a document
// again replaces its pending events.
TEST(InvoiceDrugMovements, OneEventPerDrugWithItsBaseQuantity) {
    Book b;
    const std::int64_t drug = b.book.addItem("D");
    b.book.db().execute("INSERT INTO drug_codes (item_id, gtin) VALUES (?, '06287012345679')", {drug});
    auto documents = b.book.service();
    DocumentLine boxes = itemLine(drug, 2, 200);
    // Two boxes of 10 are 20 base units. With the 5 sold singly on another line, the drug's one
    // event carries 25.
    boxes.unit_factor = 10;
    TradeDocument sale = doc("sale", {boxes, itemLine(drug, 5, 20), itemLine(b.item, 1, 100)});
    const std::int64_t saleId = documents->saveTradeDocument(sale, std::nullopt);
    TradeDocument plain = doc("sale", {itemLine(b.item, 1, 100)});
    const std::int64_t plainId = documents->saveTradeDocument(plain, std::nullopt);

    auto& db = b.book.db();
    EXPECT_EQ(recordInvoiceDrugMovements(db, plainId, {}, false, "2025-01-01T10:00:00.000"), 0);
    // Both documents are saved by now, so this also shows that saving through the document service
    // writes no drug events by itself.
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM rasd_events"), 0);
    EXPECT_EQ(recordInvoiceDrugMovements(db, saleId, {}, false, "2025-01-01T10:00:00.000"), 1);
    // The result is the number of events recorded by this call. It is 1 again although the table
    // still holds one row, because the earlier pending event was replaced.
    EXPECT_EQ(recordInvoiceDrugMovements(db, saleId, {}, false, "2025-01-01T10:05:00.000"), 1);
    Rows events = b.book.rows("SELECT event, qty, ref_type FROM rasd_events");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text("event"), "dispense");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(events[0]["qty"]), 25);
    EXPECT_EQ(events[0].text("ref_type"), "sale_invoice");

    // The same invoice id is recorded as a return. The pending dispense event stays beside the new
    // one, so replacement does not reach across from sales to returns.
    EXPECT_EQ(recordInvoiceDrugMovements(db, saleId, {}, true, "2025-01-02T10:00:00.000"), 1);
    events = b.book.rows("SELECT event, ref_type FROM rasd_events ORDER BY id");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].text("event"), "return");
    EXPECT_EQ(events[1].text("ref_type"), "sale_return");
}

}  // namespace
}  // namespace tesvar
