/*
 * Drives the cashier window through its pay key and cancel action with card payments against a
 * fake terminal, and checks the database, the screen state, the print calls and the toasts. Each
 * window test builds one CardScreen, adds a line of 100 plus VAT, presses F10 and runs the event
 * loop until a condition holds, because the terminal answers over a socket. The fixture's hooks
 * take the place of dialogs: they give prepared answers and record what they were asked. The last
 * test needs no fixture and works on the dialog for an unanswered charge directly.
 */
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pos/checkout/card_charges.h"
#include "pos/checkout/screens/card_charge_dialog.h"
#include "pos/checkout/tests/fake_card_terminal.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;
using Scenario = FakeCardTerminal::Scenario;

// The cashier screen over a real file whose card terminal is the fake one on 127.0.0.1.
struct CardScreen {
    // Members are built in this order and destroyed in reverse: the book's settings need the
    // terminal's port, and the screen goes before the book and the vectors its hooks write to.
    FakeCardTerminal terminal;
    TradeBook book;
    std::int64_t item;
    std::vector<std::string> asked;
    // What the unknown-charge hook returns: whether the terminal showed an approval, and the
    // authorization code. Stays empty unless a test sets it.
    std::optional<std::pair<bool, std::string>> answer;
    std::vector<std::pair<std::int64_t, bool>> printed;
    bool printFails = false;
    std::unique_ptr<PosScreen> screen;

    // The hooks capture this, so a CardScreen has to stay where it was built.
    CardScreen(Scenario scenario, TradeSettings more = {})
        : terminal(scenario), book(settingsFor(terminal.port(), std::move(more))), item(book.addItem("A")) {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        PosScreenHooks hooks;
        hooks.loadInBackground = false;
        hooks.confirm = [](QWidget*, const std::string&, const std::string&, const std::string&) { return true; };
        hooks.askUnknownCharge = [this](QWidget*, const std::string& message) {
            asked.push_back(message);
            return answer;
        };
        screen = std::make_unique<PosScreen>(std::move(s), QColor("#1D5FA8"), std::move(hooks));
        screen->setCheckoutServices({}, [this](QWidget*, std::int64_t id, bool afterSale) {
            // Throws before recording, so a failed print leaves no entry in printed. The flag is
            // read at print time, which lets a test set it after construction.
            if (printFails) throw std::runtime_error("لا طابعة");
            printed.emplace_back(id, afterSale);
        });
        SaleScreenDefaults d;
        d.nonTransitWarehouses = 1;
        screen->state().applyDefaults(d);
        screen->state().setSaleWarehouse(1);
        screen->resize(1280, 720);
        screen->show();
        screen->activateWindow();
        // EXPECT and not ASSERT: gtest's fatal assertions return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    }
    static TradeSettings settingsFor(quint16 port, TradeSettings more) {
        TradeSettings s{{"sales.allow_oversell", "1"}, {"pos.pay.cash", "1"},     {"pos.pay.card", "1"},
                        {"terminal.enabled", "1"},     {"terminal.host", "127.0.0.1"}, {"terminal.port", std::to_string(port)},
                        {"terminal.timeout_sec", "1"}, {"pos.print_after_pay", "1"}};
        // Applied last, so a test's own settings replace the defaults above.
        for (auto& [k, v] : more) s[k] = v;
        return s;
    }
    void addLine(double qty, double price) {
        DocumentLine l = itemLine(item, qty, price, 15);
        l.item_name = "صنف";
        screen->state().addLine(l);
    }
    std::int64_t sales() { return book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"); }
    // Reading uses the toasts up: each text is copied, then advance() moves on, until no message
    // is current.
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        MessageArea* area = MessageArea::of(screen.get());
        while (const ToastMessage* t = area->current()) {
            out.push_back(t->text);
            area->advance();
        }
        return out;
    }
};

TEST(CardPayKey, AnUnansweredChargeIsSettledByTheCashierAndSoldWithoutASecondCharge) {
    CardScreen c(Scenario::silent);
    c.answer = std::make_pair(true, std::string("A77"));
    c.addLine(1, 100);
    QTest::keyClick(c.screen.get(), Qt::Key_F10);
    // The terminal stays silent for its one-second limit before the cashier is asked, so the sale
    // comes late. The 60 seconds are a ceiling, not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.sales() == 1; }, 60000));
    ASSERT_EQ(c.asked.size(), 1u);
    EXPECT_EQ(c.asked[0], kTerminalTimedOut);
    // Still one request after the sale is saved: the cashier's answer settled the first charge
    // instead of sending another.
    EXPECT_EQ(c.terminal.requests().size(), 1u);
    const std::int64_t invoice = c.book.rows("SELECT id FROM invoices WHERE kind = 'sale'").front()["id"].intValue();
    const auto charge = CardChargeStore(c.book.db()).chargeOfInvoice(invoice);
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->authCode, "A77");
    EXPECT_FALSE(c.screen->state().hasLines());
    // pos.print_after_pay: the print dialog opens in its after-sale mode at once.
    EXPECT_EQ(c.printed, (std::vector<std::pair<std::int64_t, bool>>{{invoice, true}}));
}

TEST(CardPayKey, AFailureOfThePrintAfterTheSaleIsThePrintsOwn) {
    CardScreen c(Scenario::approved);
    c.addLine(1, 100);
    c.printFails = true;
    QTest::keyClick(c.screen.get(), Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.screen->state().paying(); }, 60000));
    ASSERT_EQ(c.sales(), 1);
    const std::string docNo = c.book.rows("SELECT doc_no FROM invoices WHERE kind = 'sale'").front().text("doc_no");
    const auto said = c.toasts();
    ASSERT_EQ(said.size(), 2u);
    // The second toast joins the saved document's number with the text the print hook threw, so
    // the cashier learns that the sale itself stands.
    EXPECT_EQ(said[1], "حُفظت الفاتورة رقم " + docNo + " وتعذّر طباعتها: لا طابعة");
    EXPECT_FALSE(c.screen->state().hasLines());
}

TEST(CardPayKey, GivingUpACartThatWasChargedVoidsTheChargeFirst) {
    CardScreen c(Scenario::approved);
    c.addLine(1, 100);
    // The insert is aborted after the terminal has approved, which leaves a cart that is charged
    // but not sold. A temporary trigger belongs to this connection and is gone with it.
    c.book.db().execute("CREATE TEMP TRIGGER refuse_commit BEFORE INSERT ON pos_cart_commits BEGIN SELECT RAISE(ABORT, 'injected'); END");
    QTest::keyClick(c.screen.get(), Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c.screen->state().paying(); }, 60000));
    // The approved charge stays with the cart after the failed save; without it the cancel below
    // would have nothing to void.
    ASSERT_TRUE(c.screen->state().cardCharge());
    c.screen->runKeyAction(CashierKeyAction::cancel);
    EXPECT_FALSE(c.screen->state().hasLines());
    EXPECT_FALSE(c.screen->state().cardCharge());
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM pos_card_charges WHERE state = 'voided'"), 1);
    EXPECT_EQ(c.sales(), 0);
}

TEST(UnknownCardChargeDialog, TheApprovalNeedsTheCodeTheTerminalShows) {
    UnknownCardChargeDialog dialog(std::string(kTerminalTimedOut), QColor("#1D5FA8"));
    dialog.show();
    EXPECT_FALSE(dialog.approvedButton()->isEnabled());
    QTest::keyClicks(dialog.authCode(), "  ");
    EXPECT_FALSE(dialog.approvedButton()->isEnabled());
    // The field now holds "  A1B2 ", blanks from the first typing included, and the answer below
    // is the trimmed "A1B2".
    QTest::keyClicks(dialog.authCode(), "A1B2 ");
    ASSERT_TRUE(dialog.approvedButton()->isEnabled());
    QTest::mouseClick(dialog.approvedButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.answer());
    EXPECT_TRUE(dialog.answer()->showedApproval);
    EXPECT_EQ(dialog.answer()->authCode, "A1B2");
    UnknownCardChargeDialog other(std::string(kTerminalTimedOut), QColor("#1D5FA8"));
    other.show();
    // Saying that the charge failed needs no code, so this button works with the field empty.
    QTest::mouseClick(other.failedButton(), Qt::LeftButton);
    ASSERT_TRUE(other.answer());
    EXPECT_FALSE(other.answer()->showedApproval);
    EXPECT_EQ(other.approvedButton()->text().toStdString(), "الجهاز أظهر الموافقة");
    EXPECT_EQ(other.failedButton()->text().toStdString(), "لم تتم");
}

}  // namespace
}  // namespace tesvar
