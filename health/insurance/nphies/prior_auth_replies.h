#pragma once
// The prior authorisations a facility follows and the payer's reply to one, whether typed by hand or read
// from NPHIES. A reply is written only while the request still waits for one ("draft", "sent" or
// "pending"), or when it is a decision the payer made later than the one read from the exchange before: a
// late or repeated reply never undoes what was already decided, and the caller is told it was not applied.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"

namespace tesvar {

struct PriorAuthReply {
    std::string status;                        // approved, partial, rejected, pending, cancelled, sent
    std::optional<double> approvedAmount;      // partial (or approved) amount; none: the Part's default
    std::optional<std::string> validUntil;     // "yyyy-MM-dd"
    std::optional<std::string> note;
    std::optional<std::string> payerRef;
    // The amount approved of each item by its sequence in the request (1 = the first item by id); a partial
    // reply records them, items it does not name stay pending.
    std::map<std::int64_t, double> itemAmounts = {};
    // The quantity approved of each item by the same sequence, where the payer gives one.
    std::map<std::int64_t, double> itemQuantities = {};
    // When the payer decided (UTC), kept with the decision; none for a reply typed by hand.
    std::optional<std::string> decidedAt = std::nullopt;
};

// Writes the reply in one unit (the request, then its items for "approved" and "rejected"). Refuses an
// unknown status with "حالة غير معروفة", and, when requireReference, an approval without a number with
// "أدخل رقم الموافقة من الشركة". False when the request no longer waits for a reply: nothing was written.
bool writePriorAuthReply(const HealthContext& context, std::int64_t priorAuthId, const PriorAuthReply& reply,
                         bool requireReference);

class PriorAuthorizationStore {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit PriorAuthorizationStore(HealthContext context);

    // The newest 500 requests with patient_name and payer_name; a request whose patient, card or payer
    // is gone is not listed.
    Rows listPriorAuthorizations();
    // The reply typed by hand: tests ins.prior_auth, needs the approval number for approved and partial,
    // and refuses with "ردّ متأخر — لم يُطبَّق" when the request was answered meanwhile.
    void recordPriorAuthReply(std::int64_t priorAuthId, const PriorAuthReply& reply);

private:
    HealthContext context_;
};

inline constexpr const char* kUnknownPriorAuthStatus = "حالة غير معروفة";
inline constexpr const char* kPriorAuthNumberRequired = "أدخل رقم الموافقة من الشركة";

}  // namespace tesvar
