#pragma once
// Service requests during the stay: opened, assigned to a user, started, completed with what was done or
// cancelled with a reason. A new request and its "RQ-" number are one transaction, and every change reads
// the status inside its own transaction, so a stale screen cannot reopen or re-cancel a closed request.
// Every write re-tests umrah.requests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

struct UmrahRequestInput {
    std::optional<std::int64_t> bookingId, departureId, pilgrimId;
    std::string details;
    std::string kind = "other";
    std::string location;
    std::int64_t priority = 2;
};

class UmrahRequestService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit UmrahRequestService(UmrahContext context);

    // With pilgrim_name, pilgrim_mobile, departure_code and staff_name; open ones first, then priority and
    // newest; at most 500.
    Rows listUmrahRequests(std::optional<std::int64_t> departureId = std::nullopt, bool openOnly = false,
                           std::optional<std::int64_t> assignee = std::nullopt);
    // UmrahError "الطلب غير موجود" when there is no such request.
    std::string requestStatus(std::int64_t requestId);
    // The active users a request can be assigned to: id and the shown name (full name, else user name).
    Rows listAssignees();
    std::int64_t createUmrahRequest(const UmrahRequestInput& input);
    void assignUmrahRequest(std::int64_t requestId, std::int64_t userId);
    void startUmrahRequest(std::int64_t requestId);
    void completeUmrahRequest(std::int64_t requestId, std::string_view done);
    void cancelUmrahRequest(std::int64_t requestId, std::string_view reason);

private:
    UmrahContext context_;
    DataGateway& db_;
};

// The board's five columns in order: instant_support, service_requests, task_assignment, staff_execution,
// completion, each with the indexes of its rows; cancelled requests and those done before `now` minus
// three days are left out.
struct UmrahBoardColumn {
    const char* key;
    const char* title;
    std::vector<std::size_t> rows;
};
std::vector<UmrahBoardColumn> umrahRequestBoard(const Rows& requests, const std::string& now);

}  // namespace tesvar
