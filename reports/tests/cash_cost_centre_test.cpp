// The cash flow and the cost-centre reports on company files with the first-run chart: the cash accounts and
// the opening journal's own row, a user limited to some cash boxes or bound to a branch, the print; and per
// cost centre the lines, the distributions counted once, the orphan distributions, the sub-centres, the
// allowed centres and the cut lists whose totals still cover every line.

#include <gtest/gtest.h>

#include "accounting/reports/ledger_rows.h"
#include "accounting/tests/company_fixture.h"
#include "database/gateway/data_gateway.h"
#include "reports/cashflow/cash_flow.h"
#include "reports/costcentres/cost_centre_reports.h"
#include "reports/tests/closing_ledger.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::postJournal;

// Company file that starts with the chart of accounts and writes journals, centres, distributions
// and invoices straight into their tables. No posting code runs, so a test has to insert both
// sides of a document itself, such as an invoice and the journal that points at it.
struct Ledger : CompanyFile {
    Ledger() { testing::insertFirstRunChart(db()); }

    // Each line is a tuple of account code, debit, credit and optional cost centre. Balance is not
    // checked, which the cut-list test relies on when it posts one-sided journals. An empty
    // sourceId is stored as NULL, and the date is written on the journal and again on every line.
    std::int64_t journal(const std::string& date, const std::string& source, std::optional<std::int64_t> sourceId,
                         const std::vector<std::tuple<std::string, double, double, std::optional<std::int64_t>>>& lines,
                         std::int64_t branch = 0) {
        // The journal row goes in first because the lines need its id. The same id is returned, so
        // a caller can attach a distribution to the journal itself.
        const auto j = db().execute("INSERT INTO journals (doc_no, doc_date, description, source_type, source_id, branch_id) "
                                    "VALUES (?, ?, 'قيد', ?, ?, ?)",
                                    {"J" + std::to_string(++n_), date, source, sourceId ? Value(*sourceId) : Value(), branch});
        int no = 0;
        for (const auto& [code, debit, credit, centre] : lines)
            db().execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit, cost_center_id, doc_date) "
                         "VALUES (?, ?, (SELECT id FROM accounts WHERE code = ?), ?, ?, ?, ?)",
                         {j, ++no, code, debit, credit, centre ? Value(*centre) : Value(), date});
        return j;
    }
    // Without a parent the centre is a root. A budget left at 0 shows as an empty cell in the
    // summary.
    std::int64_t centre(const std::string& code, std::optional<std::int64_t> parent = {}, bool active = true, double budget = 0) {
        return db().execute("INSERT INTO cost_centers (code, name, parent_id, is_active, budget) VALUES (?, ?, ?, ?, ?)",
                            {code, "مركز " + code, parent ? Value(*parent) : Value(), active ? 1 : 0, budget});
    }
    // The type and id together name the document: "invoice" with an invoice id, or "journal" with
    // a journal id. Nothing here checks that the document exists, so the fixture can also store a
    // distribution whose document is missing.
    void share(const std::string& type, std::int64_t doc, std::int64_t centreId, double amount) {
        db().execute("INSERT INTO doc_cost_centers (doc_type, doc_id, cost_center_id, amount) VALUES (?, ?, ?, ?)",
                     {type, doc, centreId, amount});
    }
    // The net total is fixed at 300, so distributions meant to cover the whole sale must add up to
    // that. No journal is posted; the caller posts one with source "sale" and the returned id.
    std::int64_t invoice(const std::string& date, const std::string& pay = "cash") {
        return db().execute("INSERT INTO invoices (doc_no, kind, doc_date, payment_method, net_total, status) "
                            "VALUES (?, 'sale', ?, ?, 300, 'open')",
                            {"S" + std::to_string(++n_), date, pay});
    }

private:
    // Shared by journals and invoices, so the numbers run on across both: J1, then S2, then J3.
    int n_ = 0;
};

using Lines = std::vector<std::tuple<std::string, double, double, std::optional<std::int64_t>>>;

TEST(CashFlow, CashAccountsPerSourceWithTheOpeningJournalOnItsOwnRow) {
    Ledger c;
    c.journal("2025-01-01", "opening", {}, {{"1311", 10000, 0, {}}, {"2111", 0, 10000, {}}});
    c.journal("2025-02-05", "sale", 1, {{"1311", 460, 0, {}}, {"411", 0, 460, {}}});
    // The two payments go to different counter accounts but share one cash account and one source,
    // so they merge into a single row: 1,000 + 690 = 1,690 out.
    c.journal("2025-03-01", "payment", {}, {{"505", 1000, 0, {}}, {"1311", 0, 1000, {}}});
    c.journal("2025-03-15", "payment", {}, {{"221", 690, 0, {}}, {"1311", 0, 690, {}}});
    // Dated one day before the period, so its 5 must stay out of the 2025 figures. With empty
    // dates it joins the existing sales row: still three rows, but the inflow rises from 10,460 to
    // 10,465.
    c.journal("2024-12-31", "sale", 1, {{"1311", 5, 0, {}}, {"411", 0, 5, {}}});
    const auto rows = queryCashMovements(c.db(), {}, "2025-01-01", "2025-12-31");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(CashFlowState::tableCells(rows[0]),
              (std::vector<std::string>{rows[0].code + " - " + rows[0].name, "قيد افتتاحي", "10,000.00", "—", "10,000.00"}));
    EXPECT_EQ(CashFlowState::tableCells(rows[1])[1], "سند صرف");
    EXPECT_EQ(CashFlowState::tableCells(rows[1])[4], "-1,690.00");
    EXPECT_EQ(CashFlowState::tableCells(rows[2])[1], "مبيعات");
    const CashTotals t = queryCashTotals(c.db(), {}, "2025-01-01", "2025-12-31");
    // The opening balance counts as inflow: 10,000 + 460 = 10,460, and less the 1,690 paid out
    // that leaves 8,770.
    EXPECT_DOUBLE_EQ(t.inflow, 10460);
    EXPECT_DOUBLE_EQ(t.outflow, 1690);
    EXPECT_DOUBLE_EQ(t.net, 8770);
    EXPECT_EQ(queryCashMovements(c.db(), {}, "", "").size(), 3u) << "empty dates: all dates";
    EXPECT_DOUBLE_EQ(queryCashTotals(c.db(), {}, "", "").inflow, 10465);

    CashFlowState state("2025-01-01", "2025-12-31");
    state.setLoaded(rows, t);
    const PrintableReport p = state.printout();
    EXPECT_EQ(p.title, "التدفق النقدي");
    EXPECT_EQ(p.subtitle, "من 2025-01-01 إلى 2025-12-31");
    EXPECT_EQ(p.totalsRow, (std::vector<std::string>{"المجموع", "", "10,460.00", "1,690.00", "8,770.00"}));
    EXPECT_EQ(cashFlowSourceTitle("stock_take"), journalSourceTitle("stock_take"));
}

TEST(CashFlow, ALimitedUserSeesHisCashBoxesAndTheGroupsAndABoundUserHisBranch) {
    Ledger c;
    c.db().execute("INSERT INTO branches (id, code, name, is_active) VALUES (1, '1', 'الرئيسي', 1), (2, '2', 'جدة', 1)");
    // The underscore stands for exactly one character, so the pattern needs at least one digit
    // after 131 and the group account itself is never picked.
    const auto other = queryInt(c.db(), "SELECT id FROM accounts WHERE code LIKE '131_%' AND code <> '1311' ORDER BY code LIMIT 1");
    const std::string otherCode = queryScalar(c.db(), "SELECT code FROM accounts WHERE id = ?", {other})->toText();
    c.db().execute("INSERT INTO accounts (code, name, parent_id) VALUES ('135', 'عهد', (SELECT id FROM accounts WHERE code = '13'))");
    c.journal("2025-01-05", "receipt", {}, {{"1311", 100, 0, {}}, {"121", 0, 100, {}}}, 1);
    c.journal("2025-01-06", "receipt", {}, {{otherCode, 40, 0, {}}, {"121", 0, 40, {}}}, 2);
    // Posted directly on the group 131, against an account that sits under 13 but outside 131. The
    // limited user must see the 7 on the group and nothing for 135.
    c.journal("2025-01-07", "manual", {}, {{"131", 7, 0, {}}, {"135", 0, 7, {}}}, 2);
    DataScopes limited;
    limited.cashBoxes = std::set<std::int64_t>{other};
    const auto rows = queryCashMovements(c.db(), limited, "", "");
    ASSERT_EQ(rows.size(), 2u) << "1311 is hidden, the group 131 stays, 135 is no cash account";
    EXPECT_EQ(rows[0].code, "131");
    EXPECT_EQ(rows[1].code, otherCode);
    // 40 on his own cash box plus 7 on the group; the 100 on 1311 is left out.
    EXPECT_DOUBLE_EQ(queryCashTotals(c.db(), limited, "", "").inflow, 47);
    DataScopes bound;
    bound.branchId = 1;
    EXPECT_DOUBLE_EQ(queryCashTotals(c.db(), bound, "", "").inflow, 100);
}

// A three-level tree (1, 11, 111) plus an inactive centre and one without movement. Each test
// starts from the same postings, so changing an amount here moves the expected figures in several
// tests.
struct CentreLedger : ::testing::Test {
    Ledger c;
    std::int64_t parent = 0, child = 0, grandchild = 0, inactive = 0, unused = 0, sale = 0;
    void SetUp() override {
        parent = c.centre("1", {}, true, 1000);
        child = c.centre("11", parent);
        grandchild = c.centre("111", child);
        inactive = c.centre("2", {}, false);
        unused = c.centre("3");
        // A manual expense on the parent.
        c.journal("2025-02-01", "manual", {}, {{"505", 100, 0, parent}, {"1311", 0, 100, {}}});
        // A sale spread over two centres: its posting journal carries the child's centre on its revenue line,
        // and the distribution is what counts.
        sale = c.invoice("2025-02-10", "card");
        // The credit of 300 sits wholly on the child, while the two shares split the same 300 as
        // 200 and 100. Counting both the line and the shares would report the sale twice. The
        // journal's source id is what ties it to the invoice's distribution.
        c.journal("2025-02-10", "sale", sale, {{"1311", 300, 0, {}}, {"411", 0, 300, child}});
        c.share("invoice", sale, parent, 200);
        c.share("invoice", sale, child, 100);
        // A journal with its own distribution.
        const auto own = c.journal("2025-03-01", "manual", {}, {{"505", 80, 0, grandchild}, {"1311", 0, 80, {}}});
        // Keyed by the journal's own id rather than a source document. It covers the 80 on the
        // line above, so the summary shows the grandchild with 80 allocated and a debit of 0.
        c.share("journal", own, grandchild, 80);
        // A distribution of a document that is gone.
        c.share("invoice", 9999, parent, 50);
        // A disposal journal of asset id = the sale's id: no payment method of that invoice.
        c.journal("2025-03-05", "asset_disposal", sale, {{"509", 10, 0, inactive}, {"11", 0, 10, {}}});
    }
    // Looks a centre up by id, so the checks do not depend on row order. A missing id records a
    // failure and returns a default row, which lets the remaining checks run.
    CostCentreSummaryRow row(const std::vector<CostCentreSummaryRow>& rows, std::int64_t id) {
        for (const auto& r : rows)
            if (r.id == id) return r;
        ADD_FAILURE() << "no row " << id;
        return {};
    }
};

TEST_F(CentreLedger, EachAmountReachesItsCentreOnce) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"", ""}, {"2025-01-01", "2025-12-31"}}) {
        const auto rows = queryCostCentreSummary(c.db(), {}, from, to);
        ASSERT_EQ(rows.size(), 4u) << "the inactive centre is left out";
        // The parent's figures are its own: 100 from the manual line plus its 200 share. The
        // child's 100 is not rolled up into it, and the orphan's 50 would have made the net 350.
        const auto p = row(rows, parent);
        EXPECT_DOUBLE_EQ(p.debit, 100);
        EXPECT_DOUBLE_EQ(p.allocated, 200) << "the orphan distribution never counts";
        EXPECT_DOUBLE_EQ(p.net, 300);
        const auto ch = row(rows, child);
        EXPECT_DOUBLE_EQ(ch.credit, 0) << "the distributed sale's journal line is not counted again";
        EXPECT_DOUBLE_EQ(ch.allocated, 100);
        const auto g = row(rows, grandchild);
        EXPECT_DOUBLE_EQ(g.debit, 0);
        EXPECT_DOUBLE_EQ(g.allocated, 80);
        EXPECT_DOUBLE_EQ(row(rows, unused).net, 0);
    }
    CostCentreSummaryState state("", "");
    state.setRows(queryCostCentreSummary(c.db(), {}, "", ""));
    state.setOnlyWithMovement(true);
    EXPECT_EQ(state.visibleRows().size(), 3u);
    // The last cell is the budget less the net: 1,000 - 300 = 700.
    EXPECT_EQ(CostCentreSummaryState::tableCells(row(state.visibleRows(), parent)),
              (std::vector<std::string>{"1", "مركز 1", "100.00", "0.00", "200.00", "300.00", "1,000.00", "700.00"}));
    EXPECT_EQ(CostCentreSummaryState::tableCells(row(state.visibleRows(), child))[6], "");
    // Allocated is 200 + 100 + 80 = 380, and with the debit of 100 the net is 480. Only the parent
    // has a budget, so 520 is left.
    EXPECT_EQ(state.totalsCells(),
              (std::vector<std::string>{"", "الإجمالي", "100.00", "0.00", "380.00", "480.00", "1,000.00", "520.00"}));
    EXPECT_EQ(state.printout().signatures, (std::vector<std::string>{"المحاسب", "المدير المالي"}));
}

TEST_F(CentreLedger, MovesMergeDistributionsAndUncoveredLines) {
    // The share row stores no date, so the distribution takes the invoice's, 2025-02-10.
    // Sub-centres are not walked here: the parent's list holds its own line and its own share, 100
    // + 200.
    const CostCentreMoves moves = queryCostCentreMoves(c.db(), {}, parent, "", "");
    ASSERT_EQ(moves.rows.size(), 2u);
    EXPECT_EQ(moves.rows[0].src, "قيد");
    EXPECT_DOUBLE_EQ(moves.rows[0].amount, 100);
    EXPECT_EQ(moves.rows[1].src, "توزيع");
    EXPECT_EQ(moves.rows[1].docDate, "2025-02-10");
    EXPECT_DOUBLE_EQ(moves.total, 300);
    EXPECT_EQ(queryCostCentreMoves(c.db(), {}, child, "", "").rows.size(), 1u);
}

TEST_F(CentreLedger, TheDetailWalksSubCentresAndJoinsInvoicesOnlyForTradingJournals) {
    const CostCentreLines all = queryCostCentreLines(c.db(), {}, std::nullopt, "", "");
    // The detail lists journal lines that carry a centre, whether distributed or not: 100 on the
    // parent, 300 on the child, 80 on the grandchild and 10 on the inactive centre. Shares are not
    // rows here.
    ASSERT_EQ(all.count, 4);
    const CostCentreLines branch = queryCostCentreLines(c.db(), {}, child, "", "");
    ASSERT_EQ(branch.rows.size(), 2u) << "the child and the grandchild, in centre code order";
    EXPECT_EQ(branch.rows[0].ccCode, "11");
    EXPECT_EQ(branch.rows[0].pay, "card");
    EXPECT_EQ(branch.rows[1].ccCode, "111");
    for (const auto& l : all.rows)
        if (l.sourceType == "asset_disposal") EXPECT_EQ(l.pay, "");
    // An inactive centre's lines are still listed.
    EXPECT_EQ(queryCostCentreLines(c.db(), {}, inactive, "", "").rows.size(), 1u);
}

TEST_F(CentreLedger, AUserWithAllowedCentresSeesOnlyThose) {
    DataScopes limited;
    // Permission for a centre does not extend to those below it: the grandchild's line stays
    // hidden although its parent is allowed.
    limited.costCenters = std::set<std::int64_t>{child};
    const auto rows = queryCostCentreSummary(c.db(), limited, "", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, child);
    const CostCentreLines all = queryCostCentreLines(c.db(), limited, std::nullopt, "", "");
    ASSERT_EQ(all.rows.size(), 1u);
    EXPECT_EQ(all.rows[0].ccCode, "11");
    EXPECT_EQ(queryCostCentreLines(c.db(), limited, parent, "", "").rows.size(), 1u) << "below the parent, his centre only";
    EXPECT_TRUE(queryCostCentreMoves(c.db(), limited, parent, "", "").rows.empty());
}

TEST(CostCentreLists, ACutListSaysSoAndItsTotalsCoverEveryLine) {
    Ledger c;
    const auto centre = c.centre("1");
    // One transaction around the whole loop; otherwise SQLite would commit after each insert, two
    // for every journal.
    c.db().execute("BEGIN");
    // One-sided on purpose: each journal adds one line of 1 to the centre, so the line count and
    // the debit total are the same number, five above the limit.
    for (int i = 0; i < kCostCentreLinesLimit + 5; ++i) c.journal("2025-01-01", "manual", {}, {{"505", 1, 0, centre}});
    c.db().execute("COMMIT");
    const CostCentreLines lines = queryCostCentreLines(c.db(), {}, std::nullopt, "", "");
    EXPECT_EQ(lines.rows.size(), static_cast<std::size_t>(kCostCentreLinesLimit));
    EXPECT_EQ(lines.count, kCostCentreLinesLimit + 5);
    EXPECT_DOUBLE_EQ(lines.debit, kCostCentreLinesLimit + 5);
    CostCentreDetailState state("", "");
    state.setLines(lines);
    // The expected texts spell the limits out, 2000 here and 500 for the moves, and 2,005.00 is
    // the total of all lines rather than of those shown. Changing either constant means changing
    // these strings too.
    EXPECT_EQ(state.notice(), "يُعرض أول 2000 سطر");
    EXPECT_EQ(state.printout().totalsRow[5], "2,005.00");
    const CostCentreMoves moves = queryCostCentreMoves(c.db(), {}, centre, "", "");
    EXPECT_EQ(moves.rows.size(), static_cast<std::size_t>(kCostCentreMovesLimit));
    EXPECT_EQ(moves.count, kCostCentreLinesLimit + 5);
    EXPECT_EQ(cutListNotice(moves.rows.size(), moves.count, kCostCentreMovesLimit), "يُعرض أول 500 سطر");
    // When as many rows are shown as exist, there is no notice at all.
    EXPECT_FALSE(cutListNotice(3, 3, kCostCentreMovesLimit));
}

}  // namespace
}  // namespace tesvar
