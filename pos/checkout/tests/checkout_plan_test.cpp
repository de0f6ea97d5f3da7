/*
 * Checks how a cart, the shop's rules, a payment method and optional split rows become either a
 * sale request or a refusal. planPosSale returns a variant, so each test asserts which alternative
 * it holds before reading it. One test fixes which refusal wins when several apply; the other
 * follows accepted carts through to the paid amount, partner and payment rows of the document.
 * Both start from the same cart of 115.00 and change what the case needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "pos/checkout/checkout_plan.h"
#include "pos/checkout/split_payment.h"

namespace tesvar {
namespace {

DocumentLine checkoutPlanLine(double qty, double price, double vat) {
    DocumentLine l;
    l.item_id = 1;
    l.qty = qty;
    l.price = price;
    l.tax_rate = vat;
    return l;
}

DocumentPayment checkoutPlanPay(std::string method, double amount) { return {std::move(method), amount, std::nullopt, std::nullopt}; }

// One line of 100 at 15 % VAT, so 115.00 is due before any discount. The id 9 is the partner
// expected on sales that are paid in full without a customer.
CheckoutCart cart115() {
    CheckoutCart c;
    c.lines = {checkoutPlanLine(1, 100, 15)};
    c.walkInId = 9;
    c.cartToken = "t";
    return c;
}

TEST(CheckoutPlan, RefusalsComeInTheirOrderAndKeepTheCart) {
    // The flag in the expected refusal is true in the two cases that lack a buyer and false in the
    // others.
    struct Case {
        const char* name;
        CheckoutCart cart;
        CheckoutRules rules;
        std::string method;
        std::vector<DocumentPayment> split;
        CheckoutRefusal refusal;
    };
    CheckoutCart empty = cart115();
    empty.lines.clear();
    CheckoutCart discounted = cart115();
    discounted.discountValue = 20;
    // Requires a cost centre and limits the document discount to 10 %. The discounted cart breaks
    // both at 20 %, so the case shows which check comes first.
    CheckoutRules strict{true, 10};
    // Supplying the cost centre and a phone clears the earlier refusals and leaves the discount
    // ceiling as the one to report.
    CheckoutCart withCentre = discounted;
    withCentre.costCenter = 3;
    withCentre.walkInMobile = "0500";
    // The short split pays 10 of the 92 due after 20 % off. Card 120 on 115 leaves 5 of change
    // with no cash row to take it from. The rows 135 and −20 add up to exactly 115, so checking
    // their sum alone would let the negative row through.
    const std::vector<Case> cases{
        {"empty cart first", empty, strict, "credit", {}, {"السلة فارغة", false}},
        {"credit without a buyer", discounted, strict, "credit", {}, {std::string(kCreditNeedsBuyer), true}},
        {"split short without a buyer", discounted, strict, "cash", {checkoutPlanPay("cash", 10)},
         {std::string(kSplitRemainderNeedsBuyer), true}},
        {"cost centre", discounted, strict, "cash", {}, {std::string(kCostCenterRequired), false}},
        {"discount ceiling", withCentre, strict, "cash", {}, {"خصم الإجمالي 20٪ وسقفُ الخصم المسموح لك 10٪", false}},
        {"change on the card", cart115(), {}, "cash", {checkoutPlanPay("card", 120)}, {std::string(kChangeOnlyInCash), false}},
        {"negative row", cart115(), {}, "cash", {checkoutPlanPay("cash", 135), checkoutPlanPay("card", -20)},
         {std::string(kNegativePaymentRow), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planPosSale(c.cart, c.rules, c.method, c.split);
        ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(plan));
        EXPECT_EQ(std::get<CheckoutRefusal>(plan), c.refusal);
    }
}

TEST(CheckoutPlan, TheSaleCarriesTheShownAmountsAndTheRightPartner) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> customer;
        std::string mobile;
        std::string method;
        std::vector<DocumentPayment> split;
        std::string savedMethod;
        double paid;
        std::optional<std::int64_t> partner;
        bool walkInCredit;
        std::size_t payments;
    };
    // A debt cannot go to the walk-in partner 9: with a typed phone the partner stays empty and
    // walkInCredit is set. Rows of 80 and 40 tender 120, but the paid amount is 103.50 because
    // 16.50 goes back as change, and both rows are kept. A payment of 103.496 rounds to the full
    // 103.50, so it leaves no debt.
    const std::vector<Case> cases{
        {"cash, walk-in", std::nullopt, "", "cash", {}, "cash", 103.5, 9, false, 0},
        {"card, customer", 4, "", "card", {}, "card", 103.5, 4, false, 0},
        {"credit, typed phone", std::nullopt, "0500", "credit", {}, "credit", 0, std::nullopt, true, 0},
        {"credit, customer", 4, "", "credit", {}, "credit", 0, 4, false, 0},
        {"tabby is saved as credit", 4, "", "tabby", {}, "credit", 0, 4, false, 0},
        {"split with change", std::nullopt, "", "cash", {checkoutPlanPay("cash", 80), checkoutPlanPay("card", 40)}, "cash", 103.5, 9, false, 2},
        {"split short, typed phone", std::nullopt, "0500", "cash", {checkoutPlanPay("cash", 50)}, "cash", 50, std::nullopt, true, 1},
        {"split N − 0.004 is paid", std::nullopt, "", "cash", {checkoutPlanPay("cash", 103.496)}, "cash", 103.5, 9, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckoutCart cart = cart115();
        cart.discountValue = 10;  // 10 %: net due 103.50
        cart.customerId = c.customer;
        cart.walkInMobile = c.mobile;
        cart.sourceQuotation = 12;
        const auto plan = planPosSale(cart, {}, c.method, c.split);
        // The assertion must come first, since std::get throws when the variant holds a refusal.
        ASSERT_TRUE(std::holds_alternative<PosSaleRequest>(plan));
        const PosSaleRequest& r = std::get<PosSaleRequest>(plan);
        EXPECT_EQ(r.document.kind, "sale");
        EXPECT_EQ(r.document.payment_method, c.savedMethod);
        EXPECT_EQ(toHalalas(r.document.paid_amount), toHalalas(c.paid));
        EXPECT_EQ(r.document.partner_id, c.partner);
        EXPECT_EQ(r.walkInCreditPartner, c.walkInCredit);
        EXPECT_EQ(r.document.payments.size(), c.payments);
        // The typed phone is expected on the document when no registered customer is set.
        EXPECT_EQ(r.document.buyer_phone, c.customer ? "" : c.mobile);
        EXPECT_EQ(r.document.source_doc_id, std::optional<std::int64_t>(12));
        EXPECT_EQ(r.cartToken, "t");
        EXPECT_EQ(toHalalas(documentNetTotal(r.document)), 10350);
        // The paid amount must not exceed the net due, even when the customer hands over more.
        EXPECT_LE(toHalalas(r.document.paid_amount), 10350);
    }
}

}  // namespace
}  // namespace tesvar
