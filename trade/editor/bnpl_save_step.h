#pragma once
// The buy-now-pay-later step of the sales editor's save: before the document is written the provider's
// payment runs (the payment dialog) and the sale is booked on credit to the provider's customer account;
// after the commit the payment is linked to the invoice and captured.
//
// An approval whose save then failed is kept and used by the next save of the same amount, never a second
// checkout; the user is told plainly that it waits without an invoice.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "trade/bnpl/bnpl_client.h"
#include "trade/editor/document_editor.h"

namespace tesvar {

class DataGateway;

// What the payment dialog is opened with.
struct BnplPaymentRequest {
    std::string provider;
    std::string buyerName;
    std::string phone;
    std::optional<std::string> email;
    std::vector<BnplOrderItem> items;
    double amount = 0;
    std::string source = "sale";
};

// Shows the payment dialog; the approved payment's id, or none when the user gave up.
using BnplPaymentRunner = std::function<std::optional<std::int64_t>(const BnplPaymentRequest&)>;
// A new provider client for one use (the factory over the current settings); none for an unknown key.
using BnplClientMaker = std::function<std::unique_ptr<BnplClient>(const std::string& providerKey)>;

inline constexpr const char* kBnplTaxCustomer =
    "الزبون مسجَّل ضريبياً — لا تصدر فاتورته الضريبية باسم مزوّد التقسيط؛ اختر طريقة دفع أخرى";

// "لا تُدفع بـ" + provider + ": " + up to five names + " — مستثناة من التقسيط في الإعدادات".
std::string bnplExclusionNote(const std::string& providerLabel, const std::vector<std::string>& names);
// The names of the given items that are excluded from instalments, themselves or through their group.
std::vector<std::string> bnplExcludedItemNames(DataGateway& gateway, const std::vector<std::int64_t>& itemIds);

class BnplEditorStep : public BnplSaveStep {
public:
    BnplEditorStep(DataGateway* gateway, LedgerContext context, BnplClientMaker makeClient, BnplPaymentRunner runPayment);

    bool checkout(TradeDocument& document, EditorHost& host) override;
    void afterSave(std::int64_t documentId, EditorHost& host) override;
    void restore(TradeDocument& document) override;

    // The approval kept from a failed save, if any.
    std::optional<std::int64_t> pendingPayment() const { return pending_; }
    // The user abandons the document: the kept approval is voided at the provider.
    void abandonPendingPayment(EditorHost& host);

private:
    struct Saved {
        std::optional<std::int64_t> partnerId;
        std::string method;
        double paid = 0;
        std::vector<DocumentPayment> payments;
        std::optional<std::string> notes;
        std::string buyerName, buyerPhone;
    };
    DataGateway* gateway_;
    LedgerContext context_;
    BnplClientMaker makeClient_;
    BnplPaymentRunner runPayment_;
    EditorHost* host_ = nullptr;
    std::optional<std::int64_t> pending_;  // approved, not yet on an invoice
    std::optional<Saved> saved_;
};

}  // namespace tesvar
