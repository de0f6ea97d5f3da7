/*
 * Clicks the F9, F6 and F10 keys on a shown cashier screen and counts the sale invoices in the
 * database behind it. PayScreen builds the book first and opens the screen on the book's gateway;
 * addLine then fills the cart through the screen's state, and sales() reads the outcome back with
 * SQL. The window is shown and active before a test sends its first key.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// The cashier screen over a real company file: the pay keys sell through the checkout.
struct PayScreen {
    // Cash and card are switched on and credit is left out, which the F6 step depends on.
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"pos.pay.cash", "1"}, {"pos.pay.card", "1"}}};
    std::int64_t item = book.addItem("A");
    // Declared after book so that it is destroyed first: the screen holds a pointer to the book's
    // gateway.
    std::unique_ptr<PosScreen> screen;

    PayScreen() {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        // Every right is granted, so a key that sells nothing was not stopped by a missing
        // permission.
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        SaleScreenDefaults d;
        d.nonTransitWarehouses = 1;
        screen->state().applyDefaults(d);
        screen->state().setSaleWarehouse(1);
        screen->resize(1280, 720);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
    void addLine(double qty, double price) {
        DocumentLine l = itemLine(item, qty, price, 15);
        l.item_name = "صنف";
        screen->state().addLine(l);
    }
    std::int64_t sales() { return book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); }
};

TEST(PayKeys, TheCashKeySellsTheCartOnceAndASwitchedOffKeySellsNothing) {
    PayScreen p;
    p.addLine(2, 50);
    QTest::keyClick(p.screen.get(), Qt::Key_F9);
    EXPECT_EQ(p.sales(), 1);
    EXPECT_FALSE(p.screen->state().hasLines());
    // The key again on the emptied cart: refused, nothing saved.
    QTest::keyClick(p.screen.get(), Qt::Key_F9);
    EXPECT_EQ(p.sales(), 1);
    // Credit is switched off in this company: its key says so and sells nothing.
    p.addLine(1, 10);
    QTest::keyClick(p.screen.get(), Qt::Key_F6);
    EXPECT_EQ(p.sales(), 1);
    // The refused key leaves the line in the cart, and F10 below sells that same line, taking the
    // count from 1 to 2.
    EXPECT_TRUE(p.screen->state().hasLines());
    QTest::keyClick(p.screen.get(), Qt::Key_F10);
    EXPECT_EQ(p.sales(), 2);
    EXPECT_EQ(p.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND payment_method = 'card'"), 1);
}

}  // namespace
}  // namespace tesvar
