/*
 * Builds the cost-centre reports in two layers. The query functions assemble SQL text piece by
 * piece together with a list of bound values, run it through the gateway and return plain row
 * structs; the two state classes keep those structs with the period and the load status and turn
 * them into table cells and printouts. The placeholders are positional, so each helper that adds a
 * "?" appends its value in the same step, and the fragments must be joined in the order in which
 * their values were added. The helpers also rely on fixed table aliases (jl, j, i, j2) and on a
 * WHERE clause already being open.
 */
#include "reports/costcentres/cost_centre_reports.h"

#include <cmath>

#include "accounting/vouchers/invoice_collections.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "reports/ledger/branch_scope.h"

namespace tesvar {

namespace {

// The kinds of trading documents, whose journals name their invoice in source_id.
constexpr const char* kTradingKinds =
    "('sale', 'sale_return', 'quote', 'sale_order', 'purchase', 'purchase_return', 'purchase_order', 'transfer', "
    "'stock_in', 'stock_out')";

// A journal (alias j) whose document is distributed over centres: its own "journal" rows, rows under its
// source type and id, or, for a trading journal, its invoice's rows.
std::string coveredJournal(const char* alias) {
    const std::string j(alias);
    // The invoice branch tests the source type as well because source_id is only a number: without
    // the test, a voucher numbered 7 would count as covered by the distribution of invoice 7. A
    // journal with a NULL source type can match only through its own "journal" rows.
    return "EXISTS (SELECT 1 FROM doc_cost_centers d WHERE (d.doc_type = 'journal' AND d.doc_id = " + j +
           ".id) OR (d.doc_type = " + j + ".source_type AND d.doc_id = " + j + ".source_id) OR (d.doc_type = 'invoice' AND d.doc_id = " +
           j + ".source_id AND " + j + ".source_type IN " + kTradingKinds + "))";
}

// Both bounds are included, and an empty bound leaves that side of the period open. The column is
// pasted into the SQL as it stands, so it must be an expression from the code; only the dates are
// bound as values.
void addDates(std::string& sql, Args& args, const std::string& column, const std::string& from, const std::string& to) {
    if (!from.empty()) {
        sql += " AND " + column + " >= ?";
        args.emplace_back(from);
    }
    if (!to.empty()) {
        sql += " AND " + column + " <= ?";
        args.emplace_back(to);
    }
}

// Adds nothing when no branch filter applies. The query must name its journal lines jl and its
// journals j.
void addLineBranch(DataGateway& gateway, std::string& sql, Args& args, const DataScopes& scopes) {
    if (const auto branch = effectiveBranchFilter(gateway, scopes.branchId)) {
        sql += " AND " + effectiveBranchSql("jl", "j") + " = ?";
        args.emplace_back(*branch);
    }
}

void addDistributionBranch(DataGateway& gateway, std::string& sql, Args& args, const DataScopes& scopes) {
    if (const auto branch = effectiveBranchFilter(gateway, scopes.branchId)) {
        // A distribution has either an invoice or a journal beside it, so the first non-zero
        // branch of the two decides. Branch 0 is treated like a missing one, and a document with
        // neither compares as 0.
        sql += " AND COALESCE(NULLIF(i.branch_id, 0), NULLIF(j2.branch_id, 0), 0) = ?";
        args.emplace_back(*branch);
    }
}

std::string allowedCentres(const DataScopes& scopes, const std::string& column) {
    // No set at all means no restriction, while an empty set means that no centre is allowed. The
    // empty set becomes IN (NULL), which is never true, so it yields no rows instead of invalid
    // SQL. The ids go into the text itself, so this clause adds no placeholder and can stand
    // anywhere without shifting the bound values.
    if (!scopes.costCenters) return {};
    return " AND " + column + " IN (" + (scopes.costCenters->empty() ? std::string("NULL") : joinSortedIds(scopes.costCenters)) + ")";
}

std::string amountOrEmpty(double v, bool show) { return show ? formatAmount(v) : std::string(); }

}  // namespace

std::vector<CostCentreSummaryRow> queryCostCentreSummary(DataGateway& gateway, const DataScopes& scopes,
                                                         const std::string& from, const std::string& to) {
    Args args;
    std::string lines = "SELECT jl.cost_center_id AS cc, SUM(jl.debit) AS d, SUM(jl.credit) AS c FROM journal_lines jl "
                        "JOIN journals j ON j.id = jl.journal_id WHERE jl.cost_center_id IS NOT NULL";
    addDates(lines, args, "j.doc_date", from, to);
    addLineBranch(gateway, lines, args, scopes);
    lines += " AND NOT " + coveredJournal("j") + " GROUP BY jl.cost_center_id";
    // The joins match only under the right doc_type, since an invoice and a journal may share an
    // id. Rows that find neither document are dropped by the WHERE clause.
    std::string shares =
        "SELECT a.cost_center_id AS cc, SUM(a.amount) AS amt, COUNT(*) AS n FROM doc_cost_centers a "
        "LEFT JOIN invoices i ON a.doc_type = 'invoice' AND i.id = a.doc_id "
        "LEFT JOIN journals j2 ON a.doc_type = 'journal' AND j2.id = a.doc_id WHERE (i.id IS NOT NULL OR j2.id IS NOT NULL)";
    // A document without a date counts as '' here: it fails a lower bound, but passes when only an
    // upper bound is given.
    addDates(shares, args, "COALESCE(i.doc_date, j2.doc_date, '')", from, to);
    addDistributionBranch(gateway, shares, args, scopes);
    shares += " GROUP BY a.cost_center_id";
    // Lines and shares are summed per centre before they meet; joining the raw rows would multiply
    // each line by the number of shares. The left joins keep active centres without movement, with
    // zeros. With debit 500, credit 200 and allocated 100 the net is 500 - 200 + 100 = 400. The l
    // part precedes s in the text because its values were bound first.
    const std::string sql =
        "WITH l AS (" + lines + "), s AS (" + shares +
        ") SELECT c.id, c.code, c.name, c.budget, COALESCE(l.d, 0) AS debit, COALESCE(l.c, 0) AS credit, "
        "COALESCE(s.amt, 0) AS allocated, COALESCE(s.n, 0) AS alloc_docs, "
        "COALESCE(l.d, 0) - COALESCE(l.c, 0) + COALESCE(s.amt, 0) AS net FROM cost_centers c "
        "LEFT JOIN l ON l.cc = c.id LEFT JOIN s ON s.cc = c.id WHERE c.is_active = 1" +
        allowedCentres(scopes, "c.id") + " ORDER BY c.code, c.id";
    std::vector<CostCentreSummaryRow> out;
    for (const Row& r : gateway.query(sql, args))
        out.push_back({valueToIntOrZero(r["id"]), r.text("code"), r.text("name"), r.number("budget"),
                       r.number("debit"), r.number("credit"), r.number("allocated"),
                       valueToIntOrZero(r["alloc_docs"]), r.number("net")});
    return out;
}

CostCentreMoves queryCostCentreMoves(DataGateway& gateway, const DataScopes& scopes, std::int64_t centreId,
                                     const std::string& from, const std::string& to) {
    CostCentreMoves out;
    // A centre outside the user's allowed set gives an empty result before any query runs, so the
    // SQL below needs no clause for allowed centres.
    if (scopes.costCenters && !scopes.costCenters->count(centreId)) return out;
    Args args{centreId};
    std::string shares =
        "SELECT 'توزيع' AS src, a.doc_type, a.doc_id, COALESCE(i.doc_no, j2.doc_no) AS doc_no, "
        "COALESCE(i.doc_date, j2.doc_date) AS doc_date, COALESCE(a.note, i.notes, j2.description) AS note, a.amount "
        "FROM doc_cost_centers a LEFT JOIN invoices i ON a.doc_type = 'invoice' AND i.id = a.doc_id "
        "LEFT JOIN journals j2 ON a.doc_type = 'journal' AND j2.id = a.doc_id "
        "WHERE a.cost_center_id = ? AND (i.id IS NOT NULL OR j2.id IS NOT NULL)";
    addDates(shares, args, "COALESCE(i.doc_date, j2.doc_date, '')", from, to);
    addDistributionBranch(gateway, shares, args, scopes);
    // The centre is bound a second time for the second half of the union. It has to be appended
    // here, after the dates and branch of the shares and before those of the lines.
    args.emplace_back(centreId);
    // Gives the same columns in the same order as the shares, as UNION ALL matches them by
    // position. The amount is signed: a debit of 300 counts as 300, a credit of 120 as -120.
    std::string lines =
        "SELECT 'قيد' AS src, 'journal' AS doc_type, j.id AS doc_id, j.doc_no, j.doc_date, "
        "COALESCE(jl.description, j.description) AS note, jl.debit - jl.credit AS amount FROM journal_lines jl "
        "JOIN journals j ON j.id = jl.journal_id WHERE jl.cost_center_id = ?";
    addDates(lines, args, "j.doc_date", from, to);
    addLineBranch(gateway, lines, args, scopes);
    lines += " AND NOT " + coveredJournal("j");
    const std::string all = shares + " UNION ALL " + lines;
    // Count and total come from the whole union without a limit, with the same bound values as the
    // limited list below, so they stay complete when the list is cut.
    const Rows totals = gateway.query("SELECT COUNT(*) AS n, COALESCE(SUM(amount), 0) AS t FROM (" + all + ")", args);
    if (!totals.empty()) {
        out.count = valueToIntOrZero(totals.front()["n"]);
        out.total = totals.front().number("t");
    }
    for (const Row& r : gateway.query("SELECT * FROM (" + all + ") ORDER BY COALESCE(doc_date, ''), COALESCE(doc_no, '') LIMIT " +
                                          std::to_string(kCostCentreMovesLimit),
                                      args))
        out.rows.push_back({r.text("src"), r.text("doc_type"), valueToIntOrZero(r["doc_id"]), r.text("doc_no"),
                            r.text("doc_date"), r.text("note"), r.number("amount")});
    return out;
}

CostCentreLines queryCostCentreLines(DataGateway& gateway, const DataScopes& scopes, std::optional<std::int64_t> centreId,
                                     const std::string& from, const std::string& to) {
    Args args;
    std::string with;
    if (centreId) {
        // UNION, not UNION ALL, drops centres already found, so the recursion ends even if parent
        // links form a loop. The placeholder comes first in the statement, so the centre must be
        // bound before the dates and branch.
        with = "WITH RECURSIVE tree(id) AS (SELECT ? UNION SELECT c.id FROM cost_centers c JOIN tree t ON c.parent_id = t.id) ";
        args.emplace_back(*centreId);
    }
    // Reads journal lines only; distribution shares do not appear in this list. The invoice is
    // joined just for trading journals, since another journal's source_id could equal an unrelated
    // invoice's id.
    std::string body =
        " FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id JOIN cost_centers cc ON cc.id = jl.cost_center_id "
        "LEFT JOIN accounts a ON a.id = jl.account_id LEFT JOIN invoices i ON j.source_type IN " +
        std::string(kTradingKinds) + " AND i.id = j.source_id WHERE jl.cost_center_id IS NOT NULL";
    addDates(body, args, "j.doc_date", from, to);
    addLineBranch(gateway, body, args, scopes);
    if (centreId) body += " AND jl.cost_center_id IN (SELECT id FROM tree)";
    // Applies on top of the chosen tree, so a sub-centre the user may not see is left out even
    // when its parent was chosen.
    body += allowedCentres(scopes, "jl.cost_center_id");

    CostCentreLines out;
    const Rows totals = gateway.query(with + "SELECT COUNT(*) AS n, COALESCE(SUM(jl.debit), 0) AS d, "
                                             "COALESCE(SUM(jl.credit), 0) AS c" + body,
                                      args);
    if (!totals.empty()) {
        out.count = valueToIntOrZero(totals.front()["n"]);
        out.debit = totals.front().number("d");
        out.credit = totals.front().number("c");
    }
    const std::string select =
        with + "SELECT j.doc_date, j.doc_no, j.source_type, cc.code AS cc_code, cc.name AS cc_name, a.code AS acc_code, "
               "a.name AS acc_name, COALESCE(jl.description, j.description) AS note, " +
        settledPaymentMethodSql("i.", invoiceCollectedSql("i.id")) + " AS pay, jl.debit, jl.credit" +
        body + " ORDER BY cc.code, j.doc_date, j.id, jl.id LIMIT " + std::to_string(kCostCentreLinesLimit);
    for (const Row& r : gateway.query(select, args))
        out.rows.push_back({r.text("doc_date"), r.text("doc_no"), r.text("source_type"), r.text("cc_code"), r.text("cc_name"),
                            r.text("acc_code"), r.text("acc_name"), r.text("note"), r.text("pay"),
                            r.number("debit"), r.number("credit")});
    return out;
}

std::optional<std::string> cutListNotice(std::size_t shown, std::int64_t count, int limit) {
    // With 2000 rows shown out of 2345 the notice appears; with 12 out of 12 there is none.
    if (static_cast<std::int64_t>(shown) >= count) return std::nullopt;
    return "يُعرض أول " + std::to_string(limit) + " سطر";
}

void CostCentreSummaryState::setRows(std::vector<CostCentreSummaryRow> rows) {
    rows_ = std::move(rows);
    loading_ = false;
    error_.reset();
}

// Leaves the rows of the last successful load in place; only the next setRows replaces them and
// clears the error.
void CostCentreSummaryState::setLoadError(std::string text) {
    loading_ = false;
    error_ = std::move(text);
}

std::vector<CostCentreSummaryRow> CostCentreSummaryState::visibleRows() const {
    if (!onlyWithMovement_) return rows_;
    std::vector<CostCentreSummaryRow> out;
    // Comparing in halalas keeps tiny floating-point remainders from counting as a net amount.
    for (const auto& r : rows_)
        if (toHalalas(r.net) != 0) out.push_back(r);
    return out;
}

// Follows the movement filter, so the totals match the rows on view and change when it is
// switched.
CostCentreSummaryState::Totals CostCentreSummaryState::totals() const {
    Totals t;
    for (const auto& r : visibleRows()) {
        t.debit += r.debit;
        t.credit += r.credit;
        t.allocated += r.allocated;
        t.net += r.net;
        t.budget += r.budget;
    }
    return t;
}

const std::vector<std::string>& CostCentreSummaryState::tableColumns() {
    static const std::vector<std::string> columns{"الرمز", "المركز", "مدين", "دائن", "موزَّع", "الصافي", "الموازنة", "المتبقّي"};
    return columns;
}

std::vector<std::string> CostCentreSummaryState::tableCells(const CostCentreSummaryRow& r) {
    // Without a positive budget both budget cells stay blank. A budget of 1000 with a net of 400
    // leaves 600; a net of 1200 gives -200.
    const bool budget = r.budget > 0;
    return {r.code, r.name, formatAmount(r.debit), formatAmount(r.credit), formatAmount(r.allocated), formatAmount(r.net),
            amountOrEmpty(r.budget, budget), amountOrEmpty(r.budget - r.net, budget)};
}

std::vector<std::string> CostCentreSummaryState::totalsCells() const {
    const Totals t = totals();
    const bool budget = t.budget > 0;
    return {"", "الإجمالي", formatAmount(t.debit), formatAmount(t.credit), formatAmount(t.allocated), formatAmount(t.net),
            amountOrEmpty(t.budget, budget), amountOrEmpty(t.budget - t.net, budget)};
}

PrintableReport CostCentreSummaryState::printout() const {
    PrintableReport p;
    p.title = "تقرير مراكز الكلفة";
    p.subtitle = "من " + from_ + " إلى " + to_;
    // Seven columns, without the remaining amount of the screen table, so the rows and totals
    // below build their own cells instead of using tableCells. The order must agree in all three
    // places.
    p.columns = {"الرمز", "المركز", "مدين", "دائن", "موزَّع", "الصافي", "الموازنة"};
    for (const auto& r : visibleRows())
        p.rows.push_back({r.code, r.name, formatAmount(r.debit), formatAmount(r.credit), formatAmount(r.allocated),
                          formatAmount(r.net), formatAmount(r.budget)});
    const Totals t = totals();
    p.totalsRow = {"", "الإجمالي", formatAmount(t.debit), formatAmount(t.credit), formatAmount(t.allocated),
                   formatAmount(t.net), formatAmount(t.budget)};
    p.signatures = {"المحاسب", "المدير المالي"};
    return p;
}

void CostCentreDetailState::setLines(CostCentreLines lines) {
    lines_ = std::move(lines);
    loading_ = false;
    error_.reset();
}

void CostCentreDetailState::setLoadError(std::string text) {
    loading_ = false;
    error_ = std::move(text);
}

const std::vector<std::string>& CostCentreDetailState::tableColumns() {
    static const std::vector<std::string> columns{"المركز", "التاريخ", "القيد", "الحساب", "الدفع", "البيان", "مدين", "دائن"};
    return columns;
}

PrintableReport CostCentreDetailState::printout() const {
    PrintableReport p;
    p.title = "تقرير مراكز الكلفة التفصيلي";
    p.subtitle = "من " + from_ + " إلى " + to_;
    // Gives the count of the whole period, not of the printed rows; the notice below explains the
    // difference when the list was cut.
    p.facts.emplace_back("عدد الأسطر", std::to_string(lines_.count));
    if (chosen_) {
        // The name stays empty when the chosen id is not among the loaded centres.
        std::string name;
        for (const CostCenter& c : centres_)
            if (c.id == chosen_) name = c.name;
        p.facts.emplace_back("المركز", name);
    }
    if (const auto cut = notice()) p.facts.emplace_back("ملاحظة", *cut);
    p.columns = {"المركز", "التاريخ", "القيد", "الحساب", "البيان", "مدين", "دائن"};
    for (const auto& l : lines_.rows)
        p.rows.push_back({l.ccCode + " · " + l.ccName, l.docDate, l.docNo, l.accCode + " " + l.accName, l.note,
                          formatAmount(l.debit), formatAmount(l.credit)});
    // Taken from the query's totals, not summed from the rows above, so it also covers lines
    // beyond the limit.
    p.totalsRow = {"", "", "", "", "المجموع", formatAmount(lines_.debit), formatAmount(lines_.credit)};
    p.signatures = {"المحاسب", "المدير المالي"};
    return p;
}

}  // namespace tesvar
