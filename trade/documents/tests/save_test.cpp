/*
 * Runs document saves against a new TradeBook per test (or per loop round) and compares the record
 * passed in, the rows stored for it, and the stock and journals that result. Tests put settings
 * and stock in the book first, then ask it for a service and save a TradeDocument through that.
 * Refusals and failures are proved by dumping the whole file before and after, so a stray write in
 * an unrelated table shows too. Two gateways can stand between service and database: one breaks a
 * save at a chosen statement, the other makes a transaction body run twice.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar::testing {
namespace {

// The expected figures follow from the input: 2 × 50 = 100 before tax, 15 % of it is 15, net 115.
// The goods came in at 30, so cost is 2 × 30 = 60, and stock falls from 5 to 3. Cash 100 plus card
// 15 covers the net exactly.
TEST(DocumentSave, CashSaleIsNumberedPaidStockedAndPosted) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 5, 30);
    auto service = book.service();
    TradeDocument d = doc("sale", {itemLine(item, 2, 50, 15)});
    d.payments = {{"cash", 100}, {"card", 15, "R9"}, {"card", 0.003}};  // the last is below half a halala
    const auto id = service->saveTradeDocument(d, std::nullopt);
    // Three payments go in and two rows come out, because 0.003 rounds to 0.00 and is not kept.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoice_payments WHERE invoice_id = ?", {id}), 2);
    EXPECT_EQ(service->loadDocumentPayments(id)[1].reference, "R9");
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(d.doc_no, "1");
    const Row row = book.rows("SELECT * FROM invoices WHERE id = ?", {id}).front();
    EXPECT_DOUBLE_EQ(row["total_before"].realValue(), 100);
    EXPECT_DOUBLE_EQ(row["tax_value"].realValue(), 15);
    EXPECT_DOUBLE_EQ(row["net_total"].realValue(), 115);
    EXPECT_DOUBLE_EQ(row["paid_amount"].realValue(), 115);
    EXPECT_DOUBLE_EQ(row["cost_total"].realValue(), 60);
    // A posted sale keeps the status "open"; posting shows in is_posted and journal_id, not in the
    // status.
    EXPECT_EQ(row.text("status"), "open");
    EXPECT_EQ(row["is_posted"].intValue(), 1);
    EXPECT_FALSE(row["journal_id"].isNull());
    EXPECT_FALSE(row["created_at"].isNull());
    const Row line = book.rows("SELECT * FROM invoice_lines WHERE invoice_id = ?", {id}).front();
    EXPECT_DOUBLE_EQ(line["base_qty"].realValue(), 2);
    EXPECT_DOUBLE_EQ(line["total"].realValue(), 115);
    EXPECT_DOUBLE_EQ(line["cost"].realValue(), 60);
    // The save writes the cost back into the caller's record as well as into the line's row.
    EXPECT_DOUBLE_EQ(d.lines[0].cost, 60);
    EXPECT_DOUBLE_EQ(book.stockQty(item), 3);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals WHERE id = ?", {row["journal_id"]}), 1);
    // Debits and credits are summed as doubles, hence a tolerance instead of an exact zero.
    EXPECT_NEAR(book.trialDifference(), 0, 1e-9);
}

// Every case starts from the same sale of one unit, which the stock of one covers, and bends it
// with a setting, a changed field or both. The cases share one book, so anything a refused save
// left behind would also disturb the cases after it.
TEST(DocumentSave, RefusalsWriteNothingAndDrawNoNumber) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 1, 10);
    struct Case {
        std::string name;
        std::map<std::string, std::string> settings;
        std::function<void(TradeDocument&)> change;
        std::string message;
        bool asDraft = false;
    };
    const std::string today = todayIsoDate();
    // The exact message shows which check refused, so a row must not trip an earlier one: the rate
    // case supplies a seller number to get past that check. The values sit just outside the
    // limits: 14.99 is 0.01 away from 15, 1 × 0.004 rounds to a zero total, quantity 2 exceeds the
    // one unit in stock, and source 999 has no lines in this book.
    const std::vector<Case> cases{
        {"no lines", {}, [](TradeDocument& d) { d.lines[0].qty = 0; }, "لا يمكن حفظ مستند بلا أسطر"},
        {"bad date", {}, [](TradeDocument& d) { d.doc_date = "31/2/2025"; },
         invalidDateMessage("31/2/2025")},
        {"no seller vat number", {{"zatca.phase", "phase1"}}, [](TradeDocument&) {},
         "الفوترة الإلكترونية مفعّلة ولا رقم ضريبي للمنشأة — لا تصدر فاتورة ضريبية بلا الرقم الضريبي للبائع. أدخله "
         "في الإعدادات ← «الفوترة الإلكترونية» ← «الرقم الضريبي»"},
        {"a return without it", {{"zatca.phase", "phase2"}}, [](TradeDocument& d) { d.kind = "sale_return"; },
         "الفوترة الإلكترونية مفعّلة ولا رقم ضريبي للمنشأة — لا تصدر فاتورة ضريبية بلا الرقم الضريبي للبائع. أدخله "
         "في الإعدادات ← «الفوترة الإلكترونية» ← «الرقم الضريبي»"},
        {"vat rate", {{"zatca.phase", "phase2"}, {"zatca.tax_number", "300000000000003"}},
         [](TradeDocument& d) { d.lines[0].tax_rate = 14.99; },
         "نسبة الضريبة في «مادة» 14.99% لا تقبلها هيئة الزكاة — الخاضع للضريبة 15% أو 5%، وغير الخاضع صفر. صحّح "
         "النسبة في بطاقة الصنف"},
        {"zero sale", {{"pos.block_zero_invoice", "TRUE"}}, [](TradeDocument& d) { d.lines[0].price = 0.004; },
         "لا تُحفظ فاتورة بيع بقيمة صفر — منعها إعداد نقطة البيع"},
        {"no warehouse", {}, [](TradeDocument& d) { d.warehouse_id.reset(); }, "يجب تحديد المستودع"},
        {"transfer", {}, [](TradeDocument& d) { d.kind = "transfer"; }, "يجب تحديد المستودع المستلم في المناقلة"},
        {"credit", {}, [](TradeDocument& d) { d.payment_method = "credit"; },
         "البيع/الشراء الآجل يحتاج تحديد الجهة (زبون/مورّد)"},
        {"oversell", {}, [](TradeDocument& d) { d.lines[0].qty = 2; }, "الرصيد لا يكفي للمادة «مادة» — المتاح 1"},
        {"return of nothing", {}, [](TradeDocument& d) { d.kind = "sale_return"; d.source_doc_id = 999; },
         "المستند الأصلي بلا أسطر"},
    };
    for (const Case& c : cases) {
        for (const auto& [k, v] : c.settings) book.setSetting(k, v);
        auto service = book.service();
        // Taken after the settings are written, so the later comparison sees the effect of the
        // save alone.
        const std::string before = book.file().dump();
        TradeDocument d = doc("sale", {itemLine(item, 1, 10, 15)});
        c.change(d);
        EXPECT_EQ(refusalMessage([&] { service->saveTradeDocument(d, std::nullopt, c.asDraft); }), c.message) << c.name;
        EXPECT_EQ(book.file().dump(), before) << c.name;
        EXPECT_FALSE(d.id) << c.name;
        EXPECT_TRUE(d.doc_no.empty()) << c.name;
        // No document of these kinds has been saved in this book yet, so the preview must still be
        // 1; a 2 would mean that a refusal used up a number.
        EXPECT_EQ(service->numbering().previewDocumentNumber(d.kind), "1") << c.name;
        // The settings have to be cleared before the next case: an e-invoice phase left on without
        // a seller number, for instance, would refuse a later sale with the wrong message.
        for (const auto& [k, v] : c.settings) book.setSetting(k, "");
    }
    // Drafts are not held to the authority's rates nor to the seller's VAT number; the same zero-value sale
    // saves as a draft; scopes refuse warehouses and cost centres out of reach.
    book.setSetting("zatca.phase", "phase2");
    // Breaks both e-invoice rules at once, a rate of 14.99 and no seller number, and still saves
    // because it is a draft.
    TradeDocument oddRate = doc("sale", {itemLine(item, 1, 10, 14.99)});
    EXPECT_NO_THROW(book.service()->saveTradeDocument(oddRate, std::nullopt, true));
    book.setSetting("zatca.tax_number", "300000000000003");
    // 14.997 is 0.003 away from 15 and passes. The second line's rate of 3 would not be accepted,
    // but its quantity is 0, so it does not count as a line. This save is posted and sells the
    // only unit in stock.
    TradeDocument fine = doc("sale", {itemLine(item, 1, 10, 14.997), itemLine(item, 0, 10, 3)});
    EXPECT_NO_THROW(book.service()->saveTradeDocument(fine, std::nullopt));  // within 0.005 of 15 passes posted
    book.setSetting("zatca.phase", "");
    book.setSetting("zatca.tax_number", "");
    book.setSetting("pos.block_zero_invoice", "true");
    TradeDocument zero = doc("sale", {itemLine(item, 1, 0.004)});
    EXPECT_NO_THROW(book.service()->saveTradeDocument(zero, std::nullopt, true));
    InventoryContext narrow = book.context();
    narrow.warehouses = std::set<std::int64_t>{2};
    // The stock is 0 by now, so getting the warehouse message rather than the balance one also
    // shows that the scope is checked first.
    TradeDocument scoped = doc("sale", {itemLine(item, 1, 1)});
    EXPECT_EQ(refusalMessage([&] { book.service(nullptr, nullptr, narrow)->saveTradeDocument(scoped, std::nullopt); }),
              "هذا المستودع غير مسموح لك — راجع مدير النظام");
    // Lifts the warehouse limit so that the cost centre is the only scope left to refuse the same
    // record.
    narrow.warehouses.reset();
    narrow.ledger.scopes.allowedCostCenters = std::set<std::int64_t>{1};
    scoped.cost_center_id = 5;
    EXPECT_EQ(refusalMessage([&] { book.service(nullptr, nullptr, narrow)->saveTradeDocument(scoped, std::nullopt); }),
              "مركز الكلفة هذا غير مسموح لك — راجع مدير النظام");
    InventoryContext noRight = book.context();
    // Grants every permission except these two; both are withheld together, so the test does not
    // tell what holding just one of them would allow.
    noRight.ledger.hasPermission = [](std::string_view key) { return key != "inv.sale.edit" && key != "pos.use"; };
    EXPECT_EQ(refusalMessage([&] { book.service(nullptr, nullptr, noRight)->saveTradeDocument(scoped, std::nullopt); }),
              "لا تملك صلاحية حفظ فاتورة مبيعات");
}

// Every kind, broken at each statement of its save in turn: the file stays exactly as it was and the
// record gets back its id, number and status; the save that finally runs through is complete.
TEST(DocumentSave, AFailureAtAnyStepLeavesTheFileAndTheRecordAsTheyWere) {
    for (const std::string kind : {"sale", "purchase", "sale_return", "purchase_return", "stock_in", "stock_out",
                                   "transfer", "quote", "sale_order", "purchase_order"}) {
        for (const bool existing : {false, true}) {
            // Editing posted documents is allowed because the existing rounds save a posted
            // document a second time; without the setting the edit rule would refuse before any
            // statement could be broken.
            TradeBook book(TradeSettings{{"company.cost_method", "fifo"}, {"sales.allow_edit_posted", "1"}});
            const auto item = book.addItem("A");
            book.receive(item, 50, 10);
            TradeDocument d = doc(kind, {itemLine(item, 2, 20, 15), itemLine(item, 1, 20)});
            if (kind == "transfer") d.warehouse_to_id = 2;
            // With a partner these two kinds also post a journal, so the journal's statements are
            // among those broken.
            if (kind == "stock_out" || kind == "stock_in") d.partner_id = book.customer();
            // The first save goes through the plain gateway and must succeed. The changed quantity
            // then gives the second save different figures, stock and journal to write.
            if (existing) book.service()->saveTradeDocument(d, std::nullopt);
            if (existing) d.lines[0].qty = 3;
            FailingGateway failing(book.db());
            auto service = book.service(&failing);
            // Dumped after the setup save, so for an existing document the state to return to
            // includes its first version.
            const std::string before = book.file().dump();
            const std::string next = service->numbering().previewDocumentNumber(kind);
            const auto id0 = d.id;
            const std::string no0 = d.doc_no, status0 = d.status;
            bool saved = false;
            // n is the statement that fails. It rises until it lies beyond the last one, and then
            // the save goes through and ends the loop. The limit of 200 stops a save that never
            // succeeds, which the assertion below reports. The same service and record serve all
            // attempts, so state left over from one failure would surface in the next.
            for (int n = 1; n < 200 && !saved; ++n) {
                failing.failAt(n);
                try {
                    service->saveTradeDocument(d, 7);
                    saved = true;
                } catch (const DbException&) {
                    // Assertions that end the test are used here because later steps compare with
                    // the same dump and would only repeat the first mismatch.
                    ASSERT_EQ(book.file().dump(), before) << kind << " step " << n;
                    ASSERT_EQ(d.id, id0) << kind << " step " << n;
                    ASSERT_EQ(d.doc_no, no0) << kind << " step " << n;
                    ASSERT_EQ(d.status, status0) << kind << " step " << n;
                }
            }
            ASSERT_TRUE(saved) << kind;
            // Still two after a second save: the old lines are replaced, not added to.
            EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoice_lines WHERE invoice_id = ?", {*d.id}), 2) << kind;
            EXPECT_NEAR(book.trialDifference(), 0, 1e-6) << kind;
            if (!existing) EXPECT_EQ(d.doc_no, next) << kind;  // every failed attempt gave its number back
        }
    }
}

// The record keeps the id from its first save while its row is deleted beneath it. Saving again
// must refuse instead of inserting a new invoice or writing lines without a header. Editing posted
// documents is allowed, so that rule cannot be the one refusing.
TEST(DocumentSave, ARecordWhoseRowWasDeletedIsRefused) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}});
    const auto item = book.addItem("A");
    auto service = book.service();
    TradeDocument d = doc("sale", {itemLine(item, 1, 1)});
    service->saveTradeDocument(d, std::nullopt);
    book.db().execute("DELETE FROM invoices WHERE id = ?", {*d.id});
    const std::string before = book.file().dump();
    EXPECT_EQ(refusalMessage([&] { service->saveTradeDocument(d, std::nullopt); }), "الفاتورة غير موجودة");
    EXPECT_EQ(book.file().dump(), before);
}

TEST(DocumentSave, DatesTypedAnyWayAreStoredAsIsoDates) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto item = book.addItem("A");
    auto service = book.service();
    // The day comes before the month, so 5/3/2026 is 5 March, and Arabic-Indic digits are read
    // like Western ones.
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
             {"١٠/٠١/٢٠٢٦", "2026-01-10"}, {"5/3/2026", "2026-03-05"}, {"", todayIsoDate()}}) {
        TradeDocument d = doc("sale", {itemLine(item, 1, 1)});
        d.doc_date = typed;
        service->saveTradeDocument(d, std::nullopt);
        EXPECT_EQ(book.rows("SELECT doc_date FROM invoices WHERE id = ?", {*d.id}).front().text("doc_date"), stored) << typed;
    }
}

// The data server may run a transaction's body again after a conflict; it calls the retry hook first.
class RetryingGateway : public FailingGateway {
public:
    using FailingGateway::FailingGateway;
    // Counts runs of outermost bodies: one save gives 2, and transactions joined from inside add
    // nothing.
    int runs = 0;

protected:
    // Stages one conflict per outermost transaction: the body runs to its end, is rolled back by
    // an exception, the hook is called, and the body runs again and commits. It relies on the base
    // class rolling back when the body throws.
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override {
        // Without this an inner transaction would stage its own conflict and run its part twice
        // within a single outer run.
        if (depth_ > 0) return body();  // a transaction asked for inside the body joins it
        // Lowers the depth on every way out, exceptions included; a depth left at 1 would make the
        // next save look nested and skip the staged conflict.
        struct Depth {
            int& d;
            Depth(int& x) : d(x) { ++d; }
            ~Depth() { --d; }
        } depth{depth_};
        // A type local to this function, so the catch below matches only the staged conflict and a
        // real error from the body still reaches the caller.
        struct Conflict {};
        try {
            FailingGateway::runTransaction([&] {
                ++runs;
                body();
                // Thrown after the body has finished, so the rollback has all of its writes to
                // undo.
                throw Conflict{};
            }, {});
        } catch (const Conflict&) {
        }
        // Called after the rollback and before the second run, which is the caller's chance to
        // restore whatever the first run changed in memory.
        if (onRetry) onRetry();
        ++runs;
        FailingGateway::runTransaction(body, {});
    }

private:
    int depth_ = 0;
};

// The first run gives the record an id and a number that the rollback then removes from the file.
// If the record kept that id, the second run would be editing an invoice that does not exist.
TEST(DocumentSave, ARetriedBodyStartsFromTheRecordAsItWas) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto item = book.addItem("A");
    RetryingGateway retrying(book.db());
    auto service = book.service(&retrying);
    TradeDocument d = doc("sale", {itemLine(item, 1, 10)});
    service->saveTradeDocument(d, std::nullopt);
    EXPECT_EQ(retrying.runs, 2);
    EXPECT_EQ(d.doc_no, "1");  // drawn again in the second run, from the rolled-back counter
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), 1);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals"), 1);
    // Nothing was received, so one sale of one unit gives −1; −2 would mean that both runs moved
    // stock.
    EXPECT_DOUBLE_EQ(book.stockQty(item), -1);
}

TEST(DocumentSave, PaidAmountRules) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}, {"sales.allow_edit_posted", "1"}});
    const auto item = book.addItem("A");
    auto service = book.service();
    // No paid amount is given, and the save fills in the full total of 100.
    TradeDocument cash = doc("sale", {itemLine(item, 1, 100)});
    service->saveTradeDocument(cash, std::nullopt);
    EXPECT_DOUBLE_EQ(cash.paid_amount, 100);
    cash.lines[0].qty = 2;  // a fully paid sale stays fully paid
    service->saveTradeDocument(cash, std::nullopt);
    EXPECT_DOUBLE_EQ(cash.paid_amount, 200);
    TradeDocument partly = doc("sale", {itemLine(item, 1, 100)});
    // 40 of 100 is a part payment, so it stays 40 when the second save raises the total to 200,
    // unlike the fully paid sale above.
    partly.paid_amount = 40;
    partly.partner_id = book.customer();
    service->saveTradeDocument(partly, std::nullopt);
    partly.lines[0].qty = 2;
    service->saveTradeDocument(partly, std::nullopt);
    EXPECT_DOUBLE_EQ(partly.paid_amount, 40);
    TradeDocument credit = doc("sale", {itemLine(item, 1, 100)});
    credit.payment_method = "credit";
    credit.partner_id = book.customer();
    service->saveTradeDocument(credit, std::nullopt);
    EXPECT_DOUBLE_EQ(credit.paid_amount, 0);
    TradeDocument ret = doc("sale_return", {itemLine(item, 1, 30)});
    // More than the return is worth: 50 is cut to its total of 1 × 30.
    ret.paid_amount = 50;
    service->saveTradeDocument(ret, std::nullopt);
    EXPECT_DOUBLE_EQ(ret.paid_amount, 30);
    EXPECT_NEAR(book.trialDifference(), 0, 1e-9);
}

TEST(DocumentSave, ReSaveKeepsCreationTimePaymentTermAndDevice) {
    TradeBook book(TradeSettings{{"sales.allow_edit_posted", "1"}, {"device.code", "kv-ab12"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 5);
    book.db().execute("INSERT INTO payment_terms (id, name) VALUES (3, 'آجل')");
    auto service = book.service();
    TradeDocument d = doc("sale", {itemLine(item, 1, 10)});
    d.payment_term_id = 3;
    const auto id = service->saveTradeDocument(d, 1);
    // A fixed past time, so that a second save stamping the current time would be noticed.
    book.db().execute("UPDATE invoices SET created_at = '2026-01-10T08:00:00.000' WHERE id = ?", {id});
    // Edits a copy loaded from the file, so the term has to survive loading as well as saving.
    TradeDocument again = *service->loadTradeDocument(id);
    again.lines[0].qty = 2;
    service->saveTradeDocument(again, 2);
    const Row row = book.rows("SELECT created_at, payment_term_id, device, user_id FROM invoices WHERE id = ?", {id}).front();
    EXPECT_EQ(row.text("created_at"), "2026-01-10T08:00:00.000");
    EXPECT_EQ(row["payment_term_id"].intValue(), 3);
    EXPECT_EQ(row.text("device"), "AB12");
    // The user is the one who saved last, unlike the creation time, which stays from the first
    // save.
    EXPECT_EQ(row["user_id"].intValue(), 2);
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM journals"), 2);  // the purchase's and the sale's, once
    // 10 − 2 = 8: the first version's movement is replaced. Were it kept, the stock would be 7.
    EXPECT_DOUBLE_EQ(book.stockQty(item), 8);
}

TEST(DocumentSave, DraftsMoveNothingAndAreNeverHandedToTheEInvoiceQueue) {
    TradeBook book(TradeSettings{{"zatca.phase", "phase2"}, {"zatca.tax_number", "300000000000003"}});
    const auto item = book.addItem("A");
    book.receive(item, 10, 5);
    RecordingEInvoiceQueue queue;
    auto service = book.service(nullptr, &queue);
    TradeDocument d = doc("sale", {itemLine(item, 1, 10, 15)});
    d.lines[0].serial = "S1";
    service->saveTradeDocument(d, std::nullopt, true);
    EXPECT_EQ(d.status, "draft");
    const Row row = book.rows("SELECT status, is_posted, journal_id FROM invoices WHERE id = ?", {*d.id}).front();
    EXPECT_EQ(row.text("status"), "draft");
    EXPECT_EQ(row["is_posted"].intValue(), 0);
    EXPECT_TRUE(row["journal_id"].isNull());
    // The record carries serial S1, but a draft's line is stored without it.
    EXPECT_TRUE(book.rows("SELECT serial FROM invoice_lines WHERE invoice_id = ?", {*d.id}).front()["serial"].isNull());
    EXPECT_DOUBLE_EQ(book.stockQty(item), 10);
    EXPECT_TRUE(queue.calls().empty());
    EXPECT_FALSE(service->isReadyForEInvoice(*d.id));
    // Posting the draft: the edit block does not apply to a draft, the stock moves, the queue gets it.
    service->saveTradeDocument(d, std::nullopt);
    EXPECT_EQ(book.rows("SELECT status FROM invoices WHERE id = ?", {*d.id}).front().text("status"), "open");
    EXPECT_EQ(d.status, "open");  // the record says what the row says: no longer a draft
    EXPECT_DOUBLE_EQ(book.stockQty(item), 9);
    // Exactly one entry, added by the posting save; the draft save before it added none.
    EXPECT_EQ(queue.calls(), std::vector<std::int64_t>{*d.id});
    // Now it is a tax document: editing is refused with the policy's text.
    EXPECT_NE(refusalMessage([&] { service->saveTradeDocument(d, std::nullopt); }).find("الفوترة الإلكترونية مفعّلة"),
              std::string::npos);
    // A purchase is never handed over.
    TradeDocument p = doc("purchase", {itemLine(item, 1, 10)});
    service->saveTradeDocument(p, std::nullopt);
    EXPECT_EQ(queue.calls().size(), 1u);
}

// is_posted and the journal are separate facts: a transfer, or a stock_out without a partner, is
// marked posted and has no journal. Naming a partner is what makes stock_out post one, while a
// purchase_order with a partner is neither posted nor journalled.
TEST(DocumentSave, WhichKindsPostAJournal) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto item = book.addItem("A");
    book.receive(item, 20, 4);
    auto service = book.service();
    struct Case {
        std::string kind;
        bool partner;
        bool journal;
        int isPosted;
    };
    for (const Case& c : std::vector<Case>{{"transfer", false, false, 1}, {"stock_out", false, false, 1},
                                           {"stock_out", true, true, 1}, {"stock_in", true, true, 1},
                                           {"quote", false, false, 0}, {"purchase_order", true, false, 0}}) {
        TradeDocument d = doc(c.kind, {itemLine(item, 1, 4)});
        if (c.kind == "transfer") d.warehouse_to_id = 2;
        if (c.partner) d.partner_id = book.vendor();
        service->saveTradeDocument(d, std::nullopt);
        const Row row = book.rows("SELECT journal_id, is_posted FROM invoices WHERE id = ?", {*d.id}).front();
        EXPECT_EQ(!row["journal_id"].isNull(), c.journal) << c.kind;
        EXPECT_EQ(row["is_posted"].intValue(), c.isPosted) << c.kind;
    }
    // The unit moved by the transfer arrives in warehouse 2.
    EXPECT_DOUBLE_EQ(book.stockQty(item, 2), 1);
    // Warehouse 1 ends at 18: the transfer and the two stock_out documents take one each, the
    // stock_in returns one, and the quote and purchase_order move nothing.
    EXPECT_DOUBLE_EQ(book.stockQty(item, 1), 20 - 1 - 1 - 1 + 1);
}

TEST(DocumentSave, SalesReturnTakesItsSourcesExemption) {
    TradeBook book;
    const auto item = book.addItem("A");
    book.receive(item, 5, 5);
    auto service = book.service();
    TradeDocument sale = doc("sale", {itemLine(item, 2, 10)});
    sale.vat_exempt_code = "VATEX-SA-EDU";
    sale.buyer_id_type = "NAT";
    sale.buyer_id_no = "1012345678";
    service->saveTradeDocument(sale, std::nullopt);
    TradeDocument ret = doc("sale_return", {itemLine(item, 1, 10)});
    // The return sets no exemption or buyer identity itself; this link is where the save finds
    // them, and it writes them back into the record.
    ret.source_doc_id = sale.id;
    service->saveTradeDocument(ret, std::nullopt);
    EXPECT_EQ(ret.vat_exempt_code, "VATEX-SA-EDU");
    EXPECT_EQ(ret.buyer_id_no, "1012345678");
}

TEST(DocumentSave, ForeignCurrencyTakesTheRateOfItsDate) {
    TradeBook book(TradeSettings{{"sales.allow_oversell", "1"}});
    const auto item = book.addItem("A");
    const auto usd = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.75, 0)");
    TradeDocument d = doc("sale", {itemLine(item, 1, 10)});
    d.currency_id = usd;
    book.service()->saveTradeDocument(d, std::nullopt);
    // The test sets no rate on the document; the save takes 3.75 from the currency's row and
    // writes it into the record.
    EXPECT_DOUBLE_EQ(d.rate, 3.75);
    TradeDocument base = doc("sale", {itemLine(item, 1, 10)});
    book.service()->saveTradeDocument(base, std::nullopt);
    // A document that names no currency gets rate 1.
    EXPECT_DOUBLE_EQ(base.rate, 1);
}

}  // namespace
}  // namespace tesvar::testing
