#pragma once
// One production run as a unit of work: the checks, the order row, the stock movements through the stock
// engine, the order's costs and its journal, all inside one gateway transaction. ManufacturingService is its
// only caller.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inventory/catalogue/inventory_context.h"
#include "inventory/manufacturing/bill_of_materials.h"

namespace tesvar {

class DataGateway;

struct ProductionRunRequest {
    std::int64_t bomId = 0;
    std::optional<std::int64_t> costCenterId;
    std::int64_t productionWarehouseId = 0;
    std::int64_t materialWarehouseId = 0;
    std::optional<std::int64_t> userId;
    double runs = 0;
};

// The material quantity a run needs, summed per item in the order the items first appear: two lines of one
// material are checked against the stock together.
struct MaterialNeed {
    std::int64_t itemId = 0;
    std::string name;
    double qty = 0;
};
std::vector<MaterialNeed> materialNeeds(const BillOfMaterials& bom, double runs);

// "الرصيد لا يكفي للمادة «name» — المطلوب need والمتاح available", both numbers trimmed.
std::string shortMaterialMessage(const std::string& name, double need, double available);

class ProductionRun {
public:
    ProductionRun(DataGateway& db, const InventoryContext& context) : db_(db), context_(context) {}
    // The new order's id. `loadBom` reads the bill inside the run's transaction.
    std::int64_t execute(const ProductionRunRequest& request,
                         const std::function<std::optional<BillOfMaterials>(std::int64_t)>& loadBom);

private:
    DataGateway& db_;
    const InventoryContext& context_;
};

}  // namespace tesvar
