/*
 * Defines four summary reports, each with a loader that runs one aggregate query and writes its
 * cells in the order of the report's columns. The column indexes in a definition refer to those
 * positions, so moving a cell in a loader means changing the headings and indexes too. Daily sales
 * are summed from the invoice headers; the other three reports work from invoice lines and share
 * the helper that limits document kind, period and branch.
 */
#include "reports/general/trade_summary_reports.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "access/permissions/permission_check.h"
#include "accounting/vouchers/invoice_collections.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/engine/period_conditions.h"
#include "reports/general/document_tax_totals.h"
#include "reports/general/general_reports.h"

namespace tesvar {

namespace {

std::string tradeSummaryAmount(double v) { return formatAmount(v); }
std::string tradeSummaryQuantity(double v) { return formatNumberTrimmed(v); }
// Compares in halalas, so the tiny remainder that floating-point sums can leave after a sale and
// its return counts as zero.
bool tradeSummaryIsZero(double v) { return toHalalas(v) == 0; }

// " AND (<column> LIKE ? [OR …])" with the search as the pattern of every alternative; nothing without one.
SqlCondition tradeSummarySearch(const std::string& search, std::initializer_list<const char*> columns) {
    // Every column adds one placeholder and one argument, which keeps the two lists in step. The
    // parentheses are essential: without them a match on the second column would get past the
    // period and branch conditions joined by AND.
    SqlCondition c;
    if (search.empty()) return c;
    c.sql = " AND (";
    bool first = true;
    for (const char* column : columns) {
        c.sql += std::string(first ? "" : " OR ") + column + " LIKE ?";
        c.args.emplace_back("%" + search + "%");
        first = false;
    }
    c.sql += ")";
    return c;
}

// The document kinds, the period (drafts left out) and the user's branch.
SqlCondition tradeSummaryDocuments(const char* kinds, const ReportFilter& filter) {
    // The kinds go into the SQL text as they stand, quotes included, so pass constants only.
    SqlCondition where{std::string(" AND i.kind IN (") + kinds + ")", {}};
    where += reportDateTimeRangeCondition(filter);
    where.sql += currentBranchClause(filter.scopes, "i.branch_id");
    return where;
}

ReportRows tradeSummaryLoadDailySales(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where{" AND i.kind = 'sale'", {}};
    where += reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    where.sql += currentBranchClause(filter.scopes, "i.branch_id");
    const std::string rate = kDocumentRateSql;
    // The alias repeats the column name, so the loop below reads each total under the name of its
    // source column. The rate is applied inside the SUM because the invoices of one day can have
    // different rates.
    const auto sum = [&rate](const char* column) {
        return std::string("SUM(COALESCE(i.") + column + ", 0) * " + rate + ") AS " + column;
    };
    // Received is what was paid with the sale and what receipts collected of it since, never past its net: a
    // credit sale settled at the desk was received, not left on credit.
    const std::string collected = "MIN(" + invoiceCollectedSql("i.id") +
                                  ", MAX(COALESCE(i.net_total, 0) - COALESCE(i.paid_amount, 0), 0))";
    // MIN and MAX with two arguments work on single values, so the cap on collections applies to
    // each invoice before the day is summed.
    const std::string sql = "SELECT i.doc_date AS day, COUNT(*) AS n, " + sum("total_before") + ", " +
                            sum("discount_value") + ", " + sum("tax_value") + ", " + sum("net_total") + ", " +
                            sum("paid_amount") + ", SUM(" + collected + " * " + rate +
                            ") AS collected FROM invoices i WHERE 1 = 1" + where.sql +
                            " GROUP BY i.doc_date ORDER BY i.doc_date";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        // An invoice of 100 with 30 paid and 90 collected counts only 70 of the collections:
        // received 100, on credit 0.
        const double net = r.number("net_total"), paid = r.number("paid_amount") + r.number("collected");
        rows.push_back({r.text("day"), std::to_string(r.integer("n")),
                        tradeSummaryAmount(r.number("total_before")),
                        tradeSummaryAmount(r.number("discount_value")),
                        tradeSummaryAmount(r.number("tax_value")), tradeSummaryAmount(net),
                        tradeSummaryAmount(paid), tradeSummaryAmount(net - paid)});
    }
    return rows;
}

// The query gives one row for each day and document kind, and the loop folds the rows of a day
// into one report row. Return amounts stay positive here, as they have columns of their own.
ReportRows tradeSummaryLoadBuySell(DataGateway& gateway, const ReportFilter& filter) {
    const SqlCondition where = tradeSummaryDocuments("'purchase', 'purchase_return', 'sale', 'sale_return'", filter);
    const std::string amount = kNetLineAmountSql;
    const std::string sql = "SELECT i.doc_date AS day, i.kind, SUM(" + amount + ") AS amount, SUM(" + amount + " - " +
                            lineCostSql() +
                            ") AS profit FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                            "LEFT JOIN items it ON it.id = l.item_id WHERE 1 = 1" +
                            where.sql + " GROUP BY i.doc_date, i.kind ORDER BY i.doc_date DESC";
    // The amounts are keyed by document kind; the profit is already net of sales returns.
    struct Day {
        std::map<std::string, double> amounts;
        double profit = 0;
    };
    std::vector<std::pair<std::string, Day>> days;  // newest first, as they come
    for (const Row& r : gateway.query(sql, where.args)) {
        const std::string day = r.text("day"), kind = r.text("kind");
        // Compares with the last day only, which relies on the query's order by date; unsorted
        // rows would split a day into several.
        if (days.empty() || days.back().first != day) days.emplace_back(day, Day{});
        Day& d = days.back().second;
        d.amounts[kind] = r.number("amount");
        // Only the sale kinds touch the profit; the figure the query computes for purchases is not
        // used. A profit of 40 on sales and 15 on returns leaves 25.
        if (kind == "sale") d.profit += r.number("profit");
        if (kind == "sale_return") d.profit -= r.number("profit");
    }
    ReportRows rows;
    // Not const, because operator[] inserts a zero for a kind the day did not have.
    for (auto& [day, d] : days) {
        const double sale = d.amounts["sale"], back = d.amounts["sale_return"];
        rows.push_back({day, tradeSummaryAmount(d.amounts["purchase"]), tradeSummaryAmount(d.amounts["purchase_return"]),
                        tradeSummaryAmount(sale), tradeSummaryAmount(back), tradeSummaryAmount(sale - back),
                        tradeSummaryAmount(d.profit)});
    }
    return rows;
}

ReportRows tradeSummaryLoadSalesReps(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where = tradeSummaryDocuments("'sale', 'sale_return'", filter);
    where += tradeSummarySearch(filter.search, {"u.full_name"});
    const std::string sign = kReturnSignSql, amount = kNetLineAmountSql, cost = lineCostSql();
    // The join repeats an invoice for every line, hence the DISTINCT. The CASE gives NULL for
    // returns, which COUNT skips: a sale of three lines plus one return counts as 1.
    const std::string sql =
        "SELECT i.user_id, MAX(u.full_name) AS name, COUNT(DISTINCT CASE WHEN i.kind = 'sale' THEN i.id END) AS docs, "
        "SUM(" + sign + " * " + amount + ") AS sales, SUM(" + sign + " * " + cost + ") AS cost, SUM(" + sign + " * (" +
        amount + " - " + cost +
        ")) AS profit FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id LEFT JOIN items it ON it.id = "
        "l.item_id LEFT JOIN users u ON u.id = i.user_id WHERE 1 = 1" +
        where.sql + " GROUP BY i.user_id ORDER BY sales DESC";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        const double sales = r.number("sales"), profit = r.number("profit");
        const std::int64_t docs = r.integer("docs");
        const auto name = r.optionalText("name");
        std::string percent = kTradeSummaryNoRatio;
        if (!tradeSummaryIsZero(sales)) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.1f%%", profit / sales * 100);
            percent = buffer;
        }
        // The average divides sales less returns by the number of sale invoices: 900 sold in 4
        // invoices with 100 returned gives 200. A user with only returns in the period has no
        // invoices to divide by.
        rows.push_back({name && !name->empty() ? *name : std::string(kTradeSummaryNoRep), std::to_string(docs),
                        tradeSummaryAmount(sales), tradeSummaryAmount(r.number("cost")),
                        tradeSummaryAmount(profit), percent,
                        docs != 0 ? tradeSummaryAmount(sales / static_cast<double>(docs))
                                  : std::string(kTradeSummaryNoRatio)});
    }
    return rows;
}

ReportRows tradeSummaryLoadProductPurchases(DataGateway& gateway, const ReportFilter& filter) {
    SqlCondition where = tradeSummaryDocuments("'purchase', 'purchase_return'", filter);
    where += tradeSummarySearch(filter.search, {"it.name", "it.code"});
    const std::string sign = kReturnSignSql;
    // Stock is read in a subquery, since joining it would repeat each purchase line for every
    // warehouse holding the item. It is the present balance, whatever period is chosen. Returns
    // lower the quantity and the amount, but their partners still count as vendors.
    const std::string sql =
        "SELECT it.code, it.name, SUM(" + sign + " * l.base_qty) AS qty, SUM(" + sign + " * " + kNetLineAmountSql +
        ") AS amount, COUNT(DISTINCT i.partner_id) AS vendors, COALESCE((SELECT SUM(s.qty) FROM stock s WHERE "
        "s.item_id = it.id" +
        allowedWarehousesClause(filter.scopes, "s.warehouse_id") +
        "), 0) AS onhand FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id JOIN items it ON it.id = l.item_id "
        "WHERE 1 = 1" + where.sql + " GROUP BY it.id ORDER BY amount DESC";
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        const double qty = r.number("qty"), amount = r.number("amount");
        // Fractional quantities that cancel out may leave a tiny remainder, and dividing by it
        // would give an absurd price; hence the tolerance instead of a test for 0.
        rows.push_back({r.text("code"), r.text("name"), tradeSummaryQuantity(qty), tradeSummaryAmount(amount),
                        std::fabs(qty) < 1e-9 ? std::string(kTradeSummaryNoRatio) : formatPrice(amount / qty),
                        std::to_string(r.integer("vendors")), tradeSummaryQuantity(r.number("onhand"))});
    }
    return rows;
}

}  // namespace

ReportDefinition dailySalesReport() {
    ReportDefinition d;
    d.title = "يومية المبيعات";
    d.columns = {"التاريخ", "عدد الفواتير", "قبل الضريبة", "الخصم", "الضريبة", "الصافي", "المقبوض", "آجل"};
    d.numericColumns = {1, 2, 3, 4, 5, 6, 7};
    d.countColumns = {1};
    d.note = "كل سطر يوم بيع كامل — يشمل فواتير الكاشير وفواتير المبيعات العادية.";
    d.loader = tradeSummaryLoadDailySales;
    return d;
}

ReportDefinition dailyBuySellReport() {
    ReportDefinition d;
    d.title = "مشتريات ومبيعات";
    d.columns = {"اليوم", "المشتريات", "مرتجع الشراء", "المبيعات", "مرتجع البيع", "صافي المبيعات", "الربح"};
    d.numericColumns = {1, 2, 3, 4, 5, 6};
    // Profit is listed as a cost figure because net sales less profit gives the cost away.
    d.costColumns = {6};
    // Set where the loader filters with reportDateTimeRangeCondition; daily sales filter by date
    // alone and leave it unset.
    d.timeOfDay = true;
    d.note = "كل القيم بلا ضريبة — للمقارنة لا للإقرار الضريبي.";
    d.loader = tradeSummaryLoadBuySell;
    return d;
}

ReportDefinition salesRepReport() {
    ReportDefinition d;
    d.title = "تقرير مندوب المبيعات";
    d.columns = {"المندوب", "الفواتير", "المبيعات", "التكلفة", "الربح", "النسبة", "متوسط الفاتورة"};
    d.numericColumns = {1, 2, 3, 4, 5, 6};
    d.countColumns = {1};
    d.costColumns = {3, 4, 5};
    d.percentRatios = {{5, ReportRatio{4, 2}}};
    // The total is all sales over all invoices: 100 from 1 invoice and 500 from 3 average 150.
    d.plainRatios = {{6, ReportRatio{2, 1}}};
    d.timeOfDay = true;
    d.searchHint = "اسم المندوب";
    d.note = "المبيعات بلا ضريبة وبعد الحسم، والمرتجع مطروح.";
    d.loader = tradeSummaryLoadSalesReps;
    return d;
}

ReportDefinition productPurchasesReport() {
    ReportDefinition d;
    d.title = "تقرير مشتريات المنتجات";
    d.columns = {"الرمز", "المنتج", "الكمية", "المشتريات", "متوسط سعر الشراء", "الموردون", "الرصيد الحالي"};
    d.numericColumns = {2, 3, 4, 5, 6};
    // Quantity, vendors and stock are not money, unlike columns 3 and 4.
    d.countColumns = {2, 5, 6};
    // The average of all purchases is their value over their quantity; vendors counted per item add up to
    // nothing meaningful, so their total stays empty.
    d.plainRatios = {{4, ReportRatio{3, 2}}};
    d.untotalledColumns = {5};
    d.timeOfDay = true;
    d.searchHint = "اسم المنتج أو رمزه";
    d.note = "المرتجع مطروح، والقيم بلا ضريبة.";
    d.loader = tradeSummaryLoadProductPurchases;
    return d;
}

}  // namespace tesvar
