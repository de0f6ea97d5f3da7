#pragma once
// Payment terms and the cash discount they grant for early payment: the terms with their tiers, their save
// and delete, and the discount looked up for the partner of a receipt or payment voucher.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

struct PaymentTermTier {
    std::int64_t within_days = 0;
    double discount_rate = 0;  // percent
    std::string notes;
};

struct PaymentTerm {
    std::int64_t id = 0;
    std::string name;
    std::int64_t days = 0;
    double discount_rate = 0;  // percent
    std::int64_t discount_days = 0;
    std::vector<PaymentTermTier> tiers;  // by within_days
};

// The rate in percent that the term grants for a payment made that many days after the invoice: the best
// tier still open, else the term's own rate while its discount days last, else 0.
double cashDiscountRate(const PaymentTerm& term, std::int64_t elapsedDays);

// Whole days from the invoice date to today (calendar dates; an unreadable invoice date counts as today).
// A date in the future gives the partial day towards zero: tomorrow is 0, the day after -1.
std::int64_t elapsedDaysSince(std::string_view invoiceDate, std::string_view today);

struct EarlyPaymentDiscount {
    double discount = 0;  // not rounded
    std::int64_t elapsedDays = 0;
    std::optional<std::string> invoiceNo;  // none when the partner has no open invoice
    double rate = 0;                       // percent
};

inline constexpr std::string_view kTermInUse = "لا يمكن الحذف: الشرط مرتبط بجهات";
inline constexpr std::string_view kTermNameRequired = "اسم شرط الدفع مطلوب";
inline constexpr std::string_view kTierRateOutOfRange = "نسبة حسم الشريحة بين 0 و100";
inline constexpr std::string_view kTierDaysNegative = "أيام الشريحة لا تكون سالبة";

class PaymentTermService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway. The context's rights are
    // needed by the writes only.
    explicit PaymentTermService(DataGateway* gateway, LedgerContext context = {});

    // Every term by days, each with its tiers by within_days; unreadable numbers read as 0.
    std::vector<PaymentTerm> loadPaymentTerms();

    // The term row and all its tiers, rewritten in list order, in one transaction; the id is stored in the
    // term. Requires "settings.edit"; a term without a name, a tier rate outside 0–100 or negative tier days
    // are refused (ValidationError) before anything is written.
    std::int64_t savePaymentTerm(PaymentTerm& term);
    // None when deleted with its tiers; kTermInUse while any partner carries the term. Requires "settings.edit".
    std::optional<std::string> deletePaymentTerm(std::int64_t termId);

    // The receipt voucher's suggestion: the customer's oldest sale whose net total is still above its paid
    // amount, and the rate the customer's term grants for the days since it. The discount is taken on the
    // receipt amount, but never on more than that invoice still owes. `today` as for findEarlyPaymentDiscount.
    EarlyPaymentDiscount suggestCashDiscount(std::int64_t customerId, double amount, std::string_view today = {});

    // The discount the partner's payment term grants on `amount`, measured from the partner's oldest invoice
    // that is still open after its collections and returns: sale invoices for a receipt, purchase invoices
    // (purchase = true) for a payment. `today` is "yyyy-MM-dd"; empty means the local date now.
    EarlyPaymentDiscount findEarlyPaymentDiscount(std::int64_t partnerId, double amount, bool purchase = false,
                                                  std::string_view today = {});

private:
    DataGateway* gateway_;
    LedgerContext context_;
};

}  // namespace tesvar
