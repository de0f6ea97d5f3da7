#include "pos/checkout/cashier_checkout.h"

#include "access/settings/default_company_settings.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "pos/cart/cashier_screen_state.h"
#include "pos/keys/pos_key_bindings.h"
#include "trade/documents/document_service.h"

namespace tesvar {

namespace {
std::string withoutPostingPrefix(std::string text) {
    static constexpr std::string_view prefix = "PostingError: ";
    for (std::size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}
}  // namespace

std::string saleCompletedText(const std::string& docNo, const std::string& method, bool split) {
    return "تم إتمام البيع رقم " + docNo + " — " + posPaymentMethodLabel(split ? "cash" : method);
}

CashierCheckout::CashierCheckout(CashierScreenState& state, EInvoiceQueue* einvoiceQueue)
    : state_(state), queue_(einvoiceQueue), settings_(*state.context().ledger.settings), cartToken_(newCartToken()) {}

CheckoutCart CashierCheckout::gatherCart() const {
    CheckoutCart c;
    c.lines = state_.lines();
    if (const auto& customer = state_.customer()) {
        if (customer->is_retail) c.walkInId = customer->id;
        else c.customerId = customer->id;
    }
    c.walkInName = state_.walkInName();
    c.walkInMobile = state_.walkInMobile();
    c.discountIsAmount = state_.discountIsAmount();
    c.discountValue = state_.discountValue();
    c.rounding = state_.roundingAdjustment();
    c.costCenter = state_.costCenter();
    c.warehouse = state_.saleWarehouse();
    c.shift = state_.openShiftId();
    c.sourceQuotation = state_.sourceQuotation();
    c.priceLevel = state_.priceLevel();
    c.note = state_.orderNote();
    c.cartToken = cartToken_;
    c.terminal = state_.setup().terminal;
    return c;
}

std::optional<CashierPayResult> CashierCheckout::pay(const std::string& method, const std::vector<DocumentPayment>& split) {
    if (!state_.beginPaying()) return std::nullopt;
    struct Guard {
        CashierScreenState& s;
        ~Guard() {
            s.setBusy(false);
            s.endPaying();
        }
    } guard{state_};
    CashierPayResult result;
    CheckoutRules rules;
    rules.costCenterRequired = companyFlagOn(*state_.context().ledger.settings, "costcenter.enabled") &&
                              state_.flag("costcenter.required_in_pos");
    rules.discountCeiling = state_.gate().discountCap();
    auto plan = planPosSale(gatherCart(), rules, method, split);
    if (auto* refusal = std::get_if<CheckoutRefusal>(&plan)) {
        result.error = refusal->text;
        result.pickCustomer = refusal->pickCustomer;
        return result;
    }
    PosSaleRequest& request = std::get<PosSaleRequest>(plan);
    state_.setBusy(true);
    try {
        DataGateway* gateway = state_.setup().gateway;
        if (!gateway) throw DbException(kNoDatabaseMessage);
        DocumentService documents(gateway, state_.context());
        PosSaleCommitter committer(*gateway, documents, queue_, settings_, state_.setup().userId);
        const PosSaleOutcome out = committer.commit(request);
        result.saved = true;
        result.invoiceId = out.invoiceId;
        result.docNo = out.docNo;
        result.warnings = out.warnings;
        result.success = saleCompletedText(out.docNo, method, !split.empty());
    } catch (...) {
        result.error = withoutPostingPrefix(currentErrorText());
        return result;
    }
    // The sale is in the file: a new cart gets a new token.
    cartToken_ = newCartToken();
    state_.resetAfterSale();
    return result;
}

}  // namespace tesvar
