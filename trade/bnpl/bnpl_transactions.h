#pragma once
// The transactions screen's state: the payments of every place of payment with the running totals, and
// which actions each row offers.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trade/bnpl/bnpl_payment_service.h"

namespace tesvar {

// The status codes in their order with their Arabic labels.
const std::vector<std::pair<std::string, std::string>>& bnplStatusLabels();
std::string bnplStatusLabel(const std::string& status);

struct BnplSummary {
    double captured = 0, refunded = 0, pending = 0, waiting = 0;
};

BnplSummary loadBnplSummary(DataGateway& gateway);
// The newest 500 payments, filtered by provider and status when given.
std::vector<BnplPayment> loadBnplPayments(DataGateway& gateway, const std::optional<std::string>& provider,
                                          const std::optional<std::string>& status);

struct BnplRowOffers {
    bool refresh = false;
    bool capture = false;
    bool close = false;
    bool refund = false;
};
// What a row offers to a user who may act on payments (none otherwise).
BnplRowOffers bnplRowOffers(const BnplPayment& payment, bool mayAct);
std::string bnplRowTitle(const BnplPayment& payment);
std::string bnplRowSubtitle(const BnplPayment& payment);

inline constexpr const char* kBnplDemoBanner =
    "وضع التجربة مفعّل على هذا الجهاز — الموافقات محاكاة ولا تُربط بفاتورة حقيقية";
inline constexpr const char* kBnplNoPayments =
    "لا مدفوعات بالتقسيط بعد — تبدأ من فاتورة الزيارة باختيار تابي أو تمارا";

}  // namespace tesvar
