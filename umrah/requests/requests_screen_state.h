#pragma once
// The state of the service requests board, without any window: the load of the requests of a departure
// (only the user's own when asked), the choices a request's sheet offers by its status, and the writes those
// choices start, as plain functions of a context that the board runs on a worker.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"
#include "umrah/requests/umrah_request_service.h"

namespace tesvar {

// What the sheet of one request offers: (re)assigning and cancelling while it is not closed, starting an
// assigned one, completing one assigned or in progress.
struct UmrahRequestChoices {
    bool assign = false;
    std::string assignLabel;  // "إسناد إلى موظف" for an open request, else "إعادة الإسناد"
    bool start = false;
    bool complete = false;
    bool cancel = false;
};

// The acts a request's sheet offers.
enum class UmrahRequestAct { assign, start, complete, cancel };

// One button of the sheet: the act and its caption (Arabic, translated where shown).
struct UmrahRequestOffer {
    UmrahRequestAct act;
    std::string label;
};

struct UmrahRequestsScreenState {
    static UmrahRequestChoices choices(const Row& request);
    // The sheet's buttons in their order (assign, start, complete, cancel), only those the status offers.
    static std::vector<UmrahRequestOffer> offers(const Row& request);
    // A board column drawn in the urgent colour: the instant support one.
    static bool urgentColumn(const UmrahBoardColumn& column);
    // A request of the first priority, drawn in the urgent colour on the board and the work list.
    static bool urgent(const Row& request);
    // The signed-in user when only the user's own are asked for, else none.
    static std::optional<std::int64_t> mine(const UmrahContext& context, bool onlyMine);
    static Rows load(const UmrahContext& context, std::optional<std::int64_t> departureId, std::optional<std::int64_t> mine);
    // "yyyy-MM-dd HH:mm", then " · " and the departure's code when it has one.
    static std::string openedLine(const Row& request);

    static std::int64_t create(const UmrahContext& context, const UmrahRequestInput& input);
    static Rows assignees(const UmrahContext& context);
    static void assign(const UmrahContext& context, std::int64_t requestId, std::int64_t userId);
    static void start(const UmrahContext& context, std::int64_t requestId);
    // Completes with what was done, or cancels with the reason.
    static void finish(const UmrahContext& context, std::int64_t requestId, bool complete, const std::string& text);
};

}  // namespace tesvar
