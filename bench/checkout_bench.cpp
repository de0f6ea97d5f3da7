// The cashier's pay key to a committed invoice on a local company file holding 20 000 sales: the cart's
// checks and figures, the sale's one transaction (cart token, trading document save, sold-cart row) and
// the hand-over to the e-invoice queue, for carts of 5, 50 and 200 lines. The second benchmark hands the
// sale to the company's real e-invoice queue in phase 2 on a linked device: the simplified invoice is
// generated and signed before the pay key returns (the send to the fake gateway on 127.0.0.1 runs on the
// queue's worker afterwards and is not timed).
//
//   tesvar-bench-checkout

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
// The temporary folder of this program is the e-invoice fixture's: one TempFolder type only.
#include "einvoice/queue/tests/queue_fixture.h"
#include "pos/checkout/checkout_plan.h"
#include "pos/checkout/pos_sale_commit.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"

namespace {

using namespace tesvar;

struct Company {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::vector<std::int64_t> items;
    Company() {
        const std::string path = (folder.path() / "company.db").string();
        {
            LocalDatabase setup(path, {.separateConnection = true});
            setup.open();
            ensureSchema(setup);
            for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
                setup.execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
            setup.execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
            setup.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                "INSERT INTO items (code, name, item_type, avg_cost) SELECT 'I' || i, 'item ' || i, 'stock', 5 FROM n");
            setup.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
            setup.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) "
                "SELECT 'H' || i, 'sale', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 115, 115, 1, 'open' FROM n");
            for (const Row& r : setup.query("SELECT id FROM items ORDER BY id")) items.push_back(r["id"].intValue());
            setup.close();
        }
        db = std::make_unique<LocalDatabase>(path);
        db->open();
    }
};

void BM_PayKeyToCommittedInvoice(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company;
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    DocumentService documents(company.db.get(), context);
    RecordingEInvoiceQueue queue;
    LedgerSettings settings;
    PosSaleCommitter committer(*company.db, documents, &queue, settings, std::nullopt);
    CheckoutCart cart;
    cart.warehouse = 1;
    cart.discountValue = 5;
    for (int i = 0; i < lines; ++i) {
        DocumentLine l;
        l.item_id = company.items[static_cast<std::size_t>(i) % company.items.size()];
        l.item_name = "item";
        l.unit_name = "piece";
        l.qty = 1 + i % 3;
        l.price = 10 + i;
        l.tax_rate = 15;
        cart.lines.push_back(l);
    }
    for (auto _ : state) {
        cart.cartToken = newCartToken();
        auto plan = planPosSale(cart, {}, "cash");
        PosSaleOutcome out = committer.commit(std::get<PosSaleRequest>(plan));
        benchmark::DoNotOptimize(out.invoiceId);
    }
}
BENCHMARK(BM_PayKeyToCommittedInvoice)
    ->ArgNames({"lines"})
    ->Arg(5)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The linked company of the e-invoice queue's tests, given a chart, a warehouse and 200 stocked items.
struct LinkedShop : testing::LinkedCompany {
    std::vector<std::int64_t> items;
    LinkedShop() {
        auto& db = *file.db();
        for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
            db.execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
        db.execute("INSERT OR IGNORE INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO items (code, name, item_type, avg_cost) SELECT 'P' || i, 'item ' || i, 'stock', 5 FROM n");
        db.execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
        for (const Row& r : db.query("SELECT id FROM items WHERE code LIKE 'P%' ORDER BY id")) items.push_back(r["id"].intValue());
    }
};

void BM_PayKeyWithEInvoiceHandOver(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    LinkedShop shop;
    InventoryContext context;
    context.ledger.hasPermission = [](std::string_view) { return true; };
    context.ledger.settings = std::make_shared<LedgerSettings>(shop.settings.begin(), shop.settings.end());
    DocumentService documents(shop.file.db().get(), context);
    ZatcaQueue queue(shop.file.db(), shop.settings, shop.options());
    LedgerSettings settings(shop.settings.begin(), shop.settings.end());
    PosSaleCommitter committer(*shop.file.db(), documents, &queue, settings, std::nullopt);
    CheckoutCart cart;
    cart.warehouse = 1;
    for (int i = 0; i < lines; ++i) {
        DocumentLine l;
        l.item_id = shop.items[static_cast<std::size_t>(i) % shop.items.size()];
        l.item_name = "item";
        l.unit_name = "piece";
        l.qty = 1 + i % 3;
        l.price = 10 + i;
        l.tax_rate = 15;
        cart.lines.push_back(l);
    }
    std::int64_t handedOver = 0;
    for (auto _ : state) {
        cart.cartToken = newCartToken();
        auto plan = planPosSale(cart, {}, "cash");
        PosSaleOutcome out = committer.commit(std::get<PosSaleRequest>(plan));
        state.PauseTiming();
        if (!out.warnings.empty()) state.SkipWithError(out.warnings.front().c_str());
        handedOver += queryInt(*shop.file.db(), "SELECT COUNT(*) FROM zatca_docs WHERE invoice_id = ?", {out.invoiceId});
        shop.worker.waitIdle();
        state.ResumeTiming();
    }
    if (handedOver != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a sale was not handed over");
}
BENCHMARK(BM_PayKeyWithEInvoiceHandOver)
    ->ArgNames({"lines"})
    ->Arg(5)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
