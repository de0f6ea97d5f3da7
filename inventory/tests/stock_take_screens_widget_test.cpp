// The stock take screens as widgets: the list shows its sessions with the buttons the rights allow, and the
// counting screen takes a scan into its table and refuses a count that is no number.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>

#include "accounting/common/ledger_context.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "inventory/screens/stock_take_screens.h"
#include "core/testing/temp_folder.h"
#include "database/testing/thread_recording_gateway.h"
#include "inventory/tests/warehouse_fixture.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/tests/ui_screens_test_util.h"

#include <fstream>
#include <iterator>
#include "ui/widgets/form_controls.h"
#include "ui/widgets/toolbars.h"

namespace tesvar {
namespace {

using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

const QColor kStockTakeInventory(0x2E, 0x6B, 0x5E);

void stockTakeRunQueued() {
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The buttons and tool buttons the user can press now.
int stockTakePressableButtons(QWidget& root) {
    int n = 0;
    for (QAbstractButton* b : root.findChildren<QAbstractButton*>()) n += b->isVisibleTo(&root) && b->isEnabled();
    return n;
}

QStringList buttonTexts(QWidget& root, bool enabledOnly) {
    QStringList out;
    for (QPushButton* b : root.findChildren<QPushButton*>())
        if (b->isVisibleTo(&root) && (!enabledOnly || b->isEnabled())) out << b->text();
    return out;
}

void stockTakeKeepPicture(QWidget& screen, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

struct Counting {
    Counting() {
        w1 = addWarehouse(file, {.code = "W1", .name = "الرئيسي"});
        item = file.addItem("P1", "عصير برتقال", {{"barcode1", "628100"}, {"unit1", "حبة"}});
        addStock(file, item, w1, 30, 2);
    }
    InventoryContext context(std::set<std::string> keys) {
        InventoryContext c = contextWith(file, Rights{std::move(keys)});
        auto settings = std::make_shared<LedgerSettings>();
        (*settings)["system.inventory_method"] = "periodic";
        c.ledger.settings = settings;
        return c;
    }
    CatalogueFile file;
    std::int64_t w1 = 0, item = 0;
};

TEST(StockTakeScreens, TheListShowsSessionsWithTheButtonsTheRightsAllow) {
    Counting c;
    const std::int64_t take = StockTakeService(&c.file.db(), c.context({"stock.take"})).createStockTake(std::nullopt, 1, c.w1);
    {
        StockTakeSessionsScreen screen(c.file.shared(), c.context({"stock.take"}), 1, kStockTakeInventory);
        screen.resize(900, 500);
        stockTakeRunQueued();
        ASSERT_NE(screen.findChild<QTableWidget*>(QStringLiteral("takes")), nullptr);
        const QStringList all = buttonTexts(screen, false);
        EXPECT_TRUE(all.contains(QString::fromUtf8("غلق")));
        EXPECT_FALSE(buttonTexts(screen, true).contains(QString::fromUtf8("غلق")));  // no close right
        EXPECT_TRUE(buttonTexts(screen, true).contains(QString::fromUtf8("حذف")));
        stockTakeKeepPicture(screen, "stock_takes");
        std::int64_t opened = 0;
        screen.openSession = [&](std::int64_t id) { opened = id; };
        for (QPushButton* b : screen.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("جرد")) b->click();
        EXPECT_EQ(opened, take);
    }
    StockTakeSessionScreen session(c.file.shared(), c.context({"stock.take", "stock.take.close"}), 1, take, kStockTakeInventory);
    session.resize(900, 500);
    session.submitScan("628100");
    session.submitScan("628100");
    stockTakeRunQueued();
    ASSERT_EQ(session.state().lines().size(), 1u);
    EXPECT_EQ(session.state().countedText(*session.state().lines()[0].id), "2");
    ASSERT_NE(session.findChild<QTableWidget*>(QStringLiteral("lines")), nullptr);
    stockTakeKeepPicture(session, "stock_take_session");
    // At the desk's width, right to left, the action row shows its first command whole.
    for (const int width : {1280, 1040}) {
        session.setLayoutDirection(Qt::RightToLeft);
        session.resize(width, 680);
        session.show();
        stockTakeRunQueued();
        for (ActionBar* bar : session.findChildren<ActionBar*>()) {
            if (!bar->isVisible()) continue;
            QWidget* first = nullptr;
            for (int i = 0; i < bar->row()->count() && !first; ++i)
                if (QWidget* w = bar->row()->itemAt(i)->widget(); w && w->isVisibleTo(bar)) first = w;
            ASSERT_TRUE(first);
            QWidget* viewport = bar->scrollArea()->viewport();
            const QRect shown(first->mapTo(viewport, QPoint(0, 0)), first->size());
            EXPECT_TRUE(viewport->rect().contains(shown)) << width << ": " << shown.x() << "+" << shown.width() << " of " << viewport->width();
            const QRect strip(bar->mapTo(&session, QPoint(0, 0)), bar->size());
            EXPECT_TRUE(session.rect().contains(strip)) << width << ": the row lies at " << strip.x() << ".." << strip.right();
        }
        stockTakeKeepPicture(session, width == 1280 ? "stock_take_session_1280" : "stock_take_session_1040");
    }
    session.hide();
    session.state().typeCount(*session.state().lines()[0].id, "x");
    session.confirm = [](const std::string&, const std::string&, const std::string&) { return true; };
    session.closeTake();
    stockTakeRunQueued();
    EXPECT_TRUE(session.state().isOpen());  // the wrong count stops the close
    session.state().typeCount(*session.state().lines()[0].id, "29");
    session.closeTake();
    EXPECT_FALSE(session.state().isOpen());
    EXPECT_DOUBLE_EQ(queryDouble(c.file.db(), "SELECT qty FROM stock WHERE item_id = ?", {c.item}), 29);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(StockTakeScreens, TheRowReportsGoToThePrinterOrRefuseWithoutLines) {
    Counting c;
    const InventoryContext context = c.context({"stock.take", "cost.view"});
    StockTakeService service(&c.file.db(), context);
    const std::int64_t take = service.createStockTake(std::nullopt, 1, c.w1);
    service.addCountedQuantity(take, c.item, 28);
    StockTakeSessionsScreen screen(c.file.shared(), context, 1, kStockTakeInventory);
    stockTakeRunQueued();
    std::vector<StockTakeReport> printed;
    screen.printReport = [&](const StockTakeReport& r) { printed.push_back(r); };
    const StockTake t = *service.getStockTake(take);
    screen.printTakeReport(t, -1);
    screen.printTakeReport(t, 1);  // no surplus: refused, nothing printed
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].title, "تقرير عجز الجرد");
    EXPECT_EQ(printed[0].totals->back(), formatAmount(-4.0));
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(StockTakeScreens, TheTemplateReadsBackAndItsImportShowsTheDialogsAnswer) {
    Counting c;
    const InventoryContext context = c.context({"stock.take", "stock.take.close", "cost.view"});
    const std::int64_t take = StockTakeService(&c.file.db(), context).createStockTake(std::nullopt, 1, c.w1);
    testing::TempFolder folder;
    const std::string path = (folder.path() / "نموذج.xlsx").string();
    StockTakeSessionScreen session(c.file.shared(), context, 1, take, kStockTakeInventory);
    session.submitScan("628100");
    session.askTemplatePath = [&] { return std::optional<std::string>(path); };
    session.saveCountTemplate();
    // The counter fills the count column of the template in a spreadsheet; here the template is written
    // again with the count typed in, the way a spreadsheet saves it.
    auto rows = session.state().countTemplateRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"628100", "", "عصير برتقال", "حبة"}));
    rows[0][1] = "7";
    writeCountTemplate(path, rows);

    std::optional<CountFileImport> shown;
    session.askCountFile = [&] { return std::optional<std::string>(path); };
    session.askImport = [&](const CountFileImport& f) {
        shown = f;
        return std::optional<bool>(true);
    };
    session.importCountFile();
    ASSERT_TRUE(testing::waitUntil([&] { return !session.importing(); }));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->parse.unreadableLines.empty());  // the header row is found, not read as a line
    EXPECT_EQ(shown->fileName, "نموذج.xlsx");
    EXPECT_DOUBLE_EQ(*session.state().lines()[0].countedQty, 7);

    // The dialog itself: a repeat starts on replace with its warning.
    const auto again = session.state().readCountFile("نموذج.xlsx", [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }());
    ASSERT_TRUE(again);
    CountFileImportDialog dialog(*again, kStockTakeInventory, {});
    EXPECT_TRUE(dialog.replace());
    ASSERT_NE(dialog.findChild<QLabel*>(QStringLiteral("repeat-warning")), nullptr);
    stockTakeKeepPicture(dialog, "count_file_import");

    UncountedItems none;
    none.open = true;
    none.items = session.state().lines();
    UncountedItemsDialog uncounted(none, kStockTakeInventory);
    EXPECT_EQ(uncounted.findChild<QPushButton*>(QStringLiteral("add")), nullptr);  // every item has its line
}

// The workbook is read and matched on a worker: while the match stands at the gate the UI thread answers,
// the screen shows its busy bar with every other control off and a second import does not start; then the
// import dialog opens with what the file holds and the counts are written.
TEST(StockTakeScreens, AWorkbookIsReadOnAWorkerWhileTheScreenIsBusy) {
    Counting c;
    const InventoryContext context = c.context({"stock.take", "stock.take.close"});
    const std::int64_t take = StockTakeService(&c.file.db(), context).createStockTake(std::nullopt, 1, c.w1);
    testing::TempFolder folder;
    const std::string path = (folder.path() / "counts.xlsx").string();
    writeCountTemplate(path, {{"628100", "9", "عصير برتقال", "حبة"}});
    testing::ThreadRecordingGateway recorded(c.file.db());
    testing::TestGate gate;
    recorded.holdAt("SELECT v FROM app_meta WHERE k", &gate);
    StockTakeSessionScreen session(testing::unowned(recorded), context, 1, take, kStockTakeInventory);
    session.show();
    int asked = 0, shown = 0;
    session.askCountFile = [&] {
        ++asked;
        return std::optional<std::string>(path);
    };
    session.askImport = [&](const CountFileImport& f) {
        ++shown;
        EXPECT_TRUE(f.workbook);
        return std::optional<bool>(true);
    };
    session.importCountFile();
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(testing::uiThreadAnswers());
    stockTakeRunQueued();  // the views before the import go
    EXPECT_TRUE(session.importing());
    const auto* busy = session.findChild<QWidget*>(QStringLiteral("import-busy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible());
    EXPECT_EQ(stockTakePressableButtons(session), 0);
    session.importCountFile();  // pressed again meanwhile: nothing new starts
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown, 0);
    gate.open();
    ASSERT_TRUE(testing::waitUntil([&] { return !session.importing(); }));
    stockTakeRunQueued();  // the busy views go
    EXPECT_FALSE(gate.passedOnTestThread());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(session.findChild<QWidget*>(QStringLiteral("import-busy")), nullptr);
    std::optional<double> counted;
    for (const StockTakeLine& l : session.state().lines())
        if (l.itemId == c.item) counted = l.countedQty;
    ASSERT_TRUE(counted);
    EXPECT_DOUBLE_EQ(*counted, 9);
    EXPECT_GT(stockTakePressableButtons(session), 0);
}

TEST(StockTakeScreens, ThePhysicalCountDialogSettlesWhatWasTyped) {
    Counting c;
    const InventoryContext context = c.context({"stock.take", "stock.take.close"});
    PhysicalCountDialog dialog(c.file.shared(), context, 1, kStockTakeInventory);
    dialog.resize(600, 500);
    stockTakeRunQueued();
    auto* field = dialog.findChild<AppTextField*>(QStringLiteral("count-%1").arg(c.item));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("30"));
    stockTakeKeepPicture(dialog, "physical_count");
    dialog.state().typeCount(c.item, "25");
    std::string asked;
    dialog.confirm = [&](const std::string& m) {
        asked = m;
        return true;
    };
    dialog.execute();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NE(asked.find("ستُسوّى 1 مادة"), std::string::npos);
    EXPECT_DOUBLE_EQ(queryDouble(c.file.db(), "SELECT qty FROM stock WHERE item_id = ?", {c.item}), 25);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// Leaving the counting tab saves what was typed and asks nothing; only a count that cannot be saved is
// asked about, and staying keeps it as typed. An untouched field, and one typed back to its stored count,
// leave nothing to save.
TEST(StockTakeScreens, LeavingTheCountingTabSavesTheTypedCountsFirst) {
    Counting c;
    const InventoryContext context = c.context({"stock.take", "cost.view"});
    const std::int64_t take = StockTakeService(&c.file.db(), context).createStockTake(std::nullopt, 1, c.w1);
    StockTakeSessionScreen session(c.file.shared(), context, 1, take, kStockTakeInventory);
    session.submitScan("628100");
    stockTakeRunQueued();
    ASSERT_EQ(session.state().lines().size(), 1u);
    const std::int64_t line = *session.state().lines()[0].id;
    std::vector<std::string> asked;
    bool leave = false;
    session.askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    const auto stored = [&] { return queryDouble(c.file.db(), "SELECT counted_qty FROM stock_take_lines WHERE id = ?", {line}); };

    EXPECT_FALSE(session.hasUnsavedChanges());
    EXPECT_TRUE(session.confirmLeave());
    session.state().typeCount(line, "5");
    session.state().typeCount(line, "1");  // back to the stored count
    EXPECT_FALSE(session.hasUnsavedChanges());
    EXPECT_TRUE(session.confirmLeave());
    EXPECT_TRUE(asked.empty());

    session.state().typeCount(line, "17");
    EXPECT_TRUE(session.hasUnsavedChanges());
    EXPECT_TRUE(session.confirmLeave());
    EXPECT_TRUE(asked.empty());
    EXPECT_DOUBLE_EQ(stored(), 17);
    EXPECT_FALSE(session.hasUnsavedChanges());

    session.state().typeCount(line, "1٧x");
    EXPECT_FALSE(session.confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في الجرد كمياتٌ لم تُحفظ — أتتركها؟");
    EXPECT_EQ(session.state().countedText(line), "1٧x");
    EXPECT_DOUBLE_EQ(stored(), 17);
    leave = true;
    EXPECT_TRUE(session.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_DOUBLE_EQ(stored(), 17);

    // A cost typed and not entered is saved on leaving too, as its Enter saves it.
    session.state().typeCount(line, "17");
    session.state().typeCost(line, "7.5");
    EXPECT_TRUE(session.hasUnsavedChanges());
    EXPECT_TRUE(session.confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_DOUBLE_EQ(queryDouble(c.file.db(), "SELECT unit_cost FROM stock_take_lines WHERE id = ?", {line}), 7.5);
    EXPECT_FALSE(session.hasUnsavedChanges());
    // The stored cost typed in another form is the same cost: nothing to save.
    session.state().typeCost(line, " 7.50");
    EXPECT_FALSE(session.hasUnsavedChanges());
}

}  // namespace
}  // namespace tesvar
