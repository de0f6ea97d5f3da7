/*
 * Gathers what the leave tabs show in a single load and hands their writes to the leave services.
 * fetch touches no member, so it can run away from the object; finishLoad then puts the result in
 * place if its generation is still the latest. The write methods build a service on the context
 * they are given and leave load_ as it is, so a change shows only after another load. The rest
 * derives choices, row actions and texts from the loaded data and the user's rights.
 */
#include "hr/leave/leave_tabs_state.h"

#include <algorithm>
#include <cmath>

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

LeaveTabsState::LeaveTabsState(HrContext context) : HrScreenState<LeaveTypeService>(std::move(context)) {}

LeaveTabsLoad LeaveTabsState::fetch(const HrContext& context, const std::string& statusFilter) {
    LeaveTabsLoad load;
    load.types = LeaveTypeService(context).listLeaveTypes();
    // An empty filter is passed on as it is; the service reads it as no filter.
    load.requests = LeaveRequestService(context).listLeaveRequests(statusFilter);
    load.balances = LeaveBalanceService(context).activeEmployeesBrief();
    load.lookups = loadHrLookups(context);
    return load;
}

// A load overtaken by a later one is dropped before anything is touched: if generation 4 has begun
// when 3 arrives, load_ and loading_ stay as they were and the caller gets false.
bool LeaveTabsState::finishLoad(std::uint64_t generation, LeaveTabsLoad load) {
    if (!isLatest(generation)) return false;
    load_ = std::move(load);
    loading_ = false;
    return true;
}

// The record is taken by reference because a new type receives its id in it.
void LeaveTabsState::saveLeaveType(const HrContext& context, LeaveType& type) { LeaveTypeService(context).saveLeaveType(type); }

double LeaveTabsState::countLeaveDays(const HrContext& context, std::int64_t typeId, std::string_view from, std::string_view to) {
    return LeaveTypeService(context).countLeaveDays(typeId, from, to);
}

// The id the service returns is not passed on, so the caller's record of a new request keeps id 0.
void LeaveTabsState::saveLeaveRequest(const HrContext& context, const LeaveRequest& request) {
    LeaveRequest copy = request;
    LeaveRequestService(context).saveLeaveRequest(copy);
}

void LeaveTabsState::approveRequest(const HrContext& context, std::int64_t id) { LeaveRequestService(context).approveLeaveRequest(id); }

void LeaveTabsState::rejectRequest(const HrContext& context, std::int64_t id, const std::string& reason) {
    LeaveRequestService(context).rejectLeaveRequest(id, reason);
}

void LeaveTabsState::cancelRequest(const HrContext& context, std::int64_t id) { LeaveRequestService(context).cancelLeaveRequest(id); }

void LeaveTabsState::deleteRequest(const HrContext& context, std::int64_t id) { LeaveRequestService(context).deleteLeaveRequest(id); }

std::vector<LeaveAdjustment> LeaveTabsState::adjustmentsOf(const HrContext& context, std::int64_t employeeId) {
    return LeaveBalanceService(context).listLeaveAdjustments(employeeId);
}

void LeaveTabsState::saveAdjustment(const HrContext& context, std::int64_t employeeId, std::int64_t typeId, const std::string& date,
                                    const std::string& reason, double days) {
    LeaveBalanceService(context).saveLeaveAdjustment(employeeId, typeId, date, reason, days);
}

// Drafts fall through to plain, and so does a status not known here.
LeaveTabsState::StatusTone LeaveTabsState::statusTone(std::string_view status) {
    if (status == "approved") return StatusTone::approved;
    if (status == "rejected" || status == "cancelled") return StatusTone::refused;
    return StatusTone::plain;
}

// A draft is offered deletion rather than cancelling, though the service would cancel it too. An
// approved request is offered only cancelling, since the service refuses to delete it.
LeaveRowActions LeaveTabsState::actionsFor(const LeaveRequest& request) const {
    LeaveRowActions out;
    out.approve = request.status == "draft" && canApprove();
    out.cancel = request.status == "approved" && canApprove();
    out.remove = request.status != "approved" && canEditLeaves();
    return out;
}

// Reads the loaded types, so it needs a finished load; without one type_id keeps its default. The
// types come ordered by id, so the first match is the one with the lowest id.
LeaveRequest LeaveTabsState::newRequest() const {
    LeaveRequest request;
    request.from_date = request.to_date = context().today();
    const auto annual = std::find_if(load_.types.begin(), load_.types.end(), [](const LeaveType& t) { return t.rule == "annual"; });
    if (annual != load_.types.end()) {
        request.type_id = annual->id;
    } else if (!load_.types.empty()) {
        request.type_id = load_.types.front().id;
    }
    return request;
}

IdNames LeaveTabsState::activeTypeChoices() const {
    IdNames out;
    for (const LeaveType& t : load_.types)
        if (t.is_active) out.emplace_back(t.id, t.name);
    return out;
}

// Gives nothing before the first load or when no loaded type has the rule.
std::optional<std::int64_t> LeaveTabsState::annualTypeId() const {
    for (const LeaveType& t : load_.types)
        if (t.rule == "annual") return t.id;
    return std::nullopt;
}

// The paid share is kept from 0 to 1 and shown as a percentage: 0.75 becomes "75%".
std::vector<std::string> LeaveTabsState::leaveTypeCells(const LeaveType& type) {
    return {type.code,
            type.name,
            codeLabel(leaveRuleLabels(), type.rule),
            type.days == 0 ? std::string("—") : formatNumberTrimmed(type.days),
            formatNumberTrimmed(type.paid * 100) + "%",
            type.is_active ? "فعّال" : "موقوف"};
}

// "1,5" gives 1.5, and a negative number passes, so an adjustment can also take days away.
// Unreadable text is read as 0 and so meets the same refusal as a typed 0.
std::optional<double> LeaveTabsState::adjustmentDays(std::string_view typed) {
    std::string text(utf8::trim(typed));
    std::replace(text.begin(), text.end(), ',', '.');
    const double days = toDoubleOrZero(text);
    if (days == 0 || !std::isfinite(days)) return std::nullopt;
    return days;
}

std::string LeaveTabsState::adjustmentLine(const LeaveAdjustment& a) {
    return a.day + " · " + formatNumberTrimmed(a.days) + " · " + a.typeName + " · " + a.note.value_or("");
}

// "50" gives 0.5. The range is not tested here but when the type is saved: "150" becomes 1.5,
// which saveLeaveType refuses.
double LeaveTabsState::paidFromPercent(std::string_view typed) {
    return toDoubleOrZero(std::string(utf8::trim(typed))) / 100.0;
}

}  // namespace tesvar
