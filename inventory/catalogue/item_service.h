#pragma once
// ItemService: every read of catalogue items (search, exact lookups by code and barcode, reads by id with
// their prices, costs under a cost method, stock totals) and every write (save with prices, delete or
// deactivation, the code proposal). Synchronous; every call reads the database, nothing is cached.
//
// Visibility: the text search and the exact lookups alike leave out items above the user's security level.
// Rights: saving, deleting and deactivating re-test "items.edit" themselves.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;
struct ItemSearchFilter;
struct TradeDocument;

// The items one scanned or typed code picks out, in the lookup's order (active first, then by code).
struct BarcodeMatches {
    std::vector<Item> items;
};
// The item when exactly one matched.
std::optional<Item> singleBarcodeMatch(const BarcodeMatches& matches);

struct ItemSearchOptions {
    std::optional<std::int64_t> groupId;
    std::string text;
    // None: the signed-in user's level (9 when nobody is signed in).
    std::optional<int> securityLevel;
    bool posOrder = false;
    bool withUnitPrices = true;
    std::optional<std::string> sortBy;
    std::optional<std::vector<std::int64_t>> ids;
    std::optional<int> limit;
    int offset = 0;
    bool activeOnly = true;
};

class ItemService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    ItemService(DataGateway* gateway, InventoryContext context);

    std::vector<Item> searchItems(const ItemSearchOptions& options);
    std::int64_t countItems(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly, std::string_view text);
    std::vector<std::int64_t> searchItemIds(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly,
                                            std::string_view text);

    std::optional<Item> getItemById(std::int64_t id);
    std::map<std::int64_t, Item> getItemsByIds(const std::vector<std::int64_t>& ids);
    void loadItemPrices(Item& item);
    void loadLevelPrices(std::vector<Item>& items);
    void loadUnitPricesAndCosts(std::vector<Item>& items);
    std::map<std::int64_t, double> itemCostsForMethod(const std::vector<std::int64_t>& ids, std::string_view method,
                                                      std::optional<std::int64_t> warehouseId);

    // Exact lookups.
    BarcodeMatches findItemsByBarcode(std::string_view text);
    std::vector<Item> findItemsByCodePrefix(std::string_view text);
    // Item id → quantity in stock (in one warehouse when given), within the user's warehouses.
    std::map<std::int64_t, double> itemStockTotals(const std::vector<std::int64_t>& ids,
                                                   std::optional<std::int64_t> warehouseId);

    // The stock of one item, each list limited to the warehouses the user may see.
    // Every stock row of the item (zero quantities too): warehouse_id, warehouse, qty, avg_cost, by warehouse code.
    Rows itemStockAndCostByWarehouse(std::int64_t itemId);
    // warehouse_id, warehouse, branch, qty per active warehouse that holds a stock row of the item, plus every
    // active leaf warehouse that is not a transit one (quantity 0 when it holds none), by warehouse code.
    Rows itemStockByWarehouse(std::int64_t itemId);
    // At most kItemStockMovesLimit moves of the item, oldest first, with their document's number, rate, line
    // price and unit, currency and party; an empty date leaves that end of the period open.
    Rows itemStockMoves(std::int64_t itemId, std::string_view fromDate, std::string_view toDate);

    // Writes.
    std::int64_t saveItem(Item& item);
    std::string nextItemCode(bool perGroup, std::optional<std::int64_t> groupId);
    std::optional<std::string> checkItemUsage(std::int64_t id);
    bool isItemInUse(std::int64_t id) { return checkItemUsage(id).has_value(); }
    std::optional<std::string> deleteItem(std::int64_t id);
    void deactivateItem(std::int64_t id);

    const InventoryContext& context() const { return context_; }

    // Brings the text index up to date with the items noted as changed; false when the file has no usable
    // index (the search then compares every item). Never throws.
    bool prepareTextIndex();
    // The condition of a search, through the text index where it narrows the items: a word the index finds
    // in a large part of the catalogue is compared by LIKE alone, as reading its matches one by one costs more
    // than comparing every item. The items found are the same either way. `narrowed`: some word goes through
    // the index.
    ItemSearchFilter searchFilter(std::optional<std::int64_t> groupId, int securityLevel, bool activeOnly,
                                  std::string_view text, bool* narrowed = nullptr);

private:
    bool isBroadTextIndexWord(const std::string& word);
    void requireEditRight() const;
    // The ids of the first `count` matches in the match order of a text shorter than four characters, when
    // they are certain from a bounded look; none when every item must be compared.
    std::optional<std::vector<std::int64_t>> shortTextPage(const ItemSearchFilter& filter, std::string_view text,
                                                           int count);
    std::optional<bool> hasTextIndex_;
    // Word → whether the index finds it in a large part of the items, as last looked up.
    std::map<std::string, bool> broadWords_;
    DataGateway& db_;
    InventoryContext context_;
};

inline constexpr int kItemStockMovesLimit = 2000;

// Item id → description for the items of the document's item lines that have a non-empty one. A document
// without item lines needs no database: the map is empty even without a gateway; otherwise a null gateway
// fails with DbException "لا يوجد اتصال بقاعدة البيانات".
std::map<std::int64_t, std::string> loadItemDescriptions(DataGateway* gateway, const TradeDocument& document);

// The cost of one sold document line, for report queries that alias the line "l" and its item "it": the
// line's recorded cost when above 0, else the item's cost under the company cost method times the line's
// quantity in base units.
std::string_view lineCostExpression();

// Ids in slices of at most 400, the most one IN list carries.
inline constexpr std::size_t kIdSliceSize = 400;

}  // namespace tesvar
