// The save of the second return against a large sale: a credit sale of 200 or 2 000 lines at 15 % over 100
// items (each item on many lines), the first half of its lines returned by an earlier return, and the return
// of the other half saved (and rolled back) each round. What a return costs follows its own lines and its
// source's: ten times the lines may take at most twelve times the time. The source line a return line names
// and the lines of an item are found by index, and what the return needs of its source is read once a save.
//
// Measured on the development machine (Release, 8 cores shared with other builds), 20 rounds each:
//   BM_SecondReturn/lines:200    4.3 ms per save
//   BM_SecondReturn/lines:2000   46.3 ms per save      (×10 lines: ×10.5 to ×10.9 time)
// With the lookups that walked every source line for every return line, the same pair took 4.3–4.7 ms and
// 54 ms (×11.5 to ×12.5); with a document discount the 2 000-line return was refused outright then.
// With the figures stored at the save (the return takes its share of its source's stored figures, read once
// with what the returns already in the file took of each line), 20 rounds each, two repetitions:
//   BM_SecondReturn/lines:200    4.91 / 5.25 ms per save
//   BM_SecondReturn/lines:2000   52.1 / 52.0 ms per save   (×10 lines: ×9.9 to ×10.6 time)
// Run: build/bench/tesvar-bench-returns --benchmark_filter=BM_SecondReturn --benchmark_repetitions=2

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "trade/documents/document_service.h"
#include "trade/documents/return_source.h"
#include "trade/documents/trading_document.h"

namespace {

using namespace tesvar;

struct Undo {};

struct ReturnCompany {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::unique_ptr<DocumentService> service;
    std::int64_t sale = 0;
    std::vector<double> secondHalf;

    explicit ReturnCompany(int lines) {
        const std::string path = folder.file("company.db");
        db = std::make_unique<LocalDatabase>(path);
        db->open();
        ensureSchema(*db);
        for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
            db->execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
        const auto account = db->execute("INSERT INTO accounts (code, name, level, party_kind) VALUES ('1211', 'c', 1, 'customer')");
        const auto customer = db->execute("INSERT INTO partners (code, name, kind, account_id) VALUES ('C', 'c', 'customer', ?)", {account});
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
        db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                    "INSERT INTO items (code, name, item_type, avg_cost) SELECT 'I' || i, 'item ' || i, 'stock', 5 FROM n");
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
        std::vector<std::int64_t> items;
        for (const Row& r : db->query("SELECT id FROM items ORDER BY id")) items.push_back(r["id"].intValue());
        InventoryContext context;
        context.ledger.hasPermission = [](std::string_view) { return true; };
        service = std::make_unique<DocumentService>(db.get(), context);

        TradeDocument d = newTradeDocument("sale");
        d.doc_date = "2026-01-10";
        d.warehouse_id = 1;
        d.payment_method = "credit";
        d.partner_id = customer;
        for (int i = 0; i < lines; ++i) {
            DocumentLine l;
            l.item_id = items[static_cast<std::size_t>(i) % items.size()];
            l.item_name = "item";
            l.unit_name = "piece";
            l.qty = 3 + i % 4;
            l.price = 10.37 + i;
            l.tax_rate = 15;
            d.lines.push_back(l);
        }
        sale = service->saveTradeDocument(d, std::nullopt);
        std::vector<double> firstHalf(static_cast<std::size_t>(lines), 0.0);
        secondHalf.assign(static_cast<std::size_t>(lines), 0.0);
        for (int i = 0; i < lines; ++i)
            (i < lines / 2 ? firstHalf : secondHalf)[static_cast<std::size_t>(i)] = d.lines[static_cast<std::size_t>(i)].qty;
        TradeDocument first = returnOf(firstHalf);
        service->saveTradeDocument(first, std::nullopt);
    }
    TradeDocument returnOf(const std::vector<double>& quantities) {
        ReturnSourcePicker picker(*db, {"sale"});
        picker.openSourceInvoice(sale);
        TradeDocument r = returnDocumentFromChoice(*db, picker.choose(quantities), "sale_return");
        r.doc_date = "2026-01-11";
        r.payment_method = "credit";
        return r;
    }
};

void BM_SecondReturn(benchmark::State& state) {
    ReturnCompany company(static_cast<int>(state.range(0)));
    const TradeDocument second = company.returnOf(company.secondHalf);
    for (auto _ : state) {
        TradeDocument r = second;
        try {
            company.db->transaction([&] {
                company.service->saveTradeDocument(r, std::nullopt);
                throw Undo{};
                return 0;
            });
        } catch (const Undo&) {
        }
    }
    state.counters["lines"] = static_cast<double>(second.lines.size());
}
BENCHMARK(BM_SecondReturn)->ArgNames({"lines"})->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
