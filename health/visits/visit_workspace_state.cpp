/*
 * Keeps the state behind the check-in, the doctor's queue and the visit workspace, and turns
 * stored records into the texts and rows they show; visit writes go through VisitService. Check-in
 * starts with load, may then change the card and record an eligibility outcome, and ends in
 * registerVisit, which uses the card, outcome and check ids gathered on the way. The queue starts
 * with open, which settles the doctor; choosing or calling a visit then ends in reload. The
 * workspace fills its members in load, and its header, chip and result methods read those copies,
 * so they show a write only after another load.
 */
#include "health/visits/visit_workspace_state.h"

#include "core/text/arabic_count.h"

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/arabic_count.h"
#include "health/clinic/clinic_setup_repository.h"
#include "health/clinic/patient_store.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/insurance_store.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

EligibilityAnswer checkEligibility(const Payer& payer, const PatientCoverage& card, std::string_view date) {
    // Only the manual gateway gets an answer here; another gateway is refused before the card's
    // dates are looked at, so even an expired card on it gives this error.
    if (payer.gateway != "manual") throw BusinessRuleError(std::string(kNphiesNotLinked));
    // A card valid on the date yields "manual", which is no verdict: eligibilityOutcomeLabel shows
    // it as pending. Only an out-of-date card is settled at once, as "not_eligible".
    if (isCoverageValidOn(card, date)) return {"manual", "تحقّق من بوابة الشركة ثم سجّل النتيجة", "manual"};
    return {"not_eligible", "البطاقة غير سارية في هذا التاريخ", "manual"};
}

std::string eligibilityOutcomeLabel(std::string_view outcome) {
    if (outcome == "eligible") return "مؤهل";
    if (outcome == "not_eligible") return "غير مؤهل";
    return "معلّق";
}

std::string coverageLabel(const PatientCoverage& card) {
    std::string text = "تأمين: " + card.payerName + " — " + card.memberNo;
    if (card.className && !card.className->empty()) text += " (" + *card.className + ")";
    return text;
}

// ---- check-in

CheckInState::CheckInState(HealthContext context, Doctor doctor, std::int64_t patientId, std::optional<std::int64_t> appointmentId)
    : context_(std::move(context)), doctor_(std::move(doctor)), patientId_(patientId), appointmentId_(appointmentId) {
    context_.db();
}

// Returns false when the patient does not exist, leaving the cards, follow-up and visit type as
// they were. Otherwise it resets the choices to their defaults from today's data, so a card or
// outcome picked earlier is lost.
bool CheckInState::load() {
    const std::string today = context_.today();
    patient_ = PatientStore(context_).getPatientById(patientId_);
    if (!patient_) return false;
    cards_.clear();
    for (auto& card : InsuranceStore(context_).listPatientCoverages(patientId_, true))
        if (isCoverageValidOn(card, today)) cards_.push_back(std::move(card));
    // The default is the first primary card among those valid today, else the first valid one.
    // With cards 7 and 9 valid and 9 primary, 9 is taken; with no valid card the selection stays
    // empty and the visit is registered without coverage.
    card_.reset();
    for (const auto& c : cards_)
        if (c.isPrimary) {
            card_ = c.id;
            break;
        }
    if (!card_ && !cards_.empty()) card_ = cards_.front().id;
    // A doctor without an id has no visits to look up, so the default status applies: not free,
    // visit type "new" and no follow-up mark.
    followUp_ = doctor_.id ? VisitService(context_).followUpStatus(patientId_, *doctor_.id, today) : FollowUpStatus{};
    visitType_ = followUp_.free ? "follow_up" : "new";
    freeFollowUp_ = followUp_.free;
    outcome_.reset();
    return true;
}

// The outcome belongs to the card it was obtained for. Without the reset, a "not_eligible" for the
// first card would make registerVisit drop the second one as well.
void CheckInState::selectCard(std::optional<std::int64_t> coverageId) {
    card_ = coverageId;
    outcome_.reset();
}

bool CheckInState::mayCheckEligibility() const { return card_ && context_.allowed(kEligibilityRight); }

EligibilityAnswer CheckInState::checkSelectedCard() {
    return checkSelectedCard([](const Payer& payer, const PatientCoverage& card, std::string_view date) {
        return checkEligibility(payer, card, date);
    });
}

// Asks the given checker about the selected card and returns its answer without storing anything;
// the outcome counts only once recordOutcome or applyOutcome has taken it.
EligibilityAnswer CheckInState::checkSelectedCard(const EligibilityChecker& checker) {
    context_.requirePermission(kEligibilityRight);
    if (!card_) throw BusinessRuleError("اختر بطاقة التأمين");
    const PatientCoverage* card = nullptr;
    for (const auto& c : cards_)
        if (c.id == card_) card = &c;
    // selectCard accepts an id without comparing it with the loaded cards, so an id that is not
    // among them is caught here and refused like a missing selection.
    if (!card) throw BusinessRuleError("اختر بطاقة التأمين");
    InsuranceStore store(context_);
    const auto payer = store.getPayerById(card->payerId);
    // A card whose payer row is gone cannot be checked; the visit may still be registered as cash or insured.
    if (!payer) throw BusinessRuleError("شركة التأمين غير موجودة");
    return checker(*payer, *card, context_.today());
}

// The outcome is passed separately from the answer because a "manual" answer leaves the verdict to
// whoever checks the payer's portal. Without a card this does nothing, whereas writeOutcome
// throws.
void CheckInState::recordOutcome(const EligibilityAnswer& answer, std::string_view outcome, std::optional<std::string> payerRef) {
    if (!card_) return;
    // The write runs first, so if it throws, neither the check id nor the outcome is kept and the
    // state still matches the database.
    applyOutcome(writeOutcome(answer, outcome, std::move(payerRef)), std::string(outcome));
}

// The database half of recordOutcome: it changes no member and returns the new row's id, which
// must be handed to applyOutcome for registerVisit to link the check to the visit.
std::int64_t CheckInState::writeOutcome(const EligibilityAnswer& answer, std::string_view outcome,
                                        std::optional<std::string> payerRef) const {
    if (!card_) throw BusinessRuleError("اختر بطاقة التأمين");
    return VisitService(context_).recordEligibilityCheck(*card_, answer.gateway, answer.message, outcome, patientId_, std::move(payerRef));
}

void CheckInState::applyOutcome(std::int64_t checkId, std::string outcome) {
    // Ids add up over repeated checks while the outcome is replaced: after "eligible" and then
    // "not_eligible" for one card, both rows are linked to the visit but only the second decides
    // its coverage.
    checkIds_.push_back(checkId);
    outcome_ = std::move(outcome);
}

// The mark depends on freeUntil first: without that date there is nothing to show, even if an
// earlier visit exists. With it, the free flag separates a running period from one that has ended.
FollowUpMark CheckInState::followUpMark() const {
    if (!followUp_.freeUntil) return FollowUpMark::none;
    return followUp_.free ? FollowUpMark::free : FollowUpMark::ended;
}

std::optional<std::string> CheckInState::alertNote() const {
    if (!patient_ || !patient_->alertNote || patient_->alertNote->empty()) return std::nullopt;
    return patient_->alertNote;
}

std::string_view CheckInState::afterActionLabel(std::string_view action) {
    if (action == "ticket") return "تسجيل وطباعة التذكرة";
    if (action == "pay") return "تسجيل ودفع قبل الدخول";
    return "تسجيل الوصول";
}

CheckInState::AfterRegister CheckInState::afterRegister(std::string_view action) {
    if (action == "ticket") return AfterRegister::printTicket;
    if (action == "pay") return AfterRegister::checkOut;
    return AfterRegister::nothing;
}

// The main action's button is plainly "register"; another action carries its own name, so "ticket"
// becomes "register_ticket" when it is not the main one.
std::string CheckInState::afterActionButtonName(std::string_view action) {
    return isMainAfterAction(action) ? std::string("register") : "register_" + std::string(action);
}

bool CheckInState::freeFollowUpOffered() const { return visitType_ == "follow_up" && doctor_.consultServiceId.has_value(); }

// Registering with no further step is offered to everyone. Reception alone adds the ticket; the
// billing right adds both the ticket and payment.
std::vector<std::string> CheckInState::afterActions() const {
    std::vector<std::string> out{"none"};
    if (context_.allowed(kReceptionRight) || context_.allowed("clinic.billing")) out.push_back("ticket");
    if (context_.allowed("clinic.billing")) out.push_back("pay");
    return out;
}

std::int64_t CheckInState::registerVisit() {
    // A "not_eligible" outcome registers the visit without the card. An absent outcome compares
    // unequal, so an unchecked card is kept, as is one whose outcome is pending.
    const std::optional<std::int64_t> coverage = outcome_ == "not_eligible" ? std::nullopt : card_;
    // The consultation order is left out only when the type is still "follow_up", the period was
    // free at load and the doctor has a consultation service. Switching a free follow-up to "new"
    // therefore brings the order back.
    const bool addConsultation = !(visitType_ == "follow_up" && freeFollowUp_ && freeFollowUpOffered());
    return VisitService(context_).registerVisit(coverage, doctor_, patientId_, context_.userId, visitType_, addConsultation,
                                                appointmentId_, checkIds_);
}

// ---- the doctor's queue

DoctorQueueState::DoctorQueueState(HealthContext context) : context_(std::move(context)) { context_.db(); }

void DoctorQueueState::open() {
    VisitService service(context_);
    doctors_ = service.listActiveDoctors();
    locked_ = false;
    doctorId_.reset();
    if (context_.userId) {
        // A user linked to a doctor is fixed to that doctor's queue, and selectDoctor then ignores
        // other choices. Other users start on the first active doctor.
        if (const auto own = service.findDoctorOfUser(*context_.userId); own && own->id) {
            doctorId_ = own->id;
            locked_ = true;
            bool listed = false;
            for (const auto& d : doctors_) listed = listed || d.id == own->id;
            // The user's own doctor may be absent from the active list; adding the entry lets
            // doctorName find the name for the locked queue.
            if (!listed) doctors_.push_back(*own);
        }
    }
    if (!doctorId_ && !doctors_.empty()) doctorId_ = doctors_.front().id;
    reload();
}

void DoctorQueueState::selectDoctor(std::int64_t id) {
    if (locked_) return;
    doctorId_ = id;
    selected_.reset();
    reload();
}

std::string DoctorQueueState::doctorName() const {
    for (const auto& d : doctors_)
        if (d.id == doctorId_) return d.name;
    return {};
}

void DoctorQueueState::reload() {
    queue_.clear();
    if (!doctorId_) return;
    queue_ = VisitService(context_).listVisitsOfDay(context_.today(), doctorId_, {"waiting", "in_progress", "paused", "done"});
    // Replaces the selected visit with its fresh row so its status follows the file. A visit no
    // longer in the listed statuses, such as a billed one, keeps its last known copy.
    if (selected_)
        for (const auto& v : queue_)
            if (v.id == selected_->id) selected_ = v;
}

// Opening a waiting visit also starts it, after the workspace's refusal test; a refusal throws
// before the status or selection changes. Visits in the other listed statuses are only selected,
// and an id not in the queue does nothing.
void DoctorQueueState::choose(std::int64_t visitId) {
    for (const auto& v : queue_) {
        if (v.id != visitId) continue;
        if (v.status == "waiting") {
            VisitService service(context_);
            const std::string refusal = service.workspaceRefusal(v);
            if (!refusal.empty()) throw BusinessRuleError(refusal);
            service.setVisitStatus(v.id, "in_progress");
        }
        // v refers to an element of queue_, which reload clears, so the copy must be taken first.
        // It may still say "waiting"; reload then brings in the new status.
        selected_ = v;
        reload();
        return;
    }
}

// False means that no doctor is chosen or nobody waits, and the current selection is left alone.
bool DoctorQueueState::callNext() {
    if (!doctorId_) return false;
    const auto called = VisitService(context_).callNext(*doctorId_, context_.today());
    if (!called) return false;
    selected_ = *called;
    reload();
    return true;
}

void DoctorQueueState::callRow(std::int64_t visitId) { VisitService(context_).callQueueNumber(visitId); }

// The queue also lists paused and done visits; these two statuses cannot be called from their row.
bool DoctorQueueState::mayCallRow(const Visit& visit) { return visit.status == "waiting" || visit.status == "in_progress"; }

// ---- the workspace

VerifiedResultRow labResultRow(const VerifiedLabResult& result) {
    VerifiedResultRow row;
    row.title = result.serviceName + " — " + result.testName;
    row.subtitle = result.refRange.value_or("") + " " + result.unit.value_or("");
    row.value = result.value.value_or("");
    // The flag adds a mark to the value and sets the tone: "5.2" with "H" becomes "5.2↑". "A"
    // shares the high tone but is marked "!", and a missing or other flag leaves the value and
    // tone unchanged.
    const std::string flag = result.flag.value_or("");
    if (flag == "H") {
        row.value += "↑";
        row.tone = VerifiedResultRow::Tone::high;
    } else if (flag == "L") {
        row.value += "↓";
        row.tone = VerifiedResultRow::Tone::low;
    } else if (flag == "A") {
        row.value += "!";
        row.tone = VerifiedResultRow::Tone::high;
    }
    return row;
}

VerifiedResultRow radiologyReportRow(const VerifiedRadiologyReport& report) {
    VerifiedResultRow row;
    row.radiology = true;
    row.title = report.serviceName;
    row.value = report.impression.value_or("");
    return row;
}

namespace {

// Blank input becomes no value, so an untouched field is stored as absent and prescriptionDetails
// skips it instead of showing an empty part.
std::optional<std::string> entryText(const std::string& typed) {
    std::string t(utf8::trim(typed));
    if (t.empty()) return std::nullopt;
    return t;
}

}  // namespace

// A line needs a drug name; without one there is no line at all. The numeric fields are lenient:
// days that do not parse stay unset, and a quantity that does not parse becomes 1.
std::optional<PrescriptionLine> prescriptionLineFrom(const PrescriptionEntry& entry) {
    PrescriptionLine line;
    line.drugName = entryText(entry.drugName).value_or("");
    if (line.drugName.empty()) return std::nullopt;
    line.sfdaCode = entryText(entry.sfdaCode);
    line.dose = entryText(entry.dose);
    line.frequency = entryText(entry.frequency);
    if (const auto n = parseIntOrNull(normalizeDigits(entry.days))) line.durationDays = static_cast<int>(*n);
    line.qty = parseAmountText(normalizeDigits(entry.qty)).value_or(1);
    line.instructions = entryText(entry.instructions);
    return line;
}

std::vector<std::string> prescriptionDetails(const PrescriptionLine& line) {
    std::vector<std::string> parts;
    if (line.dose) parts.push_back(*line.dose);
    if (line.frequency) parts.push_back(*line.frequency);
    if (line.durationDays) parts.push_back(countedText(*line.durationDays, kDaysNoun));
    if (line.instructions) parts.push_back(*line.instructions);
    return parts;
}

std::string diagnosisText(const VisitDiagnosis& diagnosis, bool arabic) {
    return diagnosis.code + " — " + (arabic && diagnosis.displayAr ? *diagnosis.displayAr : diagnosis.display);
}

std::string icdChoiceText(const IcdCode& code) {
    return code.code + " — " + code.display + (code.displayAr ? "\n" + *code.displayAr : std::string());
}

// Ticks match candidates by position, so both lists must keep the same order; surplus entries in
// either are ignored. The amount is quantity times unit price without the order's VAT rate: 2 at
// 150 gives 300.
std::vector<PriorAuthItem> priorAuthItemsOf(const std::vector<PriorAuthCandidate>& candidates, const std::vector<bool>& ticked) {
    std::vector<PriorAuthItem> items;
    for (std::size_t i = 0; i < candidates.size() && i < ticked.size(); ++i)
        if (ticked[i]) {
            const VisitOrder& o = candidates[i].order;
            items.push_back({o.id, o.serviceId, o.stdCode, o.qty, o.qty * o.unitPrice});
        }
    return items;
}

// The labels follow the field order of VitalsEntry, from temp to pain, so a change to one order
// must be made in the other.
const std::vector<std::string_view>& VitalsFormState::fieldLabels() {
    static const std::vector<std::string_view> labels = {"الحرارة °م",        "النبض",     "التنفس",
                                                         "الضغط الانقباضي",   "الضغط الانبساطي", "تشبّع الأكسجين %",
                                                         "الوزن كغ",          "الطول سم",  "الألم ٠-١٠"};
    return labels;
}

// parseVitals throws on a field it refuses before addVisitVitals runs, so a bad entry stores none
// of the nine values.
void VitalsFormState::save(const VitalsEntry& entry) const { VisitService(context_).addVisitVitals(visitId_, parseVitals(entry)); }

std::vector<VerifiedResultRow> VisitWorkspaceState::resultRows() const {
    std::vector<VerifiedResultRow> rows;
    for (const auto& r : labResults_) rows.push_back(labResultRow(r));
    for (const auto& r : radiologyReports_) rows.push_back(radiologyReportRow(r));
    return rows;
}

// The context is copied into context_ and then moved into service_. Members initialise in
// declaration order, so context_ must stay declared before service_, or it would copy a moved-from
// object.
VisitWorkspaceState::VisitWorkspaceState(HealthContext context, Visit visit)
    : context_(context), service_(std::move(context)), visit_(std::move(visit)) {}

void VisitWorkspaceState::load() {
    if (const auto fresh = service_.visitById(visit_.id)) {
        // The note fields keep what the doctor typed; only the record's status and links follow the file.
        visit_ = *fresh;
    }
    patient_ = PatientStore(context_).getPatientById(visit_.patientId);
    vitals_ = service_.latestVisitVitals(visit_.id);
    // Cleared first so that a visit whose coverage was removed shows as cash instead of keeping
    // the card from the previous load.
    coverage_.reset();
    if (visit_.coverageId) coverage_ = InsuranceStore(context_).getPatientCoverageById(*visit_.coverageId);
    diagnoses_ = service_.listVisitDiagnoses(visit_.id);
    orders_ = service_.listVisitOrders(visit_.id);
    lines_ = service_.listVisitPrescriptionLines(visit_.id);
    labResults_ = service_.verifiedLabResultsOfVisit(visit_.id);
    radiologyReports_ = service_.verifiedRadiologyReportsOfVisit(visit_.id);
    // Must come after visit_ is refreshed, since the refusal depends on the visit's current status
    // and doctor.
    refusal_ = service_.workspaceRefusal(visit_);
}

std::vector<std::string> VisitWorkspaceState::headerItems() const {
    std::vector<std::string> items;
    if (!patient_) return items;
    items.push_back(patient_->name + " — ملف " + patient_->fileNo);
    if (patient_->birthDate)
        if (const auto age = ageInYears(*patient_->birthDate, context_.today())) items.push_back(std::to_string(*age) + " سنة");
    if (patient_->gender && !patient_->gender->empty()) items.push_back(*patient_->gender == "female" ? "أنثى" : "ذكر");
    items.push_back(coverage_ ? coverageLabel(*coverage_) : std::string("نقدي"));
    return items;
}

std::vector<HeaderItem> VisitWorkspaceState::header() const {
    std::vector<HeaderItem> out;
    const auto items = headerItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Flags the gender and cash words, which are constants of headerItems, as opposed to items
        // built from record data. They are recognised by their text, so a wording changed there
        // must be changed here too.
        const bool fixed = i > 0 && (items[i] == "أنثى" || items[i] == "ذكر" || items[i] == "نقدي");
        out.push_back({items[i], fixed});
    }
    return out;
}

std::vector<HeaderChip> VisitWorkspaceState::headerChips(const std::function<std::string(std::string_view)>& translate) const {
    // An empty translate function is allowed and leaves the text as it is. Only the labels pass
    // through it; the patient's own allergy, chronic and alert texts are shown as recorded.
    const auto said = [&](std::string_view text) { return translate ? translate(text) : std::string(text); };
    std::vector<HeaderChip> chips;
    if (!patient_) return chips;
    if (patient_->allergies && !patient_->allergies->empty())
        chips.push_back({HeaderChip::Kind::allergy, said("حساسية: ") + *patient_->allergies});
    if (patient_->chronic && !patient_->chronic->empty()) chips.push_back({HeaderChip::Kind::chronic, said("مزمن: ") + *patient_->chronic});
    if (patient_->alertNote && !patient_->alertNote->empty()) chips.push_back({HeaderChip::Kind::alert, *patient_->alertNote});
    return chips;
}

// A billed or cancelled visit stays read-only, but its refusal text is not shown.
bool VisitWorkspaceState::showsReadOnlyReason() const {
    return !refusal_.empty() && visit_.status != "billed" && visit_.status != "cancelled";
}

std::vector<ServiceCatalogEntry> VisitWorkspaceState::searchServices(const std::string& text) const {
    return ClinicSetupRepository(context_).searchServiceCatalog({.text = text});
}

std::string VisitWorkspaceState::vitalsText() const { return vitals_ ? vitalsSummary(*vitals_) : std::string("لم تُسجَّل"); }

// Separate from the workspace refusal: a nurse without the doctor right may record vitals,
// including on a visit already done, until it is billed or cancelled.
bool VisitWorkspaceState::mayRecordVitals() const {
    return context_.allowed(kNursingRight) && visit_.status != "billed" && visit_.status != "cancelled";
}

bool VisitWorkspaceState::mayRequestPriorAuth() const {
    return editable() && visit_.coverageId && context_.allowed(kPriorAuthRight);
}

bool VisitWorkspaceState::asksTooth(const ServiceCatalogEntry& service) const {
    return visit_.clinicSpecialty.value_or("") == "dental" || service.category == "dental";
}

std::string VisitWorkspaceState::priorAuthChip(const VisitOrder& order) const {
    // A stored approval status is shown even when the service is not marked as needing approval.
    // Statuses other than the three decided ones, such as a draft's, read as awaiting approval.
    if (!order.needsAuth && !order.authStatus) return {};
    if (!order.authStatus) return "تحتاج موافقة";
    if (*order.authStatus == "approved") return "موافَق";
    if (*order.authStatus == "partial") return "موافقة جزئية";
    if (*order.authStatus == "rejected") return "مرفوضة";
    return "بانتظار الموافقة";
}

}  // namespace tesvar
