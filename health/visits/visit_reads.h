#pragma once
// The reads of a day's clinic visits that the reception and the waiting hall share: the visits of a date in
// queue order with their patient and doctor, and each visit's billing state (bills that are not cancelled,
// orders not yet on a bill). Inpatient, physiotherapy and surgery visits belong to their own screens and are
// left out. Also the reception's cancel of a waiting visit, refused in one guarded statement while the visit
// has a bill that is not cancelled.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"

namespace tesvar {

inline constexpr std::string_view kVisitHasBill = "الزيارة عليها فاتورة — تُلغى بمرتجع الفاتورة أولاً";
inline constexpr std::string_view kVisitNotWaiting = "الزيارة لم تعد في الانتظار";

struct DayVisit {
    std::int64_t id = 0;
    std::int64_t patientId = 0;
    std::int64_t doctorId = 0;
    std::optional<std::int64_t> coverageId;
    std::string visitDate;
    int queueNo = 0;
    std::string status = "waiting";
    std::string visitType = "new";
    std::string patientName, fileNo, doctorName;
    bool operator==(const DayVisit&) const = default;
};

struct VisitBillingState {
    int bills = 0;       // clinic bills that are not cancelled
    int openOrders = 0;  // orders on no bill, not cancelled
    bool operator==(const VisitBillingState&) const = default;
};

// Every status, cancelled included, by queue number.
std::vector<DayVisit> visitsOfDay(const HealthContext& context, std::string_view date);
std::map<std::int64_t, VisitBillingState> visitBillingStates(const HealthContext& context, std::string_view date);
// Sets a waiting visit without a live bill to cancelled; refuses with kVisitHasBill or kVisitNotWaiting.
// Re-tests "clinic.reception".
void cancelReceptionVisit(const HealthContext& context, std::int64_t visitId);

}  // namespace tesvar
