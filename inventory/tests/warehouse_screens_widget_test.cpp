// The warehouse screens as widgets: the warehouses directory, the stock card in its screen and dialog, the
// balances dialog and the cost adjustment dialog — what they show, what the rights allow, and the refusals
// that reach the user as toasts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "inventory/screens/cost_adjust_dialog.h"
#include "inventory/screens/item_movement_screen.h"
#include "inventory/screens/warehouse_balances.h"
#include "inventory/screens/warehouses_screen.h"
#include "inventory/tests/warehouse_fixture.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/data_table_view.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/pickers.h"

namespace tesvar {
namespace {

using testing::addMove;
using testing::addStock;
using testing::addWarehouse;
using testing::CatalogueFile;
using testing::contextWith;
using testing::Rights;

const QColor kInventory(0x1B, 0x6E, 0x4B);

void runQueued() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

template <class T>
T* shown(QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>(name))
        if (!child->isHidden() && child->isVisibleTo(&root)) return child;
    return nullptr;
}

QStringList labelTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

std::string shownToast(QWidget& screen) {
    const ToastMessage* toast = MessageArea::of(&screen)->current();
    return toast ? toast->text : std::string();
}

// What typing does to a field: its text changes and it reports the edit.
void typeInto(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
}

void keepPicture(QWidget& screen, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST(WarehousesScreenWidget, ShowsTheTreeAndTheCardAndSavesThroughTheButtons) {
    CatalogueFile file;
    const std::int64_t main = addWarehouse(file, {.code = "1", .name = "مخزن المواد الأولية"});
    addWarehouse(file, {.code = "11", .name = "رف الأقمشة", .parent = main});
    addWarehouse(file, {.code = "5", .name = "مخزن بضاعة في الطريق", .type = "transit"});
    addStock(file, file.addItem("P1", "قماش"), main, 40, 12.5);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 620);
    auto* screen = new WarehousesScreen(file.shared(), contextWith(file), kInventory, &window);
    screen->resize(1100, 620);
    window.show();
    runQueued();
    ASSERT_FALSE(screen->state().loading());
    EXPECT_TRUE(labelTexts(*screen).contains(QStringLiteral("اختر مستودعاً من الشجرة")));
    EXPECT_FALSE(shown<QAbstractButton>(*screen, "save")->isEnabled());
    auto* tree = shown<TreeView>(*screen, "warehousesTree");
    ASSERT_TRUE(tree);
    tree->clickRow(0);
    runQueued();
    ASSERT_TRUE(screen->state().card());
    EXPECT_EQ(screen->state().card()->id, main);
    EXPECT_EQ(shown<QLineEdit>(*screen, "name")->text(), QStringLiteral("مخزن المواد الأولية"));
    EXPECT_EQ(shown<QLabel>(*screen, "stockValue")->text(), QStringLiteral("500.00"));
    EXPECT_TRUE(shown<QAbstractButton>(*screen, "delete")->isEnabled());
    keepPicture(window, "warehouses-screen");

    // A delete the file refuses: the warehouse has a sub-warehouse.
    screen->confirmDelete = [](const std::string&) { return true; };
    screen->deleteShown();
    runQueued();
    EXPECT_EQ(shownToast(*screen), "لا يمكن الحذف: للمستودع مستودعات فرعية");
    MessageArea::of(screen)->advance();

    screen->newWarehouse(true);
    runQueued();
    typeInto(shown<QLineEdit>(*screen, "code"), QStringLiteral("12"));
    typeInto(shown<QLineEdit>(*screen, "name"), QStringLiteral("رف الخيوط"));
    typeInto(shown<QLineEdit>(*screen, "keeper"), QStringLiteral("سالم"));
    screen->save();
    runQueued();
    EXPECT_EQ(shownToast(*screen), "تم الحفظ");
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM warehouses WHERE code = '12' AND parent_id = ? AND keeper = 'سالم'", {main}), 1);
}

TEST(WarehousesScreenWidget, AReaderSeesNoStockValueAndCannotEdit) {
    CatalogueFile file;
    addWarehouse(file, {.code = "1", .name = "أ"});
    Rights reader;
    reader.keys = {"warehouses.view"};
    WarehousesScreen screen(file.shared(), contextWith(file, reader), kInventory);
    runQueued();
    screen.state().showWarehouse(warehouseFromRow(file.db().query("SELECT * FROM warehouses").front()));
    screen.refresh();
    screen.show();
    runQueued();
    EXPECT_EQ(shown<QLabel>(screen, "stockValue"), nullptr);
    EXPECT_FALSE(shown<QLineEdit>(screen, "name")->isEnabled());
    EXPECT_FALSE(shown<QAbstractButton>(screen, "new")->isEnabled());
    EXPECT_TRUE(shown<QAbstractButton>(screen, "refresh")->isEnabled());
}

class StockCardWidget : public ::testing::Test {
protected:
    void SetUp() override {
        w1 = addWarehouse(file, {.code = "1", .name = "الرئيسي"});
        w2 = addWarehouse(file, {.code = "2", .name = "الفرع"});
        item = file.addItem("P1", "أرز بسمتي", {{"unit1", "كيس"}, {"barcode1", "6281000001"}, {"avg_cost", 12.0}});
        // The card opens on this year: three moves before it, the others in it.
        const int year = std::stoi(todayIsoDate().substr(0, 4));
        for (int i = 0; i < 620; ++i)
            addMove(file, {.date = i < 3 ? std::to_string(year - 1) + "-12-01" : std::to_string(year) + "-01-0" + std::to_string(1 + i % 9), .item = item,
                           .warehouse = i % 2 ? w1 : w2, .in = i % 4 == 0 ? 0.0 : 3.0, .out = i % 4 == 0 ? 2.0 : 0.0,
                           .type = i % 4 == 0 ? "sale" : "purchase", .unitCost = 12});
        addStock(file, item, w1, 50, 12);
        addStock(file, item, w2, 20, 12);
    }
    CatalogueFile file;
    std::int64_t w1 = 0, w2 = 0, item = 0;
};

TEST_F(StockCardWidget, TheScreenShowsThePickedItemsCardAndPagesTheRows) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1180, 660);
    auto* screen = new ItemMovementScreen(file.shared(), contextWith(file), kInventory, &window);
    screen->resize(1180, 660);
    window.show();
    runQueued();
    EXPECT_TRUE(shown<QWidget>(*screen, "empty"));
    Item picked;
    picked.id = item;
    screen->pickItem(picked);
    runQueued();
    ItemStockCard* card = screen->card();
    ASSERT_TRUE(card);
    ASSERT_TRUE(testing::waitUntil([&] { return !card->state().loading(); }));
    testing::settleBackground();
    runQueued();
    EXPECT_EQ(shown<QLabel>(*screen, "itemLabel")->text(), QStringLiteral("P1 · أرز بسمتي"));
    auto* table = shown<DataTableView>(*card, "movesTable");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->loadedRows(), 1 + ItemStockCardState::kPageSize);
    const ItemStockCardState& s = card->state();
    EXPECT_EQ(shown<QLabel>(*card, "summary")->text().toStdString(), s.summaryText());
    EXPECT_TRUE(shown<QPushButton>(*card, "print")->isEnabled());
    keepPicture(window, "item-movement-screen");

    std::optional<StockCardPrintout> printed;
    card->printer = [&](const StockCardPrintout& p) { printed = p; };
    card->printItemStockCard();
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->rows.size(), 1u + 617u);
    EXPECT_EQ(table->model()->loadedRows(), 1 + 617);
    EXPECT_TRUE(stockCardPrintoutHtml(*printed).contains(QStringLiteral("كشف حركة مادة")));

    // A period typed wrong is refused and the card stays.
    typeInto(shown<QLineEdit>(*card, "from"), QStringLiteral("2025-02-31"));
    card->loadItemStockCard();
    runQueued();
    while (MessageArea::of(card)->waiting() > 0) MessageArea::of(card)->advance();
    EXPECT_EQ(shownToast(*card), invalidDateMessage("2025-02-31"));
    EXPECT_FALSE(card->state().loading());

    shown<QPushButton>(*screen, "anotherItem")->click();
    runQueued();
    EXPECT_EQ(screen->card(), nullptr);
}

TEST_F(StockCardWidget, TheDialogCardShowsTheHeaderAndTheBalancesDialogThePanel) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    ItemStockCard card(file.shared(), contextWith(file), item, kInventory, true, &window);
    card.resize(1180, 660);
    window.resize(1180, 660);
    window.show();
    runQueued();
    ASSERT_TRUE(testing::waitUntil([&] { return !card.state().loading(); }));
    testing::settleBackground();
    runQueued();
    EXPECT_EQ(shown<QLabel>(card, "cardTitle")->text(), QStringLiteral("P1 — أرز بسمتي"));
    EXPECT_EQ(shown<QLabel>(card, "currentStock")->text(), QStringLiteral("المخزون الحالي: 70"));
    EXPECT_EQ(shown<QLabel>(card, "warehousesLine")->text(), QStringLiteral("الرئيسي: 50  ·  الفرع: 20"));
    keepPicture(window, "item-movement-dialog");

    WarehouseBalancesDialog dialog(file.shared(), contextWith(file), w1, kInventory);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    runQueued();
    EXPECT_TRUE(shown<QLabel>(dialog, "hint"));
    Item picked;
    picked.id = item;
    dialog.chooseItem(picked);
    runQueued();
    EXPECT_EQ(shown<QLabel>(dialog, "itemTitle")->text(), QStringLiteral("P1  ·  أرز بسمتي"));
    auto* panel = shown<WarehouseStockPanel>(dialog, "warehouse-stock-panel");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->state().lines().size(), 2u);
    EXPECT_EQ(panel->state().lines().front().warehouse, "الرئيسي");
    EXPECT_EQ(shown<QLabel>(*panel, "total")->text(), QStringLiteral("الإجمالي: 70 كيس"));
    keepPicture(dialog, "warehouse-balances");
}

TEST_F(StockCardWidget, AFailedReadEndsTheLoadingWithItsMessage) {
    file.db().execute("DROP TABLE stock_moves");
    ItemStockCard card(file.shared(), contextWith(file), item, kInventory, false);
    card.show();
    runQueued();
    ASSERT_TRUE(testing::waitUntil([&] { return !card.state().loading(); }));
    testing::settleBackground();
    runQueued();
    ASSERT_TRUE(card.state().error().has_value());
    EXPECT_EQ(card.state().error()->rfind("DbException", 0), std::string::npos) << *card.state().error();
    EXPECT_EQ(shown<QProgressBar>(card, "loading"), nullptr);
}

TEST(CostAdjustWidget, TheDialogEnablesTheButtonOnlyForACostAndTheAdjustmentReloadsTheCard) {
    CatalogueFile file;
    const std::int64_t w = addWarehouse(file, {.code = "1", .name = "الرئيسي"});
    const std::int64_t id = file.addItem("P1", "أرز", {{"unit1", "كيس"}, {"avg_cost", 5.0}});
    addStock(file, id, w, 10, 5);
    Item item;
    item.id = id;
    item.name = "أرز";
    item.unit1 = "كيس";
    item.avg_cost = 5;
    item.notes = "تعديل لم يُحفظ";
    CostAdjustDialog dialog(CostAdjustDialogState(item, 10, false, [](double c) { return (c - 5) * 10; }), kInventory);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    runQueued();
    EXPECT_EQ(shown<QLineEdit>(dialog, "item-cost-new")->text(), QStringLiteral("5"));
    typeInto(shown<QLineEdit>(dialog, "item-cost-new"), QStringLiteral("-1"));
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    typeInto(shown<QLineEdit>(dialog, "item-cost-new"), QStringLiteral("7.5"));
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    EXPECT_EQ(shown<QLabel>(dialog, "difference")->text(), QStringLiteral("فرق قيمة المخزون: 25.00"));
    keepPicture(dialog, "cost-adjust-dialog");

    QWidget card;
    Rows stock = file.db().query("SELECT warehouse_id, qty, avg_cost FROM stock");
    const bool changed = openCostAdjustDialog(&card, file.shared(), contextWith(file), item, stock, 1, kInventory,
                                              [](CostAdjustDialogState&) { return std::optional<double>(7.5); });
    EXPECT_TRUE(changed);
    EXPECT_DOUBLE_EQ(item.avg_cost, 7.5);
    EXPECT_EQ(item.notes, std::optional<std::string>("تعديل لم يُحفظ"));
    EXPECT_EQ(shownToast(card), "عُدّلت تكلفةُ أرز إلى 7.50");

    Rights viewer;
    viewer.keys = {"cost.view"};
    std::unique_ptr<QWidget> row(itemCostRow(item, contextWith(file, viewer), [] {}));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<QLabel*>("item-cost-value"));
    EXPECT_FALSE(row->findChild<QPushButton*>("item-cost-adjust"));
    Rights none;
    none.keys = {};
    EXPECT_EQ(itemCostRow(item, contextWith(file, none), [] {}), nullptr);
}

}  // namespace
}  // namespace tesvar
