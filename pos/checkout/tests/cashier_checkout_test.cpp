/*
 * Runs sales through CashierCheckout against a trade book and checks the outcome in three places:
 * the returned result, the screen state that holds the cart, and the rows in the database. A
 * Register supplies the book, one item and a state; a test adds lines, builds a checkout over the
 * state and calls pay(). The rule behind most tests is that a refused or failed sale writes
 * nothing and keeps the cart with its token, while a saved one empties the cart and takes a new
 * token. Follow-up work after the save may fail without undoing the sale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inventory/catalogue/item_card_state.h"
#include "inventory/catalogue/item_service.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "pos/checkout/pos_sale_commit.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/tests/trade_fixture.h"
#include "trade/grid/line_grid_state.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

// Member order matters: the item is added to the book, and the state is built from setup(), which
// points into that same book.
struct Register {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}}};
    std::int64_t item = book.addItem("A");
    CashierScreenState state{setup()};

    // Kept apart from the constructor so that a test can build further screen states over the same
    // book, for instance after changing its settings.
    CashierSetup setup() {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        return s;
    }
    // The price is before VAT: 100 at 15 comes to 115.
    void addLine(double qty, double price, double vat) {
        DocumentLine l = itemLine(item, qty, price, vat);
        l.item_name = "صنف";
        state.addLine(l);
        state.setSaleWarehouse(1);
    }
};

TEST(CashierCheckout, APayKeySavesTheCartOnceAndResetsIt) {
    Register r;
    r.addLine(1, 100, 15);
    // 10 off 100 leaves 90, and 15 % VAT adds 13.50: the 103.50 checked at the end as 10350
    // halalas.
    ASSERT_TRUE(r.state.setDocumentDiscount(false, 10));
    CashierCheckout checkout(r.state);
    const std::string token = checkout.cartToken();
    const auto result = checkout.pay("cash");
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->saved) << result->error.value_or("");
    EXPECT_EQ(result->success, "تم إتمام البيع رقم " + result->docNo + " — نقداً");
    EXPECT_FALSE(r.state.hasLines());
    EXPECT_FALSE(r.state.paying());
    EXPECT_FALSE(r.state.busy());
    // A finished sale gets a new token, so the next cart is not taken for the one already
    // committed.
    EXPECT_NE(checkout.cartToken(), token);
    // The commit row ties the old token to the invoice, and exactly one such row may exist.
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM pos_cart_commits WHERE cart_token = ? AND invoice_id = ?",
                           {token, result->invoiceId}), 1);
    // Compared in whole halalas, so that floating-point remainders cannot decide the test.
    EXPECT_EQ(toHalalas(toDoubleOrZero(
                  r.book.rows("SELECT net_total FROM invoices WHERE id = ?", {result->invoiceId}).front()["net_total"])),
              10350);
}

// The till's shift closed on another screen of the terminal (or another device): the pay key sells nothing,
// says so and tells the screen to ask for the next shift; the cart stays for that shift.
TEST(CashierCheckout, AShiftClosedElsewhereTakesNoSale) {
    Register r;
    r.book.db().execute("INSERT INTO pos_shifts (id, terminal, opened_at, status) VALUES (1, 'T1', '2026-03-10T08:00:00', 'open')");
    r.state.setOpenShiftId(1);
    r.addLine(1, 100, 15);
    // Changed directly in the database: the screen state still believes that shift 1 is open, so
    // the refusal has to come from reading the file.
    r.book.db().execute("UPDATE pos_shifts SET status = 'closed', closed_at = '2026-03-10T12:00:00' WHERE id = 1");
    CashierCheckout checkout(r.state);
    const auto refused = checkout.pay("cash");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->saved);
    // A flag of its own lets the screen react to the closed shift without comparing error texts.
    EXPECT_TRUE(refused->shiftClosed);
    EXPECT_EQ(refused->error, std::string(kShiftClosedForSale));
    EXPECT_TRUE(r.state.hasLines());
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices"), 0);

    // The sale's own save holds the same rule, whoever builds its document.
    TradeDocument d = doc("sale", {itemLine(r.item, 1, 100, 15)});
    d.payment_method = "cash";
    d.shift_id = 1;
    // Paid in full, 100 plus 15 of VAT, so that the closed shift is what remains to refuse.
    d.paid_amount = 115;
    auto documents = r.book.service();
    LedgerSettings settings;
    PosSaleCommitter committer(r.book.db(), *documents, nullptr, settings, std::nullopt);
    PosSaleRequest request{d, newCartToken(), "T1"};
    // The committer reports the closed shift as an exception, unlike pay(), which returns a
    // result. The counts below show that neither an invoice nor a commit row was left behind.
    EXPECT_THROW(committer.commit(request), ShiftClosedForSale);
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM pos_cart_commits"), 0);

    // In the next shift the same cart sells.
    r.book.db().execute("INSERT INTO pos_shifts (id, terminal, opened_at, status) VALUES (2, 'T1', '2026-03-10T12:05:00', 'open')");
    r.state.setOpenShiftId(2);
    // The same checkout and cart are used again: the earlier refusal must not have left the state
    // in paying.
    const auto sold = checkout.pay("cash");
    ASSERT_TRUE(sold && sold->saved) << (sold ? sold->error.value_or("") : "");
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE shift_id = 2"), 1);
}

// The toast after a split names the payment as the receipt's header does, in the order the rows were paid.
TEST(CashierCheckout, ASplitSaleIsNamedByTheMethodsItWasPaidWith) {
    struct Case {
        std::vector<DocumentPayment> split;
        std::string title;
    };
    const std::vector<Case> cases{
        {{{"cash", 62, std::nullopt, std::nullopt}, {"card", 30, std::nullopt, std::nullopt}}, "نقداً + بطاقة"},
        {{{"card", 50, std::nullopt, std::nullopt}, {"cash", 42, std::nullopt, std::nullopt}}, "بطاقة + نقداً"},
        {{{"card", 92, std::nullopt, std::nullopt}}, "بطاقة"},
    };
    for (const Case& c : cases) {
        // A fresh register per case, because a successful sale empties the cart.
        Register r;
        r.addLine(1, 80, 15);  // 92.00 with VAT
        CashierCheckout checkout(r.state);
        // "cash" is passed in each case, yet the third is named by card alone: the split rows
        // outrank the method argument. The amounts of each split add up to 92.
        const auto result = checkout.pay("cash", c.split);
        ASSERT_TRUE(result) << c.title;
        ASSERT_TRUE(result->saved) << c.title << ": " << result->error.value_or("");
        EXPECT_EQ(result->success, "تم إتمام البيع رقم " + result->docNo + " — " + c.title);
    }
}

TEST(CashierCheckout, RefusalsAndFailedSavesKeepTheCart) {
    Register r;
    CashierCheckout checkout(r.state);
    auto empty = checkout.pay("cash");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->error, std::optional<std::string>("السلة فارغة"));
    r.addLine(2, 10, 0);
    auto credit = checkout.pay("credit");
    ASSERT_TRUE(credit && credit->error);
    // Credit needs a customer and none is chosen, so the result asks the screen to pick one and
    // the line stays in the cart.
    EXPECT_TRUE(credit->pickCustomer);
    EXPECT_EQ(r.state.lines().size(), 1u);
    // A save the file refuses: the cart and its token stay, nothing is written.
    const std::string token = checkout.cartToken();
    // Without this table the commit cannot be recorded, and the invoice must not survive alone:
    // the count below stays at 0.
    r.book.db().execute("DROP TABLE pos_cart_commits");
    auto failed = checkout.pay("cash");
    ASSERT_TRUE(failed && failed->error);
    EXPECT_FALSE(failed->saved);
    EXPECT_EQ(r.state.lines().size(), 1u);
    // The token survives with the cart, so a retry is still the same cart to the commit table.
    EXPECT_EQ(checkout.cartToken(), token);
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
    EXPECT_FALSE(r.state.paying());
    // The database's own reason reaches the error text, here recognised by the table's name.
    EXPECT_NE(failed->error->find("pos_cart_commits"), std::string::npos) << *failed->error;
}

// Under e-invoicing a receipt without the seller's VAT number would print a QR that names no seller: the
// pay key refuses before anything is written or charged, and the same cart sells once the number is entered.
TEST(CashierCheckout, UnderEInvoicingTheSellersVatNumberIsNeededBeforeTheSale) {
    Register r;
    r.book.setSetting("zatca.phase", "phase1");
    r.book.setSetting("zatca.tax_number", "");
    // Built after the settings were changed, separately from the register's own state.
    CashierScreenState state(r.setup());
    DocumentLine line = itemLine(r.item, 1, 100, 15);
    line.item_name = "صنف";
    state.addLine(line);
    state.setSaleWarehouse(1);
    const std::string token = state.cartToken();
    CashierCheckout refused(state);
    // All three methods are refused alike. Credit has no customer here either, yet pickCustomer
    // stays false below, so the VAT number is checked before the customer.
    for (const char* method : {"cash", "card", "credit"}) {
        const auto result = refused.pay(method);
        ASSERT_TRUE(result && result->error) << method;
        EXPECT_EQ(*result->error, "الفوترة الإلكترونية مفعّلة ولا رقم ضريبي للمنشأة — لا تصدر فاتورة ضريبية بلا الرقم "
                                  "الضريبي للبائع. أدخله في الإعدادات ← «الفوترة الإلكترونية» ← «الرقم الضريبي»")
            << method;
        EXPECT_FALSE(result->saved);
        EXPECT_FALSE(result->pickCustomer);
    }
    EXPECT_EQ(state.lines().size(), 1u);
    EXPECT_EQ(state.cartToken(), token);
    EXPECT_FALSE(state.paying());
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices"), 0);
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM pos_cart_commits"), 0);

    r.book.setSetting("zatca.tax_number", "300000000000003");
    // The same line goes into a new screen state created after the number was entered.
    CashierScreenState entered(r.setup());
    entered.addLine(line);
    entered.setSaleWarehouse(1);
    const auto sold = CashierCheckout(entered).pay("cash");
    ASSERT_TRUE(sold && sold->saved) << (sold ? sold->error.value_or("") : "");
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

// A sale price typed with its 15 % VAT on the item card (4.75) is what the card shows again, what the cashier
// shows on the line and what the saved invoice charges.
TEST(CashierCheckout, APriceTypedWithVatOnTheItemCardIsShownAndSoldAtThatPrice) {
    Register r;
    r.book.setSetting("tax.enabled", "1");
    r.book.setSetting("tax.rate", "15");
    // Clears the existing rates so that the one inserted next is the sole rate and the default.
    r.book.db().execute("DELETE FROM tax_rates");
    r.book.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) VALUES ('V', 'ضريبة', 15, 'vat', 1, 1)");
    ItemCardState card(r.book.db(), r.book.context(), std::nullopt, std::nullopt);
    card.loadItemCard();
    card.setBox("name", "عصير");
    card.setWithTaxText("price1", "4.75");
    // saveItemCard() hands back something just when it fails, so false means saved.
    ASSERT_FALSE(card.saveItemCard());
    ASSERT_TRUE(card.item().id);
    // Read back from the database, so the checks below and the sale use what was stored and not
    // what the card holds in memory.
    const Item item = *ItemService(&r.book.db(), r.book.context()).getItemById(*card.item().id);
    EXPECT_DOUBLE_EQ(item.tax_rate, 15);
    ItemCardState reopened(r.book.db(), r.book.context(), item, std::nullopt);
    reopened.loadItemCard();
    // The price before tax is 4.75 / 1.15 = 4.1304..., which does not end; the stored value must
    // be precise enough to give 4.75 again and not 4.74 or 4.76.
    EXPECT_EQ(reopened.withTaxText("price1"), "4.75");

    CashierScreenState state(r.setup());
    state.addItemLine(item, 1);
    state.setSaleWarehouse(1);
    struct Host : LineGridHost {
        void linesChanged() override {}
        bool confirm(const std::string&, const std::string&, const std::string&) override { return true; }
    } host;
    LineGridConfig config;
    config.taxEnabled = true;
    // The grid works on the state's own cart, so its cells show the very line that is paid below.
    LineGridState grid(state.cart(), config, state.gate(), host);
    EXPECT_EQ(grid.cellText(0, GridColumn::unitPriceWithTax), "4.75");
    EXPECT_EQ(grid.cellText(0, GridColumn::total), "4.75");
    const auto sold = CashierCheckout(state).pay("cash");
    ASSERT_TRUE(sold && sold->saved) << (sold ? sold->error.value_or("") : "");
    const Row row = r.book.rows("SELECT net_total, tax_value FROM invoices WHERE id = ?", {sold->invoiceId}).front();
    EXPECT_EQ(toHalalas(toDoubleOrZero(row["net_total"])), 475);
    // The VAT contained in 4.75 is 4.75 × 15 / 115 = 0.6196, which rounds to 62 halalas.
    EXPECT_EQ(toHalalas(toDoubleOrZero(row["tax_value"])), 62);
}

// With «أسعار البيع شاملة الضريبة» on, the stored price is the price with tax: 115 typed in the card's
// with-tax box is stored as 115 (not 100), the card shows it again with 100 before tax, and the cashier sells
// the item at 115.00 with 15.00 of VAT, cash received included.
TEST(CashierCheckout, WithPricesIncludingVatAPriceTypedWithVatIsStoredAndSoldAsTyped) {
    Register r;
    r.book.setSetting("tax.enabled", "1");
    r.book.setSetting("tax.price_includes", "1");
    r.book.setSetting("tax.rate", "15");
    r.book.db().execute("DELETE FROM tax_rates");
    r.book.db().execute("INSERT INTO tax_rates (code, name, rate, kind, is_default, is_active) VALUES ('V', 'ضريبة', 15, 'vat', 1, 1)");
    ItemCardState card(r.book.db(), r.book.context(), std::nullopt, std::nullopt);
    card.loadItemCard();
    card.setBox("name", "عصير");
    card.setWithTaxText("price1", "115");
    // The box before tax follows the typed one at once: 115 / 1.15 = 100.
    EXPECT_EQ(card.box("price1"), "100");
    ASSERT_FALSE(card.saveItemCard());
    const Item item = *ItemService(&r.book.db(), r.book.context()).getItemById(*card.item().id);
    // Price level 1 holds the amount with tax, because price_includes is on.
    EXPECT_DOUBLE_EQ(item.levelPrices.at(1), 115);
    ItemCardState reopened(r.book.db(), r.book.context(), item, std::nullopt);
    reopened.loadItemCard();
    EXPECT_EQ(reopened.withTaxText("price1"), "115");
    // After loading, the amount is written "100.0", while typing gave "100"; the value is the
    // same.
    EXPECT_EQ(reopened.box("price1"), "100.0");

    CashierScreenState state(r.setup());
    state.addItemLine(item, 1);
    state.setSaleWarehouse(1);
    const auto sold = CashierCheckout(state).pay("cash");
    ASSERT_TRUE(sold && sold->saved) << (sold ? sold->error.value_or("") : "");
    const Row row = r.book.rows("SELECT net_total, tax_value, paid_amount FROM invoices WHERE id = ?", {sold->invoiceId}).front();
    EXPECT_EQ(toHalalas(toDoubleOrZero(row["net_total"])), 11500);
    EXPECT_EQ(toHalalas(toDoubleOrZero(row["tax_value"])), 1500);
    // Cash received equals the total with VAT, so tax is neither added a second time nor left out
    // of the payment.
    EXPECT_EQ(toHalalas(toDoubleOrZero(row["paid_amount"])), 11500);
    const Rows journal = r.book.rows("SELECT total_debit, total_credit FROM journals WHERE source_id = ?", {sold->invoiceId});
    ASSERT_EQ(journal.size(), 1u);
    // The journal balances at the same 115.00; had VAT been added on top of the stored price, both
    // sides would be higher.
    EXPECT_EQ(toHalalas(toDoubleOrZero(journal.front()["total_debit"])), 11500);
    EXPECT_EQ(toHalalas(toDoubleOrZero(journal.front()["total_credit"])), 11500);
}

TEST(CashierCheckout, EachFollowUpAfterTheCommitTellsItsOwnFailureAndTheSaleStays) {
    Register r;
    r.addLine(1, 100, 15);
    RecordingEInvoiceQueue queue;
    std::vector<std::string> order;
    PosCheckoutServices services;
    services.einvoiceQueue = &queue;
    // Records its call before it throws, so the order list shows that it ran even though it
    // failed.
    services.captureBnpl = [&](std::int64_t paymentId, std::int64_t) {
        order.push_back("capture " + std::to_string(paymentId));
        throw std::runtime_error("المزوّد لا يجيب");
    };
    services.sendWhatsApp = [&](std::int64_t, const std::string& method) {
        order.push_back("whatsapp " + method);
        throw std::runtime_error("لا جلسة");
    };
    CashierCheckout checkout(r.state, services);
    // The 7 is the instalment payment to capture; it comes back as "capture 7" below.
    const auto result = checkout.pay("cash", {}, std::int64_t{7});
    ASSERT_TRUE(result && result->saved) << (result ? result->error.value_or("") : "");
    // The message is still sent after the capture has thrown: one failing follow-up does not stop
    // the next.
    EXPECT_EQ(order, (std::vector<std::string>{"capture 7", "whatsapp cash"}));
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{"حُفظت الفاتورة رقم " + result->docNo + " وتعذّر التحصيل الآن — أعده من صفحة التقسيط: المزوّد لا يجيب",
                                        "حُفظت الفاتورة رقم " + result->docNo + " وتعذّر إرسالها بواتساب: لا جلسة"}));
    // The e-invoice queue receives this invoice once, whatever happens to the other two.
    EXPECT_EQ(queue.calls(), std::vector<std::int64_t>{result->invoiceId});
    EXPECT_FALSE(r.state.hasLines());
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

TEST(CashierCheckout, ASecondPressWhilePayingDoesNothing) {
    Register r;
    r.addLine(1, 5, 0);
    CashierCheckout checkout(r.state);
    // Takes the paying state by hand, as if a first press were still at work.
    ASSERT_TRUE(r.state.beginPaying());
    // An ignored press gives no result at all, not one with an error, so the screen has nothing to
    // report.
    EXPECT_FALSE(checkout.pay("cash"));
    r.state.endPaying();
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
}

}  // namespace
}  // namespace tesvar
