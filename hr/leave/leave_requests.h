#pragma once
// Leave requests: a draft is saved with its days counted on its own dates, approved against its type's rule
// (the annual balance, the monthly rest of the schedule, the fixed days of the type), rejected, cancelled or
// deleted. Approving and cancelling an approved request recompute the employee's attendance over its dates.
//
// Every change re-tests its right first (saving and deleting hr.leaves, approving, rejecting and cancelling
// hr.approve) and each refusal leaves the file as it was. The updates carry their status condition, so a request
// another user changed in the meantime is refused with nothing written, no audit row and no recompute.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kLeaveSequence = "hr_leave";
inline constexpr std::string_view kLeaveEndBeforeStart = "نهاية الإجازة قبل بدايتها";
inline constexpr std::string_view kLeaveOnlyDraftEdited = "لا تُعدَّل إلّا الإجازةُ المسودّة";
inline constexpr std::string_view kLeaveMissing = "الإجازة غير موجودة";
inline constexpr std::string_view kLeaveNotDraft = "الإجازة ليست مسودّة";
inline constexpr std::string_view kLeaveNotCancellable = "لا تُلغى إلّا الإجازةُ المسودّة أو المعتمدة";
inline constexpr std::string_view kLeaveCancelBeforeDelete = "ألغِ الإجازة المعتمدة قبل حذفها";
inline constexpr std::string_view kLeaveNoMonthlyRest = "جدول الموظف بلا راحة شهرية — اضبطها في الجدول";
inline constexpr std::string_view kNoSelfApproval = "لا تعتمد إجازتك أو إضافيّك بنفسك";

class LeaveRequestService {
public:
    explicit LeaveRequestService(HrContext context);

    // The requests with their employee and type names, latest first; a non-empty status filters them.
    std::vector<LeaveRequest> listLeaveRequests(const std::optional<std::string>& status = std::nullopt) const;
    // ValidationError "تتداخل مع الإجازة {} ({} — {})" when a draft or approved request of the employee
    // other than this one shares a day with it.
    void checkLeaveOverlap(const LeaveRequest& request) const;
    // Checks and saves a draft; returns its id. Its days are counted on its dates at every save, so an edited
    // draft is approved and paid on what it now says. A new request draws the next "hr_leave" number, given
    // back when the insert fails.
    std::int64_t saveLeaveRequest(LeaveRequest request) const;
    // Checks the type's rule and approves the draft as the signed-in user, then recomputes the employee's days.
    // A user linked to the employee cannot approve his own leave unless he is an administrator.
    void approveLeaveRequest(std::int64_t id) const;
    // Rejects a draft; the reason replaces the note.
    void rejectLeaveRequest(std::int64_t id, std::string_view reason) const;
    // Cancels a draft or an approved request (an unknown id does nothing); an approved one is recomputed.
    void cancelLeaveRequest(std::int64_t id) const;
    // Deletes a request that is not approved (an unknown id is no error).
    void deleteLeaveRequest(std::int64_t id) const;
    // The monthly rest days of the schedule in force for the employee at the date; 0 without one.
    std::int64_t scheduleMonthlyRest(std::int64_t employeeId, std::string_view date) const;
    // The approved days of the type whose first day lies in the month "yyyy-MM".
    double approvedLeaveDaysInMonth(std::int64_t employeeId, std::int64_t typeId, std::string_view month) const;

private:
    DataGateway& db() const { return context_.db(); }
    LeaveRequest requestById(std::int64_t id) const;
    void refuseSelfApproval(std::int64_t employeeId) const;
    void recompute(const LeaveRequest& request) const;
    HrContext context_;
};

}  // namespace tesvar
