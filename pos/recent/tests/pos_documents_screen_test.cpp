/*
 * Drives a real cashier screen over a test book and checks what the held orders, quotation,
 * preview and profit actions leave in the database and the cart. Each test opens a screen through
 * Cashier, plugs the document actions in with hooks that stand in for the dialogs and printing,
 * then presses keys or buttons. The hooks write to local logs, so both the calls and their order
 * can be compared. The screen has to be open before the actions are plugged in, and the hooks must
 * be filled in before that call.
 */
#include "pos/recent/screens/pos_documents_hookup.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/testing/temp_folder.h"
#include "pos/checkout/screens/totals_panel.h"
#include "pos/screens/pos_controls.h"
#include "pos/screens/pos_screen.h"
#include "pos/services/sale_screen_defaults.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TempFolder;
using testing::TradeBook;

const QColor kPosDocumentsAccent("#1D5FA8");

// Holds what a screen needs for its lifetime. The screen is declared last and so destroyed first,
// while the book, folder and question list it refers to still exist. The confirm hook keeps a
// pointer to this object, so it must stay where it is while a screen is open.
struct Cashier {
    TradeBook book{std::map<std::string, std::string>{{"pos.enable_preview", "1"}}};
    TempFolder folder;
    std::vector<std::string> questions;
    std::unique_ptr<PosScreen> screen;

    std::unique_ptr<PosScreen> open(std::function<bool(std::string_view)> hasPermission = {}) {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        // Replaces the fixture's permission test only when one is given, which lets a test
        // withhold a single permission such as cost.view.
        if (hasPermission) s.context.ledger.hasPermission = std::move(hasPermission);
        s.terminal = "T1";
        // The path is the same for each screen opened from one Cashier, so a second screen finds
        // the cart the first one left behind.
        s.recoveryFile = folder.path() / "cart.json";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        PosScreenHooks hooks;
        // Loading runs within the call, so the tests can check results at once without running an
        // event loop.
        hooks.loadInBackground = false;
        // Answers yes to every question and keeps its text, so a test can check both that it was
        // asked and how it was worded.
        hooks.confirm = [this](QWidget*, const std::string&, const std::string& message, const std::string&) {
            questions.push_back(message);
            return true;
        };
        auto made = std::make_unique<PosScreen>(std::move(s), kPosDocumentsAccent, std::move(hooks));
        SaleScreenDefaults d;
        d.saleWarehouse = 1;
        made->state().applyDefaults(d);
        return made;
    }
};

// The fixed discount of 5 makes lines tell more: 2 at 50 come to 95, and a discount lost between
// hold and resume would show.
DocumentLine line(std::int64_t item, double qty, double price) {
    DocumentLine l = testing::itemLine(item, qty, price);
    l.discount_value = 5;
    return l;
}

TEST(CashierDocuments, HoldAndResumeFromTheToolbarAndTheKeys) {
    Cashier c;
    const std::int64_t item = c.book.addItem("I1");
    c.screen = c.open();
    PosDocumentsHooks hooks;
    hooks.askHold = [](QWidget*, const std::optional<std::string>&) {
        return std::optional<std::pair<std::string, std::string>>({"طاولة 5", ""});
    };
    // Captured by reference, so changing it later alters what the plugged-in hook picks. While it
    // is empty, the first held order of terminal T1 is taken.
    std::optional<std::int64_t> pick;
    hooks.pickHeldOrder = [&pick](QWidget*, HeldOrderService& service) -> std::optional<std::int64_t> {
        const auto orders = service.listHeldOrders("T1");
        if (orders.empty()) return std::nullopt;
        return pick ? pick : std::optional<std::int64_t>(orders.front().id);
    };
    plugDocumentsIntoPosScreen(*c.screen, hooks, kPosDocumentsAccent);
    auto* hold = c.screen->toolbarButton("pos-hold");
    ASSERT_TRUE(hold);
    EXPECT_FALSE(hold->hasAction());  // an empty cart holds nothing
    c.screen->state().addLine(line(item, 2, 30));
    EXPECT_TRUE(hold->hasAction());

    // One key press should move the cart into held_orders under the label given by askHold, empty
    // the cart and raise the count shown on the button.
    c.screen->runKeyAction(CashierKeyAction::hold);
    EXPECT_FALSE(c.screen->state().hasLines());
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM held_orders WHERE label = 'طاولة 5'"), 1);
    EXPECT_EQ(c.screen->state().heldOrdersCount(), 1);
    EXPECT_TRUE(c.screen->toolbarButton("pos-held")->text().contains("(1)"));

    // A cart with lines is asked about first; then the held one replaces it, its fixed discount intact.
    c.screen->state().addLine(line(item, 1, 10));
    ASSERT_TRUE(c.screen->toolbarButton("pos-held")->hasAction());
    c.screen->toolbarButton("pos-held")->click();
    ASSERT_EQ(c.questions.size(), 1u);
    EXPECT_EQ(c.questions.back(), std::string(kResumeQuestion));
    // One line with quantity 2 proves that the cart was replaced. Had the orders been merged, the
    // line of quantity 1 would be there as well.
    ASSERT_EQ(c.screen->state().lines().size(), 1u);
    EXPECT_EQ(c.screen->state().lines()[0].qty, 2);
    EXPECT_EQ(c.screen->state().lines()[0].discount_value, 5);
    // A finished resume removes the stored order, so that it cannot be resumed twice.
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM held_orders"), 0);
    EXPECT_EQ(c.screen->state().heldOrdersCount(), 0);

    // An order another terminal took meanwhile: nothing changes.
    pick = 999;
    // Clears the resumed line, so the order held next contains just the new one. The pick of 999
    // then names an order that does not exist.
    c.screen->state().clearCart();
    c.screen->state().addLine(line(item, 1, 10));
    c.screen->runKeyAction(CashierKeyAction::hold);
    c.screen->toolbarButton("pos-held")->click();
    // The cart stays empty and the real order stays held, so the failed pick neither loaded nor
    // deleted anything.
    EXPECT_FALSE(c.screen->state().hasLines());
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM held_orders"), 1);
}

TEST(CashierDocuments, AnInterruptedResumeIsFinishedWhenTheScreenOpens) {
    Cashier c;
    const std::int64_t item = c.book.addItem("I1");
    std::int64_t heldId = 0;
    {
        // The inner scope destroys the first screen before the second opens, as a restart would.
        // The book and the recovery file outlive it.
        auto first = c.open();
        first->state().addLine(line(item, 3, 10));
        HeldOrderService service(&c.book.db());
        heldId = *holdCart(first->state(), service, "x", std::nullopt);
        const auto order = service.readHeldOrder(heldId);
        // The lines reached the cart and its recovery file; the program stops before the delete.
        HeldCartValues held;
        // The id ties the cart to its stored order. Without it the next screen could not tell
        // which order is still to be deleted.
        held.heldOrderId = heldId;
        held.lines = order->lines;
        first->state().applyHeldCart(held);
    }
    // The half-done state: the same lines are now in the recovered cart and in the held order.
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM held_orders"), 1);
    c.screen = c.open();
    ASSERT_EQ(c.screen->state().lines().size(), 1u);
    // No hooks are needed here, since finishing the resume asks nothing and opens no dialog.
    plugDocumentsIntoPosScreen(*c.screen, {}, kPosDocumentsAccent);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM held_orders"), 0);
    EXPECT_FALSE(c.screen->state().pendingHeldOrder());
    // Still one line, so the finish deleted the stored order without adding its lines a second
    // time.
    EXPECT_EQ(c.screen->state().lines().size(), 1u);
}

TEST(CashierDocuments, QuotePreviewAndProfitKeys) {
    Cashier c;
    const std::int64_t item = c.book.addItem("I1");
    c.screen = c.open();
    PosDocumentsHooks hooks;
    std::vector<std::string> log;
    hooks.printQuote = [&log](QWidget*, std::int64_t id) { log.push_back("print quote " + std::to_string(id)); };
    hooks.showPreview = [&log](QWidget*, const DocumentPrintData& data, bool thermal) {
        log.push_back("preview " + data.document.doc_no + (thermal ? " thermal" : " page"));
    };
    hooks.showProfit = [&log](QWidget*, double share) { log.push_back("profit " + std::to_string(int(share))); };
    std::vector<std::pair<std::string, std::string>> saved;
    hooks.saveSetting = [&saved](const std::string& k, const std::string& v) { saved.emplace_back(k, v); };
    plugDocumentsIntoPosScreen(*c.screen, hooks, kPosDocumentsAccent);

    c.screen->runKeyAction(CashierKeyAction::quote);  // empty: refused, nothing saved
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices"), 0);

    c.screen->state().addLine(line(item, 2, 50));
    // The 19 is an amount and not a percentage: 19 percent of the 95 in the cart would be logged
    // as 18.
    c.screen->state().setDocumentDiscount(true, 19);
    // Comparing the whole file's dump catches any write by the preview, not just a new invoice.
    const std::string before = c.book.file().dump();
    c.screen->runKeyAction(CashierKeyAction::preview);
    EXPECT_EQ(c.book.file().dump(), before);  // nothing saved, no number drawn
    c.screen->runKeyAction(CashierKeyAction::profit);
    // The profit key also turns the display on when it was off, and stores that choice as a
    // setting.
    EXPECT_EQ(saved, (std::vector<std::pair<std::string, std::string>>{{"pos.show_profit", "1"}}));
    EXPECT_TRUE(c.screen->state().showProfit());

    c.screen->runKeyAction(CashierKeyAction::quote);
    EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'quote'"), 1);
    EXPECT_FALSE(c.screen->state().hasLines());
    // count() returns the number a query yields, so it serves here to fetch the quotation's id.
    const std::int64_t quoteId = c.book.count("SELECT id FROM invoices WHERE kind = 'quote'");
    // Three entries, so the quote key pressed on the empty cart printed nothing.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "preview معاينة thermal");
    EXPECT_EQ(log[1], "profit 19");  // no tax: the whole discount is before tax
    EXPECT_EQ(log[2], "print quote " + std::to_string(quoteId));
}

// The totals panel's quotation button and profit tile run what the quote and profit keys run: the same save,
// the same breakdown, the same refusals.
TEST(CashierDocuments, TheQuotationButtonAndTheProfitTileRunTheKeysActions) {
    for (const bool costView : {true, false}) {
        SCOPED_TRACE(costView ? "with cost.view" : "without cost.view");
        Cashier c;
        const std::int64_t item = c.book.addItem("I1");
        // Grants everything except cost.view in the second round, so a difference between the
        // rounds comes from that permission.
        c.screen = c.open([costView](std::string_view p) { return costView || p != "cost.view"; });
        PosDocumentsHooks hooks;
        std::vector<std::string> log;
        hooks.printQuote = [&log](QWidget*, std::int64_t id) { log.push_back("print quote " + std::to_string(id)); };
        hooks.showProfit = [&log](QWidget*, double share) { log.push_back("profit " + std::to_string(int(share))); };
        hooks.saveSetting = [](const std::string&, const std::string&) {};
        plugDocumentsIntoPosScreen(*c.screen, hooks, kPosDocumentsAccent);
        TotalsPanel* panel = c.screen->totals();
        QPushButton* quote = panel->quoteButton();
        QPushButton* tile = panel->profitTile();
        EXPECT_FALSE(quote->isEnabled());  // an empty cart quotes nothing
        // isVisibleTo() asks whether the tile would show if the panel did; the window itself is
        // not shown in this test, so isVisible() would be false in both rounds.
        EXPECT_FALSE(tile->isVisibleTo(panel));

        c.screen->state().addLine(line(item, 2, 50));  // 2 × 50 less 5 of line discount
        // Puts the unit cost straight into the cache, which gives the profit below a known cost of
        // 60 for two pieces.
        c.screen->state().itemCostCache()[item] = 30;
        EXPECT_TRUE(quote->isEnabled());
        EXPECT_FALSE(tile->isVisibleTo(panel));  // the profit display is off
        c.screen->state().setShowProfit(true);
        // The tile needs both the display switched on and the right to see costs.
        EXPECT_EQ(tile->isVisibleTo(panel), costView);
        c.screen->state().setDocumentDiscount(true, 15);
        if (costView)  // 95 − 2 × 30 − 15
            EXPECT_EQ(panel->findChild<QLabel*>("pos-totals-profit")->text(), "20.00");
        c.screen->state().setBusy(true);
        EXPECT_FALSE(quote->isEnabled());  // not while a sale is being saved
        c.screen->state().setBusy(false);

        // click() works on a hidden button as long as it is enabled, so the round without
        // cost.view checks that the action is refused and not merely out of sight.
        tile->click();
        EXPECT_EQ(log, costView ? std::vector<std::string>{"profit 15"} : std::vector<std::string>{});
        // Emptied so that the last comparison sees the quotation's entry alone in both rounds.
        log.clear();
        quote->click();
        EXPECT_EQ(c.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'quote'"), 1);
        EXPECT_FALSE(c.screen->state().hasLines());
        EXPECT_FALSE(quote->isEnabled());
        EXPECT_EQ(tile->isVisibleTo(panel), costView);  // the display stays on over an empty cart
        const std::int64_t quoteId = c.book.count("SELECT id FROM invoices WHERE kind = 'quote'");
        EXPECT_EQ(log, std::vector<std::string>{"print quote " + std::to_string(quoteId)});
    }
}

}  // namespace
}  // namespace tesvar
