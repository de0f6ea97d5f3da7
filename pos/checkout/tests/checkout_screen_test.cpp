#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/text/translation.h"
#include "pos/checkout/screens/split_payment_dialog.h"
#include "pos/checkout/screens/totals_panel.h"
#include "pos/entry/screens/pos_entry_hookup.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/partners/partner_service.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

struct SplitCall {
    double total = 0;
    std::vector<std::string> methods;
    std::optional<std::string> customer;
    double balance = 0;
};

// The cashier screen over a real company file with its totals panel; the split dialog and the customer
// picker answer as the test says.
struct CheckoutScreen {
    TradeBook book;
    std::int64_t item;
    std::unique_ptr<PosScreen> screen;
    std::vector<SplitCall> splitCalls;
    std::optional<std::vector<DocumentPayment>> splitAnswer;
    int pickerOpened = 0;
    bool pickerChoosesCustomer = false;
    std::vector<std::string> audit;
    bool mayPrice = true;
    std::function<bool(QWidget*, DocumentLine&, LineEditInput&)> editLine;

    explicit CheckoutScreen(std::map<std::string, std::string> extra = {})
        : book(settingsWith(std::move(extra))), item(book.addItem("A")) {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [this](std::string_view key) { return key != "pos.price_edit" || mayPrice; };
        s.rights.signedIn = true;
        s.audit = [this](std::string_view action, std::optional<std::int64_t>, std::string details) {
            audit.push_back(std::string(action) + " " + details);
        };
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        hooks.askSplit = [this](QWidget*, double total, const std::vector<std::string>& methods,
                                const std::optional<std::string>& customer, double balance) {
            splitCalls.push_back({total, methods, customer, balance});
            return splitAnswer;
        };
        hooks.editLine = [this](QWidget* at, DocumentLine& line, LineEditInput& in) { return editLine && editLine(at, line, in); };
        screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        screen->setCustomerPicker([this] {
            ++pickerOpened;
            if (pickerChoosesCustomer)
                screen->state().setCustomer(PartnerService(&book.db(), book.context().ledger).getPartnerById(book.customer()));
        });
        SaleScreenDefaults d;
        d.nonTransitWarehouses = 1;
        screen->state().applyDefaults(d);
        screen->state().setSaleWarehouse(1);
        screen->resize(1280, 760);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
    static std::map<std::string, std::string> settingsWith(std::map<std::string, std::string> extra) {
        std::map<std::string, std::string> s{{"sales.allow_oversell", "1"}, {"tax.enabled", "1"}, {"pos.pay.cash", "1"},
                                             {"pos.pay.card", "1"},         {"pos.pay.credit", "1"}};
        for (auto& [k, v] : extra) s[k] = v;
        return s;
    }
    void addLine(double qty, double price) {
        DocumentLine l = itemLine(item, qty, price, 15);
        l.item_name = "صنف";
        screen->state().addLine(l);
    }
    TotalsPanel* panel() { return screen->totals(); }
    QString label(const char* name) { return panel()->findChild<QLabel*>(name)->text(); }
    QPushButton* button(const std::string& name) { return panel()->findChild<QPushButton*>(QString::fromStdString(name)); }
    std::int64_t sales() { return book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); }
};

TEST(CheckoutScreen, TheTotalsPanelFollowsTheCartLive) {
    CheckoutScreen c;
    ASSERT_TRUE(c.panel());
    ASSERT_TRUE(c.button("pos-pay-cash"));
    EXPECT_FALSE(c.button("pos-pay-cash")->isEnabled());  // an empty cart pays nothing
    EXPECT_TRUE(c.button("pos-pay-credit"));
    EXPECT_FALSE(c.button("pos-pay-check"));               // switched off
    EXPECT_EQ(c.button("pos-pay-cash")->text(), "نقداً (F9)");
    EXPECT_TRUE(c.panel()->splitButton()->isVisibleTo(c.screen.get()));

    c.addLine(2, 50);
    EXPECT_EQ(c.label("pos-totals-net-due"), "115.00");
    EXPECT_EQ(c.label("pos-totals-quantity"), "2");
    EXPECT_EQ(c.label("pos-totals-count"), "1");
    EXPECT_TRUE(c.button("pos-pay-cash")->isEnabled());

    QTest::keyClicks(c.panel()->paidField(), "200");
    EXPECT_EQ(c.screen->state().paidText(), "200");
    EXPECT_EQ(c.label("pos-paid-remainder"), "85.00");

    // A typed discount clears the rounding; switching to an amount keeps the same discount.
    c.screen->state().setRoundingAdjustment(0.5);
    EXPECT_EQ(c.label("pos-totals-net-due"), "115.50");
    QTest::keyClicks(c.panel()->discountField(), "10");
    EXPECT_EQ(c.screen->state().discountValue(), 10);
    EXPECT_EQ(c.screen->state().roundingAdjustment(), 0);
    EXPECT_EQ(c.label("pos-totals-net-due"), "103.50");
    c.panel()->findChild<QRadioButton*>("pos-discount-amount")->click();
    EXPECT_TRUE(c.screen->state().discountIsAmount());
    EXPECT_DOUBLE_EQ(c.screen->state().discountValue(), 11.5);
    EXPECT_EQ(c.panel()->discountField()->text(), "11.5");
    EXPECT_EQ(c.label("pos-totals-net-due"), "103.50");

    // The pressed button outlives the redraw its own sale causes (it is not deleted under its click).
    QPointer<QPushButton> card = c.button("pos-pay-card");
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isEnabled());
    EXPECT_EQ(c.sales(), 1);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE payment_method = 'card' AND ABS(net_total - 103.5) < 0.001"), 1);
    EXPECT_EQ(c.label("pos-totals-net-due"), "0.00");
    EXPECT_TRUE(c.panel()->paidField()->text().isEmpty());
}

// Carts of two VAT rates whose rate groups round apart from their exact total: the panel shows and the tender
// takes what the save stores, prints and posts (1 × 0.10 at 15 % and 1 × 0.10 at 5 % is 0.02 + 0.01 of VAT,
// so 0.23; 29.62 at 15 % and 22.08 at 5 % is 57.24), paid in cash with the amount shown typed.
TEST(CheckoutScreen, ACartOfTwoRatesShowsAndTakesWhatItsSaleStores) {
    struct Case {
        double first, second;
        const char* shown;
    };
    for (const Case& k : {Case{0.10, 0.10, "0.23"}, Case{29.62, 22.08, "57.24"}}) {
        SCOPED_TRACE(k.shown);
        CheckoutScreen c;
        const auto other = c.book.addItem("B");
        DocumentLine a = itemLine(c.item, 1, k.first, 15), b = itemLine(other, 1, k.second, 5);
        a.item_name = "صنف";
        b.item_name = "صنف آخر";
        c.screen->state().addLine(a);
        c.screen->state().addLine(b);
        EXPECT_EQ(c.label("pos-totals-net-due").toStdString(), k.shown);
        QTest::keyClicks(c.panel()->paidField(), k.shown);
        EXPECT_EQ(c.label("pos-paid-remainder").toStdString(), "0.00");
        QTest::keyClick(c.screen.get(), Qt::Key_F9);
        ASSERT_EQ(c.sales(), 1);
        const Row sale = c.book.rows("SELECT id, net_total, paid_amount FROM invoices WHERE kind = 'sale'").front();
        EXPECT_EQ(formatAmount(sale["net_total"]), k.shown);
        EXPECT_EQ(formatAmount(sale["paid_amount"]), k.shown);
        const double cash = queryDouble(c.book.db(),
                                        "SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
                                        "JOIN accounts a ON a.id = jl.account_id WHERE j.source_id = ? AND j.source_type = 'sale' AND a.code = '1311'",
                                        {sale["id"]});
        EXPECT_EQ(formatAmount(cash), k.shown);
    }
}

TEST(CheckoutScreen, TheSplitKeyIsHiddenWithItsSwitchesAndSaysSo) {
    for (const char* off : {"pos.disable_multi_pay", "pos.disable_quick_pay"}) {
        CheckoutScreen c(std::map<std::string, std::string>{{off, "1"}});
        c.addLine(1, 10);
        EXPECT_FALSE(c.panel()->splitButton()->isVisibleTo(c.screen.get())) << off;
        QTest::keyClick(c.screen.get(), Qt::Key_E, Qt::ShiftModifier);
        EXPECT_TRUE(c.splitCalls.empty()) << off;
    }
}

TEST(CheckoutScreen, TheSplitKeyAndButtonPayTheRowsOnceWithTheChangeOutOfCash) {
    CheckoutScreen c;
    c.addLine(2, 50);  // 115.00
    c.splitAnswer = std::vector<DocumentPayment>{{"cash", 80, std::nullopt, std::nullopt}, {"card", 55, std::string("4821"), std::nullopt}};
    QTest::keyClick(c.screen.get(), Qt::Key_E, Qt::ShiftModifier);
    ASSERT_EQ(c.splitCalls.size(), 1u);
    EXPECT_DOUBLE_EQ(c.splitCalls[0].total, 115);
    EXPECT_EQ(c.splitCalls[0].methods, (std::vector<std::string>{"cash", "card", "credit"}));
    EXPECT_EQ(c.splitCalls[0].customer, std::nullopt);
    EXPECT_EQ(c.sales(), 1);
    // 135 tendered on 115: the 20 change comes out of the cash row, so the money kept is what is saved.
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale' AND ABS(paid_amount - 115) < 0.001"), 1);
    EXPECT_FALSE(c.screen->state().hasLines());

    // Cancelled dialog: nothing.
    c.addLine(1, 10);
    c.splitAnswer.reset();
    QTest::mouseClick(c.panel()->splitButton(), Qt::LeftButton);
    EXPECT_EQ(c.splitCalls.size(), 2u);
    EXPECT_EQ(c.sales(), 1);
    EXPECT_TRUE(c.screen->state().hasLines());

    // An empty cart does not open the dialog.
    c.screen->state().clearCart();
    c.screen->paySplit();
    EXPECT_EQ(c.splitCalls.size(), 2u);
}

TEST(CheckoutScreen, ACreditRemainderWithoutABuyerOpensThePickerAndSellsOnlyToTheChosenCustomer) {
    CheckoutScreen c;
    c.addLine(2, 50);
    c.splitAnswer = std::vector<DocumentPayment>{{"cash", 50, std::nullopt, std::nullopt}};
    // The picker closed without a choice: nothing sold, the cart kept.
    c.screen->paySplit();
    EXPECT_EQ(c.pickerOpened, 1);
    EXPECT_EQ(c.sales(), 0);
    EXPECT_TRUE(c.screen->state().hasLines());
    // A registered customer chosen: the sale goes on, on that customer.
    c.pickerChoosesCustomer = true;
    c.screen->paySplit();
    EXPECT_EQ(c.pickerOpened, 2);
    EXPECT_EQ(c.sales(), 1);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE partner_id = ? AND ABS(paid_amount - 50) < 0.001", {c.book.customer()}), 1);

    // The credit key: the same picker, and the customer's balance reaches the split dialog next time.
    c.addLine(1, 100);
    c.pickerChoosesCustomer = false;
    QTest::keyClick(c.screen.get(), Qt::Key_F6);
    EXPECT_EQ(c.pickerOpened, 3);
    EXPECT_EQ(c.sales(), 1);
    c.pickerChoosesCustomer = true;
    QTest::keyClick(c.screen.get(), Qt::Key_F6);
    EXPECT_EQ(c.pickerOpened, 4);
    EXPECT_EQ(c.sales(), 2);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE payment_method = 'credit' AND partner_id = ?", {c.book.customer()}), 1);
    c.addLine(1, 10);
    c.screen->state().setCustomer(PartnerService(&c.book.db(), c.book.context().ledger).getPartnerById(c.book.customer()));
    c.splitAnswer.reset();
    c.screen->paySplit();
    ASSERT_FALSE(c.splitCalls.empty());
    EXPECT_EQ(c.splitCalls.back().customer, "زبون أول");
    EXPECT_NEAR(c.splitCalls.back().balance, 65 + 115, 0.001);  // what is still owed on the two credit sales
}

TEST(CheckoutScreen, TheLineDialogChangesTheCartLineThroughTheGate) {
    CheckoutScreen c;
    c.addLine(1, 100);
    int opened = 0;
    // The hook stands in for the modal dialog: the same form over what the screen loaded.
    auto edit = [&](std::string price, std::string discount) {
        return [&opened, price, discount](QWidget*, DocumentLine& line, LineEditInput& in) {
            ++opened;
            EXPECT_TRUE(in.item.has_value());
            EXPECT_TRUE(in.barcodeChange);
            EXPECT_TRUE(in.balances && !in.balances->empty());
            LineEditForm form(line, in);
            form.typePrice(price);
            form.discountText = discount;
            return form.save(line).closed;
        };
    };
    // A screen of a cashier with a 5% ceiling, whose line dialog types a price and a discount.
    PosScreenHooks hooks;
    hooks.loadInBackground = false;
    hooks.editLine = edit("80", "10");
    CashierSetup s;
    s.gateway = &c.book.db();
    s.context = c.book.context();
    s.terminal = "T2";
    s.rights.may = [](std::string_view) { return true; };
    s.rights.signedIn = true;
    s.rights.maxDiscount = 5;
    std::vector<std::string> audit;
    s.audit = [&audit](std::string_view action, std::optional<std::int64_t>, std::string) { audit.emplace_back(action); };
    PosScreen screen(std::move(s), QColor("#1D5FA8"), std::move(hooks));
    DocumentLine l = itemLine(c.item, 1, 100, 15);
    l.item_name = "صنف";
    screen.state().addLine(l);
    screen.openLineEditor(0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(screen.state().lines()[0].price, 80);
    EXPECT_EQ(screen.state().lines()[0].discount_rate, 5);  // held to the ceiling
    EXPECT_EQ(audit, (std::vector<std::string>{"pos_price", "pos_discount"}));
    screen.openLineEditor(3);  // no such line
    EXPECT_EQ(opened, 1);
}

// With the entry row plugged in, the line dialog writes the unit's barcode through the entry's writer, so
// the grid's barcode column shows it at once while «رمز الصنف» stays the item's code, and the item card
// write-back is offered.
TEST(CheckoutScreen, TheEntrysWritersServeTheLineDialog) {
    CheckoutScreen c;
    const auto item = c.book.addItem("B", {{"barcode1", "111"}});
    DocumentLine l = itemLine(item, 1, 10, 15);
    l.item_code = "B";
    c.screen->state().addLine(l);
    plugEntryIntoPosScreen(*c.screen, c.book.file().shared(), QColor("#1D5FA8"));
    bool offeredItemCard = false;
    c.editLine = [&](QWidget*, DocumentLine& line, LineEditInput& in) {
        offeredItemCard = static_cast<bool>(in.itemCardSave);
        LineEditForm form(line, in);
        EXPECT_EQ(form.barcodeText, "111");
        form.barcodeText = "999";
        return form.save(line).closed;
    };
    c.screen->openLineEditor(0);
    EXPECT_TRUE(offeredItemCard);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM items WHERE id = ? AND barcode1 = '999'", {item}), 1);
    EXPECT_EQ(c.screen->state().lines()[0].item_code, "B");
    EXPECT_EQ(c.screen->grid().cellText(0, GridColumn::itemCode), "B");
    EXPECT_EQ(c.screen->grid().cellText(0, GridColumn::barcode), "999");
}

// Screenshots of the totals panel on the cashier screen and of the split dialog, Arabic and English
// (when TESVAR_SHOTS_DIR is set).
TEST(CheckoutScreen, Screenshots) {
    const char* dir = std::getenv("TESVAR_SHOTS_DIR");
    if (!dir) GTEST_SKIP();
    for (const std::string lang : {"ar", "en"}) {
        setUiLanguage(lang);
        QApplication::setLayoutDirection(lang == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
        {
            CheckoutScreen c;
            c.addLine(2, 50);
            c.addLine(1, 37.5);
            c.screen->state().setDocumentDiscount(false, 10);
            c.screen->state().setPaidText("200");
            QCoreApplication::processEvents();
            c.screen->grab().save(QString::fromStdString(std::string(dir) + "/checkout-ui-screen-" + lang + ".png"));
        }
        SplitPaymentDialog dialog(149.63, {"cash", "card", "credit"}, std::nullopt, 0, QColor("#1D5FA8"));
        dialog.form().row(0).amountText = "100";
        dialog.form().addRow();
        dialog.form().row(1).amountText = "30";
        dialog.form().row(1).reference = "4821";
        dialog.rebuild();
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(QString::fromStdString(std::string(dir) + "/checkout-ui-split-" + lang + ".png"));
    }
    setUiLanguage("ar");
    QApplication::setLayoutDirection(Qt::RightToLeft);
}

}  // namespace
}  // namespace tesvar
