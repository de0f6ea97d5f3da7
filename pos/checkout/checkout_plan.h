#pragma once
// What the cashier's pay key does before anything is written: the checks in their order, then the sale
// document built from the cart at the amounts the customer was shown. Plain values; the screen gathers the
// cart into a CheckoutCart and shows the refusal or hands the request to PosSaleCommitter.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "accounting/posting/trade_document.h"
#include "pos/checkout/checkout_figures.h"
#include "pos/cart/cashier_screen_state.h"  // kEmptyCart
#include "pos/checkout/pos_sale_commit.h"

namespace tesvar {

inline constexpr std::string_view kCreditNeedsBuyer = "البيع الآجل يحتاج اسم العميل أو جواله — اكتبه أو اختره";
inline constexpr std::string_view kSplitRemainderNeedsBuyer = "المتبقي ذمة — اكتب اسم العميل أو جواله، أو اختره";
inline constexpr std::string_view kCostCenterRequired = "اختر مركز الكلفة قبل إتمام البيع";

struct CheckoutCart {
    std::vector<DocumentLine> lines;
    std::optional<std::int64_t> customerId;  // a registered customer that is not the walk-in one
    std::optional<std::int64_t> walkInId;    // the walk-in customer, when the file has one
    std::string walkInName, walkInMobile;
    bool discountIsAmount = false;
    double discountValue = 0;
    double rounding = 0;
    std::optional<std::int64_t> costCenter, warehouse, shift, sourceQuotation;
    int priceLevel = 1;
    std::optional<std::string> note;
    std::string cartToken, terminal;
};

struct CheckoutRules {
    bool costCenterRequired = false;        // costcenter.enabled and costcenter.required_in_pos
    std::optional<double> discountCeiling;  // the signed-in user's, none for an administrator
    // Under e-invoicing without the seller's VAT number no receipt may be issued (sellerVatRefusal).
    std::optional<std::string> sellerVatRefusal;
};

// Why the sale cannot go on, and whether the customer picker should open after the message.
struct CheckoutRefusal {
    std::string text;
    bool pickCustomer = false;
    bool operator==(const CheckoutRefusal&) const = default;
};

// The checks in order — empty cart, the seller's VAT number under e-invoicing, credit without a buyer, split remainder without a buyer, cost centre,
// discount ceiling, change only in cash — then the request: kind "sale", discount share before tax, added
// charge, method ("cash" for a split), the split payments with change taken out of the cash rows, the paid
// amount, the partner (registered customer; else the walk-in credit customer for a credit sale with a typed
// buyer; else the walk-in customer) and the buyer fields of a walk-in sale.
std::variant<PosSaleRequest, CheckoutRefusal> planPosSale(const CheckoutCart& cart, const CheckoutRules& rules,
                                                          const std::string& method,
                                                          const std::vector<DocumentPayment>& splitPayments = {});

}  // namespace tesvar
