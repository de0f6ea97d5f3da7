#pragma once
// The payment methods screen as plain state: the five methods with their accounts and names, linking,
// unlinking, renaming, and the transfer between two accounts. The view draws what this class says and
// hands the user's answers (a picked account, a typed name, the transfer form) back to it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/common/ledger_context.h"
#include "accounting/ledger/account.h"
#include "accounting/payments/payment_methods.h"

namespace tesvar {

class DataGateway;
class AccountService;

inline constexpr std::string_view kPaymentLinksNote = "تغيير الربط يسري على المستندات الجديدة — القديمة تحتفظ بقيودها.";
inline constexpr std::string_view kTransferTitle = "مناقلة بين الحسابات";

struct PaymentScreenToast {
    std::string text;
    bool error = false;
};

// The transfer dialog's fields.
struct TransferForm {
    std::optional<Account> from;
    std::optional<Account> to;
    std::string amountText;
    std::string dateText;
    std::string description;
};

class PaymentMethodsScreenState {
public:
    // The services are built on first use; without a gateway that fails with DbException
    // "لا يوجد اتصال بقاعدة البيانات".
    PaymentMethodsScreenState(DataGateway* gateway, LedgerContext context, std::optional<std::int64_t> userId);
    ~PaymentMethodsScreenState();
    PaymentMethodsScreenState(PaymentMethodsScreenState&&) noexcept;

    // Links and names need settings.edit; a transfer vouchers.edit. The buttons follow these; the service
    // tests them again.
    bool canEdit() const { return context_.allowed("settings.edit"); }
    bool canTransfer() const { return context_.allowed("vouchers.edit"); }

    // Reads the five methods (and the names every screen shows) and ends the loading state.
    void loadPaymentMethods();
    // The list as read on a worker, handed back on the UI thread.
    std::vector<PaymentMethodLink> readPaymentMethods();
    void showPaymentMethods(std::vector<PaymentMethodLink> links);
    bool loading() const { return loading_; }
    const std::vector<PaymentMethodLink>& links() const { return links_; }

    // One row's texts.
    static bool isLinked(const PaymentMethodLink& link) { return link.account_id.has_value(); }
    // The built-in title in the interface language.
    static std::string shownBuiltInTitle(const PaymentMethodLink& link);
    static bool hasCustomName(const PaymentMethodLink& link);
    static std::string displayName(const PaymentMethodLink& link);
    // "  (" + built-in title + ")" when a custom name exists, else empty.
    static std::string builtInSuffix(const PaymentMethodLink& link);
    static std::string accountLine(const PaymentMethodLink& link);
    static std::string linkButtonText(const PaymentMethodLink& link) { return isLinked(link) ? "تغيير" : "ربط"; }

    // Linking: the picker's title and list, then the picked account (none: nothing changes).
    std::string linkPickerTitle(const PaymentMethodLink& link);
    std::vector<Account> searchLinkAccounts(const PaymentMethodLink& link, const std::string& text);
    bool linkPaymentAccount(const PaymentMethodLink& link, const std::optional<Account>& picked);
    bool unlinkPaymentAccount(const PaymentMethodLink& link);

    // Renaming: the dialog's texts, then its answer (none: dismissed; empty: back to the built-in title).
    static std::string renameDialogNote(const PaymentMethodLink& link);
    bool renamePaymentMethod(const PaymentMethodLink& link, const std::optional<std::string>& answer);

    // The transfer: a fresh form (today, the default statement), the accounts the pickers offer (leaf
    // accounts only), then the confirmed form.
    static TransferForm newTransferForm();
    std::vector<Account> searchTransferAccounts(const std::string& text);
    static std::string accountButtonText(const std::optional<Account>& account);
    bool transferBetweenAccounts(const TransferForm& form);

    const std::optional<PaymentScreenToast>& toast() const { return toast_; }
    void clearToast() { toast_.reset(); }

private:
    PaymentMethodService& service();
    AccountService& accounts();
    void fail(const std::exception& e);

    DataGateway* gateway_;
    LedgerContext context_;
    std::optional<std::int64_t> userId_;
    std::unique_ptr<PaymentMethodService> service_;
    std::unique_ptr<AccountService> accounts_;
    bool loading_ = true;
    std::vector<PaymentMethodLink> links_;
    std::optional<PaymentScreenToast> toast_;
};

}  // namespace tesvar
