// The invoices report: its columns and the saved choice, the filters and the load on invoices V1 in a real
// company file, what is still owed on a document, the detail view, the totals, the printout and the workbook.

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/settings/settings_store.h"
#include "core/files/xlsx_writer.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/counting_gateway.h"
#include "printing/report/report_frame.h"
#include "accounting/posting/trade_document.h"
#include "core/text/translation.h"
#include "reports/general/profit_analysis.h"
#include "reports/invoices/invoices_report.h"
#include "reports/tests/invoices_v1_fixture.h"

namespace tesvar {
namespace {

using testing::InvoicesV1;

// How many ids each statement of document lines named, in order.
std::vector<std::size_t> lineStatementIds(const testing::CountingGateway& counting) {
    std::vector<std::size_t> out;
    // Line statements are recognised by this exact FROM clause, so a change to that SQL text in
    // the loader must be made here too. The argument count stands for the number of ids, which
    // holds as long as the statement binds nothing else.
    for (const SqlStatement& s : counting.startingWith(""))
        if (s.sql.find("FROM invoice_lines l LEFT JOIN items") != std::string::npos) out.push_back(s.args.size());
    return out;
}

// Grants every kind, so that tests of filters and sums don't depend on rights.
bool invoicesAnyKind(const std::string&) { return true; }

std::vector<std::string> visibleKeys(const InvoicesReportState& state) {
    std::vector<std::string> out;
    for (const InvoiceReportColumn* c : state.visibleColumns()) out.push_back(c->key);
    return out;
}

// Reads one column as the table displays it, from top to bottom. The key must be in the catalogue,
// because the result of the lookup is dereferenced without a check.
std::vector<std::string> columnOf(const InvoicesReportState& state, const char* key) {
    std::vector<std::string> out;
    const InvoiceReportColumn* c = findInvoiceReportColumn(key);
    for (const auto& row : state.shownRows()) out.push_back(state.cellText(row, *c));
    return out;
}

// Runs a whole load on the calling thread: take a ticket, read, hand the result back with that
// ticket. ASSERT_TRUE leaves only this helper when it fails, so the test that called it carries
// on.
void loadInto(InvoicesReportState& state, DataGateway& gateway) {
    const unsigned ticket = state.beginLoad();
    ASSERT_TRUE(state.finishLoad(ticket, loadInvoicesReport(gateway, state.query({}))));
}

// Only the start is moved. The end stays at the day given to the constructor, so the period is
// 2025-01-01 to 2025-03-31.
InvoicesReportState quarterOfV1() {
    InvoicesReportState state("2025-03-31", invoicesAnyKind);
    state.from = "2025-01-01";
    return state;
}

// A settings store over the fixture's file, which the fixture keeps open.
std::shared_ptr<DataGateway> sharedOf(DataGateway& db) { return std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &db); }

TEST(InvoicesReportColumns, TheSavedChoiceIsRestoredWithTheNewColumnsSwitchedOnOnce) {
    const std::string all = invoiceReportColumnsSeenText();
    struct Case {
        std::string name, saved, seen;
        std::vector<std::string> visible;  // in catalogue order
        // Tells the caller to write the list of seen columns, so that the new ones are switched on
        // a single time.
        bool markSeen;
    };
    const std::vector<std::string> defaults = defaultInvoiceReportColumns();
    ASSERT_EQ(defaults.size(), 15u);
    ASSERT_EQ(invoiceReportColumns().size(), 24u);
    // A saved choice gains the new columns that its seen list lacks. In the last case "notes" is
    // saved and "time" was seen, so total_qty is added while time stays off, as the user left it.
    // Keys that aren't in the catalogue are dropped, and if none is left the defaults return.
    const std::vector<Case> cases{
        {"nothing saved", "", "", defaults, false},
        {"saved before the new columns", "doc_no,net_total", "", {"doc_no", "time", "total_qty", "net_total"}, true},
        {"saved and seen", "net_total,doc_no", all, {"doc_no", "net_total"}, false},
        {"unknown keys only", "zzz,,yyy", all, defaults, false},
        {"one new column seen", "notes", "time", {"total_qty", "notes"}, true},
    };
    for (const Case& c : cases) {
        const InvoiceColumnsRestore r = restoreInvoiceReportColumns(c.saved, c.seen);
        // The restored keys are put in catalogue order before comparing, so their own order
        // doesn't matter. The size check that follows catches what this filter would hide, such as
        // a repeated or unknown key.
        std::vector<std::string> ordered;
        for (const InvoiceReportColumn& column : invoiceReportColumns())
            if (std::find(r.visible.begin(), r.visible.end(), column.key) != r.visible.end()) ordered.push_back(column.key);
        EXPECT_EQ(ordered, c.visible) << c.name;
        EXPECT_EQ(r.visible.size(), c.visible.size()) << c.name;
        EXPECT_EQ(r.markSeen, c.markSeen) << c.name;
    }
}

TEST(InvoicesReportColumns, OpeningAndConfirmingWriteTheTwoSettingsAndAFailedSaveIsReported) {
    InvoicesV1 v1;
    SettingsStore store(sharedOf(v1.db()));
    loadSettings(store);
    InvoicesReportState first("2025-03-31", invoicesAnyKind);
    EXPECT_EQ(first.restoreColumns(store), std::nullopt);
    EXPECT_EQ(visibleKeys(first).size(), 15u);
    // The fallback "none" comes back only when the setting is absent, which shows that opening
    // with the defaults wrote nothing.
    EXPECT_EQ(getSetting(store, kInvoicesColumnsSeenSetting, "none"), "none");  // nothing written

    // A choice saved without a seen list. The second state adds time and total_qty and records the
    // columns as seen; the saved choice itself stays as it was. The third state therefore shows
    // just the two saved columns.
    saveSetting(store, kInvoicesColumnsSetting, "doc_no,net_total");
    InvoicesReportState second("2025-03-31", invoicesAnyKind);
    EXPECT_EQ(second.restoreColumns(store), std::nullopt);
    EXPECT_EQ(visibleKeys(second), (std::vector<std::string>{"doc_no", "time", "total_qty", "net_total"}));
    EXPECT_EQ(getSetting(store, kInvoicesColumnsSeenSetting), invoiceReportColumnsSeenText());
    InvoicesReportState third("2025-03-31", invoicesAnyKind);
    third.restoreColumns(store);
    EXPECT_EQ(visibleKeys(third), (std::vector<std::string>{"doc_no", "net_total"}));
    // The last visible column stays; confirming writes the choice.
    EXPECT_TRUE(third.setColumnVisible("doc_no", false));
    // Hiding the last visible column returns false and changes nothing, so net_total is what gets
    // saved below.
    EXPECT_FALSE(third.setColumnVisible("net_total", false));
    third.saveColumns(store);
    EXPECT_EQ(getSetting(store, kInvoicesColumnsSetting), "net_total");

    // Without a database the save raises and the seen list's write reports its error.
    SettingsStore closed;
    // Fills the store's values in memory only, as it has no gateway to write through.
    closed.replaceMap({{kInvoicesColumnsSetting, "doc_no"}});
    InvoicesReportState offline("2025-03-31", invoicesAnyKind);
    // Restoring still applies the columns and returns the write error as a value, so the report
    // can open. Saving is the user's own request, so there the failure is thrown.
    EXPECT_TRUE(offline.restoreColumns(closed).has_value());
    EXPECT_EQ(visibleKeys(offline), (std::vector<std::string>{"doc_no", "time", "total_qty"}));
    EXPECT_THROW(offline.saveColumns(closed), std::exception);
}

TEST(InvoicesReport, RemainingAndReceivedAmountsFollowTheDocumentKindAndItsReturns) {
    InvoicesV1 v1;
    struct Case {
        std::string name;
        Args values;  // kind, net, paid, collected, returned, source
        double received, remaining;
    };
    const std::vector<Case> cases{
        {"paid 40 of 100, collected 30, posted return 20", {"sale", 100, 40, 30, 20, nullptr}, 70, 10},
        {"a return of 50 instead", {"sale", 100, 40, 30, 50, nullptr}, 70, 0},
        {"a return with its source", {"sale_return", 115, 0, 9, 0, 4}, 0, 0},
        {"a return without a source, paid out 15", {"sale_return", 115, 15, 9, 0, nullptr}, -15, -100},
        {"missing figures", {"purchase", nullptr, nullptr, nullptr, nullptr, nullptr}, 0, 0},
    };
    // Worked through: a sale received 40 + 30 = 70 and 100 − 70 − 20 leaves 10; with a return of
    // 50 the result would be −20 and is held at 0. A return that names its source gives 0 for
    // both. One without a source is money going out: −15 received and −(115 − 15) = −100
    // remaining, with its collected 9 left out.
    for (const Case& c : cases) {
        // The row comes from a SELECT of bound values, so the functions get numbers and nulls in
        // the form the database gives them, without any stored invoice.
        const Row row = v1.db()
                            .query("SELECT ? AS kind, ? AS net_total, ? AS paid_amount, ? AS collected, ? AS returned, "
                                   "? AS source_doc_id",
                                   c.values)
                            .front();
        EXPECT_DOUBLE_EQ(invoiceReceivedAmount(row), c.received) << c.name;
        EXPECT_DOUBLE_EQ(invoiceRemainingAmount(row), c.remaining) << c.name;
    }
}

// The load's sums: only collections with a journal, only posted returns (whatever their status for the
// returned value), and the remaining amount the table shows from them.
TEST(InvoicesReport, TheLoadSumsCollectionsWithAJournalAndPostedReturns) {
    InvoicesV1 v1;
    auto& db = v1.db();
    db.execute("UPDATE invoices SET paid_amount = 100 WHERE id = ?", {v1.s1});
    // The return must be posted to count. Its 15 already paid out is what makes the two return
    // figures below differ.
    db.execute("UPDATE invoices SET is_posted = 1, paid_amount = 15 WHERE id = ?", {v1.r1});
    // MIN gives NULL on an empty table, which becomes 0 here, so the assertion stops the test if
    // the fixture has no journal to point at.
    const std::int64_t journal = toIntOrZero(db.query("SELECT MIN(id) AS j FROM journals").front()["j"]);
    ASSERT_GT(journal, 0);
    // Two collections on the same sale: 30 tied to a journal and 50 with none. Only the 30 may be
    // counted.
    db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, 30), (?, NULL, 50)",
               {v1.s1, journal, v1.s1});
    InvoicesReportState state = quarterOfV1();
    loadInto(state, db);
    // The pointer refers to a row held by the state, so no new load may come between the search
    // and the checks.
    const Row* s1 = nullptr;
    for (const Row& d : state.documents())
        if (toIntOrZero(d["id"]) == v1.s1) s1 = &d;
    ASSERT_TRUE(s1);
    EXPECT_DOUBLE_EQ(toDoubleOrZero((*s1)["collected"]), 30);
    // What the return still takes off the debt is 115 − 15 = 100, while returns_value keeps the
    // full 115.
    EXPECT_DOUBLE_EQ(toDoubleOrZero((*s1)["returned"]), 100);
    EXPECT_DOUBLE_EQ(toDoubleOrZero((*s1)["returns_value"]), 115);
    // 280 − 100 − 30 − 100.
    EXPECT_DOUBLE_EQ(invoiceRemainingAmount(*s1), 50);
}

TEST(InvoicesReport, KindsFollowTheUsersRightsAndNoKindRunsNoStatement) {
    InvoicesV1 v1;
    // The prefix lets through sale, sale_return and sale_order, and quote is added by name;
    // purchases stay out.
    const auto salesOnly = [](const std::string& kind) { return kind.rfind("sale", 0) == 0 || kind == "quote"; };
    InvoicesReportState state("2025-03-31", salesOnly);
    // Offered and chosen differ: quote and sale_order may be picked, but they are off until the
    // user turns them on.
    EXPECT_EQ(state.chosenKinds(), (std::vector<std::string>{"sale", "sale_return"}));
    EXPECT_EQ(state.offeredKinds(), (std::vector<std::string>{"sale", "sale_return", "quote", "sale_order"}));
    // Choosing a kind outside the user's rights is ignored, so it can't reach the query.
    state.setKindChosen("purchase", true);  // not offered
    state.setKindChosen("quote", true);
    EXPECT_EQ(state.chosenKinds(), (std::vector<std::string>{"sale", "sale_return", "quote"}));
    state.from = "2025-01-01";
    testing::CountingGateway counting(v1.db());
    loadInto(state, counting);
    EXPECT_EQ(state.documents().size(), 3u);  // the draft listed too
    EXPECT_EQ(columnOf(state, "status"), (std::vector<std::string>{"معتمدة", "مسودّة", "معتمدة"}));
    for (const char* kind : {"sale", "sale_return", "quote"}) state.setKindChosen(kind, false);
    // With no kind chosen there is nothing to read. The loader is then called directly as well, to
    // show that it returns an empty result by itself and sends no statement.
    EXPECT_FALSE(state.needsLoad());
    state.clear();
    // Drops the statements counted for the earlier load, so that the zero below speaks for the
    // empty query alone.
    counting.reset();
    EXPECT_TRUE(loadInvoicesReport(counting, state.query({})).documents.empty());
    EXPECT_EQ(counting.statements(), 0u);
    EXPECT_TRUE(state.documents().empty());
    EXPECT_FALSE(state.canPrint());
    EXPECT_FALSE(state.canExport());
}

// Paid is paid: a credit sale that receipts settled in full is listed with the paid invoices, one still owed
// (in part) with the credit ones.
TEST(InvoicesReport, ACreditSaleThatReceiptsSettledIsNoCreditSale) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // Both sales start as credit with nothing paid, so the collections added next are what tells
    // them apart.
    db.execute("UPDATE invoices SET payment_method = 'credit', paid_amount = 0 WHERE id IN (?, ?)", {v1.s1, v1.s2});
    const auto journal = db.execute("INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('J', '2025-02-01', 'receipt')");
    const double net1 = queryDouble(db, "SELECT net_total FROM invoices WHERE id = ?", {v1.s1});
    const double net2 = queryDouble(db, "SELECT net_total FROM invoices WHERE id = ?", {v1.s2});
    // The first sale is collected in full and the second to 1 short of its net, which is the
    // smallest whole-riyal debt and must keep it on the credit side.
    db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, ?), (?, ?, ?)",
               {v1.s1, journal, net1, v1.s2, journal, net2 - 1});
    // Builds the query without a state, so no rights or screen defaults take part. A set is enough
    // because only membership matters here.
    const auto ids = [&](InvoicesPayment payment) {
        InvoicesReportQuery q;
        q.kinds = {"sale"};
        q.payment = payment;
        std::set<std::int64_t> out;
        for (const Row& r : loadInvoicesReport(db, q).documents) out.insert(r.integer("id"));
        return out;
    };
    EXPECT_TRUE(ids(InvoicesPayment::cash).count(v1.s1)) << "settled at the desk";
    EXPECT_FALSE(ids(InvoicesPayment::credit).count(v1.s1));
    EXPECT_TRUE(ids(InvoicesPayment::credit).count(v1.s2)) << "a riyal still owed";
    // The two filters must exclude each other: a document found under one may not be listed under
    // the other as well.
    EXPECT_FALSE(ids(InvoicesPayment::cash).count(v1.s2));
}

// A credit purchase that a payment voucher settled in full reads the way the voucher paid it: from the cash
// box cash, from the bank a transfer; the voucher's own side of the box (credit) counts as the box.
TEST(InvoicesReport, ACreditPurchaseSettledByAPaymentNamesTheAccountItWasPaidFrom) {
    struct Case {
        const char* name;
        const char* account;
        const char* method;
    };
    const std::vector<Case> cases{{"paid from the cash box", "1311", "نقداً"}, {"paid from the bank", "1321", "تحويل"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new company, since settling the purchase changes it and a second
        // voucher would mix the two accounts.
        InvoicesV1 v1;
        auto& db = v1.db();
        db.execute("UPDATE invoices SET payment_method = 'credit', paid_amount = 0 WHERE id = ?", {v1.p1});
        const double net = queryDouble(db, "SELECT net_total FROM invoices WHERE id = ?", {v1.p1});
        const auto journal =
            db.execute("INSERT INTO journals (doc_no, doc_date, source_type) VALUES ('P-1', '2025-02-01', 'payment')");
        // Money leaving the box or the bank is a credit on that account, so the line has debit 0
        // and credit equal to the net.
        db.execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES "
                   "(?, (SELECT id FROM accounts WHERE code = ?), 0, ?)",
                   {journal, c.account, net});
        db.execute("INSERT INTO invoice_collections (invoice_id, journal_id, amount) VALUES (?, ?, ?)", {v1.p1, journal, net});
        InvoicesReportQuery q;
        q.kinds = {"purchase"};
        const Rows rows = loadInvoicesReport(db, q).documents;
        const auto p1 = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.integer("id") == v1.p1; });
        // Stops before the iterator is dereferenced if the purchase isn't in the result.
        ASSERT_NE(p1, rows.end());
        // The invoice row still says credit, so the text shown has to come from the account on the
        // voucher's journal line.
        EXPECT_EQ(findInvoiceReportColumn("payment")->cell(*p1), c.method);
        // Compared in whole halalas, so that a tiny remainder from arithmetic in doubles can't
        // fail the check.
        EXPECT_EQ(toHalalas(invoiceRemainingAmount(*p1)), 0);
    }
}

TEST(InvoicesReport, PaymentNumberAndTimeFiltersAsTables) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // When the cases load, the numbers are s1 1005, r1 #1002, p1 INV1003, p2 1004 and s2 D-9. s1
    // was created at 13:59 on 2025-01-15, r1 at 08:00 on 2025-03-01, and s2 has no creation time.
    // The expected ids below rest on these values.
    db.execute("UPDATE invoices SET doc_no = '10-01' WHERE id = ?", {v1.s1});
    db.execute("UPDATE invoices SET doc_no = '#1002' WHERE id = ?", {v1.r1});
    db.execute("UPDATE invoices SET doc_no = 'INV1003', payment_method = 'credit' WHERE id = ?", {v1.p1});
    db.execute("UPDATE invoices SET doc_no = '1004', payment_method = '' WHERE id = ?", {v1.p2});
    db.execute("UPDATE invoices SET doc_no = '1005', created_at = '2025-01-15T13:59:00' WHERE id = ?", {v1.s1});
    db.execute("UPDATE invoices SET created_at = '2025-03-01T08:00:00' WHERE id = ?", {v1.r1});
    db.execute("UPDATE invoices SET created_at = NULL, doc_no = 'D-9' WHERE id = ?", {v1.s2});

    struct NumberCase {
        const char* text;
        std::int64_t number;
    };
    // Separators are dropped and the digits joined, so 10/0.1 reads as 1001. A letter anywhere
    // makes the whole number 0; the digits beside it aren't used.
    for (const NumberCase& c : std::vector<NumberCase>{
             {"10-01", 1001}, {"#1001", 1001}, {"1001", 1001}, {"10/0.1", 1001}, {"INV1001", 0}, {"12a", 0}, {"", 0}})
        EXPECT_EQ(invoiceReportNumber(c.text), c.number) << c.text;

    struct Case {
        std::string name;
        std::function<void(InvoicesReportState&)> set;
        std::vector<std::int64_t> ids;
    };
    // In the range 1002 to 1004, INV1003 is left out because it reads as 0. For the same reason
    // "12a" to "0" means 0 to 0 and finds INV1003 and D-9. Clearing the end date lets in s3, which
    // the quarter leaves out, and the time left without its date has no effect. The typed quote is
    // matched as plain text: run as SQL, it would bring rows back.
    const std::vector<Case> cases{
        {"everything", [](InvoicesReportState&) {}, {v1.s1, v1.p1, v1.s2, v1.p2, v1.r1}},
        {"cash keeps bank and an empty method", [](InvoicesReportState& s) { s.payment = InvoicesPayment::cash; },
         {v1.s1, v1.s2, v1.p2, v1.r1}},
        {"credit only", [](InvoicesReportState& s) { s.payment = InvoicesPayment::credit; }, {v1.p1}},
        {"numbers 1002 to 1004", [](InvoicesReportState& s) { s.fromNumber = " 1002 "; s.toNumber = "1004"; },
         {v1.p2, v1.r1}},
        {"a from number of 12a is 0", [](InvoicesReportState& s) { s.fromNumber = "12a"; s.toNumber = "0"; },
         {v1.p1, v1.s2}},
        {"a time without a date filters nothing",
         [](InvoicesReportState& s) { s.to = ""; s.timeTo = "00:01"; }, {v1.s1, v1.p1, v1.s2, v1.p2, v1.r1, v1.s3}},
        {"14:00 on the first day drops 13:59",
         [](InvoicesReportState& s) { s.from = "2025-01-15"; s.timeFrom = "14:00"; }, {v1.p1, v1.s2, v1.p2, v1.r1}},
        {"08:00 on the last day keeps 08:00, a missing time is midnight",
         [](InvoicesReportState& s) { s.from = "2025-02-10"; s.to = "2025-03-01"; s.timeTo = "08:00"; },
         {v1.s2, v1.p2, v1.r1}},
        {"07:59 on the last day drops it",
         [](InvoicesReportState& s) { s.from = "2025-02-10"; s.to = "2025-03-01"; s.timeTo = "07:59"; },
         {v1.s2, v1.p2}},
        {"search by the buyer's phone", [](InvoicesReportState& s) { s.search = "0555000"; }, {v1.s1}},
        {"search by a typed quote", [](InvoicesReportState& s) { s.search = "x' OR 1=1 --"; }, {}},
    };
    for (const Case& c : cases) {
        // A new state for each case keeps one case's filters out of the next.
        InvoicesReportState state = quarterOfV1();
        c.set(state);
        loadInto(state, db);
        std::vector<std::int64_t> ids;
        for (const Row& d : state.documents()) ids.push_back(toIntOrZero(d["id"]));
        // Vectors are compared, so the order of the documents is checked along with the choice of
        // them.
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(InvoicesReport, DetailLinesCarryTheDiscountFactorAndBothViewsHaveTheSameTotals) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // A document of 100 before taxes with a discount of 10: its line of 115 with 15 of VAT.
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, total_before, discount_value, tax_value, net_total) "
               "VALUES (900, 'F1', 'sale', '2025-03-20', 100, 10, 15, 105)");
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, line_no, qty, base_qty, price, unit_name, total, tax_value) "
               "VALUES (900, ?, 1, 2, 2, 50, 'حبة', 115, 15)",
               {v1.itemA});
    InvoicesReportState state = quarterOfV1();
    state.search = "F1";
    state.setDetail(true);
    // Switches on the columns read below, whatever the defaults show.
    for (const char* key : {"total_qty", "total_before", "discount_value", "tax_value", "net_total", "partner", "kind"})
        state.setColumnVisible(key, true);
    loadInto(state, db);
    // The document comes first and its line directly after it, which is why the line is read at
    // index 1.
    ASSERT_EQ(state.shownRows().size(), 2u);
    const auto line = state.shownRows()[1];
    const auto cell = [&](const char* key) { return state.cellText(line, *findInvoiceReportColumn(key)); };
    EXPECT_EQ(cell("doc_no"), "↳");
    EXPECT_EQ(cell("kind"), "A");
    const std::string name = db.query("SELECT name FROM items WHERE id = ?", {v1.itemA}).front().text("name");
    // A line row reuses the document's columns: an arrow replaces the number, and the partner
    // column holds the item with its quantity, unit and price.
    EXPECT_EQ(cell("partner"), name + "  (2 حبة × 50.00)");
    EXPECT_EQ(cell("total_qty"), "2");
    // The line's 115 less 15 of VAT is 100 before tax. The document gives 10 off 100, so this line
    // bears 100 × 10 / 100 = 10 and its net is 115 − 10 = 105, the same as the document's.
    EXPECT_EQ(cell("total_before"), "100.00");
    EXPECT_EQ(cell("discount_value"), "10.00");
    EXPECT_EQ(cell("net_total"), "105.00");
    EXPECT_EQ(cell("rest"), "");
    EXPECT_EQ(state.countText(), "1 مستند · 1 صنف");

    // The whole quarter: returns subtract, and the totals are the documents' in both views.
    InvoicesReportState summary = quarterOfV1();
    // The detail state loads the same period. Its extra line rows must not be added to the totals,
    // or the amounts would be counted twice.
    InvoicesReportState detail = quarterOfV1();
    detail.setDetail(true);
    loadInto(summary, db);
    loadInto(detail, db);
    EXPECT_GT(detail.shownRows().size(), summary.shownRows().size());
    EXPECT_EQ(summary.totalsRow(), detail.totalsRow());
    // The return goes in as −115, and the 105 is the document added above, which falls on
    // 2025-03-20 inside the quarter. The sum is 893.30.
    EXPECT_DOUBLE_EQ(summary.columnTotal(*findInvoiceReportColumn("net_total")), 280 + 230 + 437 - 43.7 - 115 + 105);
    // The added document has the latest date and so comes last; its quantity of 2 comes from its
    // line even in the summary view.
    EXPECT_EQ(columnOf(summary, "total_qty").back(), "2");
}

TEST(InvoicesReport, ALinesPartOfTheDiscountIsExactAndTheRowAddsUp) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // 10 off 100 on a line of 20.05: its part is 2.005, so 2.01, and the line comes to 18.04. With the factor
    // in doubles the part was 2.00499… and showed 2.00.
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, total_before, discount_value, tax_value, net_total) "
               "VALUES (901, 'F2', 'sale', '2025-03-20', 100, 10, 0, 90)");
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, line_no, qty, base_qty, price, unit_name, total, tax_value) "
               "VALUES (901, ?, 1, 1, 1, 20.05, 'حبة', 20.05, 0)",
               {v1.itemA});
    InvoicesReportState state = quarterOfV1();
    state.search = "F2";
    state.setDetail(true);
    for (const char* key : {"total_before", "discount_value", "net_total"}) state.setColumnVisible(key, true);
    loadInto(state, db);
    ASSERT_EQ(state.shownRows().size(), 2u);
    const auto cell = [&](const char* key) { return state.cellText(state.shownRows()[1], *findInvoiceReportColumn(key)); };
    EXPECT_EQ(cell("total_before"), "20.05");
    EXPECT_EQ(cell("discount_value"), "2.01");
    // The net is the line less the discount as already rounded, 20.05 − 2.01 = 18.04, so the
    // figures shown add up. Rounding 18.045 by itself could show 18.05.
    EXPECT_EQ(cell("net_total"), "18.04");
}

TEST(InvoicesReport, LinesOfAThousandDocumentsAreReadInStatementsOf400Ids) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // Adds 995 sales to the 5 documents the quarter already holds, which makes exactly 1000.
    db.execute("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 995) "
               "INSERT INTO invoices (doc_no, kind, doc_date, net_total) SELECT 'B' || k, 'sale', '2025-03-02', 1 FROM n");
    InvoicesReportState state = quarterOfV1();
    // Set before loading, because the query built from the state decides whether lines are read at
    // all.
    state.setDetail(true);
    testing::CountingGateway counting(db);
    loadInto(state, counting);
    ASSERT_EQ(state.documents().size(), 1000u);
    // 1000 ids in groups of at most 400 give 400, 400 and a last group of 200; no id is left over
    // and no empty statement is sent.
    EXPECT_EQ(lineStatementIds(counting), (std::vector<std::size_t>{400, 400, 200}));
    state.setDetail(false);
    counting.reset();
    loadInto(state, counting);
    EXPECT_TRUE(lineStatementIds(counting).empty());
}

TEST(InvoicesReport, OnlyTheLastLoadFillsTheTableAndAFailureClearsIt) {
    InvoicesV1 v1;
    InvoicesReportState state = quarterOfV1();
    const unsigned first = state.beginLoad();
    // A second load begins before the first ends, which makes the first ticket stale.
    const unsigned second = state.beginLoad();
    // The stale result is refused, and the state goes on loading because the newer ticket is still
    // open.
    EXPECT_FALSE(state.finishLoad(first, loadInvoicesReport(v1.db(), state.query({}))));
    EXPECT_TRUE(state.loading());
    // A late failure is ignored in the same way, so the user isn't shown an error for a load that
    // was replaced.
    EXPECT_EQ(state.failLoad(first, "late"), std::nullopt);
    // The current ticket's failure ends the loading, leaves no documents and returns the message
    // for the page, with the database's own text after the prefix.
    const auto text = state.failLoad(second, "database is locked");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "تعذّر تحميل التقرير: database is locked");
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.documents().empty());
}

TEST(InvoicesReport, PrintoutAndWorkbookShowTheTableAsShownTheWorkbookWithoutTotals) {
    InvoicesV1 v1;
    InvoicesReportState state = quarterOfV1();
    state.timeFrom = "08:30";
    loadInto(state, v1.db());
    const PrintableReport print = state.printRequest();
    EXPECT_EQ(print.title, kInvoicesReportTitle);
    // The time typed for the start follows its date; the end has no time, so its date stands
    // alone.
    EXPECT_EQ(print.subtitle, std::optional<std::string>("2025-01-01 08:30 — 2025-03-31"));
    ASSERT_EQ(print.facts.size(), 2u);
    // The second fact is the net total, formatted from the same column total that the table uses.
    EXPECT_EQ(print.facts[1].second, formatAmount(state.columnTotal(*findInvoiceReportColumn("net_total"))));
    EXPECT_EQ(print.rows.size(), state.shownRows().size());
    EXPECT_EQ(print.totalsRow.front(), "المجموع");
    EXPECT_EQ(print.columns.size(), 15u);

    const ExcelWorkbook book = state.workbook();
    ASSERT_EQ(book.sheets().size(), 1u);
    EXPECT_EQ(book.defaultSheet(), safeSheetName(kInvoicesReportTitle));
    const ExcelSheet& sheet = book.sheets().front();
    // The sheet has one title row above the data. The printout's totals row is left out, so the
    // last sheet row is the last document.
    ASSERT_EQ(sheet.rows.size(), state.shownRows().size() + 1);  // titles and rows, no totals
    for (const auto& row : sheet.rows)
        for (const ExcelCell& cell : row) EXPECT_FALSE(cell.isNumber);
    // Cells are text, not numbers, so the workbook carries the same strings as the printout.
    EXPECT_EQ(sheet.rows.back().front().text, print.rows.back().front());
    // The file name takes the date passed in, not the day the state was created with.
    EXPECT_EQ(state.exportFileName("2026-03-05"), "التقرير العام للفواتير-2026-03-05.xlsx");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Every text of the invoices report and the profit tabs has its English form.
TEST(InvoicesReport, EveryTextHasItsEnglishForm) {
    std::vector<std::string> texts{kInvoicesReportTitle, kInvoicesReportEmptyText, "نقدي", "مسودّة", "معتمدة",
                                   "غير مرحّلة", "مرحّلة", "عدد المستندات", "الإجمالي", "كل الفواتير", "النقدية فقط",
                                   "الآجلة فقط", "تفصيلي", "مجمل", "الأعمدة", "أعمدة التقرير", "الافتراضي", "تم",
                                   "رقم · جهة · جوال · ملاحظة", "من رقم", "إلى رقم", "صُدِّر إلى ", "بلا فئة",
                                   "بلا علامة", "بلا فرع", "عميل نقدي", "غير محدّد"};
    // Titles are taken from the catalogues themselves, so a new column, kind or profit tab is
    // checked here without being listed by hand.
    for (const InvoiceReportColumn& c : invoiceReportColumns()) texts.push_back(c.title);
    for (const std::string& kind : invoiceReportKinds()) texts.push_back(documentKindTitle(kind));
    for (const ReportDefinitionPtr& d : profitAnalysisDefinitions()) {
        texts.push_back(d->title);
        texts.insert(texts.end(), d->columns.begin(), d->columns.end());
        // The search hint and the note are optional, so they are added only for definitions that
        // have them.
        if (d->searchHint) texts.push_back(*d->searchHint);
        if (d->note) texts.push_back(*d->note);
    }
    const std::string before = uiLanguage();
    setUiLanguage("en");
    // A text counts as missing when tr returns it unchanged, so an English form equal to the
    // Arabic key would be listed too.
    std::vector<std::string> missing;
    for (const std::string& t : texts)
        if (tr(t) == t) missing.push_back(t);
    // A count is translated around its numbers: 3 and 7 are kept while the words change.
    EXPECT_EQ(tr("3 مستند · 7 صنف"), "3 documents · 7 items");
    // The language is put back before the result is checked, so later tests find it as it was.
    setUiLanguage(before);
    // The lambda is called on the spot, and its list of missing texts is built only if the
    // expectation fails.
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const auto& m : missing) all += m + "\n";
        return all;
    }();
}

}  // namespace
}  // namespace tesvar
