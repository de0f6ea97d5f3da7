/*
 * Fills one SaleScreenDefaults with a run of reads on the caller's gateway, adding a step name
 * after each block has finished. A read that throws ends the whole load, so the caller gets no
 * half-filled result. Values whose rows are missing stay unset instead of failing the load. The
 * held-order count is a function of its own that the load calls too, while the font parser touches
 * no database.
 */
#include "pos/services/sale_screen_defaults.h"

#include <cmath>

#include "access/settings/default_company_settings.h"
#include "accounting/currencies/currencies.h"
#include "accounting/vouchers/open_shift.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_service.h"
#include "inventory/warehouses/warehouse_service.h"

namespace tesvar {

namespace {
// Only the exact texts "1" and "true" count as on; "True" or "yes" reads as off.
bool isOn(const LedgerContext& ledger, std::string_view key, std::string_view fallback) {
    const std::string v = ledger.settingOr(key, fallback);
    return v == "1" || v == "true";
}
}  // namespace

int countHeldOrders(DataGateway& gateway, const std::string& terminal) {
    return static_cast<int>(queryInt(gateway, "SELECT COUNT(*) FROM held_orders WHERE terminal = ?", {terminal}));
}

SaleScreenDefaults loadSaleScreenDefaults(DataGateway* gateway, const InventoryContext& context,
                                          const std::string& terminal, const std::vector<std::int64_t>& cartItemIds) {
    SaleScreenDefaults d;
    // Tested before the services below are built, because they are handed the raw pointer.
    DataGateway& db = requireGateway(gateway);
    WarehouseService warehouses(gateway, context);
    d.warehouses = warehouses.listWarehouses();
    if (!d.warehouses.empty()) d.saleWarehouse = d.warehouses.front().id;
    d.steps.push_back("warehouses");
    for (const Warehouse& w : warehouses.listWarehouses(true, false))
        if (w.wh_type != "transit") ++d.nonTransitWarehouses;
    d.steps.push_back("non_transit");
    d.displayCurrency = loadDisplayCurrency(db, *context.ledger.settings);
    d.steps.push_back("display_currency");
    d.showProfit = isOn(context.ledger, "pos.show_profit", "0");
    d.steps.push_back("show_profit");
    if (context.ledger.settings && companyFlagOn(*context.ledger.settings, "costcenter.enabled")) {
        CostCenterService centres(gateway, context.ledger);
        d.costCenters = centres.listCostCenters(true);
        // The setting holds a centre's code, not its id, so it is looked up in the list just
        // loaded. A code that matches no listed centre leaves costCenter unset, while the list
        // itself is still offered.
        const std::string code = context.ledger.settingOr("costcenter.default");
        if (!code.empty())
            for (const CostCenter& c : d.costCenters)
                if (c.code == code) {
                    d.costCenter = c.id;
                    break;
                }
        d.steps.push_back("cost_centres");
    }
    const Rows walkIn = db.query("SELECT * FROM partners WHERE is_retail = 1 LIMIT 1");
    if (!walkIn.empty()) d.walkInCustomer = partnerFromRow(walkIn.front());
    d.steps.push_back("walk_in");
    if (const auto shift = getOpenShift(db, terminal)) d.openShiftId = shift->id;
    d.steps.push_back("open_shift");
    d.heldOrders = countHeldOrders(db, terminal);
    d.steps.push_back("held_orders");
    // Without a restored cart neither the query nor its step name occurs, so "held_orders" is then
    // the last step.
    if (!cartItemIds.empty()) {
        d.cartItems = ItemService(gateway, context).getItemsByIds(cartItemIds);
        d.steps.push_back("cart_items");
    }
    return d;
}

double parseFontPlus(std::string_view text) {
    const auto v = parseAmountText(text);
    // The finite test must come before the cap, since infinity would otherwise be cut to 6 and
    // accepted. For example "2.5" gives 2.5, "8" gives 6 and "-1" gives 0.
    if (!v || !std::isfinite(*v) || *v <= 0) return 0;
    return std::min(*v, 6.0);
}

}  // namespace tesvar
