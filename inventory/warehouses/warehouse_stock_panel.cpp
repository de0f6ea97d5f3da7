/*
 * Turns the per-warehouse stock rows of an item into display lines with a total, and holds the
 * chosen item of the inquiry dialog. The panel is filled by load, which passes the query's rows to
 * setRows; visible() then decides from the result whether it is worth showing. The dialog state
 * keeps the gateway alive for the items service it builds when first asked.
 */
#include "inventory/warehouses/warehouse_stock_panel.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "inventory/catalogue/item_service.h"

namespace tesvar {

WarehouseStockPanelState::WarehouseStockPanelState(std::optional<std::int64_t> documentWarehouseId, std::string unitName,
                                                   bool showWhenSingle)
    : documentWarehouseId_(documentWarehouseId), unitName_(std::move(unitName)), showWhenSingle_(showWhenSingle) {}

void WarehouseStockPanelState::load(ItemService& items, std::int64_t itemId) {
    try {
        setRows(items.itemStockByWarehouse(itemId));
    } catch (const std::exception&) {
        // Clears the previous item's lines and total too, so a failed read cannot leave another
        // item's balances on display.
        lines_.clear();
        total_ = 0;
        loaded_ = false;
    }
}

std::string WarehouseStockPanelState::quantityText(double qty) const {
    // Without a unit name the trim removes the space left at the end.
    return trimmed(formatNumberTrimmed(qty) + " " + unitName_);
}

// Splits the rows into two lists and joins them, which keeps the query's order within each: with
// document warehouse 2, rows 1, 2, 3 become 2, 1, 3. Negative balances lower the total, so 5 and
// -2 give 3.
void WarehouseStockPanelState::setRows(const Rows& rows) {
    std::vector<WarehouseStockLine> documentLines, others;
    total_ = 0;
    for (const Row& row : rows) {
        WarehouseStockLine line;
        line.warehouseId = row.integer("warehouse_id");
        line.warehouse = row.text("warehouse");
        const std::string branch = row.text("branch");
        if (!branch.empty() && branch != line.warehouse) line.branch = branch;
        line.qty = row.number("qty");
        line.qtyText = quantityText(line.qty);
        line.positive = line.qty > 0;
        line.documentWarehouse = documentWarehouseId_ && *documentWarehouseId_ == line.warehouseId;
        total_ += line.qty;
        (line.documentWarehouse ? documentLines : others).push_back(std::move(line));
    }
    lines_ = std::move(documentLines);
    lines_.insert(lines_.end(), others.begin(), others.end());
    loaded_ = true;
}

bool WarehouseStockPanelState::visible() const { return loaded_ && (showWhenSingle_ || lines_.size() >= 2); }

std::string WarehouseStockPanelState::totalText() const { return quantityText(total_); }

// ---- the inquiry dialog ----

WarehouseBalancesState::WarehouseBalancesState(std::shared_ptr<DataGateway> gateway, InventoryContext context,
                                               std::optional<std::int64_t> warehouseId)
    : gateway_(std::move(gateway)), context_(std::move(context)), warehouseId_(warehouseId) {}

// Defined here, where ItemService is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
WarehouseBalancesState::~WarehouseBalancesState() = default;

ItemService& WarehouseBalancesState::items() {
    if (!items_) items_ = std::make_unique<ItemService>(gateway_.get(), context_);
    return *items_;
}

void WarehouseBalancesState::chooseItem(const Item& item) {
    // The passed item is kept first and stays chosen when it has no id or is no longer found.
    item_ = item;
    if (item.id)
        if (auto fresh = items().getItemById(*item.id)) item_ = std::move(*fresh);
}

std::string WarehouseBalancesState::itemTitle() const { return item_ ? item_->code + "  ·  " + item_->name : std::string(); }

std::string WarehouseBalancesState::priceText() const {
    return item_ ? formatAmount(itemPriceForLevel(*item_, 1)) : std::string();
}

}  // namespace tesvar
