#include "umrah/requests/requests_screen_state.h"

namespace tesvar {

UmrahRequestChoices UmrahRequestsScreenState::choices(const Row& request) {
    const std::string status = request.text("status");
    const bool closed = status == "done" || status == "cancelled";
    UmrahRequestChoices c;
    c.assign = !closed;
    c.assignLabel = status == "open" ? "إسناد إلى موظف" : "إعادة الإسناد";
    c.start = status == "assigned";
    c.complete = status == "assigned" || status == "in_progress";
    c.cancel = !closed;
    return c;
}

std::optional<std::int64_t> UmrahRequestsScreenState::mine(const UmrahContext& context, bool onlyMine) {
    if (onlyMine && context.userId) return context.userId;
    return std::nullopt;
}

Rows UmrahRequestsScreenState::load(const UmrahContext& context, std::optional<std::int64_t> departureId, std::optional<std::int64_t> mine) {
    return UmrahRequestService(context).listUmrahRequests(departureId, false, mine);
}

std::string UmrahRequestsScreenState::openedLine(const Row& r) {
    std::string opened = r.text("opened_at").substr(0, 16);
    for (char& ch : opened)
        if (ch == 'T') ch = ' ';
    if (!r.text("departure_code").empty()) opened += " · " + r.text("departure_code");
    return opened;
}

std::int64_t UmrahRequestsScreenState::create(const UmrahContext& context, const UmrahRequestInput& input) {
    return UmrahRequestService(context).createUmrahRequest(input);
}

Rows UmrahRequestsScreenState::assignees(const UmrahContext& context) { return UmrahRequestService(context).listAssignees(); }

void UmrahRequestsScreenState::assign(const UmrahContext& context, std::int64_t requestId, std::int64_t userId) {
    UmrahRequestService(context).assignUmrahRequest(requestId, userId);
}

void UmrahRequestsScreenState::start(const UmrahContext& context, std::int64_t requestId) {
    UmrahRequestService(context).startUmrahRequest(requestId);
}

void UmrahRequestsScreenState::finish(const UmrahContext& context, std::int64_t requestId, bool complete, const std::string& text) {
    UmrahRequestService service(context);
    if (complete) service.completeUmrahRequest(requestId, text);
    else service.cancelUmrahRequest(requestId, text);
}

}  // namespace tesvar
