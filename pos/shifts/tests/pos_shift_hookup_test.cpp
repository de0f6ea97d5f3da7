#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "pos/shifts/screens/pos_shift_hookup.h"
#include "pos/shifts/screens/shift_dialogs.h"
#include "pos/shifts/shift_clock.h"
#include "trade/documents/tests/trade_fixture.h"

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

}  // namespace
}  // namespace tesvar
