// The document layout engine and the print data behind it:
// - an A4 layout of a 200-row, 8-column items table (wrapping Arabic item names, amounts shrunk to fit) under
//   stand-in header and totals blocks: layouts per second (goal: at least 20);
// - loadDocumentPrintData of a 200-line credit sale on a company file of 100 000 invoices with their
//   journals and e-invoice rows (goal: under 20 ms).

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <string>

#include "bench/print_bench_document.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "printing/data/document_print_data.h"
#include "printing/layout/document_layout.h"
#include "printing/layout/layout_primitives.h"
#include "trade/documents/document_service.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/trading_document.h"

namespace {

using namespace tesvar;

using namespace tesvar::bench;

// The blocks object is handed over by address, so it has to outlive the loop. Building it, the
// document and the template beforehand keeps their cost out of the timing.
void BM_A4LayoutOf200Rows(benchmark::State& state) {
    ensureGui();
    const DocumentPrintData data = twoHundredLines();
    const PrintTemplate t = makePrintTemplate("A4", "invoice", PaperSize::a4);
    const LayoutBlocks blocks = standInBlocks();
    double height = 0;
    for (auto _ : state) {
        Element content = layOutDocument({data, t, std::nullopt, &blocks});
        // The input is the same on each pass, so the height of the last one stands for the run.
        height = content.rect.height();
        benchmark::DoNotOptimize(content);
    }
    // kIsRate divides the iteration count by the elapsed time: 60 iterations in 3 seconds are
    // reported as 20 per second.
    state.counters["layouts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["content_height"] = height;
}
BENCHMARK(BM_A4LayoutOf200Rows)->Unit(benchmark::kMillisecond)->MinTime(3);

// Members are destroyed in reverse order, so the database goes before the folder that holds its
// file; keep folder declared first. The constructor fills parent tables first, since later
// statements derive their rows and ids from the earlier ones.
struct Company {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    std::int64_t saleId = 0;
    Company() {
        const std::string path = folder.file("company.db");
        db = std::make_unique<LocalDatabase>(path);
        db->open();
        ensureSchema(*db);
        // Each code doubles as the account's name. The journal lines below look up 411 by its
        // code; without that row their credit halves would get a null account.
        for (const char* code : {"1232", "1311", "1321", "124", "224", "411", "42", "508", "61", "62", "73"})
            db->execute("INSERT INTO accounts (code, name, level) VALUES (?, ?, 1)", {code, code});
        // The id is given explicitly because the stock, the invoices and the new sale refer to
        // warehouse 1 by number.
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'المستودع الرئيسي')");
        db->execute("INSERT INTO branches (code, name) VALUES ('1', 'الفرع الرئيسي')");
        // 1 000 customers with their accounts.
        db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                    "INSERT INTO accounts (code, name, level, category, party_kind) SELECT '121' || (100000 + i), 'c' || i, 2, 'asset', 'customer' FROM n");
        // The invoices below pick their customer as the lowest partner id plus i % 1000, which
        // relies on these 1 000 rows getting consecutive ids.
        db->execute("INSERT INTO partners (code, name, kind, account_id, tax_number, is_taxable) "
                    "SELECT 'C' || id, 'زبون ' || id, 'customer', id, '300000000000003', 1 FROM accounts WHERE party_kind = 'customer'");
        // Invoice lines and the new sale address items by number, so these rows need the ids 1 to
        // 200. Every third item has a description; the CASE without ELSE leaves null for the rest.
        db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                    "INSERT INTO items (code, name, item_type, avg_cost, description) SELECT 'I' || i, 'صنف ' || i, 'stock', 5, "
                    "CASE WHEN i % 3 = 0 THEN 'وصف ' || i END FROM n");
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1e9, 5 FROM items");
        // 100 000 posted credit sales spread over the customers, with a line, a journal of two lines and an
        // e-invoice row each.
        db->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                    "INSERT INTO invoices (doc_no, kind, doc_date, partner_id, warehouse_id, net_total, paid_amount, is_posted, status) "
                    "SELECT 'H' || i, 'sale', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), "
                    "(SELECT MIN(id) FROM partners) + i % 1000, 1, 115, 0, 1, 'open' FROM n");
        // The item follows from the invoice id: invoice 1 takes item 2, 199 takes item 200, and
        // 200 wraps round to item 1.
        db->execute("INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, total) "
                    "SELECT id, 1, 1 + id % 200, 1, 1, 100, 115 FROM invoices");
        db->execute("INSERT INTO journals (doc_no, doc_date, source_type, source_id, is_auto, total_debit, total_credit) "
                    "SELECT 'J' || id, doc_date, 'sale', id, 1, 115, 115 FROM invoices");
        // The debit half goes to the customer's own account, reached from the journal through its
        // invoice to the partner. The next statement credits the same 115 to account 411, so each
        // journal balances.
        db->execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) "
                    "SELECT j.id, 1, p.account_id, 115, 0 FROM journals j JOIN invoices i ON i.id = j.source_id "
                    "JOIN partners p ON p.id = i.partner_id");
        db->execute("INSERT INTO journal_lines (journal_id, line_no, account_id, debit, credit) "
                    "SELECT id, 2, (SELECT id FROM accounts WHERE code = '411'), 0, 115 FROM journals");
        db->execute("INSERT INTO zatca_docs (invoice_id, uuid, invoice_type, qr, status) "
                    "SELECT id, 'u' || id, 'standard', 'QR' || id, 'accepted' FROM invoices");

        // The sale to be loaded has to come after the bulk rows: the statements above select from
        // the whole invoices table and would otherwise add a further line, journal and e-invoice
        // row to it.
        InventoryContext context;
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["sales.allow_oversell"] = "1";
        context.ledger.settings = settings;
        context.ledger.hasPermission = [](std::string_view) { return true; };
        DocumentService service(db.get(), context);
        TradeDocument d = newTradeDocument("sale");
        d.doc_date = "2026-01-10";
        d.warehouse_id = 1;
        d.partner_id = queryInt(*db, "SELECT MIN(id) FROM partners");
        d.payment_method = "credit";
        for (int i = 0; i < 200; ++i) {
            DocumentLine l;
            l.item_id = 1 + i;
            l.qty = 1 + i % 5;
            l.price = 10 + i;
            l.tax_rate = 15;
            l.unit_name = "حبة";
            l.item_name = kNames[i % 5];
            d.lines.push_back(l);
        }
        saleId = service.saveTradeDocument(d, std::nullopt);
    }
};

void BM_LoadPrintDataOf200LineSale(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static builds the 100 000-invoice file on the first call alone.
    static Company company;
    PrintContext context;
    context.gateway = company.db.get();
    context.ledger.hasPermission = [](std::string_view) { return true; };
    RecordingEInvoiceQueue queue;
    context.einvoiceQueue = &queue;
    std::size_t lines = 0;
    for (auto _ : state) {
        auto data = loadDocumentPrintData(context, company.saleId);
        lines = data->document.lines.size();
        benchmark::DoNotOptimize(data);
    }
    // Shows how much the last pass loaded: 200 when the sale comes back whole.
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LoadPrintDataOf200LineSale)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
