/*
 * Reports the money that moved through the cash and bank accounts over a period. Both queries
 * share one SQL condition, which narrows the journal lines by account code, permitted boxes, dates
 * and branch, so the rows and the totals cover the same lines. Sums stay whole halalas until the
 * results are filled, where they become doubles. The screen state keeps the last loaded result and
 * turns it into table cells and a printable report.
 */
#include "reports/cashflow/cash_flow.h"

#include "accounting/reports/ledger_rows.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/money.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/ledger_totals.h"
#include "reports/ledger/branch_scope.h"

namespace tesvar {

namespace {

std::string dashIfZero(double v) { return v == 0 ? std::string("—") : formatAmount(v); }

// The shared condition of both queries and its arguments.
std::string cashCondition(DataGateway& gateway, const DataScopes& scopes, const std::string& from,
                          const std::string& to, Args& args) {
    // The parentheses keep the OR group whole, because every later filter is appended with AND.
    // '13' is matched exactly while the other two are prefixes, so 1311 is taken in and 133 is
    // not.
    std::string sql = " FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = "
                      "jl.account_id WHERE (a.code LIKE '131%' OR a.code LIKE '132%' OR a.code = '13')";
    // Adds no placeholder, so it does not disturb args, whose values must be pushed in the order
    // their "?" marks appear.
    sql += allowedCashBoxesClause(scopes);
    // An empty date leaves that side of the period open; a given one is inclusive.
    if (!from.empty()) {
        sql += " AND j.doc_date >= ?";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND j.doc_date <= ?";
        args.emplace_back(to);
    }
    if (const auto branch = effectiveBranchFilter(gateway, scopes.branchId)) {
        sql += " AND " + effectiveBranchSql("jl", "j") + " = ?";
        args.emplace_back(*branch);
    }
    return sql;
}

}  // namespace

std::string cashFlowSourceTitle(const std::string& sourceType) {
    static const std::pair<const char*, const char*> captions[] = {
        {"sale", "مبيعات"},         {"purchase", "مشتريات"},       {"sale_return", "مرتجع مبيعات"},
        {"purchase_return", "مرتجع مشتريات"}, {"receipt", "سند قبض"}, {"payment", "سند صرف"},
        {"manual", "قيد يدوي"},      {"depreciation", "اهتلاك"},     {"year_close", "إقفال سنوي"},
        {"payroll", "مسير رواتب"},   {"opening", "قيد افتتاحي"}};
    for (const auto& [type, caption] : captions)
        if (sourceType == type) return caption;
    return journalSourceTitle(sourceType);
}

std::string allowedCashBoxesClause(const DataScopes& scopes) {
    if (!scopes.cashBoxes) return {};
    // In LIKE, "_" demands one more character: 131 misses the pattern and stays visible, while
    // 1311 matches it and needs its id in the list.
    return " AND (a.id NOT IN (SELECT id FROM accounts WHERE code LIKE '131_%' OR code LIKE '132_%') OR a.id IN (" +
           joinSortedIds(scopes.cashBoxes) + "))";
}

std::vector<CashMovementRow> queryCashMovements(DataGateway& gateway, const DataScopes& scopes, const std::string& from,
                                                const std::string& to) {
    Args args;
    // Must be a statement of its own before the query: it fills args, and C++ does not fix the
    // order in which a call's arguments are evaluated.
    const std::string condition = cashCondition(gateway, scopes, from, to, args);
    std::vector<CashMovementRow> out;
    // Summed in halalas, each line as the ledger counts it, so a row is what the trial balance holds.
    const std::string debit = ledgerLineHalalasSql("jl.debit"), credit = ledgerLineHalalasSql("jl.credit");
    for (const Row& r : gateway.query("SELECT a.code, a.name, j.source_type, COALESCE(SUM(" + debit + "), 0) AS inflow, "
                                      "COALESCE(SUM(" + credit + "), 0) AS outflow" +
                                          condition + " GROUP BY a.code, a.name, j.source_type ORDER BY a.code, j.source_type",
                                      args)) {
        const Halalas in = r.integer("inflow"), outflow = r.integer("outflow");
        // Net is subtracted in halalas before conversion, so no rounding error of doubles enters
        // it.
        out.push_back({r.text("code"), r.text("name"), r.text("source_type"), fromHalalas(in), fromHalalas(outflow),
                       fromHalalas(in - outflow)});
    }
    return out;
}

CashTotals queryCashTotals(DataGateway& gateway, const DataScopes& scopes, const std::string& from, const std::string& to) {
    Args args;
    const std::string condition = cashCondition(gateway, scopes, from, to, args);
    // Without GROUP BY the sums return one row even when no line matches; COALESCE then turns
    // their NULL into 0.
    const Rows rows = gateway.query("SELECT COALESCE(SUM(" + ledgerLineHalalasSql("jl.debit") + "), 0) AS i, COALESCE(SUM(" +
                                        ledgerLineHalalasSql("jl.credit") + "), 0) AS o" + condition,
                                    args);
    CashTotals t;
    Halalas in = 0, out = 0;
    if (!rows.empty()) {
        in = rows.front().integer("i");
        out = rows.front().integer("o");
    }
    t.inflow = fromHalalas(in);
    t.outflow = fromHalalas(out);
    t.net = fromHalalas(in - out);
    return t;
}

void CashFlowState::setLoaded(std::vector<CashMovementRow> rows, CashTotals totals) {
    rows_ = std::move(rows);
    totals_ = totals;
    loading_ = false;
    error_.reset();
}

// Leaves the rows and totals of the last successful load in place, so they can still be shown and
// printed.
void CashFlowState::setLoadError(std::string text) {
    loading_ = false;
    error_ = std::move(text);
}

std::vector<std::string> CashFlowState::tableCells(const CashMovementRow& row) {
    // A zero net is printed as an amount, unlike a zero inflow or outflow.
    return {row.code + " - " + row.name, cashFlowSourceTitle(row.sourceType), dashIfZero(row.inflow),
            dashIfZero(row.outflow), formatAmount(row.net)};
}

const std::vector<std::string>& CashFlowState::tableColumns() {
    static const std::vector<std::string> columns{"الحساب", "المصدر", "وارد", "صادر", "الصافي"};
    return columns;
}

PrintableReport CashFlowState::printout() const {
    PrintableReport p;
    p.title = "التدفق النقدي";
    p.subtitle = "من " + from_ + " إلى " + to_;
    p.columns = tableColumns();
    // Totals are added up again from the printed rows, in integers, since doubles drift (0.1 + 0.2
    // is not exactly 0.3).
    Halalas in = 0, out = 0, net = 0;
    for (const CashMovementRow& r : rows_) {
        p.rows.push_back(tableCells(r));
        in += toHalalas(r.inflow);
        out += toHalalas(r.outflow);
        net += toHalalas(r.net);
    }
    // The empty second cell stands under the source column, keeping the five cells aligned with
    // tableColumns.
    p.totalsRow = {"المجموع", "", formatHalalas(in), formatHalalas(out), formatHalalas(net)};
    return p;
}

}  // namespace tesvar
