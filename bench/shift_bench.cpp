// The shift summary on a large company: 1 000 000 sales in shifts of 5 000 and days of 50 000, every sale
// with two lines, every third paid by payment rows (cash and card), a tenth on credit, one in fifty returned,
// and each shift with receipt, payment and expense journals. The file is built once in the temporary folder
// and kept for later runs. The figures to watch: the summary of one shift (goal under 100 ms) and of one day.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "pos/shifts/shift_summary.h"

namespace tesvar {
namespace {

// Times shiftSalesSummary on one shift and on one day of a generated company file. Both benchmarks
// get the same open database from company(), which fills the file when its number of sales does
// not match and otherwise takes it as it is. fill derives its documents from their numbers by
// division and remainder, so the shift and the day asked for below are known to be full.
constexpr int kInvoices = 1000000;
constexpr int kShift = 5000;
constexpr int kDay = 50000;

std::string companyPath() {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/tesvar-shift-bench-v1.db";
}

void fill(DataGateway& db) {
    db.execute("INSERT INTO item_groups (id, code, name) VALUES (1, 'G1', 'مشروبات'), (2, 'G2', 'حلويات')");
    db.execute("INSERT INTO items (id, code, name, group_id) VALUES (1, 'A', 'أ', 1), (2, 'B', 'ب', 2), (3, 'C', 'ج', NULL)");
    db.execute("INSERT INTO accounts (id, code, name, level, category) VALUES (1, '1311', 'الصندوق', 1, 'asset'), "
               "(2, '1321', 'المصرف', 1, 'asset'), (3, '51', 'مصروفات', 1, 'expense'), (4, '121001', 'زبون', 1, 'asset')");
    // Sale x falls on day (x - 1) / kDay, counted from 0, and in shift (x - 1) / kShift + 1: sale
    // 495001 is on 2026-01-10 in shift 100. Credit is tested first, so sale 70 is on credit
    // although it also divides by 7.
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO invoices (id, doc_no, kind, doc_date, payment_method, net_total, paid_amount, is_posted, status, shift_id)
        SELECT x, 'S' || x, 'sale', date('2026-01-01', '+' || ((x - 1) / ?) || ' days'),
               CASE WHEN x % 10 = 0 THEN 'credit' WHEN x % 7 = 0 THEN 'card' ELSE 'cash' END, 100 + x % 50,
               CASE WHEN x % 10 = 0 THEN 0 ELSE 100 + x % 50 END, 1, 'open', (x - 1) / ? + 1 FROM n)sql",
               {kInvoices, kDay, kShift});
    db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, total) "
               "SELECT id, 1, 1 + id % 3, 1, net_total * 0.6 FROM invoices");
    db.execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, total) "
               "SELECT id, 2, 1 + (id + 1) % 3, 2, net_total * 0.4 FROM invoices");
    // Cash and card rows add up to net_total, which is at least 100, so the cash part never falls
    // below 70.
    db.execute("INSERT INTO invoice_payments (invoice_id, method, amount) SELECT id, 'cash', net_total - 30 FROM invoices "
               "WHERE id % 3 = 0 AND payment_method <> 'credit'");
    db.execute("INSERT INTO invoice_payments (invoice_id, method, amount) SELECT id, 'card', 30 FROM invoices "
               "WHERE id % 3 = 0 AND payment_method <> 'credit'");
    // Returns go in after the lines and payments, whose selects do not look at kind; put earlier,
    // the returns would get lines too.
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, payment_method, net_total, paid_amount, is_posted, status, shift_id) "
               "SELECT 'R' || id, 'sale_return', doc_date, 'cash', 10, 10, 1, 'open', shift_id FROM invoices WHERE id % 50 = 0");
    // Per shift: 20 receipts, 20 payments and 20 expenses, half through the drawer.
    db.execute(R"sql(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
        INSERT INTO journals (id, doc_no, doc_date, source_type, total_debit, total_credit, shift_id)
        SELECT x, 'J' || x, date('2026-01-01', '+' || ((x - 1) / 600) || ' days'),
               CASE x % 3 WHEN 0 THEN 'receipt' WHEN 1 THEN 'payment' ELSE 'expense' END, 50, 50, (x - 1) / 60 + 1 FROM n)sql",
               {kInvoices / kShift * 60});
    // Journal 6, a receipt, debits account 1 and credits 4; journal 5, an expense, debits 3 and
    // credits 2.
    db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) "
               "SELECT id, 1, CASE source_type WHEN 'receipt' THEN 1 + id % 2 ELSE CASE source_type WHEN 'expense' THEN 3 ELSE 4 END END, "
               "50, 0 FROM journals");
    db.execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) "
               "SELECT id, 2, CASE source_type WHEN 'receipt' THEN 4 ELSE 1 + id % 2 END, 0, 50 FROM journals");
}

std::shared_ptr<LocalDatabase> company() {
    static std::shared_ptr<LocalDatabase> db = [] {
        const std::string path = companyPath();
        auto d = std::make_shared<LocalDatabase>(path);
        d->open();
        ensureSchema(*d);
        // Only sales are counted, as the 20 000 returns share the table. Nothing else is compared,
        // so a change to fill that keeps this count reaches a file already built only under a new
        // name in companyPath.
        if (queryInt(*d, "SELECT COUNT(*) FROM invoices WHERE kind = 'sale'") != kInvoices) {
            std::cerr << "building " << path << " (once)…\n";
            // Emptying and filling are one transaction, so a build that stops halfway cannot pass
            // the count above on the next run.
            d->transaction([&] {
                for (const char* table : {"journal_lines", "journals", "invoice_payments", "invoice_lines", "invoices",
                                          "items", "item_groups", "accounts"})
                    d->execute(std::string("DELETE FROM ") + table);
                fill(*d);
            });
            d->execute("ANALYZE");
        }
        return d;
    }();
    return db;
}

// Shift 100 holds sales 495001 to 500000, with 100 returns and 60 journals.
void BM_ShiftSummaryOf5000Sales(benchmark::State& state) {
    auto db = company();
    for (auto _ : state) benchmark::DoNotOptimize(shiftSalesSummary(*db, SummaryScope{100, {}}));
}
BENCHMARK(BM_ShiftSummaryOf5000Sales)->Unit(benchmark::kMillisecond);

// The tenth day holds sales 450001 to 500000, which are shifts 91 to 100.
void BM_DaySummaryOf50000Sales(benchmark::State& state) {
    auto db = company();
    for (auto _ : state) benchmark::DoNotOptimize(shiftSalesSummary(*db, SummaryScope{std::nullopt, "2026-01-10"}));
}
BENCHMARK(BM_DaySummaryOf50000Sales)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
