#pragma once
// The customer-care stores of the clinic side: complaints with their response deadline and the escalation
// of overdue ones, the loyalty balance of a patient and the satisfaction figures of a period.

#include <cstdint>
#include <string>
#include <string_view>

#include "crm/store/crm_context.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

inline constexpr std::string_view kComplaintMissing = "الشكوى غير موجودة";
inline constexpr std::string_view kComplaintClosed = "الشكوى مغلقة";
inline constexpr std::string_view kComplaintOverdueNote = "تجاوزت مهلة الحل";

// The extra assignments a status change may carry: fixed fragments only, never text from outside.
enum class ComplaintExtra { none, reopen, resolve, close };

class ComplaintStore {
public:
    explicit ComplaintStore(CrmContext context);

    // The complaint with patient_name, file_no, patient_mobile, doctor_name and assignee;
    // BusinessRuleError "الشكوى غير موجودة" when there is none.
    Row getComplaint(std::int64_t id);
    // A closed complaint only reopens ("الشكوى مغلقة" otherwise). The patient's contact log gets
    // "شكوى C<id> — <status label>[: note]". `extraArgs` fill the fragment's "?" in order.
    void setComplaintStatus(std::int64_t id, std::string_view status, ComplaintExtra extra = ComplaintExtra::none,
                            const Args& extraArgs = {}, std::optional<std::int64_t> userId = std::nullopt,
                            std::string_view note = {});
    void logComplaintNote(std::int64_t id, std::string_view text, std::optional<std::int64_t> userId);
    // Open and in-progress complaints past their deadline become escalated, each with one overdue task ever
    // ("complaint_overdue:<id>"). Each complaint's change, note and task are one unit that only one of two
    // runs at once gets to write. The number this call escalated.
    int overdueComplaints();

private:
    CrmContext context_;
};

struct FeedbackFigures {
    int answers = 0, promoters = 0, passives = 0, detractors = 0;
    double nps = 0, doctor = 0, reception = 0, wait = 0, clean = 0;
};

// The ratings recorded from `from` to `to` (dates, inclusive).
FeedbackFigures feedbackFigures(DataGateway& gateway, std::string_view from, std::string_view to);
// The patient's points, rounded to 2 decimals; 0 without moves.
double patientLoyaltyPoints(DataGateway& gateway, std::int64_t patientId);

}  // namespace tesvar
