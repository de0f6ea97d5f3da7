#pragma once
// What the restaurant order screen reads when it opens, in one pass on a worker: the terminal's open shift
// and held orders, the first warehouse in the user's scope, the menu's items with their group tree, the
// walk-in customer, the cost centres (while they are switched on) and the active tables.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/costcenters/cost_center.h"
#include "accounting/ledger/account_service.h"
#include "accounting/vouchers/open_shift.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/catalogue/item.h"
#include "pos/groups/item_group_tree.h"
#include "restaurant/tables/restaurant_tables.h"

namespace tesvar {

class DataGateway;

struct RestaurantOrderScreenData {
    std::optional<PosShift> openShift;
    int heldCount = 0;
    std::optional<std::int64_t> warehouseId;
    std::vector<Item> menuItems;
    ItemGroupTree groups;
    std::optional<Partner> walkInCustomer;
    std::vector<CostCenter> costCenters;
    std::optional<std::int64_t> costCenterId;  // the company's default centre, when it is listed
    std::vector<RestaurantTableRow> tables;
};

// DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
RestaurantOrderScreenData loadRestaurantOrderScreen(DataGateway* gateway, const InventoryContext& context,
                                                    const std::string& terminal);

}  // namespace tesvar
