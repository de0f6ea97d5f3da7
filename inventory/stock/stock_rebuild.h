#pragma once
// The two stock repair tools of the maintenance screen. Both rebuild from the stock moves, which are the
// record of every quantity that entered or left a warehouse, and write everything in one batch.
//
// - rebuildStockBalances sets every balance to the sum of its moves (a pair without a balance row gets one).
// - recomputeStockCosts replays every move in date order by the company's cost method: receipts keep their
//   own cost and make the running average and one layer each; an issue is costed at the running average
//   (weighted), from the oldest layers and the rest at the average (FIFO, with the record of the layers it
//   used, so undoing that document later gives back what it took), or at the item's last or highest purchase
//   price (last, max). A move whose unit cost then differs by more than 0.0001 is corrected. Document lines,
//   their totals and journals keep the costs they were posted with; a revaluation of an item's cost leaves
//   no move, so the replay does not repeat it.
//
// Both need "tools.maintenance" and leave an audit row.

#include <cstdint>
#include <string>
#include <string_view>

#include "accounting/common/tool_run_result.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kNoMaintenanceRight = "لا تملك صلاحية أدوات الصيانة";

struct StockBalanceRebuild {
    std::int64_t pairs = 0;     // (item × warehouse) pairs with moves
    std::int64_t inserted = 0;  // balance rows that did not exist
};
StockBalanceRebuild rebuildStockBalanceRows(DataGateway& db, const InventoryContext& context);
// "إعادة بناء الأرصدة": "أُعيد احتساب رصيد N (مادة × مستودع) من مجموع الحركات."
ToolRunResult rebuildStockBalances(DataGateway& db, const InventoryContext& context);

struct StockCostRebuild {
    std::int64_t layers = 0;     // layers written (used-up ones too, with nothing left)
    std::int64_t balances = 0;   // (item × warehouse) averages set
    std::int64_t corrected = 0;  // issue moves whose cost was corrected
    std::int64_t uses = 0;       // records of the layers a FIFO issue used
};
StockCostRebuild recomputeStockCostRows(DataGateway& db, const InventoryContext& context);
// "إعادة احتساب التكلفة": "أُعيد بناء L طبقة تكلفة وتحديث K رصيد، وصُحّحت C حركة إخراج."
ToolRunResult recomputeStockCosts(DataGateway& db, const InventoryContext& context);

}  // namespace tesvar
