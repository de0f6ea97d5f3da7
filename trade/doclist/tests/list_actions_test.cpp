/*
 * Checks deleting documents and approving drafts through DocumentListActions, against a database
 * that each test builds in a TradeBook. Documents are first saved through the book's own service,
 * then acted on through a separate DocumentListActions with its own context, so the audit rows and
 * queue entries collected here come from the list action alone. Refusals are compared by message
 * text, and after each one the stored rows and the stock must be as they were.
 */
#include <gtest/gtest.h>

#include <vector>

#include "trade/doclist/document_list_actions.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// Runs f and turns its outcome into text: the message of what it threw, or an empty string when it
// returned normally. Anything not derived from std::exception or PostingError passes through.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const PostingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Collects audit calls as "action entity id" strings, for example "delete_invoice invoices 7". The
// callback that attach installs holds this object's address, so the log must outlive every context
// and DocumentListActions built from it and must not be moved.
struct AuditLog {
    std::vector<std::string> rows;
    InventoryContext attach(InventoryContext c) {
        c.ledger.audit = [this](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                std::string_view) {
            rows.push_back(std::string(action) + " " + std::string(entity) + " " + (id ? std::to_string(*id) : ""));
        };
        return c;
    }
};

// Everything a deleted document may leave behind, counted together.
std::int64_t leftovers(TradeBook& book, std::int64_t id) {
    // The numbered parameter ?1 lets one bound id serve all five subqueries. Counts cannot be
    // negative, so a sum of 0 means that each table is empty for this document.
    return book.count("SELECT (SELECT COUNT(*) FROM invoices WHERE id = ?1) + "
                      "(SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?1) + "
                      "(SELECT COUNT(*) FROM invoice_payments WHERE invoice_id = ?1) + "
                      "(SELECT COUNT(*) FROM doc_cost_centers WHERE doc_type = 'invoice' AND doc_id = ?1) + "
                      "(SELECT COUNT(*) FROM invoice_collections WHERE invoice_id = ?1)",
                      {id});
}

TEST(DocumentDelete, PostedPurchaseGoesWithItsStockJournalPaymentsAndCostCentres) {
    TradeBook book;
    const auto item = book.addItem("A");
    auto service = book.service();
    TradeDocument d = doc("purchase", {itemLine(item, 4, 10)});
    d.payments = {{"cash", 30}, {"card", 10}};
    const auto id = service->saveTradeDocument(d, std::nullopt);
    // Read before the delete, because the invoice row that holds the journal's id goes with it.
    const auto journal = book.rows("SELECT journal_id FROM invoices WHERE id = ?", {id}).front()["journal_id"];
    book.db().execute("INSERT INTO doc_cost_centers (doc_type, doc_id, cost_center_id, amount) VALUES ('invoice', ?, 1, 40)", {id});
    // A collection row whose voucher was deleted already: nothing still collects against the document.
    book.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, 9999, 5)", {id});
    // Stock and payments must exist first, otherwise the zeros expected after the delete would
    // prove nothing.
    ASSERT_DOUBLE_EQ(book.stockQty(item), 4);
    ASSERT_GT(book.count("SELECT COUNT(*) FROM invoice_payments WHERE invoice_id = ?", {id}), 0);
    AuditLog audit;
    DocumentListActions actions(&book.db(), audit.attach(book.context()));
    EXPECT_TRUE(actions.deleteTradeDocument(id));
    EXPECT_EQ(leftovers(book, id), 0);
    EXPECT_DOUBLE_EQ(book.stockQty(item), 0);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals WHERE id = ?", {journal}), 0);
    EXPECT_NEAR(book.trialDifference(), 0, 1e-9);
    EXPECT_EQ(audit.rows, (std::vector<std::string>{"delete_invoice invoices " + std::to_string(id)}));
    // The row is gone by now, so a repeated delete reports false instead of throwing.
    EXPECT_FALSE(actions.deleteTradeDocument(id));
}

TEST(DocumentDelete, RefusalsLeaveTheDocumentWhole) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> settings;
        std::function<void(TradeBook&, std::int64_t)> prepare;
        bool withRight;
        // An empty message accepts whatever text the refusal carries, but there must still be a
        // refusal.
        std::string message;
    };
    const std::vector<Case> cases{
        {"no right", {{"sales.allow_edit_posted", "1"}}, [](TradeBook&, std::int64_t) {}, false,
         "لا تملك صلاحية حذف المستندات"},
        {"posted sale locked", {}, [](TradeBook&, std::int64_t) {}, true, ""},
        {"linked voucher", {{"sales.allow_edit_posted", "1"}},
         [](TradeBook& b, std::int64_t id) {
             // The voucher's journal really exists here, unlike the dangling 9999 in the test
             // above, and that is what makes the collection row block the delete.
             const auto j = b.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('R1', '2026-01-10')");
             b.db().execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, 5)", {id, j});
         },
         true, "احذف سندات السداد المرتبطة أولاً"},
        {"locked period", {{"sales.allow_edit_posted", "1"}, {"system.lock_date", "2026-01-31"}},
         [](TradeBook&, std::int64_t) {}, true, "القيد ضمن فترة مثبّتة — لا يمكن حذفه"},
        {"reported e-invoice", {{"sales.allow_edit_posted", "1"}},
         [](TradeBook& b, std::int64_t id) {
             b.db().execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (?, 'u', 'reported')", {id});
         },
         true, "للمستند فاتورة إلكترونية اعتمدتها الهيئة — لا يُحذف"},
    };
    for (const auto& c : cases) {
        TradeBook book(c.settings);
        const auto item = book.addItem("A");
        book.receive(item, 5, 10);
        TradeDocument d = doc("sale", {itemLine(item, 2, 50)});
        const auto id = book.service()->saveTradeDocument(d, std::nullopt);
        c.prepare(book, id);
        // Taken after prepare, since the linked voucher case adds a collection row that this sum
        // includes.
        const auto before = leftovers(book, id);
        InventoryContext ctx = book.context();
        // Only inv.delete is denied, and only in this copy of the context. The sale above was
        // already saved with the book's own rights.
        if (!c.withRight) ctx.ledger.hasPermission = [](std::string_view k) { return k != "inv.delete"; };
        DocumentListActions actions(&book.db(), ctx);
        const std::string got = refusal([&] { actions.deleteTradeDocument(id); });
        EXPECT_FALSE(got.empty()) << c.name;
        if (!c.message.empty()) EXPECT_EQ(got, c.message) << c.name;
        EXPECT_EQ(leftovers(book, id), before) << c.name;
        // 5 received less 2 sold leaves 3. A delete that gave the goods back before refusing would
        // show 5.
        EXPECT_DOUBLE_EQ(book.stockQty(item), 3) << c.name;
    }
}

TEST(DocumentDelete, AFailureAtAnyStatementDeletesNothing) {
    TradeBook book;
    const auto item = book.addItem("A");
    TradeDocument d = doc("purchase", {itemLine(item, 4, 10)});
    const auto id = book.service()->saveTradeDocument(d, std::nullopt);
    const auto before = leftovers(book, id);
    // Only the delete runs through this wrapper. Saves use the book's own gateway, so they are
    // neither counted nor broken.
    FailingGateway failing(book.db());
    DocumentListActions actions(&failing, book.context());
    failing.failAt(0);
    // Count the statements of a whole delete on a copy of the document, then break each in turn.
    int statements = 0;
    {
        // It has the same kind and a single line like the document under test, so its delete
        // stands for the same run of statements. Its 1 unit leaves with it and the stock returns
        // to 4.
        TradeDocument copy = doc("purchase", {itemLine(item, 1, 10)});
        const auto other = book.service()->saveTradeDocument(copy, std::nullopt);
        EXPECT_TRUE(actions.deleteTradeDocument(other));
        statements = failing.calls();
    }
    // Without this a count of 0 would skip the loop and the test would pass having broken nothing.
    ASSERT_GT(statements, 2);
    // Starts at 1, as failAt(0) lets every statement through. Each round reuses the same document,
    // which works only because the round before left it whole.
    for (int n = 1; n <= statements; ++n) {
        failing.failAt(n);
        EXPECT_ANY_THROW(actions.deleteTradeDocument(id)) << n;
        EXPECT_EQ(leftovers(book, id), before) << n;
        EXPECT_DOUBLE_EQ(book.stockQty(item), 4) << n;
    }
    failing.failAt(0);
    // Once nothing is made to fail, the same document still deletes completely, so the failed
    // rounds left nothing that blocks it.
    EXPECT_TRUE(actions.deleteTradeDocument(id));
    EXPECT_EQ(leftovers(book, id), 0);
}

TEST(DraftApproval, PostsHandsOverAndAudits) {
    TradeBook book(TradeSettings{{"zatca.phase", "phase2"}, {"zatca.tax_number", "300000000000003"}});
    const auto item = book.addItem("A");
    book.receive(item, 5, 10);
    TradeDocument d = doc("sale", {itemLine(item, 2, 50, 15)});
    // The last argument saves a draft: the lines are written with zero cost and no journal, and no
    // stock moves, so the quantity stays 5.
    const auto id = book.service()->saveTradeDocument(d, std::nullopt, true);
    ASSERT_DOUBLE_EQ(book.stockQty(item), 5);
    RecordingEInvoiceQueue queue;
    AuditLog audit;
    DocumentListActions actions(&book.db(), audit.attach(book.context()), &queue);
    // The save filled in d.doc_no through its reference parameter, and approval must keep that
    // number rather than draw another.
    EXPECT_EQ(actions.approveDraftFromList(id, 4), d.doc_no);
    const Row row = book.rows("SELECT status, is_posted, journal_id FROM invoices WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("status"), "open");
    EXPECT_EQ(toIntOrZero(row["is_posted"]), 1);
    EXPECT_FALSE(row["journal_id"].isNull());
    EXPECT_DOUBLE_EQ(book.stockQty(item), 3);
    EXPECT_EQ(queue.calls(), (std::vector<std::int64_t>{id}));
    EXPECT_EQ(audit.rows, (std::vector<std::string>{"save_invoice invoices " + std::to_string(id)}));
    // A second approval of the same row (another window) is refused, not posted twice.
    EXPECT_EQ(refusal([&] { actions.approveDraftFromList(id, 4); }), "هذا المستند لم يعد مسودّة — أعد تحميل القائمة");
    // Posting twice would have taken 2 more and left 1.
    EXPECT_DOUBLE_EQ(book.stockQty(item), 3);
    // An id with no row yields nullopt, unlike a row that is no longer a draft, which is refused
    // with a message.
    EXPECT_EQ(actions.approveDraftFromList(id + 100, 4), std::nullopt);
}

TEST(DraftApproval, LockDateAndRightKeepTheDraft) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> settings;
        bool withRight;
        std::string message;
    };
    const std::vector<Case> cases{
        {"lock date", {{"system.lock_date", "2026-01-31"}}, true, "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ"},
        {"no right", {}, false, noDocumentRightMessage("purchase")},
    };
    for (const auto& c : cases) {
        TradeBook book(c.settings);
        const auto item = book.addItem("A");
        TradeDocument d = doc("purchase", {itemLine(item, 2, 50)});
        // Saving the draft succeeds even with the lock date set. The refusal comes only at
        // approval.
        const auto id = book.service()->saveTradeDocument(d, std::nullopt, true);
        InventoryContext ctx = book.context();
        // For a purchase this one right decides. The service accepts pos.use as an alternative for
        // sales only.
        if (!c.withRight) ctx.ledger.hasPermission = [](std::string_view k) { return k != "inv.purchase.edit"; };
        RecordingEInvoiceQueue queue;
        AuditLog audit;
        DocumentListActions actions(&book.db(), audit.attach(ctx), &queue);
        EXPECT_EQ(refusal([&] { actions.approveDraftFromList(id, 4); }), c.message) << c.name;
        EXPECT_EQ(book.rows("SELECT status FROM invoices WHERE id = ?", {id}).front().text("status"), "draft") << c.name;
        // An approved purchase would have brought in 2.
        EXPECT_DOUBLE_EQ(book.stockQty(item), 0) << c.name;
        // A refused approval must leave no audit row either.
        EXPECT_TRUE(audit.rows.empty()) << c.name;
    }
}

}  // namespace
}  // namespace tesvar::testing
