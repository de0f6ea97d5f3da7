// What the tables the triggers keep beside their rows cost the writes that keep them: each act measured on one
// kind of file with the triggers of every kept table (upkeep:1), without them (upkeep:0), and with one kept
// table's alone (upkeep:2 each item's document count, 3 the sales' totals per item, 4 the ledger's month totals,
// 5 the text indexes' waiting lists with the index of owing documents), each act at a size and at ten times it.
//
// Goals:
//   - the items import with opening stock: 100 000 rows take at most twelve times 10 000 (×10 rows ≤ ×12 time),
//     and with the upkeep at most 10 % over the same import without it;
//   - a stock count posted of 200, 2 000 and 5 000 lines, a sale of 200 and 2 000 lines of different items and
//     its second return: ten times the lines at most twelve times the time;
//   - a purchase's delete: ten times the lines at most twelve times the time (a document's delete costs its own
//     lines).
// A document's save and delete run in a transaction rolled back, so every round writes into the same file.
//
// Measured in one run on one core of a shared 15-core machine (taskset -c 9, load 5-7), real time (CPU time
// for the import), without → with every upkeep:
//   import 10 000 rows     438 → 441 ms (391 → 400), +0.7 %     100 000 rows  4.89 → 5.06 s (4.40 → 4.64), +3.5 %
//                          ×10 rows with the upkeep: ×11.5 real, ×11.6 CPU
//   stock count 200 / 2 000 / 5 000 lines    2.04 / 20.7 / 56.3 → 2.33 / 23.9 / 63.4 ms (×10 lines: ×10.3)
//   sale 200 / 2 000 lines   3.87 / 39.0 → 5.46 / 50.9 ms (×9.3)
//   its second return        5.09 / 50.3 → 5.79 / 57.5 ms (×9.9)
//   purchase deleted         1.87 / 18.5 → 2.23 / 22.5 ms (×10.1)
// A count or a sale with its upkeep still takes 13-41 % more than without (the item counts alone: 15-17 % a
// count, 22-30 % a sale): each line runs its triggers' searches by document and item and copies the pages it
// changes into its statement journal. The firing alone already costs 6-8 %: with the item counts' triggers
// given empty bodies, each act in its own process, three runs each (taskset -c 9), a 5 000-line count took
// 48.1 → 51.1 ms (its own triggers 56.6 ms), a 2 000-line sale 32.1 → 34.0 ms (its own 39.9 ms, without
// them 30.7 ms); a sale's line fires four (its line's and its move's, each written anew or over an older row),
// a count's move two: upkeep kept row by row by triggers cannot come within 10 % of the act without it.
// Before each statement journal was one buffer kept from statement to statement (SQLite's own journal in
// memory allocated and freed chunks of 1 KB at every statement), the upkeep added 22-30 % to the import and
// 40-70 % to a stock count or a sale.
// Before the counts asked the moves by document and item, each new move walked its document's earlier moves:
// the import of 100 000 rows took about ten minutes, a 5 000-line count over a second. Before the statement
// journals stayed in memory, every write that fired a trigger after the first large statement of its
// transaction wrote its journal to a temporary file: the upkeep about doubled a stock count or an import.
//
// Run: taskset -c 9 build/bench/tesvar-bench-kept-upkeep

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "company/opening/company_seed.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "inventory/stocktake/stock_take_service.h"
#include "reports/exchange/import_run.h"
#include "trade/doclist/document_list_actions.h"
#include "trade/documents/document_service.h"
#include "trade/documents/return_source.h"
#include "trade/documents/trading_document.h"

namespace tesvar {
namespace {

struct Undo {};

// The upkeep each kept table has: its triggers by their names' beginning. The text indexes' waiting lists
// come with the partial index of owing documents, the other index a write keeps for a list.
struct Upkeep {
    const char* name;
    std::vector<const char*> triggerPrefixes;
};
const std::vector<Upkeep>& upkeeps() {
    static const std::vector<Upkeep> all = {
        {"item document counts", {"tg\\_idc\\_"}},
        {"sales item totals", {"tg\\_sit\\_"}},
        {"ledger totals", {"tg\\_lt\\_"}},
        {"text index lists, owing index", {"tg\\_search\\_"}},
    };
    return all;
}

// Keeps the upkeep the argument names and drops the rest: 0 none, 1 all, 2… the one of upkeeps()[arg - 2].
void keepUpkeep(DataGateway& db, std::int64_t arg) {
    if (arg == 1) return;
    for (std::size_t i = 0; i < upkeeps().size(); ++i) {
        if (arg == static_cast<std::int64_t>(i) + 2) continue;
        for (const char* prefix : upkeeps()[i].triggerPrefixes) {
            const Rows triggers = db.query(std::string("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '") +
                                           prefix + "%' ESCAPE '\\'");
            if (triggers.empty()) throw std::runtime_error(std::string("no trigger named ") + prefix);
            for (const Row& r : triggers) db.execute("DROP TRIGGER " + r.text("name"));
        }
        if (i == 3) db.execute("DROP INDEX ix_inv_owing");
    }
}

std::string upkeepLabel(std::int64_t arg) {
    if (arg == 0) return "without upkeep";
    if (arg == 1) return "with every upkeep";
    return std::string("only ") + upkeeps()[static_cast<std::size_t>(arg - 2)].name;
}

// Without, with, and each upkeep alone.
const std::vector<std::int64_t> kUpkeepArgs = {0, 1, 2, 3, 4, 5};

InventoryContext everyRight(DataGateway& gateway) {
    InventoryContext c;
    auto settings = std::make_shared<LedgerSettings>();
    for (const Row& r : gateway.query("SELECT k, v FROM settings")) (*settings)[r.text("k")] = r.text("v");
    c.ledger.settings = settings;
    c.ledger.hasPermission = [](std::string_view) { return true; };
    return c;
}

// ---- The items import: each row a new item with its price and opening stock, into a new company.

std::vector<std::vector<std::string>> itemRowsWithOpeningStock(int count) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(1000000 + i);
        rows.push_back({n, "مادة " + n, "المجموعة العامة", "قطعة", "628" + n, "4.5", "", "15", "2", "12", "11.5", ""});
    }
    return rows;
}

void BM_ItemsImportWithOpeningStock(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    testing::TempFolder folder;
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LocalDatabase db(folder.file("company-" + std::to_string(++run) + ".db"));
        db.open();
        ensureSchema(db);
        CompanyValues values;
        values.managerPassword = "Manager#2026";
        seedCompanyData(db, values);
        keepUpkeep(db, state.range(1));
        ImportRunInput input;
        input.kind = ImportKind::items;
        input.rows = itemRowsWithOpeningStock(count);
        input.gateway = &db;
        input.context = everyRight(db);
        input.userId = 1;
        input.openingWarehouseId = 3;
        state.ResumeTiming();
        const ImportOutcome outcome = runMasterDataImport(std::move(input));
        state.PauseTiming();
        if (outcome.error) state.SkipWithError(outcome.error->c_str());
        else if (outcome.counters.ok != count || outcome.counters.failed != 0) state.SkipWithError("not every row was imported");
        db.close();
        state.ResumeTiming();
    }
    state.SetLabel(upkeepLabel(state.range(1)));
}
BENCHMARK(BM_ItemsImportWithOpeningStock)
    ->ArgNames({"rows", "upkeep"})
    ->ArgsProduct({{10'000, 100'000}, kUpkeepArgs})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Documents on a company of 5 000 stock items, each with stock in the main warehouse.

constexpr int kItems = 5000;

struct Company {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    InventoryContext context;
    std::int64_t customer = 0, vendor = 0;
    std::vector<std::int64_t> items;

    explicit Company(std::int64_t upkeep) {
        db = std::make_unique<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
        keepUpkeep(*db, upkeep);
        db->transaction([&] {
            for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "511", "61", "62", "73"})
                db->execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
            const auto account =
                db->execute("INSERT INTO accounts (code, name, level, party_kind) VALUES ('1211', 'c', 1, 'customer')");
            customer = db->execute("INSERT INTO partners (code, name, kind, account_id) VALUES ('C', 'c', 'customer', ?)", {account});
            const auto vendorAccount =
                db->execute("INSERT INTO accounts (code, name, level, party_kind) VALUES ('2211', 'v', 1, 'vendor')");
            vendor = db->execute("INSERT INTO partners (code, name, kind, account_id) VALUES ('V', 'v', 'vendor', ?)", {vendorAccount});
            db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
            db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                        "INSERT INTO items (id, code, name, unit1, item_type, avg_cost) SELECT i, 'I' || i, 'item ' || i, "
                        "'piece', 'stock', 5 FROM n",
                        {kItems});
            db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e6, 5 FROM items");
        });
        for (const Row& r : db->query("SELECT id FROM items ORDER BY id")) items.push_back(r["id"].intValue());
        context.ledger.hasPermission = [](std::string_view) { return true; };
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = "perpetual";
        context.ledger.settings = settings;
    }

    // A credit sale (or purchase) of LINES lines, each another item.
    TradeDocument sale(int lines, const std::string& kind = "sale") const {
        TradeDocument d = newTradeDocument(kind);
        d.doc_date = "2026-01-10";
        d.warehouse_id = 1;
        d.payment_method = "credit";
        d.partner_id = kind == "sale" ? customer : vendor;
        for (int i = 0; i < lines; ++i) {
            DocumentLine l;
            l.item_id = items[static_cast<std::size_t>(i)];
            l.item_name = "item";
            l.unit_name = "piece";
            l.qty = 3 + i % 4;
            l.price = 10.37 + i % 50;
            l.tax_rate = 15;
            d.lines.push_back(l);
        }
        return d;
    }

    // Runs ACT in a transaction rolled back after it.
    template <class Act>
    void rolledBack(Act act) {
        try {
            db->transaction([&] {
                act();
                throw Undo{};
                return 0;
            });
        } catch (const Undo&) {
        }
    }
};

// The posting of a stock count of LINES lines, every line a difference (every other one a surplus).
void BM_StockCountPosted(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company(state.range(1));
    StockTakeService service(company.db.get(), company.context);
    for (auto _ : state) {
        state.PauseTiming();
        company.rolledBack([&] {
            const std::int64_t take = service.createStockTake(std::nullopt, 1, 1);
            company.db->execute("INSERT INTO stock_take_lines (take_id, item_id, book_qty, counted_qty, unit_cost) SELECT ?, "
                                "s.item_id, s.qty, s.qty + CASE WHEN s.item_id % 2 = 0 THEN 1 ELSE -1 END, s.avg_cost FROM stock s "
                                "WHERE s.item_id <= ?",
                                {take, lines});
            state.ResumeTiming();
            const StockTakeCloseResult r = service.closeStockTake(take, 1);
            state.PauseTiming();
            if (r.adjustedLines != lines) state.SkipWithError("not every line was settled");
        });
        state.ResumeTiming();
    }
    state.SetLabel(upkeepLabel(state.range(1)));
}
BENCHMARK(BM_StockCountPosted)
    ->ArgNames({"lines", "upkeep"})
    ->ArgsProduct({{200, 2000, 5000}, kUpkeepArgs})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The save of a sale of LINES lines, each another item.
void BM_SaleOfDifferentItems(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company(state.range(1));
    DocumentService service(company.db.get(), company.context);
    const TradeDocument sale = company.sale(lines);
    for (auto _ : state) {
        TradeDocument d = sale;
        company.rolledBack([&] { service.saveTradeDocument(d, std::nullopt); });
    }
    state.SetLabel(upkeepLabel(state.range(1)));
}
BENCHMARK(BM_SaleOfDifferentItems)
    ->ArgNames({"lines", "upkeep"})
    ->ArgsProduct({{200, 2000}, kUpkeepArgs})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The delete of a purchase of as many lines, saved once (a posted sale is corrected by a return, not deleted).
void BM_PurchaseDeleted(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company(state.range(1));
    DocumentService service(company.db.get(), company.context);
    TradeDocument d = company.sale(lines, "purchase");
    const std::int64_t id = service.saveTradeDocument(d, std::nullopt);
    DocumentListActions actions(company.db.get(), company.context, nullptr);
    for (auto _ : state)
        company.rolledBack([&] {
            if (!actions.deleteTradeDocument(id)) state.SkipWithError("not deleted");
        });
    state.SetLabel(upkeepLabel(state.range(1)));
}
BENCHMARK(BM_PurchaseDeleted)
    ->ArgNames({"lines", "upkeep"})
    ->ArgsProduct({{200, 2000}, kUpkeepArgs})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// The second return of the same sale: its first half returned before, the other half saved each round.
void BM_SecondReturnOfDifferentItems(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company(state.range(1));
    DocumentService service(company.db.get(), company.context);
    TradeDocument d = company.sale(lines);
    const std::int64_t sale = service.saveTradeDocument(d, std::nullopt);
    std::vector<double> firstHalf(static_cast<std::size_t>(lines), 0.0), secondHalf(static_cast<std::size_t>(lines), 0.0);
    for (int i = 0; i < lines; ++i)
        (i < lines / 2 ? firstHalf : secondHalf)[static_cast<std::size_t>(i)] = d.lines[static_cast<std::size_t>(i)].qty;
    const auto returnOf = [&](const std::vector<double>& quantities) {
        ReturnSourcePicker picker(*company.db, {"sale"});
        picker.openSourceInvoice(sale);
        TradeDocument r = returnDocumentFromChoice(*company.db, picker.choose(quantities), "sale_return");
        r.doc_date = "2026-01-11";
        r.payment_method = "credit";
        return r;
    };
    TradeDocument first = returnOf(firstHalf);
    service.saveTradeDocument(first, std::nullopt);
    const TradeDocument second = returnOf(secondHalf);
    for (auto _ : state) {
        TradeDocument r = second;
        company.rolledBack([&] { service.saveTradeDocument(r, std::nullopt); });
    }
    state.SetLabel(upkeepLabel(state.range(1)));
}
BENCHMARK(BM_SecondReturnOfDifferentItems)
    ->ArgNames({"lines", "upkeep"})
    ->ArgsProduct({{200, 2000}, kUpkeepArgs})
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tesvar

BENCHMARK_MAIN();
