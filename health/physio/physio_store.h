#pragma once
// Physiotherapy courses: a plan of a patient with a therapist owns one clinic visit of type "physio" and a
// number of sessions scheduled on dates at once; each session is recorded when it takes place. A package
// plan puts its whole price on the visit as one order when it opens; a per-session plan adds one order each
// time a session is recorded, so the clinic checkout bills a plan like any other visit. No widgets.
//
// A course is never half opened and a session never charged twice:
// - opening a plan (its visit, the plan row, its "PT" number and sessions, the package order) is one
//   transaction, and so are a recording (the session taken, its order, the completion check), a status
//   change with its replacement and a cancellation with the reads it decides on;
// - a recording takes its session with an update that needs the session still in the status it was read in,
//   so two desks recording one session at once give one recording and one order; the other desk gets
//   kPhysioSessionAlreadyDone and nothing of its own is written.
//
// Every write re-tests its right: "physio.plans" to open, extend or cancel a plan, "physio.sessions" to
// record a session or change one. Audit rows name plan and session numbers only, never the clinical texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"

namespace tesvar {

inline constexpr std::string_view kPhysioPlansRight = "physio.plans";
// Sessions a device adds to a plan while cut off from the others are numbered from here on plus their own id,
// above the plan's series and apart from every other device's numbers.
inline constexpr std::int64_t kPhysioApartSessionBase = 100000;
inline constexpr std::string_view kPhysioSessionsRight = "physio.sessions";

inline constexpr std::string_view kPhysioNoSessions = "عدد الجلسات يجب أن يكون أكبر من صفر";
inline constexpr std::string_view kPhysioUnknownPriceMode = "طريقة تسعير غير معروفة";
inline constexpr std::string_view kPhysioSessionMissing = "الجلسة غير موجودة";
inline constexpr std::string_view kPhysioPlanClosed = "الخطة مغلقة";
inline constexpr std::string_view kPhysioSessionAlreadyDone = "سُجّلت هذه الجلسة من قبل";
inline constexpr std::string_view kPhysioBadStatus = "حالة غير صحيحة";
inline constexpr std::string_view kPhysioSessionDoneNoStatus = "الجلسة مسجّلة — لا تتغيّر حالتها";
inline constexpr std::string_view kPhysioSessionDoneNoMove = "الجلسة مسجّلة — لا تُؤجَّل";
inline constexpr std::string_view kPhysioPlanMissing = "الخطة غير موجودة";
inline constexpr std::string_view kPhysioPlanCancelled = "الخطة ملغاة";
inline constexpr std::string_view kPhysioTherapistMissing = "الطبيب غير موجود";
inline constexpr std::string_view kPhysioPickService = "اختر خدمة الجلسة من الكتالوج";

// Code and Arabic label pairs in display order; a code missing from its table shows as it stands.
const std::vector<std::pair<std::string_view, std::string_view>>& physioSessionStatusLabels();
const std::vector<std::pair<std::string_view, std::string_view>>& physioPlanStatusLabels();
const std::vector<std::pair<std::string_view, std::string_view>>& physioPriceModeLabels();
std::string physioSessionStatusLabel(std::string_view code);
std::string physioPlanStatusLabel(std::string_view code);

// The dates of `count` sessions from the start date at `perWeek` a week (clamped to 1..6), in ascending
// order, none on a Friday and none twice. A start that is not a date starts from `fallbackToday`.
std::vector<std::string> physioSessionDates(std::string_view startDate, int count, int perWeek, std::string_view fallbackToday);
// Days between the latest session and an appended one: floor(7 / k) with k = perWeek clamped to 1..6.
int physioAppendGapDays(int perWeek);
// The date of an appended session: the gap after the latest session date (or after `fallbackToday` when the
// plan has none), one day later when that is a Friday.
std::string physioAppendedSessionDate(const std::optional<std::string>& latestDate, int perWeek, std::string_view fallbackToday);

// The package order's notes: "باقة 10 جلسة — PT7".
std::string physioPackageOrderNotes(int sessions, std::int64_t planId);

struct PhysioPlanRequest {
    std::int64_t patientId = 0;
    Doctor therapist;              // its id and clinic are used
    ServiceCatalogEntry service;   // its id and price are used
    int sessions = 0;
    int perWeek = 3;               // stored as typed
    std::string priceMode = "package";
    std::optional<double> packagePrice;  // none: service price × sessions
    std::string startDate;
    std::optional<std::string> startTime;
    std::optional<std::string> referral, diagnosis, goals, notes;
    std::optional<std::int64_t> coverageId;
};

struct PhysioSessionRecord {
    std::int64_t sessionId = 0;
    std::optional<int> painBefore, painAfter;  // clamped to 0..10
    std::optional<std::string> rom, modalities, exercises, notes;
    std::optional<std::int64_t> therapistId;   // none keeps the session's therapist
};

class PhysioStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit PhysioStore(HealthContext context);
    const HealthContext& context() const { return context_; }

    // The plans with patient_name, file_no, mobile, therapist_name, service_name, done_count, left_count and
    // next_date; newest first. Plans whose patient or therapist row is gone are left out.
    Rows listPhysioPlans(const std::optional<std::string>& status = std::nullopt);
    std::optional<Row> physioPlanById(std::int64_t planId);
    // The sessions of a date of plans not cancelled, with the plan's number, total, patient and visit, by time.
    Rows physioSessionsOfDay(std::string_view date);
    // The sessions of a plan with therapist_name, by number.
    Rows physioSessionsOfPlan(std::int64_t planId);

    // Opens the plan with its visit, sessions and (for a package) its order; returns the plan id.
    std::int64_t createPhysioPlan(const PhysioPlanRequest& request);
    void recordPhysioSession(const PhysioSessionRecord& record);
    // Completes an active plan with no scheduled session left, and its visit unless billed.
    void completePlanIfFinished(std::int64_t planId);
    // "no_show", "cancelled" or "scheduled"; a replacement is appended for the first two when asked.
    void setPhysioSessionStatus(std::int64_t sessionId, std::string_view status, bool addReplacement = false);
    std::int64_t addPhysioSession(std::int64_t planId);
    void reschedulePhysioSession(std::int64_t sessionId, std::string_view date);
    // The plan and its scheduled sessions cancelled, its unbilled orders cancelled, and its visit cancelled
    // (nothing billed) or done (something billed); a billed visit and billed orders stay as they are.
    void cancelPhysioPlan(std::int64_t planId);

private:
    DataGateway& db() const { return context_.db(); }
    std::int64_t appendSession(std::int64_t planId);
    // The completion check given the scheduled sessions left; reads nothing it wrote itself, so it holds on
    // a gateway whose transaction keeps its writes back until the end.
    void completeWhenNoneLeft(std::int64_t planId, std::int64_t scheduledLeft);
    HealthContext context_;
};

}  // namespace tesvar
