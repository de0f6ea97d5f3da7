/*
 * Writes invoice rows straight into a fresh TradeBook, past the document service, then checks what
 * loadTradingFigures adds up as of one day and which documents the e-invoice list takes as
 * pending.
 */
#include <gtest/gtest.h>

#include "trade/documents/tests/trade_fixture.h"
#include "trade/documents/trading_figures.h"

namespace tesvar::testing {
namespace {

TEST(TradingFigures, CountByDateRangeAndLeaveOutDrafts) {
    TradeBook book;
    auto& db = book.db();
    auto add = [&](const char* kind, const char* date, double net, const char* status) {
        db.execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total, status) VALUES ('x', ?, ?, ?, ?)",
                   {kind, date, net, status});
    };
    add("sale", "2026-03-16", 100, "open");
    add("sale", "2026-03-16", 1000, "draft");
    add("sale", "2026-03-17", 7, "open");  // post-dated: not today's, not yet this month's
    add("sale", "2026-03-02", 20, "closed");
    // Drafts are the only status left out: this cancelled 3 still counts, so the year comes to 100
    // + 20 + 3 = 123.
    add("sale", "2026-01-05", 3, "cancelled");
    add("sale", "2025-12-31", 50, "open");
    add("purchase", "2026-03-10", 40, "open");
    add("quote", "2026-03-11", 9, "open");
    const auto f = loadTradingFigures(db, std::nullopt, "2026-03-16");
    EXPECT_DOUBLE_EQ(f.at("sales_today"), 100);
    EXPECT_DOUBLE_EQ(f.at("sales_month"), 120);
    EXPECT_DOUBLE_EQ(f.at("sales_year"), 123);
    EXPECT_DOUBLE_EQ(f.at("purchase_month"), 40);
    // The count is not limited to sales: two sales, the purchase and the quote make 4.
    EXPECT_DOUBLE_EQ(f.at("invoices_month"), 4);
    // The test adds no partner, so these 2 come with the TradeBook fixture.
    EXPECT_DOUBLE_EQ(f.at("partners_count"), 2);
}

TEST(TradingFigures, PendingEInvoicesOnlyInPhase2) {
    TradeBook book;
    auto& db = book.db();
    const auto a = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, net_total, status) VALUES ('1', 'sale', '2026-01-02', 10, 'open')");
    const auto b = db.execute(
        "INSERT INTO invoices (doc_no, kind, doc_date, status, partner_id) VALUES ('2', 'sale_return', '2026-01-01', 'open', ?)",
        {book.customer()});
    const auto c = db.execute("INSERT INTO invoices (doc_no, kind, doc_date, status) VALUES ('3', 'sale', '2026-01-03', 'open')");
    db.execute("INSERT INTO invoices (doc_no, kind, doc_date, status) VALUES ('4', 'sale', '2026-01-03', 'draft')");
    db.execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (?, 'u', 'accepted')", {c});
    db.execute("INSERT INTO zatca_docs (invoice_id, uuid, status) VALUES (?, 'v', 'rejected')", {b});
    // Two of the rows above already qualify; without the phase setting the list stays empty all
    // the same.
    EXPECT_TRUE(listPendingZatcaInvoices(db, {}).empty());
    const LedgerSettings phase2{{"zatca.phase", "phase2"}};
    const auto rows = listPendingZatcaInvoices(db, phase2);
    ASSERT_EQ(rows.size(), 2u);
    // The earlier date comes first, although b was inserted after a. A rejected document is still
    // pending; the accepted one and the draft are not.
    EXPECT_EQ(rows[0].id, b);
    EXPECT_EQ(rows[0].status, "rejected");
    EXPECT_EQ(rows[0].partner_name, "زبون أول");
    EXPECT_EQ(rows[1].id, a);
    EXPECT_EQ(rows[1].status, "new");
    // Row a stores no partner_id, so the list gives a fallback name.
    EXPECT_EQ(rows[1].partner_name, "عميل قطاعي");
    EXPECT_EQ(countPendingZatcaInvoices(db, phase2, std::string("2026-01-02")), 1);
}

}  // namespace
}  // namespace tesvar::testing
