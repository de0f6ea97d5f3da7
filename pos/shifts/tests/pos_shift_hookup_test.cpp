#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "pos/checkout/screens/totals_panel.h"
#include "pos/entry/screens/entry_row_view.h"
#include "pos/entry/screens/pos_entry_hookup.h"
#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "pos/shifts/screens/pos_shift_hookup.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "pos/shifts/shift_clock.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/grid/screens/line_grid_model.h"
#include "trade/grid/screens/line_grid_view.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// A cashier screen on a real company file with the shifts plugged in, as the program builds it.
struct ShiftedCashier {
    TradeBook book;
    std::shared_ptr<DataGateway> gateway{std::shared_ptr<DataGateway>(), &book.db()};  // not owned
    ShiftService service{&book.db(), ShiftClock::instance().time(), [](std::string_view) { return true; }};
    std::unique_ptr<PosScreen> screen;

    void open() {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.userId = 1;
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        plugShiftsIntoPosScreen(*screen, PosShiftHookup{gateway, "سالم", [](std::string_view) { return true; }, {}},
                                QColor("#1D5FA8"));
        screen->resize(1280, 720);
        screen->show();
        SaleScreenDefaults d;
        d.nonTransitWarehouses = 1;
        screen->state().applyDefaults(d);
    }
    OpenShiftDialog* openShiftQuestion() const {
        for (OpenShiftDialog* d : screen->findChildren<OpenShiftDialog*>())
            if (d->isVisible()) return d;
        return nullptr;
    }
};

// The end of a shift from the toolbar with a counted cash that differs from the expected, the report closed
// with Escape: the screen lives on, the variance is stored rounded to the halala, and the next shift is asked
// for at once.
TEST(CashierShifts, EndingAShiftWithAShortageFromTheToolbarAsksForTheNextShift) {
    ShiftedCashier c;
    const PosShift first = c.service.openShift("T1", 1, "سالم", 100);
    c.open();
    ASSERT_EQ(c.screen->state().openShiftId(), first.id);

    bool reported = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<ShiftCloseDialog*>(QApplication::activeModalWidget()); }, 60000));
        auto* dialog = qobject_cast<ShiftCloseDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->loading(); }, 60000));
        dialog->countedField()->setText("96.36");
        dialog->confirmShiftClose();
        reported = dialog->closedShift();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    auto* end = c.screen->toolbarButton("pos-end-shift");
    ASSERT_TRUE(end && end->isEnabled());
    end->click();
    ASSERT_TRUE(reported);

    const auto closed = c.service.getLastClosedShift("T1");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->id, first.id);
    const Rows stored = c.book.rows("SELECT CAST(variance AS TEXT) AS v FROM pos_shifts WHERE id = ?", {first.id});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text("v"), "-3.64");
    EXPECT_FALSE(c.screen->state().openShiftId());

    ASSERT_TRUE(QTest::qWaitFor([&] { return c.openShiftQuestion() != nullptr; }, 60000));
    OpenShiftDialog* next = c.openShiftQuestion();
    next->cashField()->setText("96.36");
    QTest::keyClick(next->cashField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.screen->state().openShiftId().has_value(); }, 60000));
    const auto reopened = c.service.getOpenShift("T1");
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened->id, first.id);
    EXPECT_DOUBLE_EQ(reopened->openingCash, 96.36);
}

// The till opened with no shift asks for one: «لاحقاً» and Escape open none, and the screen sells nothing
// until the cashier opens one.
TEST(CashierShifts, TheOpenShiftQuestionDeclinedOpensNoShift) {
    for (const bool escape : {false, true}) {
        ShiftedCashier c;
        c.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.openShiftQuestion() != nullptr; }, 60000));
        OpenShiftDialog* question = c.openShiftQuestion();
        question->cashField()->setText("175.94");
        if (escape) QTest::keyClick(question->cashField(), Qt::Key_Escape);
        else question->findChild<QPushButton*>("open-shift-later")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.openShiftQuestion() == nullptr; }, 60000));
        QApplication::processEvents();
        EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM pos_shifts"), 0) << escape;
        EXPECT_FALSE(c.screen->state().openShiftId()) << escape;
    }
}

// The shift closed on another screen of the terminal (the restaurant's, or another device's) while a cart
// waits: the pay key sells nothing into it, the screen drops the shift and asks for the next one, and the
// cart is sold in that one.
TEST(CashierShifts, APayIntoAShiftClosedElsewhereAsksForTheNextShift) {
    ShiftedCashier c;
    c.book.setSetting("sales.allow_oversell", "1");
    const std::int64_t item = c.book.addItem("W1");
    const PosShift first = c.service.openShift("T1", 1, "سالم", 100);
    c.open();
    ASSERT_EQ(c.screen->state().openShiftId(), first.id);
    c.screen->state().addLine(itemLine(item, 1, 20, 15));
    c.screen->state().setSaleWarehouse(1);
    c.service.closeShift(first, "", 100);

    c.screen->payWith("cash");
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_FALSE(c.screen->state().openShiftId());
    EXPECT_TRUE(c.screen->state().hasLines());
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.openShiftQuestion() != nullptr; }, 60000));
    OpenShiftDialog* next = c.openShiftQuestion();
    next->cashField()->setText("50");
    QTest::keyClick(next->cashField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.screen->state().openShiftId().has_value(); }, 60000));
    const std::int64_t second = *c.screen->state().openShiftId();
    EXPECT_NE(second, first.id);
    c.screen->payWith("cash");
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE shift_id = ?", {second}), 1);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE shift_id = ?", {first.id}), 0);
}

// The cashier as the program builds it (entry row, customer bar, shifts) on a company file.
struct FullCashier : ShiftedCashier {
    EntryRowView* row = nullptr;

    void openWithEntry(int width, int height) {
        book.setSetting("sales.allow_oversell", "1");
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.userId = 1;
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        plugEntryIntoPosScreen(*screen, gateway, QColor("#1D5FA8"));
        plugShiftsIntoPosScreen(*screen, PosShiftHookup{gateway, "سالم", [](std::string_view) { return true; }, {}},
                                QColor("#1D5FA8"));
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(width, height);
        screen->show();
        screen->activateWindow();
        SaleScreenDefaults d = loadSaleScreenDefaults(&book.db(), book.context(), "T1");
        screen->state().applyDefaults(d);
        row = screen->findChild<EntryRowView*>();
        QCoreApplication::processEvents();
    }
    // A scanner on whatever has the focus: the code at 5 ms a key, then Enter.
    void scanIntoFocus(const QString& code) {
        static std::uint64_t ts = 100000;
        ts += 2000;
        QWidget* target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        for (const QChar ch : code) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            press.setTimestamp(ts += 5);
            QApplication::sendEvent(target, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        enter.setTimestamp(ts += 5);
        QApplication::sendEvent(target, &enter);
    }
    std::vector<int> columnWidths() const {
        std::vector<int> out;
        QTableView* table = screen->gridView()->table();
        for (int c = 0; c < table->model()->columnCount(); ++c) out.push_back(table->columnWidth(c));
        return out;
    }
};

// After a shift closes and the next one opens from the prompt, the item field has the focus again: the
// next scan reaches the cart.
TEST(CashierShifts, TheNextShiftOpenedFromThePromptLeavesTheItemFieldReadyForTheNextScan) {
    FullCashier c;
    c.book.addItem("W1", {{"barcode1", "6281000000017"}});
    const PosShift first = c.service.openShift("T1", 1, "سالم", 100);
    c.openWithEntry(1280, 680);
    ASSERT_TRUE(c.row);
    ASSERT_EQ(c.screen->state().openShiftId(), first.id);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<ShiftCloseDialog*>(QApplication::activeModalWidget()); }, 60000));
        auto* dialog = qobject_cast<ShiftCloseDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->loading(); }, 60000));
        dialog->countedField()->setText("100");
        dialog->confirmShiftClose();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    c.screen->toolbarButton("pos-end-shift")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.openShiftQuestion() != nullptr; }, 60000));
    OpenShiftDialog* next = c.openShiftQuestion();
    next->cashField()->setText("50");
    QTest::keyClick(next->cashField(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.screen->state().openShiftId().has_value(); }, 60000));
    // The offscreen platform leaves no window active once a dialog closes; the cashier's window takes it back.
    c.screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.screen.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.row->itemField(); }, 60000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    c.scanIntoFocus("6281000000017");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.screen->state().hasLines(); }, 60000));
    EXPECT_EQ(c.screen->state().lines()[0].item_code, "W1");
}

// At 1280 px the whole bottom bar (totals, pay buttons and the toolbar) and the grid's delete column are in
// sight without scrolling sideways, and the grid's columns keep their widths when the first line arrives.
TEST(CashierLayout, At1280TheBottomBarAndTheDeleteColumnFitAndTheColumnsStayAfterTheFirstScan) {
    for (const bool taxOn : {false, true}) {
        FullCashier c;
        c.book.setSetting("tax.enabled", taxOn ? "1" : "0");
        c.book.addItem("W1", {{"barcode1", "6281000000017"}});
        c.service.openShift("T1", 1, "سالم", 100);
        c.openWithEntry(1280, 680);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.screen.get()));
        QCoreApplication::processEvents();
        const QRect inside = c.screen->rect();
        const auto within = [&](QWidget* w) {
            const QRect r(w->mapTo(c.screen.get(), QPoint(0, 0)), w->size());
            return inside.contains(r);
        };
        for (QScrollBar* bar : c.screen->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal) EXPECT_FALSE(bar->isVisible() && bar->maximum() > 0) << "tax " << taxOn;
        for (const char* name : {"pos-recent", "pos-stock", "pos-hold", "pos-note", "pos-rounding", "pos-profit", "pos-cancel",
                                 "pos-held", "pos-day-report", "pos-shift", "pos-end-shift"}) {
            PosToolbarButton* b = c.screen->toolbarButton(name);
            ASSERT_TRUE(b) << name;
            EXPECT_TRUE(b->isVisible() && within(b)) << name << " tax " << taxOn;
        }
        EXPECT_TRUE(within(c.screen->totals())) << "tax " << taxOn;
        for (QPushButton* b : c.screen->totals()->findChildren<QPushButton*>())
            if (b->isVisible()) EXPECT_TRUE(within(b)) << b->text().toStdString() << " tax " << taxOn;
        QTableView* table = c.screen->gridView()->table();
        const auto deleteAt = c.screen->gridView()->model()->sectionOf(GridColumn::actions);
        ASSERT_GE(deleteAt, 0);
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "tax " << taxOn;
        const int x = table->columnViewportPosition(deleteAt);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + table->columnWidth(deleteAt), table->viewport()->width()) << "tax " << taxOn;

        const std::vector<int> before = c.columnWidths();
        c.screen->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.screen.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.row->itemField(); }, 60000));
        c.scanIntoFocus("6281000000017");
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.screen->state().hasLines(); }, 60000));
        QCoreApplication::processEvents();
        EXPECT_EQ(c.columnWidths(), before) << "tax " << taxOn;
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "tax " << taxOn;
        if (const char* dir = std::getenv("TESVAR_SHOTS_DIR"))
            c.screen->grab().save(QString(dir) + (taxOn ? "/cashier-1280-tax.png" : "/cashier-1280.png"));
    }
}

// The open-shift question's time reads year first: bare after «الوقت:» its date showed «19-12-2026».
TEST(CashierShifts, TheOpenShiftQuestionShowsItsTimeInOrder) {
    OpenShiftDialog dialog(QColor(Qt::darkGreen), std::nullopt, "T1", "admin", "2026-12-19 14:35");
    bool found = false;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().toStdString().find("\u20662026-12-19 14:35\u2069") != std::string::npos) found = true;
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tesvar
