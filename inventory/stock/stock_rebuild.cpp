/*
 * Rebuilds stock balances and stock costs from the rows of `stock_moves`, in two separate runs.
 * The balance run sums the moves into `stock.qty`. The cost run replays them in date order,
 * keeping a running average, open layers and item prices, then rewrites the cost layers, their
 * uses, the averages and the unit costs of issues that moved. Each run checks the maintenance
 * right first, then reads, collects its statements in memory and sends them as one batch inside
 * one transaction. The two public wrappers only turn the resulting counts into a message for the
 * user.
 */
#include "inventory/stock/stock_rebuild.h"

#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/stock/stock_settings.h"

namespace tesvar {

namespace {

// A quantity left in a layer or still to cost below this is none (what binary sums leave of used-up units).
constexpr double kEpsilon = 0.000001;
// A unit cost, a price with its own precision beyond the halala, is corrected only when it moved by more.
constexpr double kCostTolerance = 0.0001;

// Called before the transaction opens, so a refused user causes no read or write.
void requireMaintenance(const InventoryContext& context) {
    if (!context.allowed("tools.maintenance")) throw ValidationError(std::string(kNoMaintenanceRight));
}

struct PairKey {
    std::int64_t item, warehouse;
    bool operator==(const PairKey& o) const { return item == o.item && warehouse == o.warehouse; }
};
struct PairHash {
    std::size_t operator()(const PairKey& k) const {
        return std::hash<std::int64_t>()(k.item) * 1000003u ^ std::hash<std::int64_t>()(k.warehouse);
    }
};

// One receipt during the replay. `qtyLeft` starts equal to `qtyIn` and is drawn down only by
// issues under FIFO, so with the other methods it is written back in full.
struct Layer {
    std::int64_t id = 0;
    std::int64_t item = 0, warehouse = 0, docId = 0;
    std::string date, docType;
    double qtyIn = 0, qtyLeft = 0, unitCost = 0;
};

// The state of one item in one warehouse at the current point of the replay. Issues lower
// `quantity` but leave `average` alone; only a receipt changes the average.
struct Running {
    double average = 0, quantity = 0;
    std::deque<std::size_t> open;  // indexes of layers with something left, oldest first
    std::size_t order = 0;         // when the pair was first met
};

// Kept per item across all warehouses, so under the last or highest cost method a purchase into
// one warehouse also prices later issues from another.
struct ItemPrices {
    double last = 0, max = 0;
    std::size_t latestReceipt = 0;  // the order of the latest receipt of the item
    PairKey latestPair{0, 0};
};

}  // namespace

StockBalanceRebuild rebuildStockBalanceRows(DataGateway& db, const InventoryContext& context) {
    requireMaintenance(context);
    return db.transaction([&] {
        StockBalanceRebuild out;
        std::unordered_map<PairKey, bool, PairHash> existing;
        for (const Row& r : db.query("SELECT item_id, warehouse_id FROM stock"))
            existing[{r.integer("item_id"), r.integer("warehouse_id")}] = true;
        std::vector<SqlStatement> statements;
        // Every balance goes to zero first, so a row whose pair has no moves ends at 0 instead of
        // keeping its old quantity. The order matters: the updates below must run after this one.
        statements.push_back({"UPDATE stock SET qty = 0", {}});
        for (const Row& r : db.query("SELECT item_id, warehouse_id, SUM(qty_in - qty_out) AS q FROM stock_moves GROUP BY item_id, warehouse_id")) {
            const std::int64_t item = r.integer("item_id"), warehouse = r.integer("warehouse_id");
            const double q = r.number("q");
            ++out.pairs;
            if (existing.count({item, warehouse})) {
                statements.push_back({"UPDATE stock SET qty = ? WHERE item_id = ? AND warehouse_id = ?", {q, item, warehouse}});
            } else {
                ++out.inserted;
                // A pair with moves but no row gets one with an average of 0; this run computes no
                // costs.
                statements.push_back({"INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) VALUES (?, ?, ?, 0)", {item, warehouse, q}});
            }
        }
        db.batch(statements);
        context.ledger.writeAudit("rebuild", "stock", std::nullopt, std::to_string(out.pairs) + " pairs");
        return out;
    });
}

ToolRunResult rebuildStockBalances(DataGateway& db, const InventoryContext& context) {
    const StockBalanceRebuild r = rebuildStockBalanceRows(db, context);
    return {"إعادة بناء الأرصدة", "أُعيد احتساب رصيد " + std::to_string(r.pairs) + " (مادة × مستودع) من مجموع الحركات.", true};
}

// Receipts are taken at their recorded unit cost; only issues are costed anew. Quantities in
// `stock` are not written here, only averages.
StockCostRebuild recomputeStockCostRows(DataGateway& db, const InventoryContext& context) {
    requireMaintenance(context);
    const std::string method = context.ledger.settings ? effectiveCostMethod(costMethodOf(*context.ledger.settings)) : "weighted";
    const bool fifo = method == "fifo";
    return db.transaction([&] {
        StockCostRebuild out;
        // New layer ids follow every id the table has had, so a rebuilt layer never takes the id of an old one.
        std::int64_t firstId = queryInt(db, "SELECT COALESCE(MAX(id), 0) FROM cost_layers");
        // The highest id alone would miss ids of deleted layers. With a highest id of 40 and a
        // counter of 57, the first rebuilt layer gets 58.
        try {
            firstId = std::max(firstId, queryInt(db, "SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'cost_layers'"));
        } catch (const DbException&) {
            // No counter table yet: the highest id is all there is.
        }
        ++firstId;
        std::vector<Layer> layers;
        std::unordered_map<PairKey, Running, PairHash> pairs;
        std::vector<PairKey> pairOrder;
        std::unordered_map<std::int64_t, ItemPrices> items;
        std::vector<SqlStatement> corrections, uses;
        std::size_t receipts = 0;

        // The order decides every result: an issue sees only the receipts replayed before it, and
        // the id settles the order within one day.
        for (const Row& m : db.query("SELECT id, doc_type, doc_id, doc_date, item_id, warehouse_id, qty_in, qty_out, unit_cost "
                                     "FROM stock_moves ORDER BY doc_date, id")) {
            const PairKey key{m.integer("item_id"), m.integer("warehouse_id")};
            auto [it, fresh] = pairs.try_emplace(key);
            Running& run = it->second;
            if (fresh) pairOrder.push_back(key);
            ItemPrices& prices = items[key.item];
            const double in = m.number("qty_in"), outQty = m.number("qty_out");
            const double recorded = m.number("unit_cost");
            const std::string docType = m.text("doc_type");
            if (in > 0) {
                const double q = run.quantity + in;
                // Weighted by quantity: 10 held at 5 plus 10 received at 8 gives (50 + 80) / 20 =
                // 6.5. When the balance is still zero or below after the receipt, there is nothing
                // to weight by and the receipt's own cost becomes the average.
                run.average = q > 0 ? (run.quantity * run.average + in * recorded) / q : recorded;
                run.quantity = q;
                Layer layer;
                // The id follows from the position in `layers`, so uses can name a layer before
                // any row is inserted.
                layer.id = firstId + static_cast<std::int64_t>(layers.size());
                layer.item = key.item;
                layer.warehouse = key.warehouse;
                layer.date = m.text("doc_date");
                layer.docType = docType;
                layer.docId = m.integer("doc_id");
                layer.qtyIn = layer.qtyLeft = in;
                layer.unitCost = recorded;
                // An index rather than a pointer, because `layers` may move its elements as it
                // grows.
                run.open.push_back(layers.size());
                layers.push_back(std::move(layer));
                if (docType == "purchase" && recorded > 0) {
                    prices.last = recorded;
                    prices.max = std::max(prices.max, recorded);
                } else if (docType == "production_in") {
                    prices.last = recorded;
                }
                // Counts from 1, so 0 means the item was never received and its average stays
                // untouched at the end.
                prices.latestReceipt = ++receipts;
                prices.latestPair = key;
                continue;
            }
            if (!(outQty > 0)) continue;
            // The unit cost by the method; with nothing to go by, the cost it was recorded at stays.
            double unit = recorded;
            if (fifo) {
                double remaining = outQty, cost = 0;
                const std::int64_t docId = m.integer("doc_id");
                // Oldest layer first: with 10 at 5 and 10 at 8 open, an issue of 12 takes 10 and
                // then 2, costing 50 + 16 = 66, or 5.5 per unit.
                while (remaining > kEpsilon && !run.open.empty()) {
                    Layer& layer = layers[run.open.front()];
                    const double take = std::min(remaining, layer.qtyLeft);
                    layer.qtyLeft -= take;
                    remaining -= take;
                    cost += take * layer.unitCost;
                    uses.push_back({"INSERT INTO cost_layer_uses (layer_id, doc_type, doc_id, qty, unit_cost) VALUES (?, ?, ?, ?, ?)",
                                    {layer.id, docType, docId, take, layer.unitCost}});
                    if (layer.qtyLeft <= kEpsilon) run.open.pop_front();
                }
                // What no layer covers is costed at the running average, or at the recorded cost
                // when there is no positive average.
                if (remaining > kEpsilon) cost += remaining * (run.average > 0 ? run.average : recorded);
                unit = cost / outQty;
            } else if ((method == "last" || method == "max") && (method == "last" ? prices.last : prices.max) > 0) {
                unit = method == "last" ? prices.last : prices.max;
            } else if (run.average > 0) {
                unit = run.average;
            }
            run.quantity -= outQty;
            if (std::fabs(unit - recorded) > kCostTolerance) {
                corrections.push_back({"UPDATE stock_moves SET unit_cost = ?, total_cost = ? WHERE id = ?", {unit, unit * outQty, m["id"]}});
                ++out.corrected;
            }
        }

        std::vector<SqlStatement> statements;
        statements.reserve(3 + corrections.size() + layers.size() + uses.size() + pairOrder.size() + items.size());
        // Uses name layers, so they are deleted before them and inserted after them.
        statements.push_back({"DELETE FROM cost_layer_uses", {}});
        statements.push_back({"DELETE FROM cost_layers", {}});
        for (auto& s : corrections) statements.push_back(std::move(s));
        for (const Layer& l : layers)
            statements.push_back({"INSERT INTO cost_layers (id, item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                  {l.id, l.item, l.warehouse, l.date, l.qtyIn, l.qtyLeft > kEpsilon ? l.qtyLeft : 0.0, l.unitCost,
                                   l.docType, l.docId}});
        for (auto& s : uses) statements.push_back(std::move(s));
        for (const PairKey& k : pairOrder)
            statements.push_back({"UPDATE stock SET avg_cost = ? WHERE item_id = ? AND warehouse_id = ?", {pairs[k].average, k.item, k.warehouse}});
        // An item's own average is the one its latest receipt left, as the engine keeps it.
        for (const auto& [item, prices] : items)
            if (prices.latestReceipt > 0)
                statements.push_back({"UPDATE items SET avg_cost = ? WHERE id = ?", {pairs[prices.latestPair].average, item}});
        db.batch(statements);
        out.layers = static_cast<std::int64_t>(layers.size());
        out.balances = static_cast<std::int64_t>(pairOrder.size());
        out.uses = static_cast<std::int64_t>(uses.size());
        context.ledger.writeAudit("rebuild", "cost_layers", std::nullopt,
                                  method + " · " + std::to_string(out.layers) + " layers · " + std::to_string(out.corrected) + " corrected");
        return out;
    });
}

ToolRunResult recomputeStockCosts(DataGateway& db, const InventoryContext& context) {
    const StockCostRebuild r = recomputeStockCostRows(db, context);
    return {"إعادة احتساب التكلفة",
            "أُعيد بناء " + std::to_string(r.layers) + " طبقة تكلفة وتحديث " + std::to_string(r.balances) + " رصيد، وصُحّحت " +
                std::to_string(r.corrected) + " حركة إخراج.",
            true};
}

}  // namespace tesvar
