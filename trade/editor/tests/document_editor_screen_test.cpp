// The editor's screen on a real company file: a sales invoice typed with the scanner field and the keyboard
// only, paid in two methods and saved, then read back as stored; leaving with unsaved work asks first; a
// locked document shows its banner; and each kind opens with its own header fields.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>
#include <filesystem>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "ui/widgets/feedback.h"
#include "trade/documents/document_service.h"
#include "trade/documents/return_source.h"
#include "trade/editor/editor_kinds.h"
#include "trade/editor/return_pick_state.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/editor/tests/editor_fixture.h"
#include "trade/editor/tests/line_exemption_steps.h"
#include "trade/grid/screens/line_grid_model.h"
#include "trade/grid/screens/line_grid_view.h"

namespace tesvar::testing {
namespace {

const QColor kSales(0x1E, 0x6F, 0xB8);

std::unique_ptr<DocumentEditorScreen> makeScreen(EditorBook& book, EditorOpening opening, EditorSession session = {},
                                                 EditorScreenHooks hooks = {}, std::optional<InventoryContext> context = {}) {
    auto screen = std::make_unique<DocumentEditorScreen>(&book.db(), context ? *context : book.context(), session,
                                                         std::move(opening), kSales, std::move(hooks));
    screen->resize(1280, 720);
    screen->show();
    QApplication::processEvents();
    return screen;
}

std::string shownToast(QWidget* screen) {
    const ToastMessage* t = MessageArea::of(screen)->current();
    return t ? t->text : std::string();
}

void type(QWidget* target, const QString& text) {
    target->setFocus();
    QTest::keyClicks(target, text);
}

TEST(DocumentEditorScreen, ATwentyLineSaleTypedOnTheKeyboardIsSavedAndFound) {
    EditorBook book;
    std::vector<std::int64_t> items;
    for (int i = 0; i < 20; ++i) {
        const std::string code = "I" + std::to_string(i);
        items.push_back(book.item(code, "62810000" + std::to_string(10 + i), 10 + i, 15));
        book.receive(items.back(), 50, 4);
    }
    auto screen = makeScreen(book, EditorOpening{"sale"});
    QLineEdit* entry = screen->itemEntry();
    ASSERT_NE(entry, nullptr);
    for (int i = 0; i < 20; ++i) {
        type(entry, QString::fromStdString("62810000" + std::to_string(10 + i)));
        QTest::keyClick(entry, Qt::Key_Return);
        QApplication::processEvents();
    }
    ASSERT_EQ(screen->shownLineCount(), 20);
    // The quantity key on the last line: 3 typed into its number dialog.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* input = dialog->findChild<QLineEdit*>();
        input->selectAll();
        QTest::keyClicks(input, "3");
        QTest::keyClick(input, Qt::Key_Return);
    });
    QTest::keyClick(entry, Qt::Key_F2);
    QApplication::processEvents();
    // The offscreen platform has no window manager to give the window its activation back after the dialog.
    QApplication::setActiveWindow(screen.get());
    EXPECT_DOUBLE_EQ(screen->state().document().lines.back().qty, 3);

    const double net = screen->state().totals().net;
    // Paid in two methods: 100 in cash, the rest by card.
    type(screen->paidField(), "100");
    screen->secondMethodBox()->setFocus();
    QTest::keyClick(screen->secondMethodBox(), Qt::Key_Home);  // "بطاقة", the first entry
    type(screen->secondPaidField(), QString::number(net - 100, 'f', 2));
    EXPECT_NEAR(screen->state().totals().remaining, 0, 0.006);
    QTest::keyClick(screen->secondPaidField(), Qt::Key_S, Qt::ControlModifier);
    QApplication::processEvents();

    // Stored, and read back through the trading documents as the documents list will read it.
    ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1) << shownToast(screen.get());
    const auto id = toIntOrZero(book.rows("SELECT id FROM invoices WHERE kind = 'sale'").front()["id"]);
    auto stored = book.service()->loadTradeDocument(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->lines.size(), 20u);
    EXPECT_EQ(stored->doc_no, "1");
    EXPECT_NEAR(documentNetTotal(*stored), net, 0.005);
    const auto payments = book.service()->loadDocumentPayments(id);
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].method, "cash");
    EXPECT_DOUBLE_EQ(payments[0].amount, 100);
    EXPECT_EQ(payments[1].method, "card");
    EXPECT_NEAR(stored->paid_amount, net, 0.006);
    EXPECT_NEAR(book.trialDifference(), 0, 1e-6);
    // The screen is on a new, empty sale.
    EXPECT_EQ(screen->shownLineCount(), 0);
    EXPECT_FALSE(screen->hasUnsavedChanges());
}

TEST(DocumentEditorScreen, LeavingWithUnsavedLinesAsksAndAFailedSaveKeepsThem) {
    EditorBook book;
    const auto item = book.item("A", "111", 10);  // nothing in stock: the save refuses
    auto screen = makeScreen(book, EditorOpening{"sale"});
    int asked = 0;
    bool answer = false;
    screen->askLeave = [&] {
        ++asked;
        return answer;
    };
    EXPECT_TRUE(screen->confirmLeave());
    screen->save();  // refused without lines: an empty form is still nothing to lose
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked, 0);
    type(screen->itemEntry(), "111");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    type(screen->itemEntry(), "111");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(screen->confirmLeave());
    EXPECT_EQ(asked, 1);
    screen->save();
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(screen->shownLineCount(), 2);
    EXPECT_FALSE(screen->confirmLeave());
    book.receive(item, 5, 3);
    screen->save();
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
    EXPECT_TRUE(screen->confirmLeave());
    EXPECT_EQ(asked, 2);
}

TEST(DocumentEditorScreen, SaveAndPrintOpensThePrintDialogOfTheSavedDocument) {
    EditorBook book;
    const auto item = book.item("A", "111", 10);
    book.receive(item, 5, 3);
    // Without a print dialog the screen offers no print buttons.
    auto plain = makeScreen(book, EditorOpening{"sale"});
    EXPECT_EQ(plain->actionButton(EditorAction::saveAndPrint), nullptr);
    EXPECT_EQ(plain->actionButton(EditorAction::print), nullptr);

    std::vector<std::int64_t> printed;
    std::vector<std::pair<std::int64_t, std::string>> sent;
    EditorScreenHooks hooks;
    hooks.printDocument = [&printed](QWidget*, std::int64_t id) { printed.push_back(id); };
    hooks.afterSaleSend = [&sent](QWidget*, std::int64_t id, std::string method) { sent.emplace_back(id, method); };
    auto screen = std::make_unique<DocumentEditorScreen>(&book.db(), book.context(), EditorSession{}, EditorOpening{"sale"},
                                                         kSales, hooks);
    screen->show();
    QApplication::processEvents();
    ASSERT_NE(screen->actionButton(EditorAction::saveAndPrint), nullptr);
    screen->saveAndPrint();  // nothing to save: nothing to print
    EXPECT_TRUE(printed.empty());
    type(screen->itemEntry(), "111");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    screen->saveAndPrint();
    ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1) << shownToast(screen.get());
    const auto id = toIntOrZero(book.rows("SELECT id FROM invoices WHERE kind = 'sale'").front()["id"]);
    EXPECT_EQ(printed, std::vector<std::int64_t>{id});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, id);
    EXPECT_EQ(sent[0].second, "cash");
}

TEST(DocumentEditorScreen, EachKindOpensWithItsFieldsAndAPostedSaleShowsItsLock) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}, {"zatca.phase", "phase2"}, {"zatca.tax_number", "300000000000003"}});
    for (const auto& kind : editorDocumentKinds()) {
        auto screen = makeScreen(book, EditorOpening{kind});
        EXPECT_EQ(screen->paymentMethodBox() != nullptr, isTradingKind(kind)) << kind;
        EXPECT_FALSE(screen->lockBanner()->isVisible()) << kind;
        EXPECT_EQ(screen->actionButton(EditorAction::saveAsDraft)->isVisible(), kind == "sale") << kind;
    }
    const auto item = book.item("A", "111", 10);
    book.receive(item, 5, 3);
    TradeDocument sale = doc("sale", {itemLine(item, 1, 10)});
    const auto id = book.service()->saveTradeDocument(sale, std::nullopt);
    auto locked = makeScreen(book, EditorOpening{"sale", id});
    EXPECT_TRUE(locked->lockBanner()->isVisible());
    EXPECT_FALSE(locked->actionButton(EditorAction::save)->isEnabled());
    EXPECT_EQ(locked->linesTable()->rowCount(), 1);
    EXPECT_FALSE(locked->linesTable()->item(0, 3)->flags() & Qt::ItemIsEditable);
}

// On a laptop screen (1370 × 850, of which the shell's bars take some 130 pixels) a sale's totals and its
// «حفظ وترحيل» are on the page, not cut off at its edge.
TEST(DocumentEditorScreen, ASalesTotalsAndItsSaveButtonAreWithinALaptopScreen) {
    EditorBook book(TradeSettings{{"tax.enabled", "1"}});
    auto screen = makeScreen(book, EditorOpening{"sale"});
    screen->resize(1370, 720);
    QApplication::processEvents();
    if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
        screen->grab().save(QString::fromStdString(std::string(dir) + "/sale-editor-1370.png"));
    EXPECT_LE(screen->minimumSizeHint().width(), 1370);
    EXPECT_LE(screen->minimumSizeHint().height(), 720);
    const QRect page = screen->rect();
    QPushButton* save = nullptr;
    for (QPushButton* b : screen->totalsBar()->findChildren<QPushButton*>())
        if (b->text().toStdString() == "حفظ وترحيل") save = b;
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(page.contains(QRect(save->mapTo(screen.get(), QPoint(0, 0)), save->size())));
    const QWidget* bar = screen->totalsBar();
    EXPECT_TRUE(page.contains(QRect(bar->mapTo(screen.get(), QPoint(0, 0)), bar->size())));
}

// A clerk's return of 4 teas at 5.00 + 15 % sold for cash: one picked back, then raised to 2 in the lines. At
// 1280 × 720 and at 1600 × 975 the footer shows the refund following the net (11.50 of 11.50, nothing
// remaining), «حفظ وترحيل» is on the page, and the save posts.
TEST(DocumentEditorScreen, AReturnRaisedAfterItsPickShowsAndSavesItsRefundAtBothSizes) {
    for (const QSize size : {QSize(1280, 720), QSize(1600, 975)}) {
        SCOPED_TRACE(size.width());
        EditorBook book;
        const auto tea = book.item("T", "333", 5, 15);
        book.receive(tea, 10, 1);
        DocumentLine line = itemLine(tea, 4, 5);
        line.tax_rate = 15;
        TradeDocument sale = doc("sale", {line});
        const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
        auto screen = makeScreen(book, EditorOpening{"sale_return"});
        screen->resize(size);
        ReturnPickState pick(book.db(), "sale_return", std::nullopt);
        pick.openSource(saleId);
        pick.setQuantityText(0, "1");
        screen->state().copyLinesFromSelection(pick.choice());
        screen->state().setLineQuantity(0, "2");
        screen->refresh();
        QApplication::processEvents();
        std::map<std::string, std::string> tiles;
        for (const TotalsTile& tile : screen->state().totalsBarTiles()) tiles[tile.caption] = tile.value;
        EXPECT_EQ(tiles["المدفوع"], "11.50");
        EXPECT_EQ(tiles.count("المتبقي"), 0u) << tiles["المتبقي"];
        std::vector<std::string> shown;
        for (QLabel* label : screen->totalsBar()->findChildren<QLabel*>()) shown.push_back(label->text().toStdString());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "11.50"), shown.end());
        QPushButton* save = nullptr;
        for (QPushButton* b : screen->totalsBar()->findChildren<QPushButton*>())
            if (b->text().toStdString() == "حفظ وترحيل") save = b;
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(screen->rect().contains(QRect(save->mapTo(screen.get(), QPoint(0, 0)), save->size())));
        if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
            screen->grab().save(QString::fromStdString(std::string(dir) + "/return-raised-" + std::to_string(size.width()) + ".png"));
        screen->save();
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return' AND ROUND(paid_amount, 2) = 11.5"), 1)
            << shownToast(screen.get());
    }
}

// The picker of a return answered as the clerk answers it: the quantities typed into its lines' fields, then
// «إدراج في المرتجع».
void answerPickerWith(QTimer& timer, bool& answered, std::vector<std::string> quantities) {
    QObject::connect(&timer, &QTimer::timeout, [&answered, quantities] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        auto* table = dialog->findChild<QTableWidget*>();
        if (!table || table->rowCount() < static_cast<int>(quantities.size())) return;
        answered = true;
        for (std::size_t i = 0; i < quantities.size(); ++i)
            if (auto* qty = qobject_cast<QLineEdit*>(table->cellWidget(static_cast<int>(i), 2))) {
                qty->setFocus();
                qty->selectAll();
                QTest::keyClicks(qty, QString::fromStdString(quantities[i]));
            }
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("إدراج في المرتجع"))) b->click();
    });
    timer.start(0);
}

std::map<std::string, std::string> shownTiles(DocumentEditorScreen& screen) {
    std::map<std::string, std::string> tiles;
    for (const TotalsTile& tile : screen.state().totalsBarTiles()) tiles[tile.caption] = tile.value;
    return tiles;
}

// Σ debit − Σ credit of a document's journal on the accounts of a code.
Halalas postedOn(EditorBook& book, std::int64_t id, const std::string& kind, const std::string& code) {
    return toHalalas(queryDouble(book.db(),
                                 "SELECT COALESCE(SUM(jl.debit), 0) - COALESCE(SUM(jl.credit), 0) FROM journal_lines jl "
                                 "JOIN journals j ON j.id = jl.journal_id JOIN accounts a ON a.id = jl.account_id "
                                 "WHERE j.source_id = ? AND j.source_type = ? AND a.code = ?",
                                 {id, kind, code}));
}

// At «نقطة البيع» a return of 1 of 4 teas (5.00 + 15 %) sold for cash is picked, then raised to 2 in the grid
// (the model's edit, or the cell typed on the keyboard): the paid box and the strip follow the refund to
// 11.50, and the save stores and refunds 11.50, with no customer and with one (the paid box drawn before the
// change is not what the save takes).
TEST(DocumentEditorScreen, AReturnRaisedInTheGridAfterItsPickIsSavedAtItsRefund) {
    for (const bool customer : {false, true})
        for (const bool keyboard : {false, true}) {
            SCOPED_TRACE(std::string(customer ? "customer" : "walk-in") + (keyboard ? ", typed" : ", edited"));
            EditorBook book;
            const auto tea = book.item("T", "333", 5, 15);
            book.receive(tea, 10, 1);
            TradeDocument sale = doc("sale", {itemLine(tea, 4, 5, 15)});
            if (customer) sale.partner_id = book.customer();
            const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
            bool answered = false;
            QTimer answer;
            answerPickerWith(answer, answered, {"1"});
            auto screen = makeScreen(book, EditorOpening{.kind = "sale_return", .returnOfId = saleId});
            QApplication::processEvents();
            answer.stop();
            ASSERT_TRUE(answered);
            ASSERT_EQ(screen->shownLineCount(), 1);
            EXPECT_EQ(screen->paidField()->text().toStdString(), "5.75");
            LineGridModel* model = screen->lineGrid()->model();
            const QModelIndex qty = model->index(0, model->sectionOf(GridColumn::quantity));
            if (keyboard) {
                QTableView* table = screen->lineGrid()->table();
                table->setFocus();
                table->setCurrentIndex(qty);
                QTest::keyClicks(table, "2");
                auto* cell = table->viewport()->findChild<QLineEdit*>();
                ASSERT_TRUE(cell);
                QTest::keyClick(cell, Qt::Key_Return);
                QApplication::processEvents();
            } else {
                model->setData(qty, "2", Qt::EditRole);
                QApplication::processEvents();
            }
            ASSERT_DOUBLE_EQ(screen->state().document().lines[0].qty, 2);
            EXPECT_EQ(screen->paidField()->text().toStdString(), "11.5");
            const auto tiles = shownTiles(*screen);
            EXPECT_EQ(tiles.at("المدفوع"), "11.50");
            EXPECT_EQ(tiles.count("المتبقي"), 0u) << tiles.at("المتبقي");
            QTimer::singleShot(0, [] {
                if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
            });
            screen->save();
            const Rows stored = book.rows("SELECT id, net_total, paid_amount FROM invoices WHERE kind = 'sale_return'");
            ASSERT_EQ(stored.size(), 1u) << shownToast(screen.get());
            EXPECT_EQ(toHalalas(stored.front().number("net_total")), 1150);
            EXPECT_EQ(toHalalas(stored.front().number("paid_amount")), 1150);
            EXPECT_EQ(postedOn(book, stored.front().integer("id"), "sale_return", "1311"), -1150);
        }
}

// After a picked return is saved, the editor opens afresh and a return is typed in it, the item scanned and
// its quantity raised in the grid, with no sale named: at every step it shows its refund (nothing remaining),
// and its save refunds exactly that.
TEST(DocumentEditorScreen, AReturnTypedWithNoSaleNamedShowsTheRefundItsSavePays) {
    EditorBook book;
    const auto tea = book.item("T", "333", 5, 15);
    book.receive(tea, 10, 1);
    TradeDocument sale = doc("sale", {itemLine(tea, 4, 5, 15)});
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    bool answered = false;
    QTimer answer;
    answerPickerWith(answer, answered, {"1"});
    auto screen = makeScreen(book, EditorOpening{.kind = "sale_return", .returnOfId = saleId});
    QApplication::processEvents();
    answer.stop();
    ASSERT_TRUE(answered);
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
    });
    screen->save();
    ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return'"), 1) << shownToast(screen.get());
    ASSERT_EQ(screen->shownLineCount(), 0);

    type(screen->itemEntry(), "333");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(screen->shownLineCount(), 1);
    EXPECT_FALSE(screen->state().document().source_doc_id);
    auto tiles = shownTiles(*screen);
    EXPECT_EQ(tiles.at("المدفوع"), "5.75");
    EXPECT_EQ(tiles.count("المتبقي"), 0u) << tiles.at("المتبقي");
    LineGridModel* model = screen->lineGrid()->model();
    model->setData(model->index(0, model->sectionOf(GridColumn::quantity)), "2", Qt::EditRole);
    QApplication::processEvents();
    tiles = shownTiles(*screen);
    EXPECT_EQ(tiles.at("المدفوع"), "11.50");
    EXPECT_EQ(tiles.count("المتبقي"), 0u) << tiles.at("المتبقي");
    EXPECT_EQ(screen->paidField()->text().toStdString(), "11.5");
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
    });
    screen->save();
    const Rows stored = book.rows("SELECT id, net_total, paid_amount FROM invoices WHERE kind = 'sale_return' AND source_doc_id IS NULL");
    ASSERT_EQ(stored.size(), 1u) << shownToast(screen.get());
    EXPECT_EQ(toHalalas(stored.front().number("net_total")), 1150);
    EXPECT_EQ(toHalalas(stored.front().number("paid_amount")), 1150);
    EXPECT_EQ(postedOn(book, stored.front().integer("id"), "sale_return", "1311"), -1150);
}

TEST(DocumentEditorScreen, AReturnOpenedForAnInvoiceTakesItsLinesThroughThePicker) {
    EditorBook book;
    const auto item = book.item("A", "111", 10, 0);
    book.receive(item, 20, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 5, 10)});
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    // The picker opens by itself with the invoice chosen: take the whole document and insert it.
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("المستند كاملاً"))) b->click();
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("إدراج في المرتجع"))) {
                EXPECT_TRUE(b->isEnabled());
                b->click();
            }
    });
    answer.start(0);
    auto screen = makeScreen(book, EditorOpening{.kind = "sale_return", .returnOfId = saleId});
    QApplication::processEvents();
    answer.stop();
    ASSERT_TRUE(answered);
    ASSERT_EQ(screen->shownLineCount(), 1);
    EXPECT_DOUBLE_EQ(screen->state().document().lines[0].qty, 5);
    EXPECT_EQ(screen->state().document().source_doc_id, saleId);
    // The cash refund would take the empty box below zero: the save asks first, and goes on when told to.
    std::string asked;
    QTimer::singleShot(0, [&asked] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) {
            asked = d->messageLabel()->text().toStdString();
            d->okButton()->click();
        }
    });
    screen->save();
    EXPECT_NE(asked.find("أتابع الصرف؟"), std::string::npos) << asked;
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?", {saleId}), 1);
}

// A whole sale taken back in the return editor: its footer shows what the save will store and refund, so
// nothing is left before the save, whatever the halalas the sale's own rounding left (a price below the
// halala's VAT, a document discount shared over lines of 15 % and 0 %, a line discount).
TEST(DocumentEditorScreen, AReturnOfAWholeSaleLeavesNothingRemainingBeforeItsSave) {
    struct Line {
        double qty, price, tax, discount;
    };
    struct Case {
        std::vector<Line> lines;
        double discount;
        Halalas due;
        bool dollars = false;
    };
    const std::vector<Case> cases{
        {{{6, 200.15, 15, 0}}, 0, 138104},
        {{{4, 25.18, 15, 0}}, 14.10, 9961},
        {{{2, 3.72, 15, 0}, {5, 1.37, 15, 0.75}}, 3.38, 1168},
        {{{6, 200.15, 15, 0}, {3, 41.17, 0, 0}, {2, 19.99, 15, 0}}, 60.00, 0},
        {{{2, 118.378, 15, 0}}, 0, 0},
        {{{3, 33.33, 15, 0}}, 10.00, 0},
        {{{2, 50, 15, 10}}, 0, 10350},
        {{{9, 1.70, 15, 0.46}, {6, 1.24, 15, 0}}, 1.00, 0},
        {{{3, 6.95, 5, 0.83}}, 2.00, 0},
        {{{3, 6.95, 5, 0.83}}, 2.00, 0, true},
        {{{12, 3.32, 5, 0}, {1, 966.18, 0, 38.65}}, 24.18, 0, true},
        {{{6, 200.15, 15, 0}}, 0, 0, true},
    };
    for (const Case& c : cases) {
        EditorBook book;
        std::vector<DocumentLine> lines;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            const auto item = book.item("A" + std::to_string(k), "11" + std::to_string(k), c.lines[k].price, c.lines[k].tax);
            book.receive(item, 20, 5);
            DocumentLine l = itemLine(item, c.lines[k].qty, c.lines[k].price, c.lines[k].tax);
            l.discount_value = c.lines[k].discount;
            lines.push_back(l);
        }
        TradeDocument sale = doc("sale", lines);
        sale.discount_value = c.discount;
        if (c.dollars) {
            book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('SAR', 'ريال سعودي', 1, 1)");
            sale.currency_id = book.db().execute("INSERT INTO currencies (code, name, rate, is_base) VALUES ('USD', 'دولار', 3.7499, 0)");
            sale.rate = 3.7499;
        }
        const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
        const Halalas charged = toHalalas(book.rows("SELECT net_total FROM invoices WHERE id = ?", {saleId}).front().number("net_total"));
        if (c.due) EXPECT_EQ(charged, c.due);
        bool answered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || answered) return;
            answered = true;
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QString::fromStdString(tr("المستند كاملاً"))) b->click();
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text() == QString::fromStdString(tr("إدراج في المرتجع"))) b->click();
        });
        answer.start(0);
        auto screen = makeScreen(book, EditorOpening{.kind = "sale_return", .returnOfId = saleId});
        QApplication::processEvents();
        answer.stop();
        ASSERT_TRUE(answered);
        ASSERT_EQ(screen->shownLineCount(), static_cast<int>(c.lines.size()));
        // The footer's row: its caption, and beside it the figure.
        std::string remaining;
        for (auto* caption : screen->findChildren<QLabel*>())
            if (caption->text() == QString::fromStdString(tr("المتبقي")) && caption->parentWidget())
                for (auto* value : caption->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
                    if (value != caption) remaining = value->text().toStdString();
        EXPECT_EQ(remaining.rfind("0.00", 0), 0u) << remaining << " for a sale of " << formatHalalas(charged);
        const EditorTotals shown = screen->state().totals();
        EXPECT_EQ(toHalalas(shown.net), charged);
        EXPECT_EQ(toHalalas(shown.remaining), 0);
        QTimer::singleShot(0, [] {
            if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
        });
        screen->save();
        const Rows stored =
            book.rows("SELECT net_total, paid_amount FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ?", {saleId});
        ASSERT_EQ(stored.size(), 1u) << shownToast(screen.get());
        EXPECT_EQ(toHalalas(stored.front().number("net_total")), toHalalas(shown.net));
        EXPECT_EQ(toHalalas(stored.front().number("paid_amount")), toHalalas(shown.paid));
    }
}

// A return's quantity changed in the editor's grid after the picker: the footer shows the source's cumulative
// figures the save will store. Of 6 × 200.15 at 15 % (1 381.04), 2 came back (460.35); 2 more come to
// 920.69 − 460.35 = 460.34, where the line's own arithmetic says 460.345.
TEST(DocumentEditorScreen, AReturnsQuantityTypedAfterThePickerShowsWhatItsSaveStores) {
    EditorBook book;
    const auto item = book.item("A", "111", 200.15, 15);
    book.receive(item, 20, 5);
    TradeDocument sale = doc("sale", {itemLine(item, 6, 200.15, 15)});
    const auto saleId = book.service()->saveTradeDocument(sale, std::nullopt);
    {
        ReturnSourcePicker picker(book.db(), {"sale"});
        picker.openSourceInvoice(saleId);
        TradeDocument first = returnDocumentFromChoice(book.db(), picker.choose({2}), "sale_return");
        book.service()->saveTradeDocument(first, std::nullopt);
    }
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || answered) return;
        answered = true;
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("المستند كاملاً"))) b->click();
        for (auto* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QString::fromStdString(tr("إدراج في المرتجع"))) b->click();
    });
    answer.start(0);
    auto screen = makeScreen(book, EditorOpening{.kind = "sale_return", .returnOfId = saleId});
    QApplication::processEvents();
    answer.stop();
    ASSERT_TRUE(answered);
    ASSERT_EQ(screen->shownLineCount(), 1);
    EXPECT_EQ(toHalalas(screen->state().totals().net), 92069);
    LineGridModel* model = screen->lineGrid()->model();
    model->setData(model->index(0, model->sectionOf(GridColumn::quantity)), "2", Qt::EditRole);
    QApplication::processEvents();
    ASSERT_DOUBLE_EQ(screen->state().document().lines[0].qty, 2);
    EXPECT_EQ(toHalalas(screen->state().totals().net), 46034);
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<ConfirmDialog*>(QApplication::activeModalWidget())) d->okButton()->click();
    });
    screen->save();
    const Rows stored = book.rows("SELECT net_total FROM invoices WHERE kind = 'sale_return' AND source_doc_id = ? ORDER BY id", {saleId});
    ASSERT_EQ(stored.size(), 2u) << shownToast(screen.get());
    EXPECT_EQ(toHalalas(stored.back().number("net_total")), 46034);
}

struct AuditRow {
    std::string action;
    std::optional<std::int64_t> itemId;
    std::string details;
};

// A sale with the given items scanned through the item search, its audit rows kept.
struct GridSale {
    GridSale(EditorBook& book, int count, EditorSession session = {}, std::optional<InventoryContext> context = {},
             std::function<void(EditorScreenHooks&)> more = {}) {
        for (int i = 0; i < count; ++i) {
            const std::string barcode = "6282000" + std::to_string(10 + i);
            items.push_back(book.item("G" + std::to_string(i), barcode, 10 + i, 15));
            book.receive(items.back(), 50, 4);
            barcodes.push_back(barcode);
        }
        EditorScreenHooks hooks;
        hooks.lineAudit = [this](std::string_view action, std::optional<std::int64_t> id, std::string details) {
            audits.push_back({std::string(action), id, std::move(details)});
        };
        if (more) more(hooks);
        screen = makeScreen(book, EditorOpening{"sale"}, session, std::move(hooks), context);
        for (const auto& b : barcodes) scan(b);
    }
    void scan(const std::string& barcode) {
        type(screen->itemEntry(), QString::fromStdString(barcode));
        QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
        QApplication::processEvents();
    }
    LineGridModel* model() const { return screen->lineGrid()->model(); }
    QModelIndex cell(int row, GridColumn column) const { return model()->index(row, model()->sectionOf(column)); }
    void typeInto(int row, GridColumn column, const QString& text) { model()->setData(cell(row, column), text, Qt::EditRole); }
    void tick(int row) { model()->setData(cell(row, GridColumn::number), Qt::Checked, Qt::CheckStateRole); }

    std::vector<std::int64_t> items;
    std::vector<std::string> barcodes;
    std::vector<AuditRow> audits;
    std::unique_ptr<DocumentEditorScreen> screen;
};

// In the program's own fonts a heading that wraps («سعر الوحدة (قبل الضريبة)» beside «سعر الوحدة (شامل)») shows
// its first two lines: a header of one line's height showed «سعر الوحدة» over both prices.
TEST(DocumentEditorLineGrid, EveryHeadingShowsWholeInTheProgramsFonts) {
    const QFont fontBefore = QApplication::font();
    for (const double points : {9.0, 10.0, 12.0}) {
        QFont font = fontBefore;
        font.setFamilies({"SF Arabic", "Geeza Pro", "Segoe UI", "Tahoma", "Noto Sans Arabic", "Arial"});
        font.setPointSizeF(points);
        QApplication::setFont(font);
        EditorBook book(TradeSettings{{"tax.enabled", "1"}});
        auto screen = makeScreen(book, EditorOpening{"sale"});
        screen->resize(1370, 720);
        screen->show();
        QApplication::processEvents();
        QTableView* table = nullptr;
        for (QTableView* t : screen->findChildren<QTableView*>())
            if (t->model() && t->model()->columnCount() > 5) table = t;
        ASSERT_NE(table, nullptr);
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics metrics = header->fontMetrics();
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QString text = table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            const QRect needed = metrics.boundingRect(QRect(0, 0, header->sectionSize(c) - 8, 1000),
                                                      int(Qt::AlignCenter) | int(Qt::TextWordWrap), text);
            // At most two lines: a third is cut by design.
            EXPECT_LE(std::min(needed.height(), 2 * metrics.lineSpacing()), header->height()) << points << " pt: " << text.toStdString();
        }
    }
    QApplication::setFont(fontBefore);
}

TEST(DocumentEditorLineGrid, TheGridEditsTheDocumentsOwnLinesAndTheFiguresFollow) {
    EditorBook book;
    EditorSession session;
    session.userId = 7;
    session.maxDiscount = 10;
    GridSale sale(book, 3, session);
    DocumentEditorScreen& screen = *sale.screen;
    ASSERT_EQ(screen.shownLineCount(), 3);
    // One list: the grid's lines are the document's.
    EXPECT_EQ(&screen.gridState().lines().lines(), &screen.state().document().lines);
    EXPECT_EQ(sale.model()->data(sale.cell(2, GridColumn::item), Qt::DisplayRole).toString().toStdString(),
              screen.state().document().lines[2].item_name);

    sale.typeInto(1, GridColumn::quantity, "4");
    EXPECT_DOUBLE_EQ(screen.state().document().lines[1].qty, 4);
    EXPECT_EQ(screen.state().lineEditors()[1].qty, "4");
    sale.typeInto(0, GridColumn::unitPrice, "20");
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].price, 20);
    // Above the user's ceiling of 10 %: held to it, with the message; the audit rows of both changes.
    sale.typeInto(2, GridColumn::discount, "15");
    EXPECT_DOUBLE_EQ(screen.state().document().lines[2].discount_rate, 10);
    EXPECT_EQ(shownToast(&screen), "سقف الخصم المسموح لك 10٪ — رُدّ الخصم إليه");
    ASSERT_EQ(sale.audits.size(), 2u);
    EXPECT_EQ(sale.audits[0].action, "pos_price");
    EXPECT_EQ(sale.audits[0].itemId, sale.items[0]);
    EXPECT_EQ(sale.audits[1].action, "pos_discount");
    // Text that is not a number leaves the line as it was.
    sale.typeInto(1, GridColumn::quantity, "x");
    EXPECT_DOUBLE_EQ(screen.state().document().lines[1].qty, 4);

    // The editor's figures are the document's: 20 + 11 × 4 + 12 × 0.9, with 15 % VAT.
    const double subtotal = 20 + 11 * 4 + 12 * 0.9;
    EXPECT_NEAR(screen.state().totals().subtotal, subtotal, 1e-9);
    EXPECT_NEAR(screen.state().totals().net, subtotal * 1.15, 0.01);
    EXPECT_TRUE(screen.hasUnsavedChanges());
    const auto id = screen.save();
    ASSERT_TRUE(id) << shownToast(&screen);
    const auto stored = book.service()->loadTradeDocument(*id);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->lines[0].price, 20);
    EXPECT_DOUBLE_EQ(stored->lines[1].qty, 4);
    EXPECT_DOUBLE_EQ(stored->lines[2].discount_rate, 10);
    EXPECT_EQ(screen.shownLineCount(), 0);  // a new, empty sale
}

// The row numbers run on without a gap below the lines (the blank rows showed 4, 5 … under lines 1 and 2), and a
// discount rate shows its sign: a bare «5.00» read as riyals while the line lost 5 %.
TEST(DocumentEditorLineGrid, BlankRowsNumberOnFromTheLinesAndARateShowsItsSign) {
    EditorBook book;
    GridSale sale(book, 2);
    LineGridModel* model = sale.model();
    ASSERT_GT(model->rowCount(), 3);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(model->data(sale.cell(row, GridColumn::number), Qt::DisplayRole).toString().toStdString(),
                  std::to_string(row + 1))
            << row;

    sale.typeInto(1, GridColumn::discount, "5");
    EXPECT_DOUBLE_EQ(sale.screen->state().document().lines[1].discount_rate, 5);
    EXPECT_EQ(model->data(sale.cell(1, GridColumn::discount), Qt::DisplayRole).toString().toStdString(), "5.00%");
    // The text as shown, changed and typed back with its sign, is read as the rate.
    sale.typeInto(1, GridColumn::discount, model->data(sale.cell(1, GridColumn::discount), Qt::EditRole).toString());
    EXPECT_DOUBLE_EQ(sale.screen->state().document().lines[1].discount_rate, 5);
    sale.typeInto(1, GridColumn::discount, "7.5%");
    EXPECT_DOUBLE_EQ(sale.screen->state().document().lines[1].discount_rate, 7.5);
    sale.typeInto(1, GridColumn::discount, QString::fromUtf8("8٪"));
    EXPECT_DOUBLE_EQ(sale.screen->state().document().lines[1].discount_rate, 8);
}

TEST(DocumentEditorLineGrid, TickedLinesStayOnTheirLinesWhileTheEditorScansAndTheRowsDelete) {
    EditorBook book;
    std::optional<BulkChangeRequest> asked;
    GridSale sale(book, 3, {}, {}, [&](EditorScreenHooks& hooks) {
        hooks.askBulk = [&](QWidget*, const BulkChangeRequest& r) -> std::optional<std::map<std::size_t, double>> {
            asked = r;
            std::map<std::size_t, double> values;
            for (const auto& [pos, line] : r.lines) values[pos] = 5;
            return values;
        };
    });
    DocumentEditorScreen& screen = *sale.screen;
    sale.tick(0);
    sale.tick(2);
    EXPECT_TRUE(screen.lineGrid()->selectionBar()->isVisibleTo(&screen));
    // A fourth item scanned through the search, then the first row deleted with its button.
    auto more = book.item("G9", "628200099", 30, 15);
    book.receive(more, 10, 4);
    sale.scan("628200099");
    ASSERT_EQ(screen.shownLineCount(), 4);
    EXPECT_EQ(screen.gridState().selectedIndices(), (std::vector<std::size_t>{0, 2}));
    screen.gridState().deleteLineByButton(0);
    ASSERT_EQ(screen.state().document().lines.size(), 3u);
    EXPECT_EQ(screen.gridState().selectedIndices(), (std::vector<std::size_t>{1}));
    // The bulk quantity key acts on the ticked line only: the third item, now at position 1.
    screen.lineGrid()->table()->setFocus();
    QTest::keyClick(screen.lineGrid()->table(), Qt::Key_F11);
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->lines.size(), 1u);
    EXPECT_EQ(asked->lines[0].second.item_id, sale.items[2]);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[1].qty, 5);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].qty, 1);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[2].qty, 1);
    EXPECT_TRUE(sale.audits.empty());  // quantities are not price changes; a row's button writes no row
}

TEST(DocumentEditorLineGrid, EnterMovesOnThroughALineAndBackToTheItemSearch) {
    EditorBook book;
    GridSale sale(book, 1);
    DocumentEditorScreen& screen = *sale.screen;
    QApplication::setActiveWindow(&screen);
    QTableView* table = screen.lineGrid()->table();
    table->setFocus();
    table->setCurrentIndex(sale.cell(0, GridColumn::quantity));
    QTest::keyClick(table, Qt::Key_Return);  // opens the quantity
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "3");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].qty, 3);
    // Then the price, the price with tax, the discount and the note, each opened in turn; after the last the
    // focus is back in the item search, ready for the next scan.
    std::vector<int> visited;
    for (int step = 0; step < 10 && QApplication::focusWidget() != screen.itemEntry(); ++step) {
        visited.push_back(table->currentIndex().column());
        auto* next = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(next, nullptr) << "step " << step;
        QTest::keyClick(next, Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::focusWidget(), screen.itemEntry());
    const std::vector<int> editable{sale.model()->sectionOf(GridColumn::unitPrice),
                                    sale.model()->sectionOf(GridColumn::unitPriceWithTax),
                                    sale.model()->sectionOf(GridColumn::discount)};
    for (int column : editable) EXPECT_NE(std::find(visited.begin(), visited.end(), column), visited.end()) << column;
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].qty, 3);  // passing over a cell keeps its value
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].price, 10);
}

TEST(DocumentEditorLineGrid, APriceChangeTestsTheKindsRightAtTheMomentOfTheChange) {
    EditorBook book;
    auto mayEdit = std::make_shared<bool>(true);
    InventoryContext context = book.context();
    const auto all = context.ledger.hasPermission;
    context.ledger.hasPermission = [all, mayEdit](std::string_view key) {
        if (key == "inv.sale.edit") return *mayEdit;
        return all(key);
    };
    GridSale sale(book, 2, {}, context);
    DocumentEditorScreen& screen = *sale.screen;
    ASSERT_TRUE(screen.state().canEdit());
    EXPECT_TRUE(sale.model()->flags(sale.cell(0, GridColumn::unitPrice)) & Qt::ItemIsEditable);
    *mayEdit = false;  // taken away while the screen is open
    EXPECT_FALSE(sale.model()->flags(sale.cell(0, GridColumn::unitPrice)) & Qt::ItemIsEditable);
    sale.typeInto(0, GridColumn::unitPrice, "99");
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].price, 10);
    // A cell opened before the right went away commits through the gate, which refuses it with the kind's text.
    screen.gridState().setPrice(0, 99);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].price, 10);
    EXPECT_EQ(shownToast(&screen), "لا تملك صلاحية حفظ " + documentKindTitle("sale"));
    // The price key opens no dialog.
    QTest::keyClick(screen.itemEntry(), Qt::Key_F3);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[1].price, 11);
    EXPECT_TRUE(sale.audits.empty());
    *mayEdit = true;
    sale.typeInto(0, GridColumn::unitPrice, "12");
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].price, 12);
    ASSERT_EQ(sale.audits.size(), 1u);
    EXPECT_EQ(sale.audits[0].details.find(screen.state().document().lines[0].item_name + ": "), 0u);
}

TEST(DocumentEditorLineGrid, APurchaseLineChangingItsUnitTakesTheUnitsCostNotTheSalePrice) {
    EditorBook book;
    const auto water = book.item("W", "6283000", 10, 15, {{"unit2", std::string("كرتون")}, {"factor2", 12.0}});
    book.db().execute("UPDATE items SET last_cost = 4 WHERE id = ?", {water});
    auto screen = makeScreen(book, EditorOpening{"purchase"});
    type(screen->itemEntry(), "6283000");
    QTest::keyClick(screen->itemEntry(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(screen->shownLineCount(), 1);
    const Item* item = screen->gridState().cachedItem(water);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(screen->gridState().changeLineUnit(0, *item, "كرتون"));
    const DocumentLine& line = screen->state().document().lines[0];
    EXPECT_EQ(line.unit_name, "كرتون");
    EXPECT_DOUBLE_EQ(line.unit_factor, 12);
    EXPECT_DOUBLE_EQ(line.price, 48);
    // A purchase has no gift lines, and its totals follow the new price.
    EXPECT_EQ(screen->state().document().lines.size(), 1u);
    EXPECT_NEAR(screen->state().totals().subtotal, 48, 1e-9);
}

// The totals' currency reads in the interface's language: the riyal's sign in Arabic, its code in English.
TEST(DocumentEditorScreen, TheTotalsShowTheCurrencyInTheInterfacesLanguage) {
    EditorBook book;
    book.receive(book.item("R1", "6281999", 40), 10, 20);
    for (const auto& [language, currency] : std::vector<std::pair<std::string, std::string>>{{"ar", "ر.س"}, {"en", "SAR"}}) {
        setUiLanguage(language);
        auto screen = makeScreen(book, EditorOpening{"sale"});
        ASSERT_TRUE(screen->state().addScannedCode("6281999"));
        screen->refresh();
        QApplication::processEvents();
        const std::string subtotal = formatAmount(screen->state().totals().subtotal) + " " + currency;
        bool shown = false, latin = false;
        for (QLabel* label : screen->findChildren<QLabel*>()) {
            const std::string text = label->text().toStdString();
            shown = shown || text == subtotal;
            latin = latin || (language == "ar" && text.find("SAR") != std::string::npos);
        }
        EXPECT_TRUE(shown) << language << " " << subtotal;
        EXPECT_FALSE(latin);
    }
    setUiLanguage("ar");
}

TEST(DocumentEditorLineGrid, TheMenuKeyOpensTheDiscountModeOfTheCurrentCell) {
    EditorBook book;
    GridSale sale(book, 1);
    DocumentEditorScreen& screen = *sale.screen;
    screen.state().mutableDocument().lines[0].discount_rate = 10;  // 10 % of 10
    QApplication::setActiveWindow(&screen);
    QTableView* table = screen.lineGrid()->table();
    table->setFocus();
    table->setCurrentIndex(sale.cell(0, GridColumn::discount));
    bool chosen = false;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || chosen) return;
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromStdString(tr("مبلغ (ر.س)"))) {
                chosen = true;
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
            }
    });
    pick.start(0);
    QTest::keyClick(table, Qt::Key_Menu);
    pick.stop();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(screen.gridState().discountModeOf(0), DiscountMode::amount);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].discount_value, 1);
    EXPECT_DOUBLE_EQ(screen.state().document().lines[0].discount_rate, 0);
}

// A sale that mixes a taxed line, a zero-rated export and an exempt financial service: 100 at 15 %, 80 and 50
// at 0 %, scanned through the item search.
struct MixedSale {
    explicit MixedSale(EditorBook& book) {
        for (const auto& [code, price, vat] : std::vector<std::tuple<std::string, double, double>>{
                 {"6283001", 100, 15}, {"6283002", 80, 0}, {"6283003", 50, 0}}) {
            items.push_back(book.item("M" + code, code, price, vat));
            book.receive(items.back(), 10, price / 2);
            barcodes.push_back(code);
        }
    }
    void scanInto(DocumentEditorScreen& screen) const {
        for (const auto& b : barcodes) {
            type(screen.itemEntry(), QString::fromStdString(b));
            QTest::keyClick(screen.itemEntry(), Qt::Key_Return);
            QApplication::processEvents();
        }
    }
    std::vector<std::int64_t> items;
    std::vector<std::string> barcodes;
};

// Each line's stored reason in line order, "-" for none.
std::vector<std::string> storedReasons(EditorBook& book, std::int64_t id) {
    std::vector<std::string> out;
    for (const Row& r : book.rows("SELECT vat_exempt_code FROM invoice_lines WHERE invoice_id = ? ORDER BY line_no", {id}))
        out.push_back(r["vat_exempt_code"].isNull() ? "-" : r.text("vat_exempt_code"));
    return out;
}

// What the screen shows of a line: the grid's VAT cell and the item's tooltip while the document can be edited,
// else the read-only table's cells and tooltips.
std::string shownLine(DocumentEditorScreen& screen, int row) {
    if (screen.state().canEdit()) {
        LineGridModel* model = screen.lineGrid()->model();
        return screen.gridState().cellText(static_cast<std::size_t>(row), GridColumn::vatAmount) + " | " +
               model->data(model->index(row, model->sectionOf(GridColumn::item)), Qt::ToolTipRole).toString().toStdString();
    }
    auto* table = screen.findChild<QTableWidget*>("invoice-lines");
    std::string out;
    for (int c = 0; table && c < table->columnCount(); ++c)
        if (QTableWidgetItem* item = table->item(row, c)) out += item->text().toStdString() + " " + item->toolTip().toStdString() + " | ";
    return out;
}

// A user gives two 0 % lines their own reasons through the line's menu: the taxed line is not offered one,
// «حسب المستند» takes a reason back, each line shows its reason, and the reasons are stored with the lines and
// read again when the sale is opened, in the grid of a sale that may be corrected and in the read-only table
// of one that may not, and kept by a second save.
TEST(DocumentEditorLineExemption, TwoZeroRateLinesKeepTheirOwnReasonsThroughSaveAndReopen) {
    struct Reopening {
        const char* name;
        const char* allowEditPosted;
        bool editable;
    };
    for (const Reopening& reopen : {Reopening{"may be corrected", "1", true}, Reopening{"read-only", "0", false}}) {
        SCOPED_TRACE(reopen.name);
        EditorBook book;
        book.setSetting("sales.allow_edit_posted", reopen.allowEditPosted);
        const MixedSale sale(book);
        auto screen = makeScreen(book, EditorOpening{"sale"});
        sale.scanInto(*screen);
        ASSERT_EQ(screen->shownLineCount(), 3);

        EXPECT_FALSE(chooseLineReason(*screen, 0, std::string("VATEX-SA-32")).offered) << "a 15 % line has no reason of its own";
        EXPECT_TRUE(chooseLineReason(*screen, 1, std::string("VATEX-SA-33")).dialog);
        EXPECT_EQ(screen->state().document().lines[1].vat_exempt_code, std::optional<std::string>("VATEX-SA-33"));
        EXPECT_TRUE(chooseLineReason(*screen, 1, std::nullopt).dialog);
        EXPECT_EQ(screen->state().document().lines[1].vat_exempt_code, std::nullopt) << "«حسب المستند» takes it back";
        EXPECT_EQ(shownLine(*screen, 1).find("("), std::string::npos) << shownLine(*screen, 1);
        ASSERT_TRUE(chooseLineReason(*screen, 1, std::string("VATEX-SA-32")).dialog);
        ASSERT_TRUE(chooseLineReason(*screen, 2, std::string("VATEX-SA-29")).dialog);
        EXPECT_EQ(screen->state().document().lines[0].vat_exempt_code, std::nullopt);
        EXPECT_NE(shownLine(*screen, 1).find("0.00 (32) | سبب الإعفاء: VATEX-SA-32 — تصدير السلع"), std::string::npos)
            << shownLine(*screen, 1);
        EXPECT_NE(shownLine(*screen, 2).find("(29)"), std::string::npos) << shownLine(*screen, 2);
        EXPECT_TRUE(screen->hasUnsavedChanges());

        QTest::keyClick(screen->itemEntry(), Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1) << shownToast(screen.get());
        const auto id = toIntOrZero(book.rows("SELECT id FROM invoices WHERE kind = 'sale'").front()["id"]);
        EXPECT_EQ(storedReasons(book, id), (std::vector<std::string>{"-", "VATEX-SA-32", "VATEX-SA-29"}));

        screen.reset();
        auto opened = makeScreen(book, EditorOpening{"sale", id});
        ASSERT_EQ(opened->state().canEdit(), reopen.editable);
        ASSERT_EQ(opened->state().document().lines.size(), 3u);
        EXPECT_EQ(opened->state().document().lines[1].vat_exempt_code, std::optional<std::string>("VATEX-SA-32"));
        EXPECT_EQ(opened->state().document().lines[2].vat_exempt_code, std::optional<std::string>("VATEX-SA-29"));
        EXPECT_NE(shownLine(*opened, 1).find("(32)"), std::string::npos) << shownLine(*opened, 1);
        EXPECT_NE(shownLine(*opened, 2).find("سبب الإعفاء: VATEX-SA-29 — الخدمات المالية"), std::string::npos)
            << shownLine(*opened, 2);
        EXPECT_EQ(shownLine(*opened, 0).find("سبب الإعفاء"), std::string::npos);
        if (!reopen.editable) continue;
        // Saved again, the reasons stay with their lines.
        QApplication::setActiveWindow(opened.get());
        type(opened->findChild<QLineEdit*>("invoice-notes"), "corrected");
        QTest::keyClick(opened->itemEntry(), Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND notes = 'corrected'"), 1) << shownToast(opened.get());
        EXPECT_EQ(storedReasons(book, id), (std::vector<std::string>{"-", "VATEX-SA-32", "VATEX-SA-29"}));
    }
}

// Pictures of a sales invoice in both languages, written when TESVAR_EDITOR_SHOTS names a folder.
TEST(DocumentEditorScreen, PicturesOfASalesInvoice) {
    const char* folder = std::getenv("TESVAR_EDITOR_SHOTS");
    if (!folder) GTEST_SKIP() << "TESVAR_EDITOR_SHOTS not set";
    EditorBook book;
    book.db().execute("UPDATE partners SET name = 'مؤسسة النخبة التجارية' WHERE id = ?", {book.customer()});
    const std::vector<std::tuple<std::string, std::string, double>> goods = {
        {"أرز بسمتي ٥ كغ", "6281001", 42.5},     {"زيت زيتون ١ لتر", "6281002", 31},   {"شاي أخضر ١٠٠ كيس", "6281003", 18.75},
        {"حليب طويل الأجل", "6281004", 6.5},     {"تمر سكري ٣ كغ", "6281005", 55},     {"قهوة عربية ٥٠٠ غ", "6281006", 38},
        {"سكر أبيض ٢ كغ", "6281007", 9.25},      {"طحين أبيض ١٠ كغ", "6281008", 27},   {"معكرونة ٤٠٠ غ", "6281009", 4.5},
        {"عسل سدر ٥٠٠ غ", "6281010", 120},       {"ماء معدني ٤٠ حبة", "6281011", 14}, {"جبن أبيض ١ كغ", "6281012", 22.5}};
    for (const auto& [name, code, price] : goods) {
        const auto id = book.item(code, code, price);
        book.db().execute("UPDATE items SET name = ? WHERE id = ?", {name, id});
        book.receive(id, 100, price / 2);
    }
    for (const char* language : {"ar", "en"}) {
        setUiLanguage(language);
        QApplication::setLayoutDirection(std::string(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        auto screen = makeScreen(book, EditorOpening{"sale"});
        screen->resize(1440, 1100);
        screen->state().applyPartner(*screen->state().partners().getPartnerById(book.customer()), false);
        for (const auto& [name, code, price] : goods) screen->state().addScannedCode(code);
        screen->state().setDiscountRateText("5");
        screen->state().setPaidText("200");
        screen->refresh();
        // A quantity typed into the grid, a line discount, and two lines ticked for the selection bar.
        auto* model = screen->lineGrid()->model();
        model->setData(model->index(0, model->sectionOf(GridColumn::quantity)), "2", Qt::EditRole);
        model->setData(model->index(3, model->sectionOf(GridColumn::discount)), "10", Qt::EditRole);
        model->setData(model->index(1, model->sectionOf(GridColumn::number)), Qt::Checked, Qt::CheckStateRole);
        model->setData(model->index(4, model->sectionOf(GridColumn::number)), Qt::Checked, Qt::CheckStateRole);
        QApplication::processEvents();
        std::filesystem::create_directories(folder);
        screen->grab().save(QString::fromStdString(std::string(folder) + "/doc-grid-" + language + ".png"));
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar::testing
