/*
 * Turns the issues and the receipt of one order into stock engine statements and collects them
 * without executing them. Issues return their cost, from which the caller works out the unit cost
 * for the receipt, so they must come first. One line counter serves both, so the moves are
 * numbered in call order.
 */
#include "inventory/manufacturing/production_stock.h"

#include "database/gateway/data_gateway.h"

namespace tesvar {

ProductionStock::ProductionStock(DataGateway& db, const InventoryContext& context) : engine_(db, context.ledger) {}

double ProductionStock::issue(std::int64_t itemId, std::int64_t warehouseId, double qty, std::int64_t orderId,
                              const std::string& date, const std::optional<std::string>& note) {
    double unitCost = 0;
    // FIFO spreads the cost of the layers taken over the quantity: 4 at 10 and 6 at 12 cost 112,
    // so an issue of 10 is priced at 11.2. The test for a positive quantity keeps the division
    // from meeting zero.
    if (engine_.costMethod() == "fifo" && qty > 0) {
        FifoConsumption taken = engine_.consumeFifoLayers(orderId, kProductionOut, itemId, warehouseId, qty);
        for (auto& s : taken.statements) statements_.push_back(std::move(s));
        unitCost = taken.total / qty;
    } else {
        unitCost = engine_.costPriceForMethod(itemId, warehouseId);
    }
    StockMove move;
    move.doc_date = date;
    move.doc_id = orderId;
    move.kind = std::string(kProductionOut);
    move.item_id = itemId;
    move.line_no = ++lineNo_;
    move.qty = qty;
    move.unit_cost = unitCost;
    move.warehouse_id = warehouseId;
    move.note = note;
    for (auto& s : engine_.stockOutSteps(move)) statements_.push_back(std::move(s));
    return unitCost * qty;
}

void ProductionStock::receive(std::int64_t itemId, std::int64_t warehouseId, double qty, double unitCost,
                              std::int64_t orderId, const std::string& date, const std::optional<std::string>& note) {
    StockMove move;
    move.doc_date = date;
    move.doc_id = orderId;
    move.kind = std::string(kProductionIn);
    move.item_id = itemId;
    move.line_no = ++lineNo_;
    move.qty = qty;
    move.unit_cost = unitCost;
    move.warehouse_id = warehouseId;
    move.note = note;
    for (auto& s : engine_.stockInSteps(move)) statements_.push_back(std::move(s));
}

}  // namespace tesvar
