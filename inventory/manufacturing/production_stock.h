#pragma once
// What a production run asks of the stock engine: the material issues and the product's receipt of one
// order, costed under the company's cost method (FIFO issues draw on the cost layers, oldest first). The
// engine hands back statements; the run executes them inside its own transaction. The run never builds a
// stock row, a move, a layer or an average itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_statement.h"
#include "inventory/catalogue/inventory_context.h"
#include "inventory/stock/stock_engine.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kProductionOut = "production_out";
inline constexpr std::string_view kProductionIn = "production_in";

class ProductionStock {
public:
    ProductionStock(DataGateway& db, const InventoryContext& context);
    // Issues the quantity from the warehouse for the order; the issue's total cost. The note goes on the move.
    double issue(std::int64_t itemId, std::int64_t warehouseId, double qty, std::int64_t orderId, const std::string& date,
                 const std::optional<std::string>& note = std::nullopt);
    // Receives the product at the unit cost (the engine makes it the product's latest cost too).
    void receive(std::int64_t itemId, std::int64_t warehouseId, double qty, double unitCost, std::int64_t orderId,
                 const std::string& date, const std::optional<std::string>& note = std::nullopt);
    // Everything the issues and the receipt wrote, in order, for one batch.
    const std::vector<SqlStatement>& statements() const { return statements_; }

private:
    StockEngine engine_;
    std::vector<SqlStatement> statements_;
    int lineNo_ = 0;
};

}  // namespace tesvar
