// A production run on a company file: a bill of 20 materials and one expense run once per iteration under
// perpetual inventory (order row, 20 issues, the product's receipt, the journal, one transaction), under
// the weighted average and under FIFO, where every material holds 50 cost layers of 3 units so that the
// issues walk from layer to layer as the runs go on. Reports milliseconds per run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/manufacturing/manufacturing_service.h"

namespace tesvar {
namespace {

constexpr int kMaterials = 20;
constexpr int kLayersPerMaterial = 50;
constexpr double kLayerQty = 3;

struct Factory {
    std::string path;
    std::unique_ptr<LocalDatabase> db;
    std::string method;
    std::int64_t bomId = 0;

    explicit Factory(const std::string& costMethod) : method(costMethod) {
        const char* base = std::getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/tesvar-production-bench-" + costMethod + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".db";
        db = std::make_unique<LocalDatabase>(path);
        db->open();
        ensureSchema(*db);
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'المواد'), (2, '2', 'الإنتاج')");
        db->execute("INSERT INTO accounts (code, name) VALUES ('1232', 'المخزون'), ('63', 'نفقات التصنيع')");
        db->execute("INSERT INTO items (id, code, name) VALUES (1, 'P', 'منتج')");
        db->execute(R"sql(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?)
                          INSERT INTO items (id, code, name, avg_cost) SELECT 1 + x, 'M' || x, 'مادة ' || x, 5 FROM n)sql",
                    {kMaterials});
        // Every material received in lots of 3 at costs 4 to 10, oldest first, with the stock they add up to.
        db->execute(R"sql(WITH RECURSIVE lot(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM lot WHERE x < ?)
                          INSERT INTO cost_layers (item_id, warehouse_id, doc_date, qty_in, qty_left, unit_cost, doc_type, doc_id)
                          SELECT i.id, 1, '2026-01-01', ?, ?, 4 + lot.x % 7, 'purchase', lot.x FROM items i, lot WHERE i.id > 1)sql",
                    {kLayersPerMaterial, kLayerQty, kLayerQty});
        db->execute(R"sql(INSERT INTO stock (item_id, warehouse_id, qty, avg_cost)
                          SELECT item_id, 1, SUM(qty_left), SUM(qty_left * unit_cost) / SUM(qty_left) FROM cost_layers GROUP BY item_id)sql");

        BillOfMaterials bom;
        bom.code = "1";
        bom.name = "منتج من عشرين مادة";
        bom.itemId = 1;
        bom.outQty = 10;
        bom.fixedCost = 15;
        for (int i = 1; i <= kMaterials; ++i) {
            BomLine line;
            line.itemId = 1 + i;
            line.qty = 0.5 + (i % 4) * 0.25;
            bom.lines.push_back(line);
        }
        BomLine expense;
        expense.kind = std::string(kBomDirect);
        expense.qty = 1;
        expense.cost = 20;
        expense.note = "أجور";
        bom.lines.push_back(expense);
        bomId = service().saveBom(bom);
    }
    ~Factory() {
        db->close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    ManufacturingService service() const {
        InventoryContext c;
        auto s = std::make_shared<LedgerSettings>();
        (*s)["company.cost_method"] = method;
        (*s)["system.inventory_method"] = "perpetual";
        // The runs outlast the stock laid in: the later issues go below zero instead of being refused.
        (*s)["system.negative_stock"] = "1";
        c.ledger.settings = s;
        c.ledger.hasPermission = [](std::string_view) { return true; };
        return ManufacturingService(db.get(), c);
    }
};

void BM_ProductionRun(benchmark::State& state, const char* method) {
    Factory factory(method);
    ManufacturingService service = factory.service();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(service.runProductionOrder(factory.bomId, std::nullopt, 2, 1, std::nullopt, 1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_run"] = state.iterations() > 0 ? 1000.0 * seconds / static_cast<double>(state.iterations()) : 0;
}

BENCHMARK_CAPTURE(BM_ProductionRun, weighted, "weighted")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ProductionRun, fifo, "fifo")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
