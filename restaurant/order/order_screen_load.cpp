/*
 * Gathers the order screen's opening data into one struct by running the reads in sequence, with
 * the shared cashier defaults first and the group tree after the item search it is built from.
 */
#include "restaurant/order/order_screen_load.h"

#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "pos/services/sale_screen_defaults.h"

namespace tesvar {

RestaurantOrderScreenData loadRestaurantOrderScreen(DataGateway* gateway, const InventoryContext& context,
                                                    const std::string& terminal) {
    RestaurantOrderScreenData d;
    // The cashier's opening load reads the same warehouse, centres, walk-in customer and held count.
    const SaleScreenDefaults defaults = loadSaleScreenDefaults(gateway, context, terminal);
    // Nothing here tests the pointer, so the defaults call above must stay ahead of this
    // dereference.
    DataGateway& db = *gateway;
    d.openShift = getOpenShift(db, terminal);
    d.heldCount = defaults.heldOrders;
    d.warehouseId = defaults.saleWarehouse;
    ItemSearchOptions options;
    options.posOrder = true;
    d.menuItems = ItemService(gateway, context).searchItems(options);
    // Needs d.menuItems already filled.
    loadGroupTree(d.groups, db, d.menuItems);
    d.walkInCustomer = defaults.walkInCustomer;
    d.costCenters = defaults.costCenters;
    d.costCenterId = defaults.costCenter;
    d.tables = loadRestaurantTables(gateway, true);
    return d;
}

}  // namespace tesvar
