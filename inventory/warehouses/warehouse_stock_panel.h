#pragma once
// The balance of one item per warehouse, as two views show it: the compact panel "الرصيد في المستودعات"
// (the point of sale's line dialog and the balances dialog) and the inquiry dialog "أرصدة المستودعات" around
// it. Quantities only, in base units, and only for the warehouses the signed-in user may see.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

class DataGateway;
class ItemService;

struct WarehouseStockLine {
    std::int64_t warehouseId = 0;
    std::string warehouse;
    // The branch name when it is not empty and differs from the warehouse name, else empty.
    std::string branch;
    bool documentWarehouse = false;
    double qty = 0;
    // The quantity, a space and the unit name, trimmed.
    std::string qtyText;
    // Green above 0, red at 0 or below.
    bool positive = false;
};

class WarehouseStockPanelState {
public:
    static constexpr std::string_view kTitle = "الرصيد في المستودعات";
    static constexpr std::string_view kTotalLabel = "الإجمالي";
    static constexpr std::string_view kEmpty = "لا مستودعات";
    static constexpr std::string_view kDocumentWarehouse = "مستودع الفاتورة";

    WarehouseStockPanelState(std::optional<std::int64_t> documentWarehouseId, std::string unitName, bool showWhenSingle);

    // Reads the rows of itemStockByWarehouse once. A failing read leaves the panel empty and says nothing.
    void load(ItemService& items, std::int64_t itemId);
    // The rows as that query gives them: warehouse_id, warehouse, branch, qty.
    void setRows(const Rows& rows);

    bool loaded() const { return loaded_; }
    // False while not loaded, and with fewer than two rows unless show-when-single is on.
    bool visible() const;
    // The document's warehouse first, then the others, each in the query's order.
    const std::vector<WarehouseStockLine>& lines() const { return lines_; }
    double total() const { return total_; }
    // The total, a space and the unit name, trimmed (after "الإجمالي: ").
    std::string totalText() const;

private:
    std::string quantityText(double qty) const;
    std::optional<std::int64_t> documentWarehouseId_;
    std::string unitName_;
    bool showWhenSingle_;
    bool loaded_ = false;
    std::vector<WarehouseStockLine> lines_;
    double total_ = 0;
};

// The inquiry dialog "أرصدة المستودعات": the chosen item and what is shown about it.
class WarehouseBalancesState {
public:
    static constexpr std::string_view kTitle = "أرصدة المستودعات";
    static constexpr std::string_view kHint = "اكتب اسم المادة أو امسح باركودها لترى رصيدها في كل مستودع";
    static constexpr std::string_view kPriceLabel = "السعر";

    // The items service is built on first use: with no company database open that fails with DbException
    // "لا يوجد اتصال بقاعدة البيانات".
    WarehouseBalancesState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                           std::optional<std::int64_t> warehouseId);
    ~WarehouseBalancesState();

    ItemService& items();
    std::optional<std::int64_t> warehouseId() const { return warehouseId_; }
    // The picked item becomes the chosen one, read again when it is still there.
    void chooseItem(const Item& item);
    const std::optional<Item>& item() const { return item_; }
    // Code "  ·  " name.
    std::string itemTitle() const;
    // The level-1 sale price with formatAmount.
    std::string priceText() const;

private:
    std::shared_ptr<DataGateway> gateway_;
    InventoryContext context_;
    std::optional<std::int64_t> warehouseId_;
    std::unique_ptr<ItemService> items_;
    std::optional<Item> item_;
};

}  // namespace tesvar
