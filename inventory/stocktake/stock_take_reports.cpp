/*
 * Turns stock takes and their lines into StockTakeReport records made of ready formatted text, so
 * whoever prints them needs no further calculation. The two reports that can be refused return a
 * result holding either the report or a refusal text; the others return the record directly.
 * Figures come from StockTakeService or from lists handed in by the caller, and nothing is
 * written. Within a report, each row and the totals must have as many cells as there are columns,
 * with empty strings filling the gaps.
 */
#include "inventory/stocktake/stock_take_reports.h"

#include "accounting/posting/trade_document.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

std::string stockTakeSubtitle(const StockTake& take) {
    return take.docNo + " · " + take.warehouseName + " · " + take.startDate;
}

namespace {
const std::vector<std::string> kSignatures = {"أمين المستودع", "المحاسب", "المدير"};
}

// Without costView the report keeps its value column but leaves the cells empty and drops the
// value entries from the summary, so the layout is the same for both kinds of user.
StockTakeReportResult stockTakeReport(StockTakeService& service, const StockTake& take, int direction, bool costView) {
    const std::string title = direction == 1 ? "تقرير زيادة الجرد" : direction == -1 ? "تقرير عجز الجرد" : "تقرير الجرد";
    const std::vector<StockTakeLine> lines = service.listVarianceLines(take.id, direction);
    // A take outside the user's warehouses also ends here, because the service then returns no
    // lines.
    if (lines.empty()) return {std::nullopt, "لا أسطر في " + title};
    StockTakeReport r;
    r.title = title;
    r.subtitle = stockTakeSubtitle(take);
    // Each line's value is its difference × cost worked exactly and rounded once; the net is those values added,
    // so the totals row is the sum of the rows above it.
    Halalas net = 0;
    for (const auto& l : lines) {
        // An uncounted line stands in with its book quantity, so its difference and value are 0
        // and it leaves the net alone. A line with book 10, counted 7 and cost 2.50 adds -7.50.
        const double counted = l.countedQty.value_or(l.bookQty);
        const Halalas value = amountTimes(l.unitCost, onStockScale(counted - l.bookQty));
        net += value;
        std::vector<std::string> row{l.code, l.name, l.unit, formatNumberTrimmed(l.bookQty)};
        if (l.countedQty) {
            const double d = *l.countedQty - l.bookQty;
            row.push_back(formatNumberTrimmed(*l.countedQty));
            row.push_back(formatNumberTrimmed(d));
            row.push_back(costView ? formatHalalas(value) : "");
        } else {
            // Dashes keep a line nobody counted apart from one counted as equal to the book, which
            // shows a difference of 0.
            row.insert(row.end(), {"—", "—", "—"});
        }
        r.rows.push_back(std::move(row));
    }
    r.summary.emplace_back("عدد الأسطر", std::to_string(lines.size()));
    if (costView) {
        r.summary.emplace_back("صافي فرق القيمة", formatHalalas(net));
        // These figures describe the whole take, so they are left out where the rows are just the
        // surplus or just the shortage.
        if (direction != 1 && direction != -1) {
            const StockTakeValues v = service.stockTakeValues(take.id);
            r.summary.emplace_back("قيمة الأصناف في النظام", formatAmount(v.systemValue));
            r.summary.emplace_back("قيمة المجرود", formatAmount(v.countedValue));
            r.summary.emplace_back("قيمة المخزون بعد الجرد", formatAmount(v.valueAfterCount()));
        }
    }
    r.columns = {"الرمز", "المادة", "الوحدة", "في النظام", "الموجود", "الفرق", "قيمة الفرق"};
    r.totals = std::vector<std::string>{"المجموع", countText(static_cast<std::int64_t>(lines.size()), kStockItemsNoun), "", "", "", "",
                                        costView ? formatHalalas(net) : ""};
    r.signatures = kSignatures;
    return {std::move(r), {}};
}

StockTakeReportResult countedQuantitiesReport(StockTakeService& service, const StockTake& take) {
    StockTakeReport r;
    double book = 0, counted = 0;
    for (const auto& l : service.listStockTakeLines(take.id)) {
        // A count of 0 is a count and stays in the report; just the lines with no count at all are
        // skipped.
        if (!l.countedQty) continue;
        book += l.bookQty;
        counted += *l.countedQty;
        r.rows.push_back({l.code, l.barcode, l.name, l.unit, formatNumberTrimmed(l.bookQty), formatNumberTrimmed(*l.countedQty),
                          formatNumberTrimmed(*l.countedQty - l.bookQty)});
    }
    if (r.rows.empty()) return {std::nullopt, "لم يُجرد صنفٌ بعد"};
    r.title = "تقرير الكميات المجرودة";
    r.subtitle = stockTakeSubtitle(take);
    r.summary.emplace_back("عدد الأصناف", std::to_string(r.rows.size()));
    r.columns = {"الرمز", "الباركود", "المادة", "الوحدة", "في النظام", "المجرود", "الفرق"};
    // The quantities are added up across items whatever their units, and the last cell is the
    // difference of the two sums: book 30 and counted 28 give -2.
    r.totals = std::vector<std::string>{"المجموع", "", countText(static_cast<std::int64_t>(r.rows.size()), kStockItemsNoun), "", formatNumberTrimmed(book),
                                        formatNumberTrimmed(counted), formatNumberTrimmed(counted - book)};
    r.signatures = {"العادّ", "أمين المستودع", "المحاسب"};
    return {std::move(r), {}};
}

StockTakeReport stockValueAfterCountReport(StockTakeService& service,
                                           const std::vector<std::pair<std::int64_t, std::string>>& warehouses,
                                           const std::string& today) {
    StockTakeReport r;
    r.title = "قيمة المخزون بعد الجرد";
    r.subtitle = today;
    double book = 0, after = 0;
    // The rows follow the order of the warehouses passed in. The sums add the values as numbers,
    // before they are formatted for the rows.
    for (const WarehouseCountValue& v : service.stockValueAfterCountByWarehouse(warehouses)) {
        book += v.bookValue;
        after += v.valueAfterCount;
        r.rows.push_back({v.warehouseName, v.openTakeDocNo.empty() ? "—" : v.openTakeDocNo, formatAmount(v.bookValue),
                          formatAmount(v.valueAfterCount), formatAmount(v.valueAfterCount - v.bookValue)});
    }
    r.summary = {{"قيمة المخزون في النظام", formatAmount(book)},
                 {"قيمة المخزون بعد الجرد", formatAmount(after)},
                 {"الفرق", formatAmount(after - book)}};
    r.columns = {"المستودع", "جلسة الجرد", "في النظام", "بعد الجرد", "الفرق"};
    r.totals = std::vector<std::string>{"المجموع", "", formatAmount(book), formatAmount(after), formatAmount(after - book)};
    r.signatures = kSignatures;
    return r;
}

// Leaves totals unset. The last cell of each row is empty on purpose, as it is filled in by hand
// on paper.
StockTakeReport uncountedItemsReport(const StockTake& take, const std::vector<StockTakeLine>& items) {
    StockTakeReport r;
    r.title = "تقرير المنتجات غير المجرودة";
    r.subtitle = stockTakeSubtitle(take);
    r.summary = {{"عدد الأصناف", std::to_string(items.size())}};
    r.columns = {"الرمز", "الباركود", "المادة", "الوحدة", "في النظام", "المعدود"};
    for (const StockTakeLine& l : items) r.rows.push_back({l.code, l.barcode, l.name, l.unit, formatNumberTrimmed(l.bookQty), ""});
    r.signatures = {"العادّ", "أمين المستودع"};
    return r;
}

// Unknown codes come first with their quantity; ambiguous codes follow with an empty quantity cell
// and the names of the items that share the code.
StockTakeReport unknownCountCodesReport(const std::string& fileName, const StockTake& take,
                                        const std::vector<std::pair<std::string, double>>& unknownCodes,
                                        const std::vector<std::pair<std::string, std::vector<std::string>>>& ambiguousCodes) {
    StockTakeReport r;
    r.title = "باركودات لم تُعرف في ملف الجرد";
    r.subtitle = fileName + " · " + take.docNo;
    r.columns = {"الباركود", "الكمية", "السبب"};
    for (const auto& [code, q] : unknownCodes) r.rows.push_back({code, formatNumberTrimmed(q), "لا صنف بهذا الباركود"});
    for (const auto& [code, names] : ambiguousCodes) {
        std::string joined;
        // The separator goes in front of each name but the first, so two names A and B give "A ·
        // B".
        for (const auto& n : names) joined += (joined.empty() ? "" : " · ") + n;
        r.rows.push_back({code, "", "يحمله: " + joined});
    }
    return r;
}

}  // namespace tesvar
