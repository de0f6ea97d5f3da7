#include <gtest/gtest.h>

#include <string>

#include "pos/cart/cashier_screen_state.h"
#include "pos/checkout/cashier_checkout.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace tesvar::testing;

struct Register {
    TradeBook book{TradeSettings{{"sales.allow_oversell", "1"}}};
    std::int64_t item = book.addItem("A");
    CashierScreenState state{setup()};

    CashierSetup setup() {
        CashierSetup s;
        s.gateway = &book.db();
        s.context = book.context();
        s.terminal = "T1";
        s.rights.may = [](std::string_view) { return true; };
        s.rights.signedIn = true;
        return s;
    }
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
    EXPECT_NE(checkout.cartToken(), token);
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM pos_cart_commits WHERE cart_token = ? AND invoice_id = ?",
                           {token, result->invoiceId}), 1);
    EXPECT_EQ(toHalalas(toDoubleOrZero(
                  r.book.rows("SELECT net_total FROM invoices WHERE id = ?", {result->invoiceId}).front()["net_total"])),
              10350);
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
    EXPECT_TRUE(credit->pickCustomer);
    EXPECT_EQ(r.state.lines().size(), 1u);
    // A save the file refuses: the cart and its token stay, nothing is written.
    const std::string token = checkout.cartToken();
    r.book.db().execute("DROP TABLE pos_cart_commits");
    auto failed = checkout.pay("cash");
    ASSERT_TRUE(failed && failed->error);
    EXPECT_FALSE(failed->saved);
    EXPECT_EQ(r.state.lines().size(), 1u);
    EXPECT_EQ(checkout.cartToken(), token);
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
    EXPECT_FALSE(r.state.paying());
    EXPECT_NE(failed->error->find("pos_cart_commits"), std::string::npos) << *failed->error;
}

TEST(CashierCheckout, EachFollowUpAfterTheCommitTellsItsOwnFailureAndTheSaleStays) {
    Register r;
    r.addLine(1, 100, 15);
    RecordingEInvoiceQueue queue;
    std::vector<std::string> order;
    PosCheckoutServices services;
    services.einvoiceQueue = &queue;
    services.captureBnpl = [&](std::int64_t paymentId, std::int64_t) {
        order.push_back("capture " + std::to_string(paymentId));
        throw std::runtime_error("المزوّد لا يجيب");
    };
    services.sendWhatsApp = [&](std::int64_t, const std::string& method) {
        order.push_back("whatsapp " + method);
        throw std::runtime_error("لا جلسة");
    };
    CashierCheckout checkout(r.state, services);
    const auto result = checkout.pay("cash", {}, std::int64_t{7});
    ASSERT_TRUE(result && result->saved) << (result ? result->error.value_or("") : "");
    EXPECT_EQ(order, (std::vector<std::string>{"capture 7", "whatsapp cash"}));
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{"حُفظت الفاتورة رقم " + result->docNo + " وتعذّر التحصيل الآن — أعده من صفحة التقسيط: المزوّد لا يجيب",
                                        "حُفظت الفاتورة رقم " + result->docNo + " وتعذّر إرسالها بواتساب: لا جلسة"}));
    EXPECT_EQ(queue.calls(), std::vector<std::int64_t>{result->invoiceId});
    EXPECT_FALSE(r.state.hasLines());
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 1);
}

TEST(CashierCheckout, ASecondPressWhilePayingDoesNothing) {
    Register r;
    r.addLine(1, 5, 0);
    CashierCheckout checkout(r.state);
    ASSERT_TRUE(r.state.beginPaying());
    EXPECT_FALSE(checkout.pay("cash"));
    r.state.endPaying();
    EXPECT_EQ(r.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
}

}  // namespace
}  // namespace tesvar
