#pragma once
// The clinic visit: check-in with its queue number, the doctor's queue calls, the status flow and the visit
// workspace's writes (notes, diagnoses, orders, vitals, prescription, sick leave) and the prior-authorisation
// request drawn from the visit's orders. No widgets.
//
// Two desks may check in for one doctor at the same moment. The queue number is read and the visit inserted
// in one immediate transaction, and the file's partial unique index ux_visit_queue holds one number per
// doctor and day; a conflict that still slips through (another device of the data server) draws once more.
// "Call next" takes its visit with a guarded update, so two desks never call one patient.
//
// Every write re-tests its right: "clinic.reception" for the check-in, "clinic.doctor" for the workspace
// and the queue, "clinic.nursing" for vitals and "ins.prior_auth" for a request. A user linked to a doctor
// writes only on that doctor's visits. Audit rows name codes and ids, never the medical free text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

inline constexpr std::string_view kDoctorRight = "clinic.doctor";
inline constexpr std::string_view kNursingRight = "clinic.nursing";

// A visit registered on a device cut off from the others takes this plus its own id as its queue number:
// above every number a day's queue gives out online (1, 2, 3 … per doctor), and never drawn by two devices.
inline constexpr std::int64_t kApartQueueBase = 100000;
inline constexpr std::string_view kAlreadyCheckedIn = "سُجّل وصول هذا الموعد من قبل";
inline constexpr std::string_view kVisitMissing = "الزيارة غير موجودة";
inline constexpr std::string_view kOrderBilled = "الخدمة مفوترة — تُلغى بمرتجع الفاتورة";
inline constexpr std::string_view kLeaveEndsBeforeStart = "نهاية الإجازة قبل بدايتها";
inline constexpr std::string_view kPickOneService = "اختر خدمةً واحدةً على الأقل";
inline constexpr std::string_view kOtherDoctorsVisit = "زيارة طبيب آخر — للاطلاع فقط";
inline constexpr std::string_view kVisitClosed = "الزيارة مغلقة — للاطلاع فقط";
inline constexpr std::string_view kCashVisitNoApproval = "الزيارة نقدية — لا موافقة";
inline constexpr std::string_view kManualPriorAuthSent = "اطبع النموذج وأرسله للشركة، ثم أدخل رقم الموافقة";
inline constexpr std::string_view kNphiesNotLinked = "لم يُرسل — الربط بنفيس غير متاح بعد";
inline constexpr std::string_view kNobodyWaiting = "لا أحد في الانتظار";


// The free follow-up period in days: "clinic.followup_days" as an integer, 14 when missing or not one.
int followUpDays(const LedgerSettings& settings);

struct FollowUpStatus {
    bool free = false;
    std::optional<std::string> lastVisit;  // the last new or emergency visit with the doctor, not after the date
    std::optional<std::string> freeUntil;  // none when follow-ups are switched off
    bool operator==(const FollowUpStatus&) const = default;
};
// The check-in dialog's line under the visit type, empty without a last visit.
std::string followUpText(const FollowUpStatus& status);

struct Visit {
    std::int64_t id = 0;
    std::string visitNo;
    std::int64_t patientId = 0, doctorId = 0;
    std::optional<std::int64_t> clinicId, appointmentId, coverageId;
    std::string visitDate;
    int queueNo = 0;
    std::string status = "waiting";
    std::string visitType = "new";
    std::optional<std::string> chiefComplaint, history, examNotes, plan;
    std::string patientName, fileNo, doctorName;
    std::optional<std::string> clinicSpecialty;
    bool operator==(const Visit&) const = default;
};

struct VisitOrder {
    std::int64_t id = 0, serviceId = 0;
    double qty = 1, unitPrice = 0;
    std::string status = "ordered";
    std::optional<std::string> toothNo, notes;
    std::string serviceName, category;
    std::optional<std::string> stdCode;
    bool needsAuth = false;
    double vatRate = 0;
    std::optional<std::int64_t> priorAuthId;
    std::optional<std::string> authStatus, authRef;
    bool operator==(const VisitOrder&) const = default;
};

struct VisitDiagnosis {
    std::int64_t id = 0;
    std::string code, display;
    std::string codeSystem = "icd10am";
    bool primary = false;
    std::optional<std::string> displayAr;  // the code's Arabic name in the code list, when it has one
    bool operator==(const VisitDiagnosis&) const = default;
};

struct VitalSigns {
    std::optional<double> temp;
    std::optional<int> pulse, respRate, bpSys, bpDia, spo2;
    std::optional<double> weight, height;
    std::optional<int> pain;
    bool operator==(const VitalSigns&) const = default;
};
// The workspace's one-line summary: "حرارة 37.0 · نبض 72 · ضغط 120/80 · أكسجين 98% · وزن 70.0 · BMI 22.9".
std::string vitalsSummary(const VitalSigns& vitals);

// The nine fields of the vitals dialog as typed. Decimals ignore thousands commas; whole-number fields refuse
// a fraction with the field's name ("النبض عدد صحيح") instead of storing nothing. Arabic-Indic digits are read.
struct VitalsEntry {
    std::string temp, pulse, resp, sys, dia, spo2, weight, height, pain;
};
VitalSigns parseVitals(const VitalsEntry& entry);

struct PrescriptionLine {
    std::int64_t id = 0;
    std::optional<std::int64_t> itemId;
    std::string drugName;
    std::optional<std::string> sfdaCode, dose, frequency, route;
    std::optional<int> durationDays;
    double qty = 1;
    std::optional<std::string> instructions;
    bool operator==(const PrescriptionLine&) const = default;
};

// A verified laboratory result of a visit, and a verified radiology report, as the workspace lists them.
struct VerifiedLabResult {
    std::int64_t sampleId = 0;
    std::string status, serviceName, testName;
    std::optional<std::string> value, flag, unit, refRange;
    bool operator==(const VerifiedLabResult&) const = default;
};
struct VerifiedRadiologyReport {
    std::int64_t id = 0, orderId = 0;
    std::string status, serviceName;
    std::optional<std::string> findings, impression, reportedAt, verifiedAt;
    bool operator==(const VerifiedRadiologyReport&) const = default;
};

struct IcdCode {
    std::string code, display;
    std::optional<std::string> displayAr;
    bool operator==(const IcdCode&) const = default;
};

// Sick-leave days, both dates counted; none when a date does not parse. Refuses an end before the start.
std::optional<int> sickLeaveDays(std::string_view from, std::string_view to);

struct PriorAuthItem {
    std::int64_t orderId = 0, serviceId = 0;
    std::optional<std::string> stdCode;
    double qty = 1, amount = 0;
};
// The orders the request dialog lists and whether each starts ticked: the orders needing approval, all
// ticked; with none, every order, none ticked.
struct PriorAuthCandidate {
    VisitOrder order;
    bool ticked = false;
};
std::vector<PriorAuthCandidate> priorAuthCandidates(const std::vector<VisitOrder>& orders);

// Where a request goes after its draft is stored.
struct PriorAuthSendResult {
    bool sent = false;
    std::string message;
};

class VisitService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit VisitService(HealthContext context);
    const HealthContext& context() const { return context_; }

    FollowUpStatus followUpStatus(std::int64_t patientId, std::int64_t doctorId, std::string_view date);

    // Records one eligibility check; its visit is set when the visit is registered. Returns the row id.
    std::int64_t recordEligibilityCheck(std::int64_t coverageId, std::string_view gateway, std::string_view note,
                                        std::string_view outcome, std::int64_t patientId,
                                        std::optional<std::string> payerRef);
    // The check the bill of the visit reads: the latest of the visit itself, else the latest of the card
    // dated the visit's date with no visit; never an older one.
    std::optional<std::string> eligibilityOutcomeOfVisit(std::int64_t visitId);

    // One transaction: the visit ("V" + id) with today's next queue number of the doctor, the appointment
    // "arrived", the patient's open leads "visited" (with his mobile's open clinic leads no patient held), the consultation order, and the dialog's eligibility
    // checks linked to the visit. Refuses a second check-in of one appointment with kAlreadyCheckedIn.
    std::int64_t registerVisit(std::optional<std::int64_t> coverageId, const Doctor& doctor, std::int64_t patientId,
                               std::optional<std::int64_t> userId, std::string_view visitType, bool addConsultation = true,
                               std::optional<std::int64_t> appointmentId = std::nullopt,
                               const std::vector<std::int64_t>& eligibilityCheckIds = {});
    std::int64_t addVisitOrder(std::int64_t visitId, const ServiceCatalogEntry& service,
                               std::optional<std::string> toothNo = std::nullopt, std::optional<std::string> notes = std::nullopt,
                               double qty = 1, std::optional<double> unitPrice = std::nullopt);

    // The workspace's "خدمة": the doctor's order on an open visit of the doctor's own.
    std::int64_t addWorkspaceOrder(std::int64_t visitId, const ServiceCatalogEntry& service, std::optional<std::string> toothNo);

    std::optional<Visit> visitById(std::int64_t id);
    // The doctor's visits of a date in the given statuses (all when empty), hospital types left out, by queue.
    std::vector<Visit> listVisitsOfDay(std::string_view date, std::optional<std::int64_t> doctorId = std::nullopt,
                                       const std::vector<std::string>& statuses = {});
    std::optional<Doctor> findDoctorOfUser(std::int64_t userId);
    std::vector<Doctor> listActiveDoctors();

    // Writes the status; in_progress sets started_at once, done sets ended_at, the arrived appointment done
    // and, with nothing left to bill and a live bill, moves the visit on to billed. One transaction.
    void setVisitStatus(std::int64_t visitId, std::string_view status);
    // The workspace's pause, resume and finish: setVisitStatus after the workspace's own checks.
    void setWorkspaceStatus(std::int64_t visitId, std::string_view status);
    // Inserts one queue_calls row with the clinic's name as the room.
    void callQueueNumber(std::int64_t visitId);
    // Takes the lowest waiting number of the doctor's day to in_progress and calls it; none when nobody
    // waits. A visit another desk took meanwhile is skipped.
    std::optional<Visit> callNext(std::int64_t doctorId, std::string_view date);

    std::vector<VisitOrder> listVisitOrders(std::int64_t visitId);
    std::vector<VisitDiagnosis> listVisitDiagnoses(std::int64_t visitId);
    std::optional<VitalSigns> latestVisitVitals(std::int64_t visitId);
    std::vector<PrescriptionLine> listVisitPrescriptionLines(std::int64_t visitId);
    std::vector<IcdCode> searchIcdCodes(std::string_view text);
    // Every result of the visit's verified samples, by sample, then by the test's order in its service.
    std::vector<VerifiedLabResult> verifiedLabResultsOfVisit(std::int64_t visitId);
    // The visit's verified radiology reports, by id.
    std::vector<VerifiedRadiologyReport> verifiedRadiologyReportsOfVisit(std::int64_t visitId);

    void saveVisitNotes(std::int64_t visitId, std::optional<std::string> chiefComplaint, std::optional<std::string> history,
                        std::optional<std::string> examNotes, std::optional<std::string> plan);
    void addVisitDiagnosis(std::int64_t visitId, const VisitDiagnosis& diagnosis, bool primary = false);
    // Deleting the primary diagnosis makes the first remaining one (by id) the primary.
    void deleteVisitDiagnosis(std::int64_t diagnosisId);
    void setPrimaryDiagnosis(std::int64_t visitId, std::int64_t diagnosisId);
    void cancelVisitOrder(std::int64_t orderId);
    void addPrescriptionLine(std::int64_t visitId, const PrescriptionLine& line);
    void deletePrescriptionLine(std::int64_t lineId);
    void addVisitVitals(std::int64_t visitId, const VitalSigns& vitals);
    std::int64_t saveSickLeave(std::int64_t visitId, std::string_view from, std::string_view to, std::optional<std::string> note);

    // The request's draft ("PA" + id), its items and the orders' links in one transaction.
    std::int64_t createPriorAuthRequest(std::int64_t visitId, const std::vector<PriorAuthItem>& items,
                                        std::optional<std::string> justification);
    // Sends a draft through its payer's channel. The manual channel marks it sent with a guarded update; a
    // payer on NPHIES stays a draft until its channel exists, and the result says so.
    PriorAuthSendResult sendPriorAuthRequest(std::int64_t priorAuthId);

    // Whether the signed-in user may write on the visit: the doctor right, an open visit, and the visit's
    // own doctor when the user is linked to one. Empty when allowed, else the refusal text.
    std::string workspaceRefusal(const Visit& visit);

private:
    DataGateway& db() const { return *context_.gateway; }
    void requireWorkspaceWrite(std::int64_t visitId);
    std::int64_t visitOfDiagnosis(std::int64_t id);
    // Inside registerVisit's transaction: the open clinic leads of the patient's mobile that no patient holds
    // yet become his, «حضر».
    void linkLeadsOfArrivingPatient(std::int64_t patientId);
    HealthContext context_;
};

// The doctor the signed-in user is, when the user is one of the clinic's doctors.
std::optional<std::int64_t> doctorOfSignedInUser(const HealthContext& context);

}  // namespace tesvar
