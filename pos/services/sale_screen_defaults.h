#pragma once
// The cashier screen's opening load, read in one pass on a worker thread and applied on the UI thread:
// warehouses (the first is the sale's), the count of non-transit warehouses of every branch, the display
// currency, the profit display, the cost centres with the preselected one, the walk-in customer, the open
// shift and the held orders of this terminal; with a cart restored from the previous run, the items on its
// lines.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/costcenters/cost_center.h"
#include "accounting/ledger/account_service.h"
#include "accounting/reports/ledger_rows.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "inventory/warehouses/warehouse.h"

namespace tesvar {

class DataGateway;

struct SaleScreenDefaults {
    std::vector<Warehouse> warehouses;
    std::optional<std::int64_t> saleWarehouse;
    int nonTransitWarehouses = 0;
    std::optional<DisplayCurrency> displayCurrency;
    bool showProfit = false;
    std::vector<CostCenter> costCenters;
    std::optional<std::int64_t> costCenter;
    std::optional<Partner> walkInCustomer;
    std::optional<std::int64_t> openShiftId;
    int heldOrders = 0;
    // The items of the restored cart's lines, by id (those that still exist).
    std::map<std::int64_t, Item> cartItems;
    // The steps as they ran, in order (what a test checks of the order).
    std::vector<std::string> steps;
};

// Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
SaleScreenDefaults loadSaleScreenDefaults(DataGateway* gateway, const InventoryContext& context,
                                          const std::string& terminal,
                                          const std::vector<std::int64_t>& cartItemIds = {});

// "SELECT COUNT(*) FROM held_orders WHERE terminal = ?".
int countHeldOrders(DataGateway& gateway, const std::string& terminal);

// pos.font_plus as points of enlarged text: empty, not a number, infinite or not above 0 gives 0; at most 6.
double parseFontPlus(std::string_view text);

}  // namespace tesvar
