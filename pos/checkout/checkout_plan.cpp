/*
 * Turns the cart and the chosen way of paying into either a refusal or a sale request ready to
 * commit. The checks run first, and the first one that applies ends the plan. One set of figures
 * from computeCartFigures serves the split check, the discount ceiling, the document and the paid
 * amount, so they all work from the same net due.
 */
#include "pos/checkout/checkout_plan.h"

#include "core/format/utf8.h"
#include "pos/checkout/split_payment.h"

namespace tesvar {

std::variant<PosSaleRequest, CheckoutRefusal> planPosSale(const CheckoutCart& cart, const CheckoutRules& rules,
                                                          const std::string& method,
                                                          const std::vector<DocumentPayment>& splitPayments) {
    if (cart.lines.empty()) return CheckoutRefusal{std::string(kEmptyCart)};
    if (rules.sellerVatRefusal) return CheckoutRefusal{*rules.sellerVatRefusal};
    const std::string name(utf8::trim(cart.walkInName)), mobile(utf8::trim(cart.walkInMobile));
    const bool typedBuyer = !name.empty() || !mobile.empty();
    const bool walkIn = !cart.customerId;
    if (method == "credit" && walkIn && !typedBuyer) return CheckoutRefusal{std::string(kCreditNeedsBuyer), true};
    const CartFigures figures = computeCartFigures(cart.lines, cart.discountIsAmount, cart.discountValue, cart.rounding);
    const bool split = !splitPayments.empty();
    // A split that falls short leaves a debt, which needs someone to owe it: 60.00 paid on a net
    // due of 100.00 compares 6000 with 10000 halalas, and a walk-in without name or mobile is
    // refused.
    if (split && paymentsSum(splitPayments) < figures.netDueHalalas && walkIn && !typedBuyer)
        return CheckoutRefusal{std::string(kSplitRemainderNeedsBuyer), true};
    if (rules.costCenterRequired && !cart.costCenter) return CheckoutRefusal{std::string(kCostCenterRequired)};
    if (auto refusal = documentDiscountCapRefusal(figures, rules.discountCeiling)) return CheckoutRefusal{*refusal};

    std::vector<DocumentPayment> payments;
    if (split) {
        auto settled = settleSplitPayments(splitPayments, figures.netDueHalalas);
        if (auto* text = std::get_if<std::string>(&settled)) return CheckoutRefusal{*text};
        payments = std::get<0>(std::move(settled));
    }
    const std::string savedMethod = split ? std::string("cash") : method;

    PosSaleRequest request;
    request.cartToken = cart.cartToken;
    request.terminal = cart.terminal;
    // The very document whose stored figures the panel showed (computeCartFigures).
    request.document = cartSaleDocument(cart.lines, figures);
    TradeDocument& d = request.document;
    // Only the stored method becomes "credit" here; the paid amount and the credit test below
    // still get savedMethod, so they see the method the cashier chose.
    d.payment_method = isBnplMethod(savedMethod) ? std::string("credit") : savedMethod;
    d.payments = payments;
    d.paid_amount = fromHalalas(split ? paymentsSum(payments) : salePaidAmount(savedMethod, {}, figures.netDueHalalas));
    d.cost_center_id = cart.costCenter;
    d.warehouse_id = cart.warehouse;
    d.shift_id = cart.shift;
    d.price_level = cart.priceLevel;
    d.source_doc_id = cart.sourceQuotation;
    d.notes = cart.note;
    const bool credit = isCreditSale(savedMethod, payments, figures.netDueHalalas);
    if (cart.customerId) {
        d.partner_id = cart.customerId;
    } else {
        d.buyer_name = name;
        d.buyer_phone = mobile;
        // partner_id stays unset in this case; the commit fills it inside its own transaction,
        // where the partner may first have to be created.
        if (credit && typedBuyer) request.walkInCreditPartner = true;
        else d.partner_id = cart.walkInId;
    }
    return request;
}

}  // namespace tesvar
