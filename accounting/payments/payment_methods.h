#pragma once
// The company's payment methods: the five built-in methods, the ledger account each one is linked to and the
// custom name a company gives it (table payment_links), the process-wide cache of those names, and the
// transfer of money between two payment accounts as a journal.
//
// Which account a payment actually posts to is decided in one place only, PaymentAccountResolver of the
// posting engine (an active link with an account, else the method's built-in account). This service writes
// the links that the resolver reads and never decides that itself.
//
// Writes re-test the user's right here, whoever calls: links and names need settings.edit, a transfer needs
// vouchers.edit (a transfer moves money between cash and bank accounts just as a receipt or a payment does).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

struct BuiltInPaymentMethod {
    std::string_view method;
    std::string_view title;
};

// cash, card, transfer, check, credit — the order every list of methods keeps.
const std::array<BuiltInPaymentMethod, 5>& builtInPaymentMethods();
// The built-in title of a method ("bank" is read as "transfer"); empty for a method that has none.
std::string builtInPaymentMethodTitle(std::string_view method);

// One method as the payment methods screen shows it.
struct PaymentMethodLink {
    std::string method;
    std::optional<std::int64_t> account_id;
    std::string label;
    bool is_active = true;
    std::string account_code;  // empty when there is no account
    std::string account_name;  // empty when there is no account
};

// The label cache: method → custom label, for every method whose stored label, trimmed, is not empty and
// differs from its built-in title. Replaced as a whole under a mutex; readers never see half of a reload.
void loadPaymentMethodLabels(DataGateway& gateway);
void replacePaymentMethodLabels(std::map<std::string, std::string> labels);
std::shared_ptr<const std::map<std::string, std::string>> paymentMethodLabels();
// The cached label of the method (after "bank" → "transfer"), or the fallback.
std::string paymentMethodLabel(std::string_view method, std::string_view fallback);

// The one upsert of a payment_links row, without a rights check: for callers that link a method as part of
// their own checked work (the point of sale links "credit" to its walk-in credit customer inside a sale).
// Screens go through PaymentMethodService.
void writePaymentLink(DataGateway& gateway, const PaymentMethodLink& link);

// A transfer of money from one account to another.
struct AccountTransfer {
    std::optional<std::int64_t> fromAccountId;
    std::optional<std::int64_t> toAccountId;
    double amount = 0;
    std::string date;         // "yyyy-MM-dd" (other typed forms are normalised; an invalid one is refused)
    std::string description;  // the journal's description and both lines' text
};

inline constexpr std::string_view kTransferNeedsAccountsAndAmount = "حدّد الحسابين والمبلغ";
inline constexpr std::string_view kTransferToItself = "لا تُنقل الأموال من الحساب إلى نفسه";
inline constexpr std::string_view kTransferAccountMissing = "الحساب غير موجود — حُذف أو لم يُحفظ بعد";
inline constexpr std::string_view kTransferOnParentAccount =
    "تُرحَّل المناقلة على الحسابات الفرعية وحدها — هذا الحساب له حسابات فرعية: ";
inline constexpr std::string_view kTransferOutsideCashBoxes = "الحساب خارج الصناديق والبنوك المسموح لك بها: ";
inline constexpr int kPaymentLabelMaxLength = 30;

class PaymentMethodService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    PaymentMethodService(DataGateway* gateway, LedgerContext context = {});

    // Exactly the five built-in methods in their order: the stored row of each, or an active, unlinked link
    // labelled with the built-in title. Rows of other method keys are not listed.
    std::vector<PaymentMethodLink> listPaymentMethods();

    // Stores the link's account, label and active flag (settings.edit). Audited.
    void savePaymentMethod(const PaymentMethodLink& link);
    // Stores the trimmed label (an empty one stores the built-in title, so the custom name is gone), keeping
    // the row's account and active flag, then reloads the label cache (settings.edit). Audited.
    void savePaymentMethodLabel(std::string_view method, std::string_view label);

    // Posts the transfer as one journal of source type "transfer", numbered from "journal": the receiving
    // account debited, the paying account credited. Refusals are ValidationError with the user's text and
    // write nothing: no vouchers.edit, a missing account or an amount that is not at least one halala, the
    // same account twice, an account that is gone, has sub-accounts or lies outside the user's cash boxes,
    // and the journal service's own refusals (invalid date, locked period). Returns the journal id.
    std::int64_t transferBetweenAccounts(const AccountTransfer& transfer, std::optional<std::int64_t> userId);

    const LedgerContext& context() const { return context_; }

private:
    void requireSettingsRight() const;
    void checkTransferAccount(std::int64_t accountId);

    DataGateway* gateway_;
    LedgerContext context_;
};

}  // namespace tesvar
