/*
 * Turns a request row into what its sheet may offer and passes the board's reads and writes on to
 * the request service. The functions hold no state: each call gets its context and builds a
 * service for itself. The offers only mirror the status in the row that was loaded; the service
 * reads the status again when it writes, so an outdated row can still lead to a refusal.
 */
#include "umrah/requests/requests_screen_state.h"

#include <string_view>

namespace tesvar {

UmrahRequestChoices UmrahRequestsScreenState::choices(const Row& request) {
    // An assigned request offers all four acts; one in progress offers reassign, complete and
    // cancel; an open one only assign and cancel; a done or cancelled one nothing.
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

std::vector<UmrahRequestOffer> UmrahRequestsScreenState::offers(const Row& request) {
    const UmrahRequestChoices c = choices(request);
    std::vector<UmrahRequestOffer> out;
    if (c.assign) out.push_back({UmrahRequestAct::assign, c.assignLabel});
    if (c.start) out.push_back({UmrahRequestAct::start, "بدء التنفيذ"});
    if (c.complete) out.push_back({UmrahRequestAct::complete, "إتمام الطلب"});
    if (c.cancel) out.push_back({UmrahRequestAct::cancel, "إلغاء الطلب"});
    return out;
}

bool UmrahRequestsScreenState::urgentColumn(const UmrahBoardColumn& column) {
    // The key is a C string, so it is wrapped to compare its characters rather than its address,
    // after the null test that the wrapping needs.
    return column.key && std::string_view(column.key) == "instant_support";
}

bool UmrahRequestsScreenState::urgent(const Row& request) { return request.integer("priority") == 1; }

std::optional<std::int64_t> UmrahRequestsScreenState::mine(const UmrahContext& context, bool onlyMine) {
    if (onlyMine && context.userId) return context.userId;
    // No value means no assignee filter in load.
    return std::nullopt;
}

Rows UmrahRequestsScreenState::load(const UmrahContext& context, std::optional<std::int64_t> departureId, std::optional<std::int64_t> mine) {
    // The false keeps closed requests in the result, because the board's completion column is
    // filled from done ones.
    return UmrahRequestService(context).listUmrahRequests(departureId, false, mine);
}

std::string UmrahRequestsScreenState::openedLine(const Row& r) {
    // Sixteen characters reach the minutes: "…T14:30:05" becomes "… 14:30". An empty time stays
    // empty without an error.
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
    // The text is required for completing, where the service refuses a blank one, but optional for
    // cancelling.
    if (complete) service.completeUmrahRequest(requestId, text);
    else service.cancelUmrahRequest(requestId, text);
}

}  // namespace tesvar
