#pragma once
// What a production run asks of the stock engine: material issues and the product's receipt, written inside
// the run's transaction under the company's cost method. The run never writes stock rows or costs itself.

#include <cstdint>
#include <string>

#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kProductionOut = "production_out";
inline constexpr std::string_view kProductionIn = "production_in";

class ProductionStock {
public:
    ProductionStock(DataGateway& db, const InventoryContext& context) : db_(db), context_(context) {}
    // Issues the quantity from the warehouse for the order; the issue's total cost.
    double issue(std::int64_t itemId, std::int64_t warehouseId, double qty, std::int64_t orderId, const std::string& date,
                 const std::string& note);
    // Receives the product at the unit cost (total = the order's summed cost).
    void receive(std::int64_t itemId, std::int64_t warehouseId, double qty, double unitCost, double total,
                 std::int64_t orderId, const std::string& date, const std::string& note);

private:
    DataGateway& db_;
    const InventoryContext& context_;
};

}  // namespace tesvar
