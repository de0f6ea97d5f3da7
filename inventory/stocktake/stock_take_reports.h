#pragma once
// The printed reports of a stock take as plain records: the full, surplus and shortage reports, the counted
// quantities and the stock value after the count. The screens hand them to the printer. Values are shown
// only to users who may see costs.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inventory/stocktake/stock_take_service.h"

namespace tesvar {

struct StockTakeReport {
    std::string title;
    std::string subtitle;
    std::vector<std::pair<std::string, std::string>> summary;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::optional<std::vector<std::string>> totals;
    std::vector<std::string> signatures;
};

// The report of the take's lines: direction 1 surplus, -1 shortage, otherwise all. The refusal text
// ("لا أسطر في " + title) when there are no lines.
struct StockTakeReportResult {
    std::optional<StockTakeReport> report;
    std::string refusal;
};
StockTakeReportResult stockTakeReport(StockTakeService& service, const StockTake& take, int direction, bool costView);
// The counted lines; refused with "لم يُجرد صنفٌ بعد" when none is counted.
StockTakeReportResult countedQuantitiesReport(StockTakeService& service, const StockTake& take);
// The stock value of the warehouses in the system and after their open counts.
StockTakeReport stockValueAfterCountReport(StockTakeService& service,
                                           const std::vector<std::pair<std::int64_t, std::string>>& warehouses,
                                           const std::string& today);
// The uncounted items, with an empty column in which the counter writes the count.
StockTakeReport uncountedItemsReport(const StockTake& take, const std::vector<StockTakeLine>& items);
// The codes of a count file that no item, or more than one item, carries.
StockTakeReport unknownCountCodesReport(const std::string& fileName, const StockTake& take,
                                        const std::vector<std::pair<std::string, double>>& unknownCodes,
                                        const std::vector<std::pair<std::string, std::vector<std::string>>>& ambiguousCodes);
// number · warehouse · start date.
std::string stockTakeSubtitle(const StockTake& take);

}  // namespace tesvar
