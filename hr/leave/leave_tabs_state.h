#pragma once
// The state of the three leave tabs — the leave types, the leave requests with their approval, and the annual
// balances with their adjustments — without widgets: what one load brings, the rights the buttons follow, the
// actions a request row offers and the few texts and readings the dialogs need. The tabs live in the
// leaves-and-loans screen; each can also stand alone over its own state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/leave/leave_balance.h"
#include "hr/leave/leave_requests.h"
#include "hr/leave/leave_types.h"
#include "hr/repository/hr_repository.h"
#include "hr/state/hr_screen_state.h"

namespace tesvar {

struct LeaveTabsLoad {
    std::vector<LeaveType> types;
    std::vector<LeaveRequest> requests;
    std::vector<EmployeeLeaveBalance> balances;  // as of today, approved leave counted up to today
    HrLookups lookups;
};

// The buttons of one request row, in their order.
struct LeaveRowActions {
    bool approve = false;  // "اعتماد" and "رفض": a draft, with hr.approve
    bool cancel = false;   // "إلغاء": an approved request, with hr.approve
    bool remove = false;   // "حذف": not approved, with hr.leaves
};

class LeaveTabsState : public HrScreenState<LeaveTypeService> {
public:
    explicit LeaveTabsState(HrContext context);

    // The requests tab opens on the drafts; empty shows every status.
    std::string statusFilter = "draft";

    // One read after the other, on the caller's thread (a worker).
    static LeaveTabsLoad fetch(const HrContext& context, const std::string& statusFilter);
    // Applies a load begun with beginLoad unless a later one was begun; returns whether it was applied.
    bool finishLoad(std::uint64_t generation, LeaveTabsLoad load);
    const LeaveTabsLoad& loaded() const { return load_; }
    bool loading() const { return loading_; }

    bool canEditLeaves() const { return context().allowed("hr.leaves"); }
    bool canApprove() const { return context().allowed("hr.approve"); }
    LeaveRowActions actionsFor(const LeaveRequest& request) const;
    // A draft opens in the request dialog when the leaves may be edited.
    bool opensForEditing(const LeaveRequest& request) const { return canEditLeaves() && request.status == "draft"; }
    // The colour of a request's status: approved in green, rejected or cancelled in red, else the text colour.
    enum class StatusTone { plain, approved, refused };
    static StatusTone statusTone(std::string_view status);

    // A new request: a draft from today to today of the first annual type loaded, else the first type.
    LeaveRequest newRequest() const;
    // The active types, id to name, for the request dialog.
    IdNames activeTypeChoices() const;
    // The first loaded type of the rule annual, whose balance the adjustments change.
    std::optional<std::int64_t> annualTypeId() const;

    // The writes of the tabs and their dialogs. Static, so that a worker runs them on a copy of the context while
    // the view keeps the state; each service tests the rights again.
    static void saveLeaveType(const HrContext& context, LeaveType& type);
    static double countLeaveDays(const HrContext& context, std::int64_t typeId, std::string_view from, std::string_view to);
    static void saveLeaveRequest(const HrContext& context, const LeaveRequest& request);
    static void approveRequest(const HrContext& context, std::int64_t id);
    static void rejectRequest(const HrContext& context, std::int64_t id, const std::string& reason);
    static void cancelRequest(const HrContext& context, std::int64_t id);
    static void deleteRequest(const HrContext& context, std::int64_t id);
    static std::vector<LeaveAdjustment> adjustmentsOf(const HrContext& context, std::int64_t employeeId);
    static void saveAdjustment(const HrContext& context, std::int64_t employeeId, std::int64_t typeId, const std::string& date,
                               const std::string& reason, double days);

    // The cells of the types table: code, name, rule, days ("—" for 0), paid share as a percentage, state.
    static std::vector<std::string> leaveTypeCells(const LeaveType& type);
    // The days typed in the adjustment dialog ("," read as "."); none for 0 or an unreadable text.
    static std::optional<double> adjustmentDays(std::string_view typed);
    // One line of the adjustments list: day · days · type · note.
    static std::string adjustmentLine(const LeaveAdjustment& adjustment);
    // The paid share typed as a percentage ("100" is full pay).
    static double paidFromPercent(std::string_view typed);

private:
    LeaveTabsLoad load_;
    bool loading_ = true;
};

}  // namespace tesvar
