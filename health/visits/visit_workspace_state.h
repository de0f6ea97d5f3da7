#pragma once
// The states behind the check-in dialog, the doctor's queue and the visit workspace. Plain C++: the views
// draw them and run their actions through the screen's runner.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/insurance/insurance_records.h"
#include "health/visits/visit_service.h"

namespace tesvar {

// An eligibility answer: "eligible", "not_eligible", "manual" (the user reads the payer's portal) or other.
struct EligibilityAnswer {
    std::string outcome;
    std::string message;
    std::string gateway;
};
// The manual checker: "manual" with "تحقّق من بوابة الشركة ثم سجّل النتيجة" on a valid card, else
// "not_eligible" with "البطاقة غير سارية في هذا التاريخ". It refuses a payer on NPHIES ("لم يُرسل — الربط
// بنفيس غير متاح بعد"): the checker of insurance/nphies/visit_insurance.h asks the exchange for those.
EligibilityAnswer checkEligibility(const Payer& payer, const PatientCoverage& card, std::string_view date);
// Who answers a card's check: the manual checker above, or one that also reaches the exchange for a payer
// linked to it.
using EligibilityChecker = std::function<EligibilityAnswer(const Payer&, const PatientCoverage&, std::string_view date)>;

// "مؤهل", "غير مؤهل", or "معلّق" for any other outcome.
std::string eligibilityOutcomeLabel(std::string_view outcome);
// "تأمين: بوبا — 12345 (A)".
std::string coverageLabel(const PatientCoverage& card);

// How the check-in dialog marks the follow-up line: no mark without a free-review period, else whether the
// free review still runs or has ended.
enum class FollowUpMark { none, free, ended };

class CheckInState {
public:
    CheckInState(HealthContext context, Doctor doctor, std::int64_t patientId, std::optional<std::int64_t> appointmentId = {});

    // Reads the patient, the cards valid today and the follow-up status. False when the patient is missing.
    bool load();
    const std::optional<Patient>& patient() const { return patient_; }
    const Doctor& doctor() const { return doctor_; }
    const std::vector<PatientCoverage>& cards() const { return cards_; }
    const FollowUpStatus& followUp() const { return followUp_; }
    FollowUpMark followUpMark() const;
    // The patient's alert note, when there is one to show.
    std::optional<std::string> alertNote() const;

    // The preselected card: the first primary valid card, else the first valid one, else cash.
    std::optional<std::int64_t> selectedCard() const { return card_; }
    void selectCard(std::optional<std::int64_t> coverageId);
    const std::optional<std::string>& outcome() const { return outcome_; }
    bool mayCheckEligibility() const;
    // Asks the card's payer's checker; a "manual" answer waits for recordManualOutcome.
    EligibilityAnswer checkSelectedCard();
    // The same with the checker given (on a worker: it may wait on the network).
    EligibilityAnswer checkSelectedCard(const EligibilityChecker& checker);
    // Records the check with its outcome ("eligible", "not_eligible", "pending", …): the write (on a worker)
    // returns the row id, which the dialog then applies.
    void recordOutcome(const EligibilityAnswer& answer, std::string_view outcome, std::optional<std::string> payerRef);
    std::int64_t writeOutcome(const EligibilityAnswer& answer, std::string_view outcome, std::optional<std::string> payerRef) const;
    void applyOutcome(std::int64_t checkId, std::string outcome);

    std::string visitType() const { return visitType_; }
    void setVisitType(std::string type) { visitType_ = type.empty() ? "new" : std::move(type); }
    bool freeFollowUpOffered() const;
    bool freeFollowUp() const { return freeFollowUp_; }
    void setFreeFollowUp(bool on) { freeFollowUp_ = on; }

    const HealthContext& context() const { return context_; }
    // "none", "ticket", "pay" by right, in their order.
    std::vector<std::string> afterActions() const;
    // The button of a way to end: "تسجيل الوصول", "تسجيل وطباعة التذكرة", "تسجيل ودفع قبل الدخول".
    static std::string_view afterActionLabel(std::string_view action);
    // What the dialog does once the visit is registered, by the action's code: nothing more ("none"), print
    // the service ticket ("ticket"), or check the visit out before the patient goes in ("pay").
    enum class AfterRegister { nothing, printTicket, checkOut };
    static AfterRegister afterRegister(std::string_view action);
    // The action's button: "register" for registering only (the dialog's main button), else "register_<code>".
    static std::string afterActionButtonName(std::string_view action);
    static bool isMainAfterAction(std::string_view action) { return afterRegister(action) == AfterRegister::nothing; }
    // A check whose answer the desk must give itself ("manual"): the desk chooses eligible, not eligible or
    // leaves it pending; a reference typed with a pending answer is not kept.
    static bool asksManualOutcome(std::string_view outcome) { return outcome == "manual"; }
    static bool keepsPayerRef(std::string_view outcome) { return outcome != "pending"; }
    bool needsCashConfirmation() const { return outcome_ == "not_eligible"; }
    // Registers the visit (cash when not eligible) and returns its id.
    std::int64_t registerVisit();

private:
    HealthContext context_;
    Doctor doctor_;
    std::int64_t patientId_;
    std::optional<std::int64_t> appointmentId_;
    std::optional<Patient> patient_;
    std::vector<PatientCoverage> cards_;
    FollowUpStatus followUp_;
    std::optional<std::int64_t> card_;
    std::optional<std::string> outcome_;
    std::vector<std::int64_t> checkIds_;
    std::string visitType_ = "new";
    bool freeFollowUp_ = false;
};

class DoctorQueueState {
public:
    explicit DoctorQueueState(HealthContext context);
    // Loads the doctors; a user linked to a doctor is locked to that doctor, else the first is chosen.
    void open();
    const std::vector<Doctor>& doctors() const { return doctors_; }
    bool locked() const { return locked_; }
    std::optional<std::int64_t> doctorId() const { return doctorId_; }
    void selectDoctor(std::int64_t id);
    std::string doctorName() const;

    void reload();
    const std::vector<Visit>& queue() const { return queue_; }
    const std::optional<Visit>& selected() const { return selected_; }
    // Choosing a waiting visit takes the patient in first.
    void choose(std::int64_t visitId);
    // The next waiting patient, called and taken in; false when nobody waits.
    bool callNext();
    void callRow(std::int64_t visitId);
    // A row of the queue can be called while its patient waits or is with the doctor.
    static bool mayCallRow(const Visit& visit);
    bool isSelected(const Visit& visit) const { return selected_ && selected_->id == visit.id; }

private:
    HealthContext context_;
    std::vector<Doctor> doctors_;
    bool locked_ = false;
    std::optional<std::int64_t> doctorId_;
    std::vector<Visit> queue_;
    std::optional<Visit> selected_;
};

// One row of the workspace's verified results: a laboratory value with its flag mark and tone, or a
// radiology report with its impression.
struct VerifiedResultRow {
    enum class Tone { plain, high, low };
    bool radiology = false;
    std::string title, subtitle;
    std::string value;  // the lab value with "↑", "↓" or "!"; the radiology impression
    Tone tone = Tone::plain;
    bool operator==(const VerifiedResultRow&) const = default;
};
// "12.5↑" high and "3.1↓" low, "!" for abnormal; H and A are high in tone, L low.
VerifiedResultRow labResultRow(const VerifiedLabResult& result);
VerifiedResultRow radiologyReportRow(const VerifiedRadiologyReport& report);

// The prescription line dialog's fields as typed.
struct PrescriptionEntry {
    std::string drugName, sfdaCode, dose, frequency, days, qty, instructions;
};
// The line to add: texts trimmed, blank ones left out; Arabic-Indic digits read; the days a whole number (none
// otherwise), the quantity an amount (1 otherwise). None without a drug name.
std::optional<PrescriptionLine> prescriptionLineFrom(const PrescriptionEntry& entry);
// The parts under a prescription line's drug: dose, frequency, duration, instructions. `days` is the
// translated " أيام".
std::vector<std::string> prescriptionDetails(const PrescriptionLine& line);
// A diagnosis as the doctor screen lists it: the code and, in the Arabic interface, its Arabic name when the
// code list has one (the English name otherwise, and always in English).
std::string diagnosisText(const VisitDiagnosis& diagnosis, bool arabic);
// "J06.9 — Acute upper respiratory infection" with the Arabic display on a second line when there is one.
std::string icdChoiceText(const IcdCode& code);
// The prior-authorisation request's items: the candidates ticked, with their amounts.
std::vector<PriorAuthItem> priorAuthItemsOf(const std::vector<PriorAuthCandidate>& candidates, const std::vector<bool>& ticked);

// A mark in the workspace's header: allergies, chronic illnesses, the patient's alert.
struct HeaderChip {
    enum class Kind { allergy, chronic, alert };
    Kind kind;
    std::string text;  // with its translated prefix ("حساسية: ") for allergies and chronic illnesses
};
// One of the header's texts: the first is the name in bold; fixed words ("أنثى", "ذكر", "نقدي") are translated.
struct HeaderItem {
    std::string text;
    bool translated = false;
};

// The vital signs dialog: its nine fields and their save. A refused field (a fraction in a whole-number field)
// throws with the field's name and stores nothing.
class VitalsFormState {
public:
    VitalsFormState(HealthContext context, std::int64_t visitId) : context_(std::move(context)), visitId_(visitId) {}
    static const std::vector<std::string_view>& fieldLabels();
    // On a worker.
    void save(const VitalsEntry& entry) const;

private:
    HealthContext context_;
    std::int64_t visitId_;
};

// The question before the workspace goes with note fields that differ from what the file holds.
inline constexpr std::string_view kLeaveVisitNotesQuestion = "في الكشف ملاحظاتٌ لم تُحفظ — أتتركها؟";

class VisitWorkspaceState {
public:
    VisitWorkspaceState(HealthContext context, Visit visit);

    void load();
    const Visit& visit() const { return visit_; }
    void setVisit(Visit visit) { visit_ = std::move(visit); }
    const std::optional<Patient>& patient() const { return patient_; }
    const std::optional<VitalSigns>& vitals() const { return vitals_; }
    const std::optional<PatientCoverage>& coverage() const { return coverage_; }
    const std::vector<VisitDiagnosis>& diagnoses() const { return diagnoses_; }
    const std::vector<VisitOrder>& orders() const { return orders_; }
    const std::vector<PrescriptionLine>& prescription() const { return lines_; }
    const std::vector<VerifiedLabResult>& labResults() const { return labResults_; }
    const std::vector<VerifiedRadiologyReport>& radiologyReports() const { return radiologyReports_; }
    // The verified results section is shown only when there is at least one result or report.
    bool showsResults() const { return !labResults_.empty() || !radiologyReports_.empty(); }
    // Laboratory rows first, then radiology.
    std::vector<VerifiedResultRow> resultRows() const;

    // "منى — ملف F-1", "34 سنة", "أنثى", "نقدي" or the card.
    std::vector<std::string> headerItems() const;
    std::string vitalsText() const;
    // Empty when the user may write on this visit, else why not.
    std::string readOnlyReason() const { return refusal_; }
    bool editable() const { return refusal_.empty(); }
    bool mayRecordVitals() const;
    bool mayRequestPriorAuth() const;
    // The dental tooth question applies in a dental clinic or for a dental service.
    bool asksTooth(const ServiceCatalogEntry& service) const;
    std::string priorAuthChip(const VisitOrder& order) const;

    std::vector<HeaderItem> header() const;
    // `translate` gives the prefixes in the interface's language.
    std::vector<HeaderChip> headerChips(const std::function<std::string(std::string_view)>& translate = {}) const;
    // Why the visit is read-only is said, except on a billed or cancelled visit, which speaks for itself.
    bool showsReadOnlyReason() const;
    bool mayPause() const { return editable() && visit_.status == "in_progress"; }
    bool mayResume() const { return editable() && visit_.status == "paused"; }
    bool mayFinish() const { return editable() && visit_.status != "done"; }
    static bool orderBilled(const VisitOrder& order) { return order.status == "billed"; }
    bool mayCancelOrder(const VisitOrder& order) const { return editable() && !orderBilled(order); }
    // An insured visit without a diagnosis is asked about before it is finished: its claim would be refused.
    bool finishAsksFirst() const { return visit_.coverageId.has_value() && diagnoses_.empty(); }
    // The prior-authorisation request needs a diagnosis before it can be sent.
    bool priorAuthNeedsDiagnosis() const { return diagnoses_.empty(); }
    // The catalogue's services matching a text, for the "خدمة" picker.
    std::vector<ServiceCatalogEntry> searchServices(const std::string& text) const;
    std::vector<IcdCode> searchDiagnoses(const std::string& text) { return service_.searchIcdCodes(text); }
    const HealthContext& context() const { return context_; }

    VisitService& service() { return service_; }

private:
    HealthContext context_;
    VisitService service_;
    Visit visit_;
    std::optional<Patient> patient_;
    std::optional<VitalSigns> vitals_;
    std::optional<PatientCoverage> coverage_;
    std::vector<VisitDiagnosis> diagnoses_;
    std::vector<VisitOrder> orders_;
    std::vector<PrescriptionLine> lines_;
    std::vector<VerifiedLabResult> labResults_;
    std::vector<VerifiedRadiologyReport> radiologyReports_;
    std::string refusal_;
};

}  // namespace tesvar
