// Adding a line by barcode to a document that already holds 200 lines, through the editor's state as the
// scanner field does it: the exact lookup, the line with its price and tax, the gift-line rule, the line
// texts of all 201 lines and the costs shown for profit. A company file of 5 000 items with barcodes and
// 20 000 earlier sales. The goal is below 50 ms per scan.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>

#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "trade/editor/document_editor.h"
#include "trade/editor/screens/document_editor_screen.h"

namespace {

using namespace tesvar;

class QuietHost : public EditorHost {
public:
    bool confirm(const std::string&, const std::string&, const std::string&) override { return true; }
    void toast(const std::string&, bool) override {}
};

struct Company {
    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
    Company() {
        const std::string path = folder.file("company.db");
        db = std::make_unique<LocalDatabase>(path);
        db->open();
        ensureSchema(*db);
        db->execute("INSERT INTO warehouses (id, code, name) VALUES (1, '1', 'main')");
        db->execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'SAR', 1, 1)");
        db->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
            "INSERT INTO items (code, name, item_type, barcode1, tax_rate, avg_cost) "
            "SELECT 'I' || i, 'item ' || i, 'stock', '628' || printf('%010d', i), 15, 4 FROM n");
        db->execute("INSERT INTO item_prices (item_id, level, price) SELECT id, 1, 10 + id % 90 FROM items");
        db->execute("INSERT INTO stock (item_id, warehouse_id, qty, avg_cost) SELECT id, 1, 1000, 4 FROM items");
        db->execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO invoices (doc_no, kind, doc_date, net_total, paid_amount, is_posted, status) "
            "SELECT 'H' || i, 'sale', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), 115, 115, 1, 'open' FROM n");
        db->execute(
            "INSERT INTO invoice_lines (invoice_id, line_no, item_id, qty, base_qty, price, total) "
            "SELECT id, 1, 1 + id % 5000, 1, 1, 100, 115 FROM invoices");
    }
    InventoryContext context() const {
        InventoryContext c;
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["tax.enabled"] = "1";
        c.ledger.settings = settings;
        c.ledger.hasPermission = [](std::string_view) { return true; };  // costs shown: the profit's reads too
        return c;
    }
};

std::string barcode(int i) {
    std::string digits = std::to_string(i);
    return "628" + std::string(10 - digits.size(), '0') + digits;
}

void BM_AddLineByBarcodeTo200LineDocument(benchmark::State& state) {
    Company company;
    QuietHost host;
    DocumentEditor editor(company.db.get(), company.context(), {}, EditorOpening{"sale"}, host);
    editor.load();
    for (int i = 1; i <= 200; ++i) editor.addScannedCode(barcode(i));
    int next = 201;
    for (auto _ : state) {
        editor.addScannedCode(barcode(next));
        state.PauseTiming();
        editor.removeLine(editor.document().lines.size() - 1);
        next = next >= 5000 ? 201 : next + 1;
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(editor.document().lines.size() + 1);
}
BENCHMARK(BM_AddLineByBarcodeTo200LineDocument)->Unit(benchmark::kMillisecond);

// The same scan as the clerk makes it on the screen: the code typed into the item search field and Enter,
// up to the redrawn lines table and totals (offscreen), into a document of 200 and of 2 000 lines: the
// second should cost at most about ten times the first.
void BM_ScanIntoTheScreenOfALongDocument(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company;
    DocumentEditorScreen screen(company.db.get(), company.context(), {}, EditorOpening{"sale"}, QColor(0x1E, 0x6F, 0xB8));
    screen.resize(1280, 720);
    screen.show();
    for (int i = 1; i <= lines; ++i) screen.state().addScannedCode(barcode(i));
    screen.refresh();
    QApplication::processEvents();
    QLineEdit* entry = screen.itemEntry();
    entry->setFocus();
    int next = lines + 1;
    for (auto _ : state) {
        QTest::keyClicks(entry, QString::fromStdString(barcode(next)));
        QTest::keyClick(entry, Qt::Key_Return);
        QApplication::processEvents();
        state.PauseTiming();
        screen.state().removeLine(screen.state().document().lines.size() - 1);
        next = next >= 5000 ? lines + 1 : next + 1;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScanIntoTheScreenOfALongDocument)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// A document filled on the screen with 200 and with 2 000 scanned items, each code typed and Enter as above:
// the fill of ten times the lines should cost about ten times as much (at most twelve). The short fill is
// timed over ten documents, so that each figure spans about the same time on a shared machine and a moment
// of load elsewhere weighs alike in both.
// Measured on a shared machine under load (one core, taskset -c 13, one run each): 692 ms / 8.22 s (×11.9)
// and 728 ms / 8.32 s (×11.4) with the stored figures made from the line shares the editor's sums keep and
// each line's exact amounts read once, against 729 ms / 9.16 s (×12.6) and 722 ms / 9.28 s (×12.8) in the
// same runs when they read every line's exact amounts again for the discount, the factor, the VAT and the
// exact total at each scan; 881 ms / 11.2 s (×12.7) with the stored figures reading the item lines in place,
// 1.07 s / 15.3 s (×14.3) when they copied every line at each scan. What still grows with the lines: each
// scan shares the document's discount, VAT and rounding over every line again (the footer shows what the
// save stores).
// Run: QT_QPA_PLATFORM=offscreen taskset -c 13 build/bench/tesvar-bench-document-editor
//      --benchmark_filter=BM_FillTheScreenOfADocument
void BM_FillTheScreenOfADocument(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    Company company;
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<DocumentEditorScreen>(company.db.get(), company.context(), EditorSession{},
                                                             EditorOpening{"sale"}, QColor(0x1E, 0x6F, 0xB8));
        screen->resize(1280, 720);
        screen->show();
        screen->refresh();
        QApplication::processEvents();
        QLineEdit* entry = screen->itemEntry();
        entry->setFocus();
        state.ResumeTiming();
        for (int i = 1; i <= lines; ++i) {
            QTest::keyClicks(entry, QString::fromStdString(barcode(i)));
            QTest::keyClick(entry, Qt::Key_Return);
            QApplication::processEvents();
        }
        state.PauseTiming();
        if (static_cast<int>(screen->state().document().lines.size()) != lines) state.SkipWithError("a scan added no line");
        screen.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillTheScreenOfADocument)->Arg(200)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTheScreenOfADocument)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
