#pragma once
// The pay key of the cashier screen over its state: the cart gathered, checked and saved once through
// PosSaleCommitter, then the cart reset. The cart token lives here, made with each new cart, so a second
// press after a save that did commit reports that invoice instead of saving another.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "pos/checkout/checkout_plan.h"

namespace tesvar {

class CashierScreenState;
class EInvoiceQueue;

struct CashierPayResult {
    bool saved = false;
    std::optional<std::string> error;      // a refusal or a failed save: the cart is kept
    bool pickCustomer = false;             // open the customer picker after the error
    std::string success;                   // "تم إتمام البيع رقم … — …"
    std::vector<std::string> warnings;     // follow-ups that failed after the commit
    std::int64_t invoiceId = 0;
    std::string docNo;
};

class CashierCheckout {
public:
    CashierCheckout(CashierScreenState& state, EInvoiceQueue* einvoiceQueue = nullptr);

    // Runs under the state's paying guard; a second press meanwhile does nothing (no result).
    std::optional<CashierPayResult> pay(const std::string& method, const std::vector<DocumentPayment>& split = {});
    const std::string& cartToken() const { return cartToken_; }
    CheckoutCart gatherCart() const;

private:
    CashierScreenState& state_;
    EInvoiceQueue* queue_;
    LedgerSettings settings_;
    std::string cartToken_;
};

// "تم إتمام البيع رقم " + number + " — " + the method's title (a split is titled as cash).
std::string saleCompletedText(const std::string& docNo, const std::string& method, bool split);

}  // namespace tesvar
