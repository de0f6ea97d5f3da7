#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "database/testing/test_gate.h"
#include "pos/checkout/screens/after_sale_runner.h"
#include "pos/checkout/screens/totals_panel.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// The cashier screen over a real company file with Tabby switched on; the payment dialog is a fake that
// approves (writing the provider's authorised payment as the real dialog does) or is cancelled.
struct BnplScreen {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}, {"pos.pay.cash", "1"}, {"tabby.enabled", "1"}}};
    std::int64_t item = book.addItem("A");
    std::unique_ptr<PosScreen> screen;
    bool approve = true;
    std::vector<BnplPaymentRequest> asked;
    std::vector<std::pair<std::int64_t, std::int64_t>> captured;  // payment, invoice

    BnplScreen() {
        // The customer that carries the provider's sales, already made.
        const std::int64_t account = book.db().execute(
            "INSERT INTO accounts (code, name, level, category, party_kind) VALUES ('121009', 'تابي', 1, 'asset', 'customer')");
        const std::int64_t provider = book.db().execute(
            "INSERT INTO partners (code, name, kind, account_id) VALUES ('TABBY', 'تابي — مدفوعات التقسيط', 'customer', ?)",
            {account});
        book.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES ('tabby.partner_id', ?)", {std::to_string(provider)});
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        hooks.confirm = [](QWidget*, const std::string&, const std::string&, const std::string&) { return false; };
        hooks.runBnplPayment = [this](QWidget*, const BnplPaymentRequest& r) -> std::optional<std::int64_t> {
            asked.push_back(r);
            if (!approve) return std::nullopt;
            return book.db().execute(
                "INSERT INTO bnpl_payments (provider, patient_id, amount, status, order_id, phone, source) "
                "VALUES (?, 0, ?, 'authorized', 'ORD-7', '0500000000', 'pos')",
                {r.provider, r.amount});
        };
        screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        PosCheckoutServices services;
        services.captureBnpl = [this](std::int64_t payment, std::int64_t invoice) { captured.emplace_back(payment, invoice); };
        screen->setCheckoutServices(std::move(services));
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
        DocumentLine l = itemLine(item, qty, price, 0);
        l.item_name = "صنف";
        screen->state().addLine(l);
    }
    QPushButton* tabbyButton() { return screen->totals()->findChild<QPushButton*>("pos-pay-tabby"); }
    std::int64_t sales() { return book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); }
};

TEST(BnplPayButton, AnApprovedPaymentSellsOnceOnCreditToTheProviderAndIsCaptured) {
    BnplScreen p;
    p.addLine(2, 50);
    QPushButton* tabby = p.tabbyButton();
    ASSERT_NE(tabby, nullptr);
    EXPECT_EQ(tabby->text().toStdString(), "تابي");
    ASSERT_TRUE(tabby->isEnabled());
    QTest::mouseClick(tabby, Qt::LeftButton);

    ASSERT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.asked[0].provider, "tabby");
    EXPECT_EQ(p.asked[0].source, "pos");
    EXPECT_DOUBLE_EQ(p.asked[0].amount, 100);
    ASSERT_EQ(p.asked[0].items.size(), 1u);
    EXPECT_DOUBLE_EQ(p.asked[0].items[0].amount, 100);
    ASSERT_EQ(p.sales(), 1);
    EXPECT_FALSE(p.screen->state().hasLines());

    const Rows sale = p.book.db().query(
        "SELECT i.id, i.payment_method, i.paid_amount, i.notes, i.partner_id, s.v AS provider_partner "
        "FROM invoices i LEFT JOIN settings s ON s.k = 'tabby.partner_id' WHERE i.kind = 'sale'");
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_EQ(sale[0].text("payment_method"), "credit");
    EXPECT_EQ(sale[0].text("notes"), "تابي ORD-7");
    EXPECT_EQ(sale[0].text("partner_id"), sale[0].text("provider_partner"));
    ASSERT_EQ(p.captured.size(), 1u);
    EXPECT_EQ(std::to_string(p.captured[0].second), sale[0].text("id"));
    EXPECT_EQ(p.captured[0].first,
              p.book.count("SELECT id FROM bnpl_payments WHERE order_id = 'ORD-7'"));
}

TEST(BnplPayButton, ACancelledPaymentOrAnExcludedItemKeepsTheCartAndSavesNothing) {
    BnplScreen p;
    p.addLine(1, 40);
    p.approve = false;
    p.screen->payWith("tabby");
    EXPECT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.sales(), 0);
    EXPECT_TRUE(p.screen->state().hasLines());
    EXPECT_TRUE(p.captured.empty());

    // An item excluded from instalments: refused before the provider is asked.
    p.approve = true;
    p.book.db().execute("INSERT INTO bnpl_excluded (kind, ref_id) VALUES ('item', ?)", {p.item});
    p.screen->payWith("tabby");
    EXPECT_EQ(p.asked.size(), 1u);
    EXPECT_EQ(p.sales(), 0);
    EXPECT_TRUE(p.screen->state().hasLines());

    // The same cart, paid by cash afterwards, sells normally.
    p.screen->payWith("cash");
    EXPECT_EQ(p.sales(), 1);
    EXPECT_TRUE(p.captured.empty());
}

// With the cashier screen's worker runner the capture, a call to the provider, runs off the UI thread: while
// it is held the UI thread answers and the cart is already empty for the next sale; a capture that fails
// afterwards is told with the sale's number, and the sale stays saved.
TEST(BnplPayButton, TheCaptureRunsOnAWorkerAndAFailedOneIsTold) {
    BnplScreen p;
    TestGate gate;
    std::atomic<int> captures{0};
    std::atomic<bool> fail{false};
    PosCheckoutServices services;
    services.captureBnpl = [&](std::int64_t, std::int64_t) {
        gate.pass();
        ++captures;
        if (fail) throw std::runtime_error("المزوّد لا يجيب");
    };
    services.runOffUiThread = afterSaleWorkerRunner(p.screen.get());
    p.screen->setCheckoutServices(std::move(services));
    p.addLine(2, 50);
    p.screen->payWith("tabby");
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(uiThreadAnswers());
    EXPECT_FALSE(gate.passedOnTestThread());
    EXPECT_EQ(p.sales(), 1);
    EXPECT_FALSE(p.screen->state().hasLines());
    EXPECT_EQ(captures.load(), 0);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return captures.load() == 1; }, 120000));

    fail = true;
    p.addLine(1, 40);
    p.screen->payWith("tabby");
    const std::string docNo =
        p.book.db().query("SELECT doc_no FROM invoices WHERE kind = 'sale' ORDER BY id DESC LIMIT 1").front().text("doc_no");
    const std::string told = "حُفظت الفاتورة رقم " + docNo + " وتعذّر التحصيل الآن — أعده من صفحة التقسيط: المزوّد لا يجيب";
    bool shown = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (MessageArea* area = MessageArea::of(p.screen.get()); area->current(); area->advance())
            shown |= area->current()->text == told;
        return shown;
    }, 120000)) << told;
    EXPECT_EQ(p.sales(), 2);
}

}  // namespace
}  // namespace tesvar
