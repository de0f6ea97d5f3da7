// The period conditions and the general reports' loaders on the shared ledger L1 and invoices V1, each saved
// into a real company file through the program's own saves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "accounting/journals/journal_service.h"
#include "accounting/payments/payment_methods.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "reports/engine/generic_report.h"
#include "reports/engine/period_conditions.h"
#include "reports/general/audit_labels.h"
#include "reports/general/general_reports.h"
#include "reports/tests/invoices_v1_fixture.h"
#include "reports/tests/ledger_l1_fixture.h"

namespace tesvar {
namespace {

using testing::InvoicesV1;
using testing::LedgerL1;

// Builds the filter that most tests start from. Times and scopes stay at the defaults of
// ReportFilter, so a test that needs a start time, a branch, a warehouse or a cash box sets it on
// the result afterwards.
ReportFilter period(std::string from, std::string to, std::string search = {}) {
    ReportFilter f;
    f.from = std::move(from);
    f.to = std::move(to);
    f.search = std::move(search);
    return f;
}

// Returns one text for each row. A row too short to have cell c gives an empty text instead of
// being skipped, so the result is as long as the report and its positions match the row numbers.
std::vector<std::string> column(const ReportRows& rows, std::size_t c) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(c < r.size() ? r[c] : "");
    return out;
}

// Finds the first row whose cell c is exactly the text, or nullptr. The pointer goes into the rows
// passed in, so those rows must outlive it: keep the loader's result in a variable when the
// pointer is used in a later statement.
const ReportRow* rowWith(const ReportRows& rows, std::size_t c, const std::string& text) {
    for (const auto& r : rows)
        if (c < r.size() && r[c] == text) return &r;
    return nullptr;
}

// ---- Period conditions -------------------------------------------------------------------------------

TEST(ReportPeriodConditions, ConditionsBindTheCleanedTextsAndTestDraftsOnInvoiceColumnsOnly) {
    // Each case holds a condition that is already built, with the SQL text and the bound arguments
    // expected of it. Comparing both shows that the typed text reaches the database only as an
    // argument and never as part of the SQL.
    struct Case {
        std::string name;
        SqlCondition condition;
        std::string sql;
        Args args;
    };
    // Cleaning leaves the digits and hyphens of the start text, so the two closing dashes survive
    // and give 2025-01-01--. The quote, the semicolons, the words and the blanks are dropped, and
    // the end date loses its surrounding blanks.
    ReportFilter f = period("2025-01-01'; DROP TABLE invoices; --", " 2025-03-31 ");
    // A time is set on one end at a time to show that the two ends are independent. The end with a
    // time compares the joined date and time of the document, while the other end still compares
    // the plain doc_date.
    ReportFilter fromTime = f;
    fromTime.timeFrom = "08:30";
    ReportFilter toTime = f;
    toTime.timeTo = "17:00";
    // The draft test belongs to the two invoice columns, with the i. prefix for one and no prefix
    // for the other. The journal and move dates get the range alone. Each fragment begins with
    // AND, so the query it joins must already have a WHERE.
    const std::vector<Case> cases{
        {"invoice date", reportDateRangeCondition(ReportDateColumn::invoiceDate, f),
         " AND i.doc_date >= ? AND i.doc_date <= ? AND COALESCE(i.status, '') <> 'draft'", {"2025-01-01--", "2025-03-31"}},
        {"bare document date", reportDateRangeCondition(ReportDateColumn::documentDate, f),
         " AND doc_date >= ? AND doc_date <= ? AND COALESCE(status, '') <> 'draft'", {"2025-01-01--", "2025-03-31"}},
        {"journal date", reportDateRangeCondition(ReportDateColumn::journalDate, f),
         " AND j.doc_date >= ? AND j.doc_date <= ?", {"2025-01-01--", "2025-03-31"}},
        {"move date", reportDateRangeCondition(ReportDateColumn::moveDate, f), " AND m.doc_date >= ? AND m.doc_date <= ?",
         {"2025-01-01--", "2025-03-31"}},
        {"no times", reportDateTimeRangeCondition(f),
         " AND i.doc_date >= ? AND i.doc_date <= ? AND COALESCE(i.status, '') <> 'draft'", {"2025-01-01--", "2025-03-31"}},
        {"start time only", reportDateTimeRangeCondition(fromTime),
         " AND (i.doc_date || 'T' || COALESCE(NULLIF(substr(i.created_at, 12, 5), ''), '00:00')) >= ? AND i.doc_date <= ?"
         " AND COALESCE(i.status, '') <> 'draft'",
         {"2025-01-01--T08:30", "2025-03-31"}},
        {"end time only", reportDateTimeRangeCondition(toTime),
         " AND i.doc_date >= ? AND (i.doc_date || 'T' || COALESCE(NULLIF(substr(i.created_at, 12, 5), ''), '00:00')) <= ?"
         " AND COALESCE(i.status, '') <> 'draft'",
         {"2025-01-01--", "2025-03-31T17:00"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.condition.sql, c.sql) << c.name;
        EXPECT_EQ(c.condition.args, c.args) << c.name;
    }
    // The same cleaning on a text without closing dashes leaves just the date.
    EXPECT_EQ(cleanReportDateText("2025-01-01'; DROP"), "2025-01-01");
}

// The draft test and the moment on a scratch table whose status and creation time may be missing, as an
// older file's rows can be.
TEST(ReportPeriodConditions, MissingStatusCountsAsNoDraftAndMissingTimeAsMidnight) {
    InvoicesV1 v1;
    auto& db = v1.db();
    db.execute("CREATE TABLE scratch_docs (id INTEGER PRIMARY KEY, doc_date TEXT, status TEXT, created_at TEXT)");
    // Row 1 has neither status nor time, row 2 is the draft, and rows 3 and 4 lie on either side
    // of 08:00. Row 5 has an empty time instead of NULL, and row 6 is late on the last day.
    // Together they reach the fallbacks and the edges of the range.
    db.batch({{"INSERT INTO scratch_docs VALUES (1, '2025-01-01', NULL, NULL)", {}},
              {"INSERT INTO scratch_docs VALUES (2, '2025-01-01', 'draft', '2025-01-01T09:00:00')", {}},
              {"INSERT INTO scratch_docs VALUES (3, '2025-01-01', 'open', '2025-01-01T07:59:00')", {}},
              {"INSERT INTO scratch_docs VALUES (4, '2025-01-01', 'open', '2025-01-01T08:00:00.5')", {}},
              {"INSERT INTO scratch_docs VALUES (5, '2025-01-02', 'open', '')", {}},
              {"INSERT INTO scratch_docs VALUES (6, '2025-01-02', 'open', '2025-01-02T18:00:00')", {}}});
    // Runs a condition against the scratch table. The table must be named i because the condition
    // writes its columns as i.doc_date, i.status and i.created_at, and WHERE 1 = 1 gives the
    // leading AND something to follow. A set is returned because only membership matters here.
    const auto ids = [&db](const SqlCondition& c) {
        std::set<std::int64_t> out;
        for (const Row& r : db.query("SELECT id FROM scratch_docs i WHERE 1 = 1" + c.sql, c.args)) out.insert(r["id"].intValue());
        return out;
    };
    struct Case {
        std::string name;
        std::optional<std::string> timeFrom, timeTo;
        std::set<std::int64_t> expected;
    };
    // The times belong to the first and last day and are no daily window. From 00:00 to 08:00 runs
    // from 2025-01-01T00:00 to 2025-01-02T08:00, so row 4 at 08:00 on the first day is in, and row
    // 5, counted as midnight of the second, is too. From 08:00 drops row 1, which counts as
    // midnight, and row 3 at 07:59, but keeps row 4, whose moment is cut to 08:00 and equals the
    // bound.
    for (const Case& c : std::vector<Case>{{"dates only", {}, {}, {1, 3, 4, 5, 6}},
                                           {"from 08:00", "08:00", {}, {4, 5, 6}},
                                           {"to 17:00", {}, "17:00", {1, 3, 4, 5}},
                                           {"00:00 to 08:00", "00:00", "08:00", {1, 3, 4, 5}}}) {
        ReportFilter f = period("2025-01-01", "2025-01-02");
        f.timeFrom = c.timeFrom;
        f.timeTo = c.timeTo;
        EXPECT_EQ(ids(reportDateTimeRangeCondition(f)), c.expected) << c.name;
    }
    // A date typed with SQL after it finds what the date finds and changes nothing.
    const std::string before = v1.book().file().dump();
    // The cleaned text is exactly 2025-01-01, so both calls bind the same arguments and must find
    // the same rows. The dump taken before and after compares the whole company file, not just the
    // scratch table.
    EXPECT_EQ(ids(reportDateTimeRangeCondition(period("2025-01-01'; DROP TABLE scratch_docs", "2025-01-02"))),
              ids(reportDateTimeRangeCondition(period("2025-01-01", "2025-01-02"))));
    EXPECT_EQ(v1.book().file().dump(), before);
}

// ---- Audit log, item movement, shifts ----------------------------------------------------------------

TEST(GeneralReports, AuditLogFindsLabelsCodesUsersAndDetailsNewestFirst) {
    LedgerL1 l1;
    auto& db = l1.db();
    // The log stores only the user's id. This row gives id 7 the full name that the report shows
    // and that the search for a user must match.
    db.execute("INSERT INTO users (id, username, password_hash, full_name) VALUES (7, 'sara', 'x', 'سارة')");
    struct Entry {
        const char* at;
        const char* action;
        const char* entity;
        const char* details;
    };
    // The log holds codes, while the search word is Arabic. Three entries can match only through
    // the label of their action, the login matches through its details, and the barcode and save
    // entries must not match. The April entry has a matching action but lies outside the period. A
    // null entity is stored as SQL NULL.
    for (const Entry& e : std::vector<Entry>{{"2025-03-01T10:15:30.123", "delete_invoice", "invoices", ""},
                                             {"2025-03-01T11:00:00", "pos_delete_line", nullptr, ""},
                                             {"2025-03-02T09:00:00", "item_barcode", "items", "باركود جديد"},
                                             {"2025-03-02T09:30:00", "login", nullptr, "محاولة حذف"},
                                             {"2025-03-03T08:00:00", "hr_settlement_delete", "hr_settlement", ""},
                                             {"2025-03-03T08:05:00", "save", "journals", ""},
                                             {"2025-04-01T08:00:00", "delete", "items", ""}})
        db.execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES (?, 7, ?, ?, 12, ?)",
                   {e.at, e.action, e.entity ? Value(e.entity) : Value(), e.details});
    const ReportDefinition audit = auditLogReport();
    const ReportRows found = audit.loader(db, period("2025-03-01", "2025-03-31", "حذف"));
    // Four of the six March entries match, from 3 March back to 1 March. The two of 1 March are
    // ordered by their time, 11:00 before 10:15.
    EXPECT_EQ(column(found, 2), (std::vector<std::string>{"حذف مخالصة نهائية", "دخول", "حذف سطر من السلة", "حذف فاتورة"}));
    const ReportRows all = audit.loader(db, period("2025-03-01", "2025-03-31"));
    ASSERT_EQ(all.size(), 6u);
    // The oldest entry comes last. Its moment is shown with a blank for the T and without the
    // fraction of a second, and both the action and the entity appear as labels.
    EXPECT_EQ(all.back(), (ReportRow{"2025-03-01 10:15:30", "سارة", "حذف فاتورة", "فاتورة", "12", ""}));
    // An action that has no label is shown as its code, so the entry stays visible. Its entity is
    // still translated on its own.
    const ReportRow* unknown = rowWith(all, 2, "item_barcode");
    ASSERT_TRUE(unknown);
    EXPECT_EQ((*unknown)[3], "مادة");
    EXPECT_EQ(column(audit.loader(db, period("2025-03-01", "2025-03-31", "سارة")), 1).size(), 6u);
    // The search turns the typed word into the codes whose labels contain it, in the order of the
    // label table, where the plain delete comes first.
    EXPECT_EQ(codesWithLabelContaining(auditActionLabels(), "حذف").front(), "delete");
    // These counts pin the size of both tables. Whoever adds or removes a label must change the
    // number here, and a new label also needs its English form for the translation test at the
    // end.
    EXPECT_EQ(auditActionLabels().size(), 68u);
    EXPECT_EQ(auditEntityLabels().size(), 31u);
}

TEST(GeneralReports, AuditLogAndItemMovementStopAt3000RowsShiftsDoNot) {
    LedgerL1 l1;
    auto& db = l1.db();
    // One row more than the limit goes into each of the three tables. A single transaction avoids
    // a commit for each of the 9,003 inserts. The log entries and shifts carry no user, and they
    // must be listed all the same.
    db.transaction([&] {
        for (int i = 0; i < 3001; ++i) {
            db.execute("INSERT INTO audit_log (at, action) VALUES ('2025-05-01T10:00:00', 'save')");
            db.execute("INSERT INTO stock_moves (doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, balance_after) "
                       "VALUES ('opening', 0, '2025-05-01', ?, 1, 1, ?)",
                       {l1.itemX, i + 1});
            db.execute("INSERT INTO pos_shifts (terminal, opened_at, status) VALUES ('T1', '2025-05-01T08:00:00', 'closed')");
        }
    });
    const ReportFilter may = period("2025-05-01", "2025-05-31");
    EXPECT_EQ(auditLogReport().loader(db, may).size(), 3000u);
    const ReportRows moves = itemMovementReport().loader(db, may);
    ASSERT_EQ(moves.size(), 3000u);
    // Every move has the same date, so the date alone cannot order them. The balance grows by one
    // with each insert, which makes 3,001 the mark of the last one and shows that the limit cuts
    // off the oldest move.
    EXPECT_EQ(moves.front()[7], "3,001");  // the newest move first
    EXPECT_EQ(shiftsReport().loader(db, may).size(), 3001u);
}

// The shared fixtures hold what the next report issues read: L1's journals line by line, V1's documents.
TEST(ReportFixtures, LedgerL1AndInvoicesV1HoldTheirJournalsAndDocuments) {
    // Other tests rely on these figures, so a change to a fixture shows up here first. The journal
    // lines are read in the order of their ids, and each journal balances: the purchase debits 600
    // and 90 against 690, and the sale debits 460 against 400 and 60.
    LedgerL1 l1;
    std::vector<std::string> lines;
    for (const Row& r : l1.db().query("SELECT j.doc_date, j.source_type, a.code, jl.debit, jl.credit FROM journal_lines jl "
                                      "JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id "
                                      "ORDER BY j.id, jl.id"))
        lines.push_back(r.text("doc_date") + " " + r.text("source_type") + " " + r.text("code") + " " +
                        formatAmount(r["debit"]) + " " + formatAmount(r["credit"]));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2025-01-01 opening 1311 10,000.00 0.00", "2025-01-01 opening 2111 0.00 10,000.00",
                         "2025-01-10 purchase 61 600.00 0.00",     "2025-01-10 purchase 124 90.00 0.00",
                         "2025-01-10 purchase 221001 0.00 690.00", "2025-02-05 sale 1311 460.00 0.00",
                         "2025-02-05 sale 411 0.00 400.00",        "2025-02-05 sale 224 0.00 60.00",
                         "2025-03-01 payment 505 1,000.00 0.00",   "2025-03-01 payment 1311 0.00 1,000.00",
                         "2025-03-15 payment 221001 690.00 0.00",  "2025-03-15 payment 1311 0.00 690.00"}));
    // Six units are left after the February sale of four, the same balance that the item movement
    // report shows on its newest row.
    EXPECT_DOUBLE_EQ(l1.book().stockQty(l1.itemX), 6);

    InvoicesV1 v1;
    struct Doc {
        std::int64_t id;
        std::string kind, status, date;
        double before, tax, net;
    };
    // In each document net_total is total_before plus tax_value, such as 250 + 30 = 280. Returns
    // are stored with positive amounts, so any minus sign in a report comes from the report. The
    // draft in February and the sale in April are there to be left out when a test asks for
    // January to March.
    for (const Doc& d : std::vector<Doc>{{v1.s1, "sale", "open", "2025-01-15", 250, 30, 280},
                                         {v1.s2, "sale", "draft", "2025-02-10", 200, 30, 230},
                                         {v1.r1, "sale_return", "open", "2025-03-01", 100, 15, 115},
                                         {v1.p1, "purchase", "open", "2025-01-20", 380, 57, 437},
                                         {v1.p2, "purchase_return", "open", "2025-02-15", 38, 5.7, 43.7},
                                         {v1.s3, "sale", "open", "2025-04-01", 1000, 150, 1150}}) {
        const Row r = v1.db().query("SELECT * FROM invoices WHERE id = ?", {d.id}).front();
        EXPECT_EQ(r.text("kind"), d.kind) << d.id;
        EXPECT_EQ(r.text("status"), d.status) << d.id;
        EXPECT_EQ(r.text("doc_date"), d.date) << d.id;
        EXPECT_DOUBLE_EQ(toDoubleOrZero(r["total_before"]), d.before) << d.id;
        EXPECT_DOUBLE_EQ(toDoubleOrZero(r["tax_value"]), d.tax) << d.id;
        EXPECT_DOUBLE_EQ(toDoubleOrZero(r["net_total"]), d.net) << d.id;
    }
}

TEST(GeneralReports, ItemMovementOfL1ShowsTheDocumentsInTheUsersWarehouses) {
    LedgerL1 l1;
    // The search matches the item's code. The sale comes before the purchase because the newest
    // move is listed first, and it shows 4 going out and 6 remaining.
    const ReportRows rows = itemMovementReport().loader(l1.db(), period("2025-01-01", "2025-12-31", "X"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "2025-02-05");
    EXPECT_EQ(rows[0][1], "مبيعات");
    EXPECT_EQ(rows[0][2], "X — مادة X");
    EXPECT_EQ(rows[0][5], "4");
    EXPECT_EQ(rows[0][7], "6");
    EXPECT_EQ(rows[1][1], "مشتريات");
    EXPECT_EQ(rows[1][6], "600.00");
    ReportFilter elsewhere = period("2025-01-01", "2025-12-31");
    // The period is the same and there is no search, so only the warehouse scope can empty the
    // list: both moves of L1 lie outside warehouse 2.
    elsewhere.scopes.warehouses = std::set<std::int64_t>{2};
    EXPECT_TRUE(itemMovementReport().loader(l1.db(), elsewhere).empty());
}

TEST(GeneralReports, ShiftsShowOpenShiftsWithADash) {
    LedgerL1 l1;
    // This shift has no closing time, which the report shows as a dash. The variance of -10 is the
    // counted 1,490 less the expected 1,500, and the fraction in the opening time is not shown.
    l1.db().execute("INSERT INTO pos_shifts (terminal, user_name, opened_at, opening_cash, expected_cash, counted_cash, "
                    "variance, status) VALUES ('T1', 'سارة', '2025-03-01T08:00:00.250', 100, 1500, 1490, -10, 'open')");
    l1.db().execute("INSERT INTO pos_shifts (terminal, user_name, opened_at, closed_at, status) VALUES "
                    "('T2', 'علي', '2025-03-02T08:00:00', '2025-03-02T16:00:00', 'closed')");
    // The closed shift was inserted second but opened a day later, so it is row 0 and the open one
    // is row 1.
    const ReportRows rows = shiftsReport().loader(l1.db(), period("2025-03-01", "2025-03-31"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (ReportRow{"2025-03-01 08:00:00", "—", "T1", "سارة", "100.00", "1,500.00", "1,490.00", "-10.00", "مفتوحة"}));
    EXPECT_EQ(rows[0][1], "2025-03-02 16:00:00");
    EXPECT_EQ(rows[0][8], "مقفلة");
    EXPECT_EQ(shiftsReport().loader(l1.db(), period("2025-03-01", "2025-03-31", "T2")).size(), 1u);
}

// ---- Vouchers ------------------------------------------------------------------------------------------

TEST(GeneralReports, VouchersGroupReceiptsAndPaymentsWithTheCashAmountAndTheNetLine) {
    LedgerL1 l1;
    // With a discount of 50 on top of the 1,000 received, the cash and the voucher's total differ,
    // so the report cannot pass by showing the wrong one.
    CashVoucherOptions discount;
    discount.discount = 50;
    discount.discountAccountId = l1.account("508");
    const std::int64_t receipt = l1.journals()->postCashVoucher(l1.account("1311"), "2025-02-20", "تحصيل", true,
                                                                 l1.book().customer(), 1000, l1.account("121001"),
                                                                 std::nullopt, discount);
    // The definition is held by a shared pointer because the report state below takes it in that
    // form. The same object also serves the direct calls to the loader.
    const auto definition = std::make_shared<const ReportDefinition>(vouchersReport());
    const ReportRows rows = definition->loader(l1.db(), period("2025-01-01", "2025-12-31"));
    ASSERT_EQ(rows.size(), 3u);
    const ReportRow* r = rowWith(rows, 3, "قبض");
    ASSERT_TRUE(r);
    // What reached the cash box, not the voucher's total with the discount it granted.
    EXPECT_EQ((*r)[8], "1,000.00");
    EXPECT_EQ((*r)[9], "");
    EXPECT_EQ((*r)[4], "زبون أول");
    EXPECT_EQ((*r)[5], "الصندوق");
    EXPECT_EQ((*r)[7], "—");
    // The last cell carries the journal's id. It is how a tapped row finds its voucher again when
    // numbers repeat.
    EXPECT_EQ((*r)[10], std::to_string(receipt));
    const ReportRow* rent = rowWith(rows, 6, "إيجار مارس");
    ASSERT_TRUE(rent);
    EXPECT_EQ((*rent)[4], "الإيجار");
    EXPECT_EQ((*rent)[9], "1,000.00");

    GenericReportState state(definition, "", "2025-12-31", true);
    // The rows loaded above are handed over as the result of a load, and finishLoad takes what
    // beginLoad returned, so the two calls belong together in this order.
    state.finishLoad(state.beginLoad(), rows);
    const auto shown = state.displayRows();
    // Three vouchers and two total lines make five rows: the receipt, its total, the two payments
    // and their total. The payments are 1,000 + 690 = 1,690, and the net line is 1,000 - 1,690 =
    // -690.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[1].cells[0], "مجموع سندات القبض (1)");
    EXPECT_EQ(shown[4].cells[0], "مجموع سندات الصرف (2)");
    EXPECT_EQ(shown[4].cells[9], "1,690.00");
    EXPECT_EQ(state.netLine(), (std::optional<std::pair<std::string, std::string>>{{"الصافي (المقبوض − المدفوع)", "-690.00"}}));
    EXPECT_EQ(definition->loader(l1.db(), period("2025-01-01", "2025-12-31", "المورّد")).size(), 1u);

    // A user bound to another branch, or kept to another cash box, sees none of them.
    ReportFilter branch = period("2025-01-01", "2025-12-31");
    // All journals move to branch 2 while the filter asks for branch 1. The change stays in the
    // file, but the cash box check below sets no branch, so there the other box alone must empty
    // the list.
    l1.db().execute("UPDATE journals SET branch_id = 2");
    branch.scopes.branchId = 1;
    EXPECT_TRUE(definition->loader(l1.db(), branch).empty());
    ReportFilter box = period("2025-01-01", "2025-12-31");
    box.scopes.cashBoxes = std::set<std::int64_t>{l1.account("1321")};
    EXPECT_TRUE(definition->loader(l1.db(), box).empty());
}

TEST(GeneralReports, VoucherActionActsOnTheTappedVoucherAndOffersOnlyCancelWhereItMayNotChange) {
    LedgerL1 l1;
    auto& db = l1.db();
    // Two payments with one number on one date: the row's id decides.
    db.execute("UPDATE journals SET doc_no = 'P-9', doc_date = '2025-03-01' WHERE id IN (?, ?)", {l1.j4, l1.j5});
    const ReportRows rows = vouchersReport().loader(db, period("2025-01-01", "2025-12-31"));
    ASSERT_EQ(rows.size(), 2u);
    const ReportRow& older = rows[1];
    ASSERT_EQ(older[10], std::to_string(l1.j4));
    // The lookup uses the id in cell 10. Number and date are the same on both payments and could
    // not tell them apart.
    const auto target = findVoucherForRow(db, older);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->id, l1.j4);
    // deleteJournal returns nothing on success and a message when it refuses. The two counts then
    // show that the older payment is gone and its twin is untouched.
    EXPECT_FALSE(l1.journals()->deleteJournal(target->id));
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM journals WHERE id = ?", {l1.j5}), 1);
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM journals WHERE id = ?", {l1.j4}), 0);
    // Without the id cell the number finds the newest of that number.
    ReportRow byNumber(rows[0].begin(), rows[0].begin() + 10);
    // The copied row keeps cells 0 to 9, so the id is missing and the lookup has to fall back on
    // what the row shows.
    EXPECT_EQ(findVoucherForRow(db, byNumber)->id, l1.j5);

    struct Case {
        std::string name;
        bool automatic;
        bool mayEdit;
        bool offersChange;
    };
    // Change is offered only when the voucher is not automatic and the user holds the right. The
    // note about the source document depends on the automatic flag alone, so the user without the
    // right gets no such note.
    for (const Case& c : std::vector<Case>{{"own voucher, with the right", false, true, true},
                                           {"automatic voucher", true, true, false},
                                           {"no journals.edit", false, false, false}}) {
        db.execute("UPDATE journals SET is_auto = ? WHERE id = ?", {c.automatic ? 1 : 0, l1.j5});
        // The voucher is read again in each round because the flag has just changed in the
        // database, while rows[0] is still the row loaded at the start.
        const auto voucher = findVoucherForRow(db, rows[0]);
        ASSERT_TRUE(voucher) << c.name;
        const VoucherActionChoice choice = voucherActionChoice(*voucher, rows[0], c.mayEdit);
        EXPECT_EQ(choice.mayChange, c.offersChange) << c.name;
        EXPECT_EQ(choice.title, "سند صرف P-9") << c.name;
        EXPECT_EQ(choice.content.find("سند مولّد آلياً") != std::string::npos, c.automatic) << c.name;
    }
    // Even a call past the dialog cannot delete an automatic voucher.
    db.execute("UPDATE journals SET is_auto = 1 WHERE id = ?", {l1.j5});
    // The refusal comes from the journal service itself, whatever the dialog offered. The voucher
    // is therefore still there, and the lookups below can find it.
    EXPECT_EQ(*l1.journals()->deleteJournal(l1.j5), "هذا القيد مولّد آلياً من مستند — احذف المستند نفسه ليُحذف قيده");
    const VoucherActionChoice choice = voucherActionChoice(*findVoucherForRow(db, rows[0]), rows[0], true);
    EXPECT_EQ(voucherDeletedText(choice, *findVoucherForRow(db, rows[0])), "حُذف سند صرف رقم P-9 — حدّث التقرير");
}

// ---- Expenses and partners on L1 ---------------------------------------------------------------------

TEST(GeneralReports, ExpensesListNetAmountsLargestFirstAndLeaveOutBalancedAccounts) {
    LedgerL1 l1;
    auto& db = l1.db();
    db.execute("INSERT INTO accounts (code, name, level, category) VALUES ('506', 'الكهرباء', 1, 'expense')");
    db.execute("INSERT INTO accounts (code, name, level, category) VALUES ('507', 'تسويات', 1, 'expense')");
    auto journals = l1.journals();
    // Saves a two-line journal through the program's own service, with the amount on the debit of
    // the first account and the credit of the second, so it always balances.
    const auto manual = [&](const char* date, const char* dr, const char* cr, double amount) {
        JournalVoucher v = initJournalVoucher();
        v.doc_date = date;
        v.lines = {{l1.account(dr), "", "", "", amount, 0}, {l1.account(cr), "", "", "", 0, amount}};
        journals->saveJournalVoucher(v, std::nullopt);
    };
    // Account 506 is debited and credited by 50 and nets to zero, so it must vanish although it
    // had movements. Account 507 is only credited, so its net is -30: it stays in the list and,
    // sorted by amount, comes last.
    manual("2025-04-01", "506", "1311", 50);
    manual("2025-04-02", "1311", "506", 50);
    manual("2025-04-03", "1311", "507", 30);
    const ReportRows rows = expensesReport().loader(db, period("2025-01-01", "2025-12-31"));
    const ReportRow* rent = rowWith(rows, 0, "505");
    ASSERT_TRUE(rent);
    EXPECT_EQ(*rent, (ReportRow{"505", "الإيجار", "1", "1,000.00"}));
    EXPECT_FALSE(rowWith(rows, 0, "506"));
    EXPECT_EQ(rows.back(), (ReportRow{"507", "تسويات", "1", "-30.00"}));
    EXPECT_EQ(expensesReport().loader(db, period("2025-01-01", "2025-12-31", "الإيجار")).size(), 1u);
}

TEST(GeneralReports, PartnersShowOpeningPeriodAndBalanceAndTheRowFindsTheLedgerAccount) {
    LedgerL1 l1;
    auto& db = l1.db();
    db.execute("INSERT INTO partners (code, name, kind) VALUES ('N1', 'بلا حساب', 'both')");
    // The period starts in February so that the January purchase falls into the opening column.
    // The new partner N1 has no ledger account but must still be listed.
    const ReportRows rows = partnersReport().loader(db, period("2025-02-01", "2025-12-31"));
    ASSERT_EQ(column(rows, 0), (std::vector<std::string>{"C1", "N1", "V1"}));
    // The customer shows zeros because the sale of L1 was debited to the cash box and never
    // touched the customer's account.
    EXPECT_EQ(rows[0], (ReportRow{"C1", "زبون أول", "زبون", "0501", "0.00", "0.00", "0.00", "0.00"}));
    EXPECT_EQ(rows[1][2], "زبون ومورّد");
    EXPECT_EQ(rows[1][3], "");
    // The vendor is owed the credit purchase of January, paid in March.
    EXPECT_EQ(rows[2], (ReportRow{"V1", "مورّد أول", "مورّد", "", "-690.00", "690.00", "0.00", "0.00"}));
    const auto vendor = findPartnerForRow(db, rows[2]);
    ASSERT_TRUE(vendor);
    EXPECT_EQ(vendor->accountId, l1.account("221001"));
    // A partner without an account has no ledger to open, and neither has an empty row. Both give
    // no result.
    EXPECT_FALSE(findPartnerForRow(db, rows[1]));
    EXPECT_FALSE(findPartnerForRow(db, {}));
    ReportFilter branch = period("2025-02-01", "2025-12-31");
    // Only the vendor's payment moves to branch 2. For a user bound to branch 1 its debit in the
    // period disappears, so cell 5 turns from 690.00 to 0.00.
    db.execute("UPDATE journals SET branch_id = 2 WHERE id = ?", {l1.j5});
    branch.scopes.branchId = 1;
    EXPECT_EQ(partnersReport().loader(db, branch)[2][5], "0.00");
}

// ---- Documents, products, damaged stock and taxes on V1 --------------------------------------------

TEST(GeneralReports, SalesSignReturnsNameWalkInBuyersAndLeaveOutDrafts) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // Without a creation time the report has no hour to show and leaves that cell empty. The
    // document itself must still be listed when the filter has no times.
    db.execute("UPDATE invoices SET created_at = NULL WHERE id = ?", {v1.s1});
    const ReportRows rows = salesReport().loader(db, period("2025-01-01", "2025-03-31"));
    // The sale of January and the return of March remain. The draft of February lies in the period
    // but is left out.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "");
    EXPECT_EQ(rows[0][3], "0555000111");
    EXPECT_EQ(rows[0][4], "نقداً");
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 5, rows[0].begin() + 9),
              (std::vector<std::string>{"250.00", "0.00", "30.00", "280.00"}));
    EXPECT_EQ(rows[1][4], "مرتجع");
    EXPECT_EQ(rows[1][8], "-115.00");
    EXPECT_EQ(rows[1][9], std::to_string(v1.r1));
    const ReportDefinition sales = salesReport();
    // The return is already negative in its row, so the total simply adds up: 280 - 115 = 165.
    EXPECT_EQ(reportTotalCellText(sales, 8, reportTotals(sales, visibleReportColumns(sales, true), rows)), "165.00");
    const ReportRows april = salesReport().loader(db, period("2025-04-01", "2025-04-30"));
    ASSERT_EQ(april.size(), 1u);
    // A sale that names no buyer gets the general label for a retail customer, where the January
    // sale shows a phone number.
    EXPECT_EQ(april[0][3], "عميل قطاعي");
    EXPECT_FALSE(april[0][1].empty());

    // With a start time the first day begins at that time.
    db.execute("UPDATE invoices SET created_at = '2025-01-15T10:00:00' WHERE id = ?", {v1.s1});
    ReportFilter late = period("2025-01-15", "2025-01-31");
    // The sale was made at 10:00, so a start at 10:30 leaves it out and a start at 09:59 keeps it.
    // The end has no time and covers its whole day.
    late.timeFrom = "10:30";
    EXPECT_TRUE(salesReport().loader(db, late).empty());
    late.timeFrom = "09:59";
    EXPECT_EQ(salesReport().loader(db, late).size(), 1u);
}

TEST(GeneralReports, PurchasesShowTheCompanysPaymentLabelsInRiyalsAndNeverTheirReturns) {
    InvoicesV1 v1;
    auto& db = v1.db();
    ReportRows rows = purchasesReport().loader(db, period("2025-01-01", "2025-03-31"));
    ASSERT_EQ(rows.size(), 1u);
    // The document number is given out when the purchase is saved, so the expected row borrows it
    // from the result and checks the other cells. The purchase return of February is not listed.
    EXPECT_EQ(rows[0], (ReportRow{"2025-01-20", rows[0][1], "مورّد أول", "تحويل", "380.00", "0.00", "57.00", "437.00",
                                  std::to_string(v1.p1)}));
    writePaymentLink(db, PaymentMethodLink{"transfer", std::nullopt, "حوالة الراجحي", true, "", ""});
    // The labels are kept outside the company file, so writing the link is not enough: they must
    // be loaded again before the report uses the new name.
    loadPaymentMethodLabels(db);
    // With a rate of 2 the net total of 437 becomes 874 in riyals, and a missing partner is shown
    // as a dash.
    db.execute("UPDATE invoices SET rate = 2, partner_id = NULL WHERE id = ?", {v1.p1});
    rows = purchasesReport().loader(db, period("2025-01-01", "2025-03-31"));
    // The labels outlive this test, so they are reset as soon as the rows are loaded. The rows
    // already hold the text and are not affected.
    replacePaymentMethodLabels({});
    EXPECT_EQ(rows[0][2], "—");
    EXPECT_EQ(rows[0][3], "حوالة الراجحي");
    EXPECT_EQ(rows[0][7], "874.00");
}

TEST(GeneralReports, ReturnsArePositiveWithTheirSourceAndTheRowOpensTheReturnItself) {
    InvoicesV1 v1;
    auto& db = v1.db();
    const ReportRows rows = returnsReport().loader(db, period("2025-01-01", "2025-03-31"));
    // Both kinds of return appear in one list with positive amounts, unlike the sales report,
    // which shows the same 115.00 as negative.
    ASSERT_EQ(rows.size(), 2u);
    const std::string s1No = db.query("SELECT doc_no FROM invoices WHERE id = ?", {v1.s1}).front().text("doc_no");
    EXPECT_EQ(rows[0][1], "مشتريات");
    EXPECT_EQ(rows[0][7], "43.70");
    EXPECT_EQ(rows[1][1], "مبيعات");
    EXPECT_EQ(rows[1][4], s1No);
    EXPECT_EQ(rows[1][7], "115.00");
    // The return carries the sale's number: the row still opens the return.
    db.execute("UPDATE invoices SET doc_no = ?, source_doc_id = NULL WHERE id = ?", {s1No, v1.r1});
    const ReportRows again = returnsReport().loader(db, period("2025-01-01", "2025-03-31"));
    EXPECT_EQ(again[1][4], "بلا أصل");
    // The sale and its return now share a number, and a lookup by number alone could open the
    // sale. The row without its id, tried next, must also lead to the return.
    EXPECT_EQ(findDocumentForRow(db, DocumentReportKind::returns, again[1]), std::optional<std::int64_t>(v1.r1));
    const ReportRow byNumber(again[1].begin(), again[1].begin() + 8);
    EXPECT_EQ(findDocumentForRow(db, DocumentReportKind::returns, byNumber), std::optional<std::int64_t>(v1.r1));
    const ReportRows sales = salesReport().loader(db, period("2025-01-01", "2025-03-31"));
    // The same shared number from the other side: the sales row without its id must still lead to
    // the sale. A row with too few cells finds nothing.
    EXPECT_EQ(findDocumentForRow(db, DocumentReportKind::sales, ReportRow(sales[0].begin(), sales[0].begin() + 9)),
              std::optional<std::int64_t>(v1.s1));
    EXPECT_FALSE(findDocumentForRow(db, DocumentReportKind::sales, {"x", "y"}));
}

TEST(GeneralReports, TaxMonthsOfV1LeaveOutTheDraftAndKeepABoundUserToTheBranch) {
    InvoicesV1 v1;
    auto& db = v1.db();
    const ReportRows rows = taxReport().loader(db, period("2025-01-01", "2025-03-31", "ignored"));
    // January is 30 of tax on sales less 57 on purchases, so -27. February holds only the purchase
    // return, whose -5.70 turns into +5.70, because the draft's 30 does not count. March has the
    // sale return alone. The search text has no effect on this report.
    EXPECT_EQ(rows, (ReportRows{{"2025-01", "250.00", "30.00", "380.00", "57.00", "-27.00", "0.00"},
                                {"2025-02", "0.00", "0.00", "-38.00", "-5.70", "5.70", "0.00"},
                                {"2025-03", "-100.00", "-15.00", "0.00", "0.00", "-15.00", "0.00"}}));
    const ReportDefinition tax = taxReport();
    const auto totals = reportTotals(tax, visibleReportColumns(tax, true), rows);
    // Each total is the sum of its column, such as 380 - 38 = 342 and 57 - 5.70 = 51.30, so the
    // tax due is 15 - 51.30 = -36.30.
    EXPECT_EQ(reportTotalsRow(tax, visibleReportColumns(tax, true), totals),
              (std::vector<std::string>{"المجموع", "150.00", "15.00", "342.00", "51.30", "-36.30", "0.00"}));
    // The January purchase moves to another branch. A user bound to branch 1 loses it from the
    // month, while a filter without a branch still counts it.
    db.execute("UPDATE invoices SET branch_id = 2 WHERE id = ?", {v1.p1});
    ReportFilter branch = period("2025-01-01", "2025-03-31");
    branch.scopes.branchId = 1;
    EXPECT_EQ(taxReport().loader(db, branch)[0][3], "0.00");
    EXPECT_EQ(taxReport().loader(db, period("2025-01-01", "2025-03-31"))[0][3], "380.00");
}

TEST(GeneralReports, ProductsNetReturnsAndCountStockInTheUsersWarehouses) {
    InvoicesV1 v1;
    auto& db = v1.db();
    const ReportRows rows = productsReport().loader(db, period("2025-01-01", "2025-03-31"));
    ASSERT_EQ(rows.size(), 2u);
    const ReportRow* a = rowWith(rows, 0, "A");
    const ReportRow* b = rowWith(rows, 0, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)[2], "1");
    // The sales of 100 and 50 add up to the 250 sold less the 100 returned. For item A the
    // quantity is net of the return as well.
    EXPECT_EQ((*a)[3], "100.00");
    EXPECT_EQ((*b)[3], "50.00");
    // Cell 5 is the profit, the sales in cell 3 less the cost in cell 4.
    EXPECT_EQ(toDoubleOrZero((*a)[3]) - toDoubleOrZero((*a)[4]), toDoubleOrZero((*a)[5]));
    EXPECT_NE((*a)[6], "0");
    ReportFilter other = period("2025-01-01", "2025-03-31");
    // The warehouse scope limits the stock count but not the sales, so the item keeps its row and
    // only its stock becomes 0.
    other.scopes.warehouses = std::set<std::int64_t>{2};
    EXPECT_EQ((*rowWith(productsReport().loader(db, other), 0, "A"))[6], "0");
    // A document whose total before taxes is 0 adds no sales, but its cost.
    db.execute("UPDATE invoices SET total_before = 0 WHERE id = ?", {v1.s1});
    const ReportRows zeroRows = productsReport().loader(db, period("2025-01-01", "2025-03-31"));
    const ReportRow* zero = rowWith(zeroRows, 0, "B");
    ASSERT_TRUE(zero);
    EXPECT_EQ((*zero)[3], "0.00");
    EXPECT_NE((*zero)[4], "0.00");
}

TEST(GeneralReports, DamagedStockListsLossNotesCostedByTheItemWhenTheLineHasNoCost) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // Saves a stock-out note of one unit of item B dated in March and returns its id. Without a
    // reason the field is left as the document helper made it.
    const auto note = [&](const char* reason) {
        TradeDocument d = testing::doc("stock_out", {testing::itemLine(v1.itemB, 1, 0)});
        d.doc_date = "2025-03-05";
        if (reason) d.reason = reason;
        return v1.book().service()->saveTradeDocument(d, std::nullopt);
    };
    const std::int64_t damaged = note("تلف");
    note("تحويل مستودعي");
    note("رصيد افتتاحي");
    note(nullptr);
    // With no cost on the line the report must take it from the item. Average and last cost are
    // set to different values, so the result tells which one was used.
    db.execute("UPDATE invoice_lines SET cost = 0 WHERE invoice_id = ?", {damaged});
    db.execute("UPDATE items SET avg_cost = 7, last_cost = 9 WHERE id = ?", {v1.itemB});
    const ReportRows rows = damagedStockReport().loader(db, period("2025-03-01", "2025-03-31"));
    // Only the note marked as damaged counts as a loss. The transfer, the opening balance and the
    // note without a reason also took stock out but are not listed.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "تلف");
    EXPECT_EQ(rows[0][5], "1");
    EXPECT_EQ(rows[0][6], "7.00");
    // The company's cost method decides which item cost stands in: 7 by average and 9 by last
    // cost. The insert also overwrites the setting if the key already exists.
    db.execute("INSERT INTO settings (k, v) VALUES ('company.cost_method', 'last') "
               "ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    EXPECT_EQ(damagedStockReport().loader(db, period("2025-03-01", "2025-03-31"))[0][6], "9.00");
}

TEST(GeneralReports, LineFragmentsGiveTheNetAmountAndTheSignedQuantity) {
    InvoicesV1 v1;
    auto& db = v1.db();
    // One line of 230 with 30 of VAT and 2 base units on a document of 200 with a discount of 20.
    db.execute("INSERT INTO invoices (id, doc_no, kind, doc_date, total_before, discount_value) VALUES "
               "(900, 'F1', 'sale', '2025-06-01', 200, 20), (901, 'F2', 'sale_return', '2025-06-01', 200, 20)");
    db.execute("INSERT INTO invoice_lines (invoice_id, item_id, qty, base_qty, total, tax_value) VALUES "
               "(900, ?, 2, 2, 230, 30), (901, ?, 2, 2, 230, 30)",
               {v1.itemA, v1.itemA});
    // The fragments are pasted into a query that names the lines l and the invoices i, as the
    // reports do. Sorting by invoice id puts the sale first and the return second.
    const auto rows = db.query(std::string("SELECT ") + kReturnSignSql + " * " + kNetLineAmountSql + " AS amount, " +
                               kReturnSignSql + " * l.base_qty AS qty FROM invoice_lines l JOIN invoices i ON i.id = "
                               "l.invoice_id WHERE i.id IN (900, 901) ORDER BY i.id");
    ASSERT_EQ(rows.size(), 2u);
    // Taking the VAT off the line leaves 230 - 30 = 200. Its share of the document's discount is
    // 20 of 200, which leaves 180, and the return gives the same figures with a minus sign.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["amount"]), 180);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["qty"]), 2);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["amount"]), -180);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["qty"]), -2);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Every text the general reports show has its English form in the translation tables.
TEST(GeneralReports, EveryTextHasItsEnglishForm) {
    // These fixed texts cannot be collected from the report definitions, so a new one must be
    // added here by hand. Titles, columns, hints, notes and group labels are gathered in the loop
    // below, so a new report is covered without a change.
    std::vector<std::string> texts{"المجموع", "لا بيانات في هذه الفترة", "تعذّر تحميل التقرير: ", "صُدِّر التقرير: ",
                                   "عرض", "طباعة", "تصدير Excel", "بحث", "من", "إلى", "في تاريخ", "عدد الأسطر", "البحث",
                                   "إلغاء", "حذف", "تعديل", "سند قبض", "سند صرف", "المبلغ",
                                   "سند مولّد آلياً من مستند — يُلغى من مستنده، كمسير الرواتب أو السلفة",
                                   "مفتوحة", "مقفلة", "قبض", "صرف", "مرتجع", "عميل قطاعي", "بلا أصل", "مبيعات", "مشتريات",
                                   "آجل", "بطاقة", "تحويل", "شيك", "نقداً", "مورّد", "زبون", "زبون ومورّد",
                                   "مرتجع مبيعات", "مرتجع مشتريات", "مناقلة", "رصيد افتتاحي"};
    for (const ReportDefinitionPtr& d : generalReportDefinitions()) {
        texts.push_back(d->title);
        texts.insert(texts.end(), d->columns.begin(), d->columns.end());
        if (d->searchHint) texts.push_back(*d->searchHint);
        if (d->note) texts.push_back(*d->note);
        if (d->grouping) {
            for (const auto& g : d->grouping->groups) texts.push_back(g.totalLabel);
            if (d->grouping->net) texts.push_back(d->grouping->net->label);
        }
    }
    for (const auto& entry : auditActionLabels()) texts.push_back(entry.label);
    for (const auto& entry : auditEntityLabels()) texts.push_back(entry.label);
    // The interface language is shared by the whole process. It is saved first and put back after
    // each switch so that tests running later still see Arabic texts or whatever was set.
    const std::string before = uiLanguage();
    setUiLanguage("en");
    std::vector<std::string> missing;
    // A text that has no translation comes back unchanged, and that is how a gap is found. All
    // gaps are collected first, so one failed run lists every missing text.
    for (const std::string& t : texts)
        if (tr(t) == t) missing.push_back(t);
    setUiLanguage(before);
    EXPECT_TRUE(missing.empty()) << [&] {
        std::string all;
        for (const auto& m : missing) all += m + "\n";
        return all;
    }();
    setUiLanguage("en");
    // Texts that contain a number cannot each have their own entry, so the translation must
    // recognise the sentence around the number and carry the number over.
    EXPECT_EQ(tr("12 سطر"), "12 lines");
    const VoucherTarget voucher{4, "P-12", false, false};
    // The screen writes the kind in the interface's language before the sentence is translated.
    VoucherActionChoice choice = voucherActionChoice(voucher, {"2025-03-01", "P-12", "—", "صرف"}, true);
    // The label goes in translated, so the sentence is a mix of an English kind and Arabic words
    // around it. The translation must still recognise it and keep both the kind and the number
    // P-12.
    choice.label = tr(choice.label);
    EXPECT_EQ(tr(voucherDeletedText(choice, voucher)), "Deleted " + tr("سند صرف") + " no. P-12 — refresh the report");
    // A result of 0 from rfind with start 0 means that the question begins with the English word.
    EXPECT_EQ(tr(voucherDeleteQuestion(choice, voucher)).rfind("Delete ", 0), 0u);
    EXPECT_NE(tr("هذا التقرير غير متاح بعد"), "هذا التقرير غير متاح بعد");
    // The label of a group total is completed with a count, and that count must survive the
    // translation.
    EXPECT_EQ(tr("مجموع سندات القبض (3)").find("(3)") != std::string::npos, true);
    setUiLanguage(before);
}

}  // namespace
}  // namespace tesvar
