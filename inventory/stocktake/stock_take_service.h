#pragma once
// Stock takes: a session opened for one warehouse, counted at leisure and then closed. Nothing in stock or
// in the ledger changes while a session is open; closing it applies, for every counted item, the difference
// between the counted quantity and the book quantity captured with its line (so goods sold or received
// while the count was under way are kept), through the stock engine, and posts the net value difference
// under a perpetual inventory.
//
// Rules kept here:
// - one open session per warehouse;
// - a session, its lines and its closing are reached only within the user's warehouses;
// - counting needs "stock.take", closing "stock.take.close" (re-tested here whatever screen called);
// - a closed session's lines are the record of a posted settlement and are never changed;
// - a difference whose cost the user did not set is valued at the warehouse's current average, so the
//   journal equals the change in the stock valuation;
// - the settlement is one transaction: a refusal leaves stock, moves, layers, journal and session as they were.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kTakeMissing = "جلسة الجرد غير موجودة";
inline constexpr std::string_view kTakeNotOpen = "الجرد مغلق — لا يُعدّل";
inline constexpr std::string_view kTakeAlreadyClosed = "الجرد مغلق أصلاً";
inline constexpr std::string_view kNothingCounted =
    "لم تُدخَل كمياتٌ معدودة — اكتب الكميات في شاشة العدّ أولاً، ثم أغلق الجرد";
inline constexpr std::string_view kSessionMissing = "الجلسة غير موجودة";
inline constexpr std::string_view kClosedNotDeleted = "لا يُحذف جرد مغلق — فروقاته رُحّلت إلى المخزون";
inline constexpr std::string_view kOpenTakeExistsPrefix = "للمستودع جلسة جرد مفتوحة: ";
inline constexpr std::string_view kNoStockTakeRight = "لا تملك صلاحية الجرد";
inline constexpr std::string_view kNoStockTakeCloseRight = "لا تملك صلاحية إغلاق الجرد";
inline constexpr std::string_view kWarehouseNotAllowed = "هذا المستودع غير مسموح لك — راجع مدير النظام";
inline constexpr std::string_view kStockCountKind = "stock_count";

// Differences smaller than this are no difference.
inline constexpr double kCountEpsilon = 0.000001;

struct StockTake {
    std::int64_t id = 0;
    std::string docNo;
    std::string startDate;
    std::optional<std::string> endDate;
    std::int64_t warehouseId = 0;
    std::string warehouseName;  // "" when the warehouse row is gone
    std::string status;
    std::int64_t lineCount = 0;
    std::int64_t countedCount = 0;
    bool isOpen() const { return status == "open"; }
};

struct StockTakeLine {
    std::optional<std::int64_t> id;  // none: an item without a stored line yet
    std::int64_t itemId = 0;
    std::string code, name, barcode, unit;
    double bookQty = 0;
    std::optional<double> countedQty;
    double unitCost = 0;
    bool costSet = false;
};

struct StockTakeValues {
    double systemValue = 0;
    double countedValue = 0;
    double uncountedValue = 0;
    double outsideValue = 0;
    double valueAfterCount() const { return countedValue + uncountedValue + outsideValue; }
};

struct StockTakeCloseResult {
    int adjustedLines = 0;
    double shortageValue = 0;
    double surplusValue = 0;
};

struct WarehouseCountValue {
    std::string warehouseName;
    double bookValue = 0;
    double valueAfterCount = 0;
    std::string openTakeDocNo;  // "" without an open session
};

struct ZeroUncountedPlan {
    int excludedCount = 0;
    std::vector<StockTakeLine> lines;
};

struct OpenForAllResult {
    std::vector<std::int64_t> openedIds;
    std::vector<std::string> skippedWarehouses;
};

StockTake stockTakeFromRow(const Row& row);
StockTakeLine stockTakeLineFromRow(const Row& row);

class StockTakeService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    StockTakeService(DataGateway* gateway, InventoryContext context);

    // ---- Reading (only within the user's warehouses) ----
    std::vector<StockTake> listStockTakes(std::optional<std::string> status = std::nullopt);
    std::optional<StockTake> getStockTake(std::int64_t takeId);
    std::vector<StockTakeLine> listStockTakeLines(std::int64_t takeId);
    std::int64_t countUncountedStockItems(std::int64_t takeId);
    double stockValueOfWarehouse(std::int64_t warehouseId, std::optional<std::int64_t> excludeTakeId = std::nullopt);
    StockTakeValues stockTakeValues(std::int64_t takeId);
    // direction 1: surplus lines; -1: shortage lines; otherwise every line.
    std::vector<StockTakeLine> listVarianceLines(std::int64_t takeId, int direction);

    // The take's lines without a count, then (by code) the warehouse's active stock items with a balance
    // and no line, as unstored lines.
    std::vector<StockTakeLine> listUncountedItems(std::int64_t takeId);
    // What zeroing would write: items counted in another closed take of the warehouse since the date are
    // left out (an empty or invalid date leaves out nothing).
    ZeroUncountedPlan planZeroUncounted(std::int64_t takeId, const std::string& sinceDate);
    // The end (else start) date of the warehouse's latest other closed take, preferring takes with more
    // than one counted line; "" when none.
    std::string lastClosedStockTakeDate(std::int64_t takeId);
    std::vector<WarehouseCountValue> stockValueAfterCountByWarehouse(
        const std::vector<std::pair<std::int64_t, std::string>>& warehouses);

    // ---- Writing ----
    // Lines without a count for the uncounted items that have none; their number (0 for a closed take).
    int insertUncountedItems(std::int64_t takeId);
    // A count of 0 for the planned items, never over a count entered meanwhile; the number planned.
    int zeroUncountedItems(std::int64_t takeId, const std::string& sinceDate);
    // A line without a count for every active stock item that has none, by code; their number.
    int insertAllStockItems(std::int64_t takeId);
    // Refuses a warehouse that already has an open session with "للمستودع جلسة جرد مفتوحة: " + its number.
    std::int64_t createStockTake(std::optional<std::string> notes, std::optional<std::int64_t> userId, std::int64_t warehouseId);
    OpenForAllResult openStockTakesForAllWarehouses(const std::vector<std::pair<std::int64_t, std::string>>& warehouses,
                                                    std::optional<std::string> notes, std::optional<std::int64_t> userId);
    // Adds to the item's count (repeated scans add up); a new line captures the book quantity and cost.
    std::int64_t addCountedQuantity(std::int64_t takeId, std::int64_t itemId, double quantity);
    void setCountedQuantity(std::int64_t lineId, std::optional<double> quantity);
    void saveCountedQuantities(const std::map<std::int64_t, std::optional<double>>& quantities);
    void setLineUnitCost(std::int64_t lineId, double cost);
    void deleteStockTakeLine(std::int64_t lineId);
    // The refusal text, or none when the session and its lines were deleted.
    std::optional<std::string> deleteStockTake(std::int64_t takeId);
    // Writes a count file's quantities (replacing or adding to the counts) in one batch; the number of lines
    // written. With the file's text, the record of the import goes in the same batch, so counts written are
    // always recognised when the same file comes again.
    int applyCountFile(std::int64_t takeId, const std::map<std::int64_t, double>& itemQuantities, bool replace,
                       std::optional<std::string> importedText = std::nullopt);
    // When this file's text was imported into the session before: "yyyy-MM-dd HH:mm"; none otherwise.
    std::optional<std::string> findCountFileImport(std::int64_t takeId, std::string_view text);
    void recordCountFileImport(std::int64_t takeId, std::string_view text);
    StockTakeCloseResult closeStockTake(std::int64_t takeId, std::optional<std::int64_t> userId);
    // One item's quantity (and cost) in one warehouse, corrected as a stock take of its own.
    StockTakeCloseResult adjustItemStock(std::optional<double> newCost, std::int64_t itemId, std::optional<std::string> notes,
                                         std::optional<std::int64_t> userId, std::int64_t warehouseId, double correctQuantity);

    // The quick count: the typed counts of one warehouse settled at once, as a stock take of its own (so the
    // value is posted under a perpetual inventory and FIFO layers follow). Items not in the map are untouched.
    StockTakeCloseResult applyQuickCount(const std::vector<std::pair<std::int64_t, double>>& counts, std::int64_t warehouseId,
                                         std::optional<std::int64_t> userId);
    // What the quick count would do, for its confirmation: the items it takes to zero and the value change
    // at the current averages.
    struct QuickCountPreview {
        int toZero = 0;
        int changed = 0;
        double valueChange = 0;
    };
    QuickCountPreview previewQuickCount(const std::vector<std::pair<std::int64_t, double>>& counts, std::int64_t warehouseId);

    // The cost a new line starts with: the warehouse average, else the item's, else the highest unit-1 cost.
    double defaultLineCost(std::int64_t itemId, std::int64_t warehouseId);

private:
    std::string scopeClause(std::string_view column) const;
    void requireRight(std::string_view key, std::string_view refusal) const;
    void requireWarehouse(std::int64_t warehouseId) const;
    // The session of a line, refused when it is missing, outside the user's warehouses or not open.
    void requireOpenLineTake(std::int64_t lineId);

    DataGateway& db_;
    InventoryContext context_;
};

}  // namespace tesvar
