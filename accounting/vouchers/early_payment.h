#pragma once
// Payment terms and the cash discount they grant for early payment, looked up for the partner of a receipt
// or payment voucher.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
double paymentTermDiscountRate(const PaymentTerm& term, std::int64_t elapsedDays);

// Whole days from the invoice date to today (calendar dates; an unreadable invoice date counts as today).
// A date in the future gives the partial day towards zero: tomorrow is 0, the day after -1.
std::int64_t elapsedDaysSince(std::string_view invoiceDate, std::string_view today);

struct EarlyPaymentDiscount {
    double discount = 0;  // not rounded
    std::int64_t elapsedDays = 0;
    std::optional<std::string> invoiceNo;  // none when the partner has no open invoice
    double rate = 0;                       // percent
};

class PaymentTermService {
public:
    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit PaymentTermService(DataGateway* gateway);

    // Every term by days, each with its tiers by within_days; unreadable numbers read as 0.
    std::vector<PaymentTerm> listPaymentTerms();

    // The discount the partner's payment term grants on `amount`, measured from the partner's oldest invoice
    // that is still open after its collections and returns: sale invoices for a receipt, purchase invoices
    // (purchase = true) for a payment. `today` is "yyyy-MM-dd"; empty means the local date now.
    EarlyPaymentDiscount findEarlyPaymentDiscount(std::int64_t partnerId, double amount, bool purchase = false,
                                                  std::string_view today = {});

private:
    DataGateway* gateway_;
};

}  // namespace tesvar
