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
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>
#include <QTest>

#include <cstdlib>
#include <functional>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/testing/temp_folder.h"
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

// Accent colour handed to each screen, card and dialog built here. No expectation reads it, so
// another colour would not change a result.
const QColor kWarehouseInventory(0x1B, 0x6E, 0x4B);

// Runs what the widgets have put off. processEvents alone leaves deleteLater objects alive when no
// event loop is running, so their DeferredDelete events are sent by hand. Three passes let work
// queued by one pass be handled by the next.
void warehouseRunQueued() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Finds the first child of that type and object name that is not hidden up to the root.
// isVisibleTo asks about the parents between the two, so it works even when the root itself is not
// on screen. Null means absent or hidden, which lets a test use it to prove that something is not
// shown.
template <class T>
T* warehouseShown(QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>(name))
        if (!child->isHidden() && child->isVisibleTo(&root)) return child;
    return nullptr;
}

// Collects the text of the visible, non-empty labels, for wording that is checked without relying
// on an object name.
QStringList warehouseLabelTexts(QWidget& root) {
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>())
        if (l->isVisibleTo(&root) && !l->text().isEmpty()) out << l->text();
    return out;
}

// The text of the toast now on show, or an empty string when there is none. It does not remove the
// toast, so a test that expects a second one advances the area first.
std::string warehouseShownToast(QWidget& screen) {
    const ToastMessage* toast = MessageArea::of(&screen)->current();
    return toast ? toast->text : std::string();
}

// What typing does to a field: its text changes and it reports the edit.
void typeInto(QLineEdit* field, const QString& text) {
    // setText raises textChanged but never textEdited, which Qt keeps for the user's own typing.
    // The signal is therefore emitted by hand after the text is in place, so a slot that reads the
    // field sees the new value.
    field->setText(text);
    emit field->textEdited(text);
}

// Writes a PNG of the widget only when TESVAR_SHOT_DIR is set. In an ordinary run it does nothing,
// and no test depends on the picture.
void warehouseKeepPicture(QWidget& screen, const char* name) {
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR")) screen.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

// Walks one screen through its states: nothing picked, a warehouse picked, a delete refused, and a
// sub-warehouse created and saved.
TEST(WarehousesScreenWidget, ShowsTheTreeAndTheCardAndSavesThroughTheButtons) {
    CatalogueFile file;
    const std::int64_t main = addWarehouse(file, {.code = "1", .name = "مخزن المواد الأولية"});
    addWarehouse(file, {.code = "11", .name = "رف الأقمشة", .parent = main});
    addWarehouse(file, {.code = "5", .name = "مخزن بضاعة في الطريق", .type = "transit"});
    // The stock value shown later comes from this balance: 40 × 12.5 = 500.00.
    addStock(file, file.addItem("P1", "قماش"), main, 40, 12.5);
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1100, 620);
    // The window owns the screen as its parent and deletes it at the end of the test, so there is
    // no delete here.
    auto* screen = new WarehousesScreen(file.shared(), contextWith(file), kWarehouseInventory, &window);
    screen->resize(1100, 620);
    window.show();
    warehouseRunQueued();
    ASSERT_FALSE(screen->state().loading());
    EXPECT_TRUE(warehouseLabelTexts(*screen).contains(QStringLiteral("اختر مستودعاً من الشجرة")));
    // With no card on show there is nothing to save, so the button exists but is disabled.
    EXPECT_FALSE(warehouseShown<QAbstractButton>(*screen, "save")->isEnabled());
    auto* tree = warehouseShown<TreeView>(*screen, "warehousesTree");
    ASSERT_TRUE(tree);
    // The first row is the warehouse with code 1, as the id check below confirms. The card is
    // filled only after the queued work has run.
    tree->clickRow(0);
    warehouseRunQueued();
    ASSERT_TRUE(screen->state().card());
    EXPECT_EQ(screen->state().card()->id, main);
    EXPECT_EQ(warehouseShown<QLineEdit>(*screen, "name")->text(), QStringLiteral("مخزن المواد الأولية"));
    EXPECT_EQ(warehouseShown<QLabel>(*screen, "stockValue")->text(), QStringLiteral("500.00"));
    // The button is enabled although this warehouse has a sub-warehouse. The obstacle is found
    // only when the delete is tried.
    EXPECT_TRUE(warehouseShown<QAbstractButton>(*screen, "delete")->isEnabled());
    warehouseKeepPicture(window, "warehouses-screen");

    // A delete the file refuses: the warehouse has a sub-warehouse.
    screen->confirmDelete = [](const std::string&) { return true; };
    // The confirmation has just been replaced by one that answers yes, so no dialog opens and the
    // refusal comes from the delete itself.
    screen->deleteShown();
    warehouseRunQueued();
    EXPECT_EQ(warehouseShownToast(*screen), "لا يمكن الحذف: للمستودع مستودعات فرعية");
    // Takes the refusal off the screen, otherwise the check after the save would still read this
    // toast.
    MessageArea::of(screen)->advance();

    // With true the new card goes under the warehouse on show. The final query proves it by asking
    // for parent_id equal to the main warehouse.
    screen->newWarehouse(true);
    warehouseRunQueued();
    typeInto(warehouseShown<QLineEdit>(*screen, "code"), QStringLiteral("12"));
    typeInto(warehouseShown<QLineEdit>(*screen, "name"), QStringLiteral("رف الخيوط"));
    typeInto(warehouseShown<QLineEdit>(*screen, "keeper"), QStringLiteral("سالم"));
    screen->save();
    warehouseRunQueued();
    EXPECT_EQ(warehouseShownToast(*screen), "تم الحفظ");
    // The toast only says that the save succeeded. This reads the row back, with the typed keeper
    // and the parent in it.
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM warehouses WHERE code = '12' AND parent_id = ? AND keeper = 'سالم'", {main}), 1);
}

// A card changed and not saved is asked about before the tab goes; a warehouse only picked, a new card left
// empty, a field typed back, or a card just saved asks nothing.
TEST(WarehousesScreenWidget, LeavingAnUnsavedCardAsksFirst) {
    CatalogueFile file;
    addWarehouse(file, {.code = "1", .name = "الرئيسي"});
    QWidget window;
    auto* screen = new WarehousesScreen(file.shared(), contextWith(file), kWarehouseInventory, &window);
    screen->resize(1100, 620);
    window.show();
    warehouseRunQueued();
    // Each question is recorded and answered with the current value of leave, so the test can
    // count the questions and change the answer halfway.
    std::vector<std::string> asked;
    bool leave = false;
    screen->askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    // No card has been picked yet, so leaving is allowed without a question.
    EXPECT_TRUE(screen->confirmLeave());
    warehouseShown<TreeView>(*screen, "warehousesTree")->clickRow(0);
    warehouseRunQueued();
    ASSERT_TRUE(screen->state().card());
    EXPECT_FALSE(screen->hasUnsavedChanges());
    typeInto(warehouseShown<QLineEdit>(*screen, "keeper"), QStringLiteral("سالم"));
    // Typing a keeper and clearing it again brings the field back to its stored empty value. The
    // card counts as unchanged because its content is compared, not because nothing was typed.
    typeInto(warehouseShown<QLineEdit>(*screen, "keeper"), QString());
    EXPECT_TRUE(screen->confirmLeave());
    screen->newWarehouse(false);
    warehouseRunQueued();
    EXPECT_TRUE(screen->confirmLeave());
    // Covers the three confirmLeave calls so far: no card, a card typed back to its stored state,
    // and an empty new card.
    EXPECT_TRUE(asked.empty());

    typeInto(warehouseShown<QLineEdit>(*screen, "code"), QStringLiteral("2"));
    typeInto(warehouseShown<QLineEdit>(*screen, "name"), QStringLiteral("الفرعي"));
    EXPECT_TRUE(screen->hasUnsavedChanges());
    // The answer is no, so leaving is refused after exactly one question, and the typed name must
    // still be in its field.
    EXPECT_FALSE(screen->confirmLeave());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "في بطاقة المستودع تعديلٌ لم يُحفظ — أتتركه؟");
    EXPECT_EQ(warehouseShown<QLineEdit>(*screen, "name")->text(), QStringLiteral("الفرعي"));
    leave = true;
    // A yes allows leaving but does not clear the card, since the save below still writes the
    // typed code and name.
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked.size(), 2u);

    screen->save();
    warehouseRunQueued();
    EXPECT_EQ(file.count("SELECT COUNT(*) FROM warehouses WHERE code = '2' AND name = 'الفرعي'"), 1);
    EXPECT_FALSE(screen->hasUnsavedChanges());
    EXPECT_TRUE(screen->confirmLeave());
    // The count stays at two: after the save the card matches what is stored, so the confirmLeave
    // just above asked nothing.
    EXPECT_EQ(asked.size(), 2u);
}

// An address and a keeper typed on one warehouse, then another chosen in the tree (or a new one started, or
// the tree read again): asked first; a no keeps the card as typed, a yes shows the other warehouse.
TEST(WarehousesScreenWidget, ChoosingAnotherWarehouseAsksAboutTheTypedCard) {
    CatalogueFile file;
    addWarehouse(file, {.code = "1", .name = "الرئيسي"});
    addWarehouse(file, {.code = "2", .name = "الفرعي"});
    QWidget window;
    auto* screen = new WarehousesScreen(file.shared(), contextWith(file), kWarehouseInventory, &window);
    screen->resize(1100, 620);
    window.show();
    warehouseRunQueued();
    std::vector<std::string> asked;
    bool leave = false;
    screen->askLeave = [&](const std::string& message) {
        asked.push_back(message);
        return leave;
    };
    warehouseShown<TreeView>(*screen, "warehousesTree")->clickRow(0);
    warehouseRunQueued();
    ASSERT_TRUE(screen->state().card());
    // The id of the warehouse being edited. Each refused swap below must leave this same card on
    // show.
    const auto shown = screen->state().card()->id;
    typeInto(warehouseShown<QLineEdit>(*screen, "address"), QStringLiteral("الرياض — حي النسيم"));
    typeInto(warehouseShown<QLineEdit>(*screen, "keeper"), QStringLiteral("سالم"));
    // Three ways to lose the typed card: another row, a new card, and a reload. They are wrapped
    // in std::function because each lambda has its own type and the list needs a single one.
    for (const auto& swap : {std::function<void()>([&] { warehouseShown<TreeView>(*screen, "warehousesTree")->clickRow(1); }),
                             std::function<void()>([&] { screen->newWarehouse(false); }),
                             std::function<void()>([&] { screen->reload(); })}) {
        // Emptied on each round, so a size of one means that this swap asked exactly once.
        asked.clear();
        swap();
        warehouseRunQueued();
        EXPECT_EQ(asked.size(), 1u);
        ASSERT_TRUE(screen->state().card());
        EXPECT_EQ(screen->state().card()->id, shown);
        // Checks the fields as well as the id, because a reload that kept the warehouse but filled
        // the card again from the database would lose the typing.
        EXPECT_EQ(warehouseShown<QLineEdit>(*screen, "address")->text(), QStringLiteral("الرياض — حي النسيم"));
        EXPECT_EQ(warehouseShown<QLineEdit>(*screen, "keeper")->text(), QStringLiteral("سالم"));
    }
    // Now the answer is yes: the second warehouse replaces the card and its own empty keeper
    // shows, not the one typed on the first.
    leave = true;
    warehouseShown<TreeView>(*screen, "warehousesTree")->clickRow(1);
    warehouseRunQueued();
    ASSERT_TRUE(screen->state().card());
    EXPECT_NE(screen->state().card()->id, shown);
    EXPECT_TRUE(warehouseShown<QLineEdit>(*screen, "keeper")->text().isEmpty());
}

// A user who holds only warehouses.view gets the card read-only. The stock value is not shown at
// all, while the name field and the new button stay visible but disabled.
TEST(WarehousesScreenWidget, AReaderSeesNoStockValueAndCannotEdit) {
    CatalogueFile file;
    addWarehouse(file, {.code = "1", .name = "أ"});
    Rights reader;
    reader.keys = {"warehouses.view"};
    WarehousesScreen screen(file.shared(), contextWith(file, reader), kWarehouseInventory);
    warehouseRunQueued();
    // The record is put into the state directly instead of through a click in the tree, so refresh
    // has to be called for the widgets to follow it.
    screen.state().showWarehouse(warehouseFromRow(file.db().query("SELECT * FROM warehouses").front()));
    screen.refresh();
    screen.show();
    warehouseRunQueued();
    // Null here means that no visible label has that name, so the reader is not even shown an
    // empty value.
    EXPECT_EQ(warehouseShown<QLabel>(screen, "stockValue"), nullptr);
    EXPECT_FALSE(warehouseShown<QLineEdit>(screen, "name")->isEnabled());
    EXPECT_FALSE(warehouseShown<QAbstractButton>(screen, "new")->isEnabled());
    EXPECT_TRUE(warehouseShown<QAbstractButton>(screen, "refresh")->isEnabled());
}

// One item with 620 moves and a balance in each of two warehouses, enough to make the card page
// its rows. The balances are set separately from the moves.
class StockCardWidget : public ::testing::Test {
protected:
    void SetUp() override {
        w1 = addWarehouse(file, {.code = "1", .name = "الرئيسي"});
        w2 = addWarehouse(file, {.code = "2", .name = "الفرع"});
        item = file.addItem("P1", "أرز بسمتي", {{"unit1", "كيس"}, {"barcode1", "6281000001"}, {"avg_cost", 12.0}});
        // The card opens on this year up to today: three moves before it, the others in it (in its first days,
        // none after today, so the card holds them on the 1st of January too).
        const std::string today = todayIsoDate();
        // The year is taken from today, so the moves stay inside the card's default period
        // whenever the tests run.
        const int year = std::stoi(today.substr(0, 4));
        // Moves 0 to 2 fall in December of last year, leaving 617 in the period. Every fourth move
        // is a sale of 2 and the others are purchases of 3; odd moves go to the first warehouse
        // and even ones to the second. ISO dates sort as text, so std::min caps a date at today:
        // on 3 January a move meant for the 9th gets the 3rd.
        for (int i = 0; i < 620; ++i)
            addMove(file, {.date = i < 3 ? std::to_string(year - 1) + "-12-01"
                                         : std::min(today, std::to_string(year) + "-01-0" + std::to_string(1 + i % 9)),
                           .item = item,
                           .warehouse = i % 2 ? w1 : w2, .in = i % 4 == 0 ? 0.0 : 3.0, .out = i % 4 == 0 ? 2.0 : 0.0,
                           .type = i % 4 == 0 ? "sale" : "purchase", .unitCost = 12});
        // The moves net 465 × 3 − 155 × 2 = 1085, while the balances are 50 and 20. A header that
        // shows 70 therefore comes from the balances and not from the moves.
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
    auto* screen = new ItemMovementScreen(file.shared(), contextWith(file), kWarehouseInventory, &window);
    screen->resize(1180, 660);
    window.show();
    warehouseRunQueued();
    EXPECT_TRUE(warehouseShown<QWidget>(*screen, "empty"));
    // Only the id is filled in. The label expected below has the code and the name, so they have
    // to be looked up from it.
    Item picked;
    picked.id = item;
    screen->pickItem(picked);
    warehouseRunQueued();
    ItemStockCard* card = screen->card();
    ASSERT_TRUE(card);
    // The card may still be reading after the queued events have run, so the test waits for
    // loading to end, lets background work settle, and then runs the updates which that queued.
    ASSERT_TRUE(testing::waitUntil([&] { return !card->state().loading(); }));
    testing::settleBackground();
    warehouseRunQueued();
    EXPECT_EQ(warehouseShown<QLabel>(*screen, "itemLabel")->text(), QStringLiteral("P1 · أرز بسمتي"));
    auto* table = warehouseShown<DataTableView>(*card, "movesTable");
    ASSERT_TRUE(table);
    // At first only one page of moves is loaded, plus one row that is not a move of the period.
    EXPECT_EQ(table->model()->loadedRows(), 1 + ItemStockCardState::kPageSize);
    const ItemStockCardState& s = card->state();
    EXPECT_EQ(warehouseShown<QLabel>(*card, "summary")->text().toStdString(), s.summaryText());
    EXPECT_TRUE(warehouseShown<QPushButton>(*card, "print")->isEnabled());
    warehouseKeepPicture(window, "item-movement-screen");

    std::optional<StockCardPrintout> printed;
    // Takes the printout that would otherwise go to a printer, so its content can be checked.
    card->printer = [&](const StockCardPrintout& p) { printed = p; };
    card->printItemStockCard();
    ASSERT_TRUE(printed);
    // Printing takes the whole period and not just the page on show: the 617 moves of this year
    // plus the one extra row.
    EXPECT_EQ(printed->rows.size(), 1u + 617u);
    // The remaining rows were also loaded into the table, so what is on screen matches what was
    // printed.
    EXPECT_EQ(table->model()->loadedRows(), 1 + 617);
    EXPECT_TRUE(stockCardPrintoutHtml(*printed).contains(QStringLiteral("كشف حركة مادة")));

    // A period typed wrong is refused and the card stays.
    typeInto(warehouseShown<QLineEdit>(*card, "from"), QStringLiteral("2025-02-31"));
    // February has no 31st day, so the text has the right shape but names no date. The load is
    // refused before any reading starts, which is why loading is false below.
    card->loadItemStockCard();
    warehouseRunQueued();
    while (MessageArea::of(card)->waiting() > 0) MessageArea::of(card)->advance();
    // Earlier toasts may still be in the queue. The loop above moves past them so that the newest
    // one, the refusal, is compared.
    EXPECT_EQ(warehouseShownToast(*card), invalidDateMessage("2025-02-31"));
    EXPECT_FALSE(card->state().loading());

    warehouseShown<QPushButton>(*screen, "anotherItem")->click();
    warehouseRunQueued();
    // Choosing another item drops the card, so the pointer taken from card() earlier must not be
    // used from here on.
    EXPECT_EQ(screen->card(), nullptr);
}

TEST_F(StockCardWidget, TheDialogCardShowsTheHeaderAndTheBalancesDialogThePanel) {
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    // Declared after the window, so it is destroyed first and removes itself from its parent. In
    // the opposite order the window would try to delete an object that lives on the stack.
    ItemStockCard card(file.shared(), contextWith(file), item, kWarehouseInventory, true, &window);
    card.resize(1180, 660);
    window.resize(1180, 660);
    window.show();
    warehouseRunQueued();
    ASSERT_TRUE(testing::waitUntil([&] { return !card.state().loading(); }));
    testing::settleBackground();
    warehouseRunQueued();
    EXPECT_EQ(warehouseShown<QLabel>(card, "cardTitle")->text(), QStringLiteral("P1 — أرز بسمتي"));
    // The sum of the two balances, 50 + 20, which the next line lists per warehouse.
    EXPECT_EQ(warehouseShown<QLabel>(card, "currentStock")->text(), QStringLiteral("المخزون الحالي: 70"));
    EXPECT_EQ(warehouseShown<QLabel>(card, "warehousesLine")->text(), QStringLiteral("الرئيسي: 50  ·  الفرع: 20"));
    warehouseKeepPicture(window, "item-movement-dialog");

    WarehouseBalancesDialog dialog(file.shared(), contextWith(file), w1, kWarehouseInventory);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    warehouseRunQueued();
    // Until an item is chosen the dialog shows a hint in place of the balances.
    EXPECT_TRUE(warehouseShown<QLabel>(dialog, "hint"));
    Item picked;
    picked.id = item;
    dialog.chooseItem(picked);
    warehouseRunQueued();
    EXPECT_EQ(warehouseShown<QLabel>(dialog, "itemTitle")->text(), QStringLiteral("P1  ·  أرز بسمتي"));
    auto* panel = warehouseShown<WarehouseStockPanel>(dialog, "warehouse-stock-panel");
    ASSERT_TRUE(panel);
    // One line for each warehouse that holds the item, although the dialog was opened for the
    // first of them only.
    ASSERT_EQ(panel->state().lines().size(), 2u);
    EXPECT_EQ(panel->state().lines().front().warehouse, "الرئيسي");
    EXPECT_EQ(warehouseShown<QLabel>(*panel, "total")->text(), QStringLiteral("الإجمالي: 70 كيس"));
    warehouseKeepPicture(dialog, "warehouse-balances");
}

TEST_F(StockCardWidget, AFailedReadEndsTheLoadingWithItsMessage) {
    // The table goes before the card is built, so its very first read fails.
    file.db().execute("DROP TABLE stock_moves");
    ItemStockCard card(file.shared(), contextWith(file), item, kWarehouseInventory, false);
    card.show();
    warehouseRunQueued();
    ASSERT_TRUE(testing::waitUntil([&] { return !card.state().loading(); }));
    testing::settleBackground();
    warehouseRunQueued();
    ASSERT_TRUE(card.state().error().has_value());
    // rfind with position 0 tests only the start of the text. The message must not begin with the
    // exception's type name, because the user reads it.
    EXPECT_EQ(card.state().error()->rfind("DbException", 0), std::string::npos) << *card.state().error();
    // A failed read must also take the progress bar away, or the card would look busy forever.
    EXPECT_EQ(warehouseShown<QProgressBar>(card, "loading"), nullptr);
}

// The printout as paper gets it: a PDF of the page read back as text.
TEST_F(StockCardWidget, ThePrintedPageCarriesThePeriodItsFiguresAndItsTitle) {
    ItemStockCardState card(file.shared(), contextWith(file), item, true, todayIsoDate());
    // An empty start date is accepted, unlike the impossible date in the screen test: load still
    // succeeds.
    card.fromText = "";
    ASSERT_TRUE(card.load());
    const StockCardPrintout printout = card.printout();
    testing::TempFolder folder;
    const QString pdf = QString::fromStdString(folder.file("card.pdf"));
    {
        // The writer lives in an inner block so that it is gone, and the PDF complete, before
        // another process opens the file.
        QPdfWriter writer(pdf);
        QTextDocument doc;
        doc.setHtml(stockCardPrintoutHtml(printout));
        doc.print(&writer);
    }
    QProcess reader;
    // Needs the pdftotext program on the machine. The final dash sends the text to standard
    // output, where the test reads it.
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    // False when the program could not start as well as when it ran too long, so either one stops
    // the test here.
    ASSERT_TRUE(reader.waitForFinished(testing::kHungAfterMs));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(qs(formatNumberTrimmed(card.summary().closing())))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("6281000001")) || text.contains(QStringLiteral("P1"))) << text.left(400).toStdString();
    // Arabic text can come back from a PDF as plain letters or as their joined presentation forms,
    // so either spelling of the title counts.
    EXPECT_TRUE(text.contains(QStringLiteral("كشف")) || text.contains(QStringLiteral("ﻛﺸﻒ"))) << text.left(400).toStdString();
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
    // A note that exists only in memory. It shows later whether the adjustment refreshes the cost
    // alone or overwrites the whole item.
    item.notes = "تعديل لم يُحفظ";
    // The callback gives the change in stock value for a new cost: (7.5 − 5) × 10 = 25.00, the
    // figure expected in the difference label.
    CostAdjustDialog dialog(CostAdjustDialogState(item, 10, false, [](double c) { return (c - 5) * 10; }), kWarehouseInventory);
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    warehouseRunQueued();
    EXPECT_EQ(warehouseShown<QLineEdit>(dialog, "item-cost-new")->text(), QStringLiteral("5"));
    typeInto(warehouseShown<QLineEdit>(dialog, "item-cost-new"), QStringLiteral("-1"));
    // A negative cost keeps the button disabled; the valid 7.5 typed next enables it.
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    typeInto(warehouseShown<QLineEdit>(dialog, "item-cost-new"), QStringLiteral("7.5"));
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    EXPECT_EQ(warehouseShown<QLabel>(dialog, "difference")->text(), QStringLiteral("فرق قيمة المخزون: 25.00"));
    warehouseKeepPicture(dialog, "cost-adjust-dialog");

    QWidget card;
    Rows stock = file.db().query("SELECT warehouse_id, qty, avg_cost FROM stock");
    // The last argument answers with 7.5 in place of a modal dialog, so the call goes straight on
    // to the adjustment without waiting for a user.
    const bool changed = openCostAdjustDialog(&card, file.shared(), contextWith(file), item, stock, 1, kWarehouseInventory,
                                              [](CostAdjustDialogState&) { return std::optional<double>(7.5); });
    EXPECT_TRUE(changed);
    EXPECT_DOUBLE_EQ(item.avg_cost, 7.5);
    // The new cost reached the item and the unsaved note survived, so edits in progress on the
    // card are not lost by an adjustment.
    EXPECT_EQ(item.notes, std::optional<std::string>("تعديل لم يُحفظ"));
    EXPECT_EQ(warehouseShownToast(card), "عُدّلت تكلفةُ أرز إلى 7.50");

    Rights viewer;
    viewer.keys = {"cost.view"};
    // The row is made without a parent, so the test has to own it. This user may see the cost but
    // gets no button to change it.
    std::unique_ptr<QWidget> row(itemCostRow(item, contextWith(file, viewer), [] {}));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<QLabel*>("item-cost-value"));
    EXPECT_FALSE(row->findChild<QPushButton*>("item-cost-adjust"));
    Rights none;
    none.keys = {};
    // Without the right to see costs there is no row at all. A caller must be ready for null.
    EXPECT_EQ(itemCostRow(item, contextWith(file, none), [] {}), nullptr);
}

}  // namespace
}  // namespace tesvar
