#pragma once
// ManufacturingService: bills of materials (list, load, cost estimate, save, delete, next code) and
// production orders (list, run). Synchronous; every call reads the database.
//
// Rights are re-tested here, whatever screen called: bills of materials are written with "items.edit", an
// order is run with "inv.transfer". A run is one transaction — the order row, every stock movement and the
// journal — so a refused or failed run leaves the file as it was and gives its numbers back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/costcenters/cost_center.h"
#include "database/gateway/sql_value.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/manufacturing/bill_of_materials.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kNoProductionRight = "لا تملك صلاحية تنفيذ أوامر التشغيل";
inline constexpr std::string_view kNoBomDeleteWithOrders = "لا يمكن الحذف: للنموذج أوامر تشغيل";
inline constexpr int kProductionOrdersListLimit = 300;

class ManufacturingService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
    ManufacturingService(DataGateway* gateway, InventoryContext context);

    // Every bill without its lines, in text order of the codes.
    std::vector<BillOfMaterials> listBoms();
    std::optional<BillOfMaterials> loadBom(std::int64_t id);
    // One run at today's stock costs (no warehouse).
    BomCostEstimate estimateBomCost(const BillOfMaterials& bom);
    // The material's average in the warehouse when above 0, else the item's average.
    double materialUnitCost(std::int64_t itemId, std::optional<std::int64_t> warehouseId);

    // Writes the header and its lines in one transaction and stores the id in the bill. Refusals are
    // ValidationError: no "items.edit", or a content problem (bomContentProblem).
    std::int64_t saveBom(BillOfMaterials& bom);
    // None when deleted, else the refusal text (an order uses the bill). Needs "items.edit".
    std::optional<std::string> deleteBom(std::int64_t id);
    // The highest code that reads as a whole number, plus 1; "1" when there is none. Inside a save on the data
    // server the codes read are its condition; a device cut off numbers in its own part ("0002-1").
    std::string nextBomCode();

    // The newest orders, latest day first and within a day the latest row first, with the bill's and its
    // product's current names (bom_name, item_name).
    Rows listProductionOrders();
    // Active warehouses the user may use, of the current branch or of none, by code.
    Rows listProductionWarehouses();
    // The cost centres the user may use, by code.
    std::vector<CostCenter> listProductionCostCenters();

    // Runs the bill `runs` times: issues its materials from the material warehouse, receives the product into
    // the production warehouse at the summed cost and, under perpetual inventory, posts the journal. Returns
    // the order id. Refusals are ValidationError with the user's text, and leave nothing behind.
    std::int64_t runProductionOrder(std::int64_t bomId, std::optional<std::int64_t> costCenterId,
                                    std::int64_t productionWarehouseId, std::int64_t materialWarehouseId,
                                    std::optional<std::int64_t> userId, double runs);

    // The account whose code is the setting's text when set and not empty, else the fallback code; none when
    // the chart has no such account.
    std::optional<std::int64_t> productionAccountId(std::string_view settingKey, std::string_view fallbackCode);

private:
    DataGateway& db_;
    InventoryContext context_;
};

}  // namespace tesvar
