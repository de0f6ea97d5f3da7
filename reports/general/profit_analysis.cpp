/*
 * Turns a grouping into SQL fragments, joins them with the period, branch and search conditions
 * into one aggregate query, and formats the result as text cells. profitAnalysisReport picks the
 * headings for the same grouping and captures it in the loader, so the query runs when the loader
 * is called, not when the definitions are built. Cells and headings match by position alone: the
 * label, a date for invoices only, then five figures. A change to the cells in loadProfitAnalysis
 * therefore needs the same change in profitAnalysisReport.
 */
#include "reports/general/profit_analysis.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "access/permissions/permission_check.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "reports/engine/period_conditions.h"
#include "reports/general/general_reports.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

// The constant SQL of one grouping (aliases i the document, l its line, it the item).
struct ProfitGroupingSql {
    // What the lines are summed under. Where the grouping has an id this is the id, so two
    // customers with the same name stay two rows.
    const char* group;
    const char* label;
    const char* extra;   // nullptr: none
    const char* join;    // "" : none
    const char* search;  // nullptr: the search text is ignored
    // May use the aliases label and profit, which the SELECT list in loadProfitAnalysis defines.
    const char* order;
};

// The fragments are function statics, so the returned reference stays valid after the call.
const ProfitGroupingSql& profitGroupingSql(ProfitGrouping grouping) {
    static const ProfitGroupingSql product{"l.item_id", "(it.code || ' - ' || it.name)", nullptr, "", "it.name",
                                           "profit DESC"};
    static const ProfitGroupingSql category{"it.group_id", "COALESCE(g.name, 'بلا فئة')", nullptr,
                                            " LEFT JOIN item_groups g ON g.id = it.group_id", "g.name", "profit DESC"};
    // NULLIF turns an empty brand into NULL, so items with an empty brand and items with none fall
    // into one group instead of two.
    static const ProfitGroupingSql brand{"COALESCE(NULLIF(it.brand, ''), 'بلا علامة')",
                                         "COALESCE(NULLIF(it.brand, ''), 'بلا علامة')", nullptr, "", "it.brand",
                                         "profit DESC"};
    static const ProfitGroupingSql branch{"i.branch_id", "COALESCE(b.name, 'بلا فرع')", nullptr,
                                          " LEFT JOIN branches b ON b.id = i.branch_id", "b.name", "profit DESC"};
    static const ProfitGroupingSql invoice{"i.id", "i.doc_no", "i.doc_date", "", "i.doc_no",
                                           "i.doc_date DESC, i.id DESC"};
    // 2025-03-01 gives 2025-03, which sorts in time order even as text.
    static const ProfitGroupingSql month{"substr(i.doc_date, 1, 7)", "substr(i.doc_date, 1, 7)", nullptr, "", nullptr,
                                         "label DESC"};
    // GROUP BY puts NULL keys together, so all sales without a partner make one row.
    static const ProfitGroupingSql customer{"i.partner_id", "COALESCE(p.name, 'عميل نقدي')", nullptr,
                                            " LEFT JOIN partners p ON p.id = i.partner_id", "p.name", "profit DESC"};
    static const ProfitGroupingSql day{"i.doc_date", "i.doc_date", nullptr, "", nullptr, "label DESC"};
    switch (grouping) {
        case ProfitGrouping::product: return product;
        case ProfitGrouping::category: return category;
        case ProfitGrouping::brand: return brand;
        case ProfitGrouping::branch: return branch;
        case ProfitGrouping::invoice: return invoice;
        case ProfitGrouping::month: return month;
        case ProfitGrouping::customer: return customer;
        case ProfitGrouping::day: break;
    }
    return day;
}

// Sales are tested in halalas, so a remainder too small to show gives a dash instead of a huge
// percentage. Profit 25 on sales 200 gives 12.5%.
std::string profitMargin(double profit, double sales) {
    if (toHalalas(sales) == 0) return "—";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", profit / sales * 100);
    return buffer;
}

}  // namespace

// A sale of 100 that cost 60 and a return of 50 that cost 30 give sales 50, cost 30, profit 20 and
// a margin of 40.0%.
ReportRows loadProfitAnalysis(DataGateway& gateway, const ReportFilter& filter, ProfitGrouping grouping) {
    const ProfitGroupingSql& g = profitGroupingSql(grouping);
    SqlCondition where{" AND i.kind IN ('sale', 'sale_return')", {}};
    where += reportDateRangeCondition(ReportDateColumn::invoiceDate, filter);
    where.sql += currentBranchClause(filter.scopes, "i.branch_id");
    // Skipped for an empty search, because LIKE '%%' would still drop rows whose name is NULL,
    // such as sales without a partner.
    if (g.search && !filter.search.empty()) {
        where.sql += std::string(" AND ") + g.search + " LIKE ?";
        where.args.emplace_back("%" + filter.search + "%");
    }
    const std::string sign = kReturnSignSql;
    // Rounding sits inside the SUM: two lines of 10.004 add up to 20.00, while their raw sum of
    // 20.008 would show as 20.01. Profit subtracts the same rounded figures, so it agrees with the
    // sales and cost columns.
    const std::string sales = sqlRoundedAmount(sign + " * " + kNetLineAmountSql);
    const std::string cost = sqlRoundedAmount(sign + " * " + lineCostSql());
    // WHERE 1 = 1 lets every condition start with AND. The limit applies after the sorting, so it
    // cuts the least profitable groups, or the oldest ones where the order is by date.
    const std::string sql = std::string("SELECT ") + g.label + " AS label, " +
                            (g.extra ? std::string(g.extra) + " AS extra, " : std::string()) + "SUM(" + sign +
                            " * l.base_qty) AS qty, SUM(" + sales + ") AS sales, SUM(" + cost + ") AS cost, SUM(" +
                            sales + " - " + cost +
                            ") AS profit FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                            "LEFT JOIN items it ON it.id = l.item_id" +
                            g.join + " WHERE 1 = 1" + where.sql + " GROUP BY " + g.group + " ORDER BY " + g.order +
                            " LIMIT " + std::to_string(kProfitAnalysisGroupLimit);
    ReportRows rows;
    for (const Row& r : gateway.query(sql, where.args)) {
        // A line without an item has a NULL product label, since joining text with NULL gives
        // NULL.
        const auto label = r.optionalText("label");
        ReportRow row{label && !label->empty() ? *label : std::string("غير محدّد")};
        if (g.extra) row.push_back(r.text("extra"));
        const double s = r.number("sales"), p = r.number("profit");
        row.push_back(formatNumberTrimmed(r.number("qty")));
        row.push_back(formatAmount(s));
        row.push_back(formatAmount(r.number("cost")));
        row.push_back(formatAmount(p));
        row.push_back(profitMargin(p, s));
        rows.push_back(std::move(row));
    }
    return rows;
}

ReportDefinition profitAnalysisReport(ProfitGrouping grouping) {
    ReportDefinition d;
    switch (grouping) {
        case ProfitGrouping::product:
            d.title = "الربح من المنتجات";
            d.columns = {"المنتج"};
            d.searchHint = "اسم المنتج أو رمزه";
            d.note = "المبيعات بلا ضريبة وبعد حسم المستند، والمرتجع مطروح.";
            break;
        case ProfitGrouping::category:
            d.title = "الربح حسب الفئات";
            d.columns = {"الفئة"};
            d.searchHint = "اسم الفئة";
            break;
        case ProfitGrouping::brand:
            d.title = "الربح من العلامات التجارية";
            d.columns = {"العلامة التجارية"};
            d.searchHint = "اسم العلامة";
            d.note = "العلامة تُكتب في بطاقة الصنف؛ وما لا علامة له يُجمَّع تحت «بلا علامة».";
            break;
        case ProfitGrouping::branch:
            d.title = "الربح حسب الفروع";
            d.columns = {"الفرع"};
            d.searchHint = "اسم الفرع";
            break;
        case ProfitGrouping::invoice:
            d.title = "الربح عن طريق الفاتورة";
            d.columns = {"الفاتورة", "التاريخ"};
            d.searchHint = "رقم الفاتورة";
            break;
        case ProfitGrouping::month:
            d.title = "الربح حسب التاريخ";
            d.columns = {"الشهر"};
            break;
        case ProfitGrouping::customer:
            d.title = "الربح من قبل العملاء";
            d.columns = {"العميل"};
            d.searchHint = "اسم العميل";
            break;
        case ProfitGrouping::day:
            d.title = "الربح بعد يوم";
            d.columns = {"اليوم"};
            d.note = "ربح كل يوم على حدة — يُقرأ منه أثر العروض والمواسم.";
            break;
    }
    // Index of the first figure: 1, or 2 for invoices because of their date column. For invoices
    // sales are then column 3, profit 5 and the margin 6.
    const std::size_t first = d.columns.size();
    for (const char* c : {"الكمية", "المبيعات", "التكلفة", "الربح", "النسبة"}) d.columns.emplace_back(c);
    d.numericColumns = {first, first + 1, first + 2, first + 3, first + 4};
    // Margins cannot be added up, so the total is a ratio of totals: profit 10 on 100 and 150 on
    // 300 make 40%, not 60%.
    d.percentRatios = {{first + 4, ReportRatio{first + 3, first + 1}}};
    d.loader = [grouping](DataGateway& gateway, const ReportFilter& filter) {
        return loadProfitAnalysis(gateway, filter, grouping);
    };
    return d;
}

std::vector<ReportDefinitionPtr> profitAnalysisDefinitions() {
    std::vector<ReportDefinitionPtr> out;
    for (ProfitGrouping g : {ProfitGrouping::product, ProfitGrouping::category, ProfitGrouping::brand,
                             ProfitGrouping::branch, ProfitGrouping::invoice, ProfitGrouping::month,
                             ProfitGrouping::customer, ProfitGrouping::day})
        out.push_back(std::make_shared<const ReportDefinition>(profitAnalysisReport(g)));
    return out;
}

}  // namespace tesvar
