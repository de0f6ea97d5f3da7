#pragma once
// The care desk's actions on complaints and ratings: opening a complaint with its deadline, ticket, task and
// note; assigning, starting, escalating, resolving, closing with the complainant's satisfaction and
// reopening; and saving a visit's rating with its appeasement task. Each action re-tests its right, writes
// all its rows in one transaction, and refuses with a message that leaves the file as it was.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/store/crm_context.h"

namespace tesvar {

inline constexpr std::string_view kComplaintSubjectRequired = "موضوع الشكوى مطلوب";
inline constexpr std::string_view kComplainantRequired = "اختر المريض أو اكتب اسم الشاكي";
inline constexpr std::string_view kComplaintSeverityUnknown = "خطورة غير معروفة";
inline constexpr std::string_view kComplaintResolutionRequired = "اكتب الحل";
inline constexpr std::string_view kComplaintSatisfactionRange = "الرضا من 1 إلى 5";
inline constexpr std::string_view kComplaintCloseAfterResolve = "تُغلق الشكوى بعد حلها";
inline constexpr std::string_view kComplaintActionUnavailable = "لا يتاح هذا الإجراء في حالة الشكوى الحالية";
inline constexpr std::string_view kFeedbackEmpty = "أدخل تقييماً أو تعليقاً";
inline constexpr std::string_view kFeedbackVisitMissing = "الزيارة غير موجودة";
inline constexpr std::string_view kFeedbackVisitRated = "سُجّل تقييم هذه الزيارة من قبل";
inline constexpr std::string_view kFeedbackPatientRequired = "اختر المريض";
inline constexpr std::string_view kOutOfRangeSuffix = " خارج المدى";

struct NewComplaint {
    std::optional<std::int64_t> patientId;
    std::optional<std::string> name, mobile;  // the complainant without a patient file
    std::string subject;
    std::string category = "other", severity = "medium", channel = "desk";
    std::optional<std::string> department, details;
    std::optional<std::int64_t> doctorId;
};

// The actions a complaint row offers for its status, in the order the screen lists them: assign, start,
// escalate, resolve, close, reopen, then file when the complaint has a patient.
std::vector<std::string> complaintActionsFor(std::string_view status, bool hasPatient);
// The action's text ("إسناد", "بدء المعالجة", ...).
std::string complaintActionLabel(std::string_view code);
// What a row's action code does when chosen; `unknown` for a code outside the list.
enum class ComplaintAction { assign, start, escalate, resolve, close, reopen, openFile, unknown };
ComplaintAction complaintActionOf(std::string_view code);

struct FeedbackEntry {
    std::optional<std::int64_t> visitId, patientId;
    std::optional<int> nps, doctor, reception, wait, clean;
    std::string comment;
    std::string channel = "desk";
};

struct SavedFeedback {
    std::int64_t id = 0;
    bool appeasementTask = false;  // a detractor's answer or a star of 2 or less opened one
};

// "حُفظ التقييم" when the 0–10 answer is empty or above 6, else "حُفظ — وفُتحت مهمة استرضاء".
std::string feedbackSavedText(std::optional<int> nps);

class ComplaintDesk {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ComplaintDesk(CrmContext context);

    // Needs "crm.complaints". Due at the opening time plus the severity's response hours; ticket "C<id>";
    // a task "complaint:<id>" due that day (priority 1 for high and critical); the note "فُتحت الشكوى".
    std::int64_t openComplaint(const NewComplaint& complaint);
    // The actions below need "crm.complaints" and refuse a status whose row does not offer them.
    void assignComplaint(std::int64_t id, std::optional<std::int64_t> assignee);
    void startComplaint(std::int64_t id);
    void escalateComplaint(std::int64_t id);
    // The complaint's open tasks are closed with the outcome "resolved".
    void resolveComplaint(std::int64_t id, std::string_view resolution, std::string_view rootCause);
    // None: the complainant was not asked, and no satisfaction is stored.
    void closeComplaint(std::int64_t id, std::optional<int> satisfaction);
    // Clears the resolved and closed times; the tasks the resolution closed are open again.
    void reopenComplaint(std::int64_t id);

    // Needs "crm.feedback". The rating and its appeasement task are one transaction.
    SavedFeedback saveFeedback(const FeedbackEntry& entry);

private:
    void requireOffered(std::int64_t id, std::string_view action);
    CrmContext context_;
};

}  // namespace tesvar
