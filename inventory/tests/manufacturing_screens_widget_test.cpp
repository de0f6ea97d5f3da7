// The bills of materials and production orders screens as widgets: what they show and the buttons the
// rights allow.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>

#include "core/text/translation.h"
#include "inventory/screens/bom_screen.h"
#include "inventory/screens/production_screen.h"
#include "inventory/tests/manufacturing_fixture.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/form_controls.h"

namespace tesvar {
namespace {

using testing::ManufacturingFile;

const QColor kManufacturing(0x5C, 0x54, 0x70);

// The screens read their data in a queued call, and a redraw hands its old widgets to deferred deletion.
void manufacturingRunQueued() {
    // The first pass runs the queued load and frees the widgets its redraw replaced; the second
    // takes up whatever the first one posted. Deferred deletions are sent by name because
    // processEvents called outside a running event loop can leave them waiting, and old widgets
    // would then still be found by the lookups below.
    for (int pass = 0; pass < 2; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Visibility is asked relative to the root, so the texts are found even when the root itself was
// never shown, while labels on hidden parts are left out.
QStringList manufacturingLabelTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// Returns the first child of that type and name that is not hidden, or null when there is none. A
// test that expects a widget to be absent checks for the null.
template <class T>
T* manufacturingShown(QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>(name))
        if (!child->isHidden() && child->isVisibleTo(&root)) return child;
    return nullptr;
}

// Saves a picture only when the environment names a folder, so an ordinary run writes no files.
void manufacturingKeepPicture(QWidget& screen, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// The members are initialised in the order they are declared: the file first, then the items in
// it, then the bill that needs their ids. Moving the bill above the items would save it with ids
// not yet set. One run costs 2 × 15 + 1 × 10 for materials, 20 for wages and 50 fixed, 110 in all,
// or 27.50 for each of the 4 pieces made.
struct Bakery {
    ManufacturingFile file;
    std::int64_t product = file.addItem("P1", "كعك بالسمسم");
    std::int64_t flour = file.addItem("M1", "طحين", {{"avg_cost", 15.0}});
    std::int64_t sugar = file.addItem("M2", "سكر", {{"avg_cost", 10.0}});
    BillOfMaterials bom = [this] {
        BillOfMaterials b;
        b.code = "12";
        b.name = "كعك العيد";
        b.itemId = product;
        b.outQty = 4;
        b.fixedCost = 50;
        b.lines = {testing::materialLine(flour, 2), testing::materialLine(sugar, 1),
                   testing::expenseLine(kBomDirect, 20, "أجور العمال")};
        // saveBom fills in the id of the bill it is given, so the copy returned here carries the
        // id by which the tests look it up.
        file.service().saveBom(b);
        return b;
    }();
};

TEST(BomScreenWidget, ShowsTheListTheCardAndTheEstimate) {
    Bakery bakery;
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1200, 760);
    // The window owns the screen as its Qt parent. It is declared after the bakery and so
    // destroyed before it, which keeps the file alive for as long as the screen uses it.
    auto* screen = new BillsOfMaterialsScreen(bakery.file.shared(), bakery.file.context(), kManufacturing, &window);
    screen->resize(1200, 760);
    window.show();
    manufacturingRunQueued();
    ASSERT_FALSE(screen->state().loading());
    EXPECT_TRUE(manufacturingLabelTexts(*screen).contains(QStringLiteral("اختر نموذجاً أو أنشئ نموذجاً جديداً")));
    // With no bill shown there is nothing to save, so the button is there but disabled even though
    // the right is given.
    EXPECT_FALSE(manufacturingShown<QAbstractButton>(*screen, QStringLiteral("saveBom"))->isEnabled());

    // The list entry opens its bill from the keyboard as from a tap.
    auto* entry = manufacturingShown<QWidget>(*screen, QStringLiteral("bom-%1").arg(*bakery.bom.id));
    ASSERT_TRUE(entry);
    QTest::keyClick(entry, Qt::Key_Return);
    manufacturingRunQueued();
    ASSERT_TRUE(screen->state().shown());
    const QStringList texts = manufacturingLabelTexts(*screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("12 · ينتج: كعك بالسمسم"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("أجور العمال")));
    EXPECT_EQ(manufacturingShown<QLabel>(*screen, QStringLiteral("unitCost"))->text(), QStringLiteral("27.50"));
    EXPECT_EQ(manufacturingShown<QLabel>(*screen, QStringLiteral("total"))->text(), QStringLiteral("110.00"));
    EXPECT_TRUE(manufacturingShown<QAbstractButton>(*screen, QStringLiteral("saveBom"))->isEnabled());
    EXPECT_TRUE(manufacturingShown<QAbstractButton>(*screen, QStringLiteral("deleteBom"))->isEnabled());
    manufacturingKeepPicture(window, "bom-screen");
    // The shell finds the leave question by name before it closes the tab.
    EXPECT_GE(screen->metaObject()->indexOfMethod("confirmLeave()"), 0);
    EXPECT_FALSE(screen->hasUnsavedChanges());
    // The state is changed directly, without typing, so this checks the comparison with the saved
    // bill. The old name is put back afterwards so that the English picture shows the bill as
    // saved.
    screen->state().name = "كعك آخر";
    EXPECT_TRUE(screen->hasUnsavedChanges());
    screen->state().name = "كعك العيد";

    setUiLanguage("en");
    screen->refresh();
    manufacturingRunQueued();
    manufacturingKeepPicture(window, "bom-screen-en");
    // The language is not part of the screen and would carry over to the next test, where Arabic
    // texts are compared.
    setUiLanguage("ar");
}

TEST(BomScreenWidget, WithoutTheRightNothingCanBeWritten) {
    Bakery bakery;
    // This screen has no window and is never shown; the lookups still work because they ask for
    // visibility relative to the screen.
    BillsOfMaterialsScreen screen(bakery.file.shared(), bakery.file.context({.itemsEdit = false}), kManufacturing);
    manufacturingRunQueued();
    screen.state().showBom(*bakery.bom.id);
    // The bill was opened through the state, not through the list, so the widgets have to be
    // redrawn before their buttons are read.
    screen.refresh();
    manufacturingRunQueued();
    for (const char* name : {"newBom", "saveBom", "deleteBom"})
        EXPECT_FALSE(manufacturingShown<QAbstractButton>(screen, QString::fromLatin1(name))->isEnabled()) << name;
    // Adding a material changes only the card in memory, so it stays possible without the right to
    // write.
    EXPECT_TRUE(manufacturingShown<QAbstractButton>(screen, QStringLiteral("addMaterial"))->isEnabled());
}

TEST(ProductionScreenWidget, ShowsTheRunPanelAndTheOrders) {
    Bakery bakery;
    bakery.file.addWarehouse("1", "مستودع المواد الخام");
    bakery.file.addWarehouse("2", "مستودع الإنتاج");
    const auto order = bakery.file.addOrder(*bakery.bom.id, "7", "2026-03-01");
    // The figures are set by hand and do not follow from the bill, which would give 27.50 a piece.
    // Seeing 11.00 in the table therefore shows that the list reads the stored cost and does not
    // work it out again.
    bakery.file.db().execute("UPDATE prod_orders SET qty = 5, material_cost = 200, expense_cost = 350, total_cost = 550, "
                             "unit_cost = 11 WHERE id = ?",
                             {order});
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1200, 600);
    auto* screen = new ProductionOrdersScreen(bakery.file.shared(),
                                              bakery.file.context({}, {{"system.inventory_method", "perpetual"}}), 1,
                                              kManufacturing, &window);
    screen->resize(1200, 600);
    window.show();
    manufacturingRunQueued();
    ASSERT_FALSE(screen->state().loading());
    auto* table = manufacturingShown<QTableWidget>(*screen, QStringLiteral("orders"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 1);
    // The table is captured by reference, so once the variable is pointed at the redrawn table
    // below, the same lambda reads the new one. It looks at the first row.
    auto cellText = [&](int column) { return qobject_cast<QLabel*>(table->cellWidget(0, column))->text(); };
    EXPECT_EQ(cellText(2), QStringLiteral("كعك العيد"));
    EXPECT_EQ(cellText(3), QStringLiteral("كعك بالسمسم"));
    EXPECT_EQ(cellText(7), QStringLiteral("550.00"));
    EXPECT_EQ(cellText(8), QStringLiteral("11.00"));
    EXPECT_FALSE(manufacturingShown<QWidget>(*screen, QStringLiteral("costCenter"))) << "cost centres are off";
    manufacturingKeepPicture(window, "production-screen");

    // Loading has proposed both warehouses but no bill is chosen yet, so the run is refused, and
    // the button must stay usable for another try.
    screen->runProductionFromScreen();
    manufacturingRunQueued();
    ASSERT_TRUE(MessageArea::of(screen)->current());
    EXPECT_EQ(MessageArea::of(screen)->current()->text, "حدّد النموذج والمستودعين");
    EXPECT_TRUE(manufacturingShown<QAbstractButton>(*screen, QStringLiteral("run"))->isEnabled());

    // A real run from the panel: the order is listed first.
    bakery.file.setStock(bakery.flour, screen->state().materialWarehouseId.value(), 10, 15);
    bakery.file.setStock(bakery.sugar, screen->state().materialWarehouseId.value(), 10, 10);
    // Under the perpetual method a run is also booked, so the accounts are in place before it
    // starts.
    bakery.file.addAccount("1232", "المخزون");
    bakery.file.addAccount("63", "نفقات التصنيع");
    screen->state().bomId = bakery.bom.id;
    screen->runProductionFromScreen();
    manufacturingRunQueued();
    EXPECT_EQ(MessageArea::of(screen)->current()->text, "حدّد النموذج والمستودعين") << "the earlier message is still on screen";
    // Messages wait in a queue, so the success message can be read only after the refusal before
    // it is moved on.
    MessageArea::of(screen)->advance();
    EXPECT_EQ(MessageArea::of(screen)->current()->text, "نُفّذ أمر التشغيل: صُرفت المواد وأُدخل الإنتاج التام بتكلفته");
    // The redraw replaced the table and the old pointer must not be used again, so it is looked up
    // anew.
    table = manufacturingShown<QTableWidget>(*screen, QStringLiteral("orders"));
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cellText(8), QStringLiteral("27.50"));
    manufacturingKeepPicture(window, "production-screen-after-run");
    setUiLanguage("en");
    screen->refresh();
    manufacturingRunQueued();
    manufacturingKeepPicture(window, "production-screen-en");
    setUiLanguage("ar");
}

// An order chosen or typed on the run panel and not run is asked about before the tab goes; the first load's
// proposal, a count typed back, or an order just run asks nothing.
TEST(ProductionScreenWidget, LeavingAnOrderNotRunAsksFirst) {
    Bakery bakery;
    bakery.file.addWarehouse("1", "مستودع المواد الخام");
    bakery.file.addWarehouse("2", "مستودع الإنتاج");
    QWidget window;
    auto* screen = new ProductionOrdersScreen(bakery.file.shared(),
                                              bakery.file.context({}, {{"system.inventory_method", "perpetual"}}), 1,
                                              kManufacturing, &window);
    window.show();
    // Asked before the queued load has run, when the panel has no proposal to compare with.
    EXPECT_FALSE(screen->hasUnsavedChanges());  // still loading
    manufacturingRunQueued();
    ASSERT_FALSE(screen->state().loading());
    std::vector<std::string> asked;
    bool leave = false;
    // Stands in for the question to the user: it records the message and gives the answer held in
    // the variable, so no dialog opens and the test can switch from staying to leaving.
    screen->askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    EXPECT_FALSE(screen->hasUnsavedChanges());
    EXPECT_TRUE(screen->confirmLeave());
    auto* runs = manufacturingShown<QLineEdit>(*screen, QStringLiteral("runs"));
    ASSERT_TRUE(runs);
    const auto type = [&](const QString& text) {
        runs->setText(text);
        // setText does not emit textEdited, which Qt keeps for edits by the user, so the signal is
        // sent by hand to reach the screen as typing would.
        emit runs->textEdited(text);
    };
    type(QStringLiteral("3"));
    // Back at the starting count of 1 nothing differs, so no question is asked: what counts is the
    // value, not that the field was touched.
    type(QStringLiteral("1"));
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_TRUE(asked.empty());

    screen->state().bomId = bakery.bom.id;
    type(QStringLiteral("2"));
    EXPECT_TRUE(screen->hasUnsavedChanges());
    EXPECT_FALSE(screen->confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في أمر التشغيل اختياراتٌ لم تُنفَّذ — أتتركها؟");
    // Staying keeps what was typed.
    EXPECT_EQ(screen->state().runsText, "2");
    leave = true;
    // A yes lets the tab go but clears nothing: the bill and the count of 2 are still there for
    // the run below, which takes 4 of flour and 2 of sugar.
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    bakery.file.setStock(bakery.flour, screen->state().materialWarehouseId.value(), 10, 15);
    bakery.file.setStock(bakery.sugar, screen->state().materialWarehouseId.value(), 10, 10);
    bakery.file.addAccount("1232", "المخزون");
    bakery.file.addAccount("63", "نفقات التصنيع");
    screen->runProductionFromScreen();
    manufacturingRunQueued();
    EXPECT_EQ(bakery.file.count("SELECT COUNT(*) FROM prod_orders"), 1);
    // The choices just run become the new starting point, so the question does not come up, and
    // the count of questions stays at 2.
    EXPECT_FALSE(screen->hasUnsavedChanges());
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
}  // namespace tesvar
