/*
 * Reads patients, coverage cards, visits and lab results through stores built from a HealthContext
 * and turns them into display text, and carries typed forms back the other way. Searches and file
 * loads follow one path: take a ticket, read with a static function that touches no state, then
 * hand the answer back with the ticket. Saves take two steps: toSave lays the typed values over
 * the held record, and the static save writes the result and returns it. Since save does not
 * update the state object, the caller has to put the returned record back. The insurance card part
 * keeps payer, policy and class consistent by clearing the lower choices when a higher one
 * changes.
 */
#include "health/clinic/patient_file_state.h"

#include "accounting/common/amounts.h"
#include "core/format/numbers.h"
#include "health/clinic/citizen_vat.h"
#include "health/clinic/patient_store.h"
#include "health/insurance/insurance_store.h"

namespace tesvar {

// Each field goes through patientFieldTrimmed, so one holding only blanks counts as missing, just
// like an absent one. The labels come out in the form's order.
std::vector<std::string> missingClaimFields(const Patient& patient) {
    std::vector<std::string> out;
    if (!patientFieldTrimmed(patient.englishName)) out.emplace_back("الاسم بالإنجليزية");
    if (!patientFieldTrimmed(patient.idNo)) out.emplace_back("رقم الهوية");
    if (!patientFieldTrimmed(patient.gender)) out.emplace_back("الجنس");
    if (!patientFieldTrimmed(patient.birthDate)) out.emplace_back("الميلاد");
    return out;
}

std::string patientRowTitle(const Patient& p) { return p.fileNo + " — " + p.name; }

std::string patientRowSubtitle(const Patient& p, std::string_view today,
                               const std::function<std::string(std::string_view)>& translate) {
    // An empty std::function tests false, so without a translation the Arabic text passes through
    // unchanged. Names and numbers taken from the record are not sent through it.
    auto said = [&](const std::string& text) { return translate ? translate(text) : text; };
    std::vector<std::string> parts;
    if (p.englishName && !p.englishName->empty()) parts.push_back(*p.englishName);
    if (p.idNo && !p.idNo->empty()) parts.push_back(said(codeLabelOf(identityTypeLabels(), p.idType)) + ": " + *p.idNo);
    if (p.mobile && !p.mobile->empty()) parts.push_back(*p.mobile);
    // The age needs both a birth date and a result from ageInYears; otherwise the part is left out
    // rather than shown blank. Number and word are translated as one phrase, for example "34 سنة".
    if (p.birthDate)
        if (const auto age = ageInYears(*p.birthDate, today)) parts.push_back(said(std::to_string(*age) + " سنة"));
    std::string out;
    // The separator is added only once out has text, so a missing first part leaves no leading
    // dot: mobile and age alone give "mobile · age".
    for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

// The text changes at once while the rows wait for applySearch, so until then text() and rows()
// can belong to different searches.
int PatientListState::beginSearch(std::string text) {
    text_ = std::move(text);
    return loads_.begin();
}

bool PatientListState::applySearch(LatestLoad::Ticket ticket, std::vector<Patient> rows) {
    // With tickets 1 and 2 handed out, the answer to 1 is refused even if it arrives first, and
    // the rows stay as they were.
    if (!loads_.isLatest(ticket)) return false;
    rows_ = std::move(rows);
    return true;
}

std::vector<Patient> PatientListState::findFiles(const HealthContext& context, const std::string& text) {
    return PatientStore(context).searchPatients(text);
}

// An absent gender compares unequal to "female" and so gets the general icon.
std::string_view patientRowIcon(const Patient& patient) { return patient.gender == "female" ? "user-circle" : "user"; }

std::optional<std::string> patientFieldTrimmed(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

bool PatientFileState::applyLoad(LatestLoad::Ticket ticket, PatientFileData data) {
    if (!loads_.isLatest(ticket)) return false;
    data_ = std::move(data);
    return true;
}

Patient PatientFileState::toSave(const Patient& typed) const {
    // Starting from the held record keeps its id, file number and whatever else is not assigned
    // below. A field added to the form needs its own line here, or its edits are lost on saving.
    Patient p = patient_;
    p.name = typed.name;
    p.englishName = patientFieldTrimmed(typed.englishName);
    p.idNo = patientFieldTrimmed(typed.idNo);
    p.nationality = patientFieldTrimmed(typed.nationality);
    p.mobile = patientFieldTrimmed(typed.mobile);
    p.email = patientFieldTrimmed(typed.email);
    p.city = patientFieldTrimmed(typed.city);
    p.address = patientFieldTrimmed(typed.address);
    p.bloodType = patientFieldTrimmed(typed.bloodType);
    p.allergies = patientFieldTrimmed(typed.allergies);
    p.chronic = patientFieldTrimmed(typed.chronic);
    p.alertNote = patientFieldTrimmed(typed.alertNote);
    p.citizenSpouseId = patientFieldTrimmed(typed.citizenSpouseId);
    p.idType = typed.idType.empty() ? "national" : typed.idType;
    p.gender = typed.gender;
    p.birthDate = typed.birthDate;
    p.vatBasis = typed.vatBasis.empty() ? "auto" : typed.vatBasis;
    return p;
}

// Works on its own copy, leaving the caller's record as it was. After saving a new file, pass the
// result to setPatient: isNew and toSave read the held record, which otherwise still has no id.
Patient PatientFileState::save(const HealthContext& context, Patient patient) {
    PatientStore(context).savePatient(patient);
    return patient;
}

InsuranceCardState::InsuranceCardState(HealthContext context, PatientCoverage card, std::vector<Payer> payers)
    : context_(std::move(context)), card_(std::move(card)), payers_(std::move(payers)) {}

std::vector<Payer> InsuranceCardState::activePayers(const HealthContext& context) { return InsuranceStore(context).listPayers(true); }

PatientCoverage InsuranceCardState::newCard(std::int64_t patientId, const std::vector<Payer>& payers) {
    PatientCoverage card;
    card.patientId = patientId;
    // Payer id 0 stands for no payer, used both when the list is empty and when its first payer
    // carries no id.
    card.payerId = payers.empty() ? 0 : payers.front().id.value_or(0);
    card.relation = "self";
    card.isPrimary = true;
    card.isActive = true;
    return card;
}

// The constructor reads nothing, so the policy and class lists stay empty until this runs. Classes
// are read only when the card already has a policy.
void InsuranceCardState::load() {
    InsuranceStore store(context_);
    policies_ = store.listInsurancePolicies(card_.payerId);
    classes_ = card_.policyId ? store.listPolicyClasses(*card_.policyId) : std::vector<PolicyClass>{};
}

// A policy belongs to one payer and a class to one policy, so both choices are dropped here;
// otherwise the card could keep a policy of the previous payer. The class list empties until a
// policy is chosen.
void InsuranceCardState::choosePayer(std::int64_t payerId) {
    card_.payerId = payerId;
    card_.policyId.reset();
    card_.classId.reset();
    policies_ = InsuranceStore(context_).listInsurancePolicies(payerId);
    classes_.clear();
}

// The class is cleared even when a policy is picked, as it belonged to the earlier one. Passing
// none empties the class list; the policies stay, since the payer has not changed.
void InsuranceCardState::choosePolicy(std::optional<std::int64_t> policyId) {
    card_.policyId = policyId;
    card_.classId.reset();
    classes_ = policyId ? InsuranceStore(context_).listPolicyClasses(*policyId) : std::vector<PolicyClass>{};
}

bool InsuranceCardState::canSave() const { return context_.allowed("clinic.patients.edit"); }

PatientCoverage InsuranceCardState::toSave(const std::string& memberNo, const std::optional<std::string>& subscriberName,
                                           const std::optional<std::string>& subscriberIdNo) const {
    // Fields the parameters do not cover, such as payer, policy, class and relation, come from the
    // card being edited, which itself stays unchanged.
    PatientCoverage card = card_;
    card.memberNo = memberNo;
    card.subscriberName = patientFieldTrimmed(subscriberName);
    card.subscriberIdNo = patientFieldTrimmed(subscriberIdNo);
    return card;
}

PatientCoverage InsuranceCardState::save(const HealthContext& context, PatientCoverage card) {
    PatientStore(context).savePatientCoverage(card);
    return card;
}

PatientFileData PatientFileState::load(const HealthContext& context, std::int64_t patientId) {
    PatientStore store(context);
    PatientFileData data;
    data.cards = store.listPatientCoverages(patientId, false);
    data.visits = store.listPatientVisits(patientId);
    data.due = store.patientOutstandingBalance(patientId);
    data.results = store.listPatientLabResults(patientId);
    return data;
}

std::string PatientFileState::title() const { return isNew() ? "ملف مريض جديد" : "ملف " + patient_.fileNo; }

std::optional<std::string> PatientFileState::dueChip() const {
    // Comparing in halalas, hundredths of a riyal, keeps a floating-point remainder such as 0.004
    // from raising a chip for nothing. A negative balance shows none either.
    if (toHalalas(data_.due) <= 0) return std::nullopt;
    return "مستحق: " + formatAmount(data_.due);
}

ClinicLine PatientFileState::vatNote(const Patient& typed) const {
    // The settings pointer is dereferenced, so the context must carry one. The order of the tests
    // matters: a switched-off exemption hides label and problem alike, and a problem appears only
    // when no exemption label applies.
    if (!isCitizenVatExemptOn(*context_.settings)) return {"الإعفاء معطّل في إعدادات العيادات", ClinicTone::muted};
    if (const std::string label = citizenVatLabel(typed); !label.empty())
        return {"معفى من الضريبة — " + label, ClinicTone::success};
    if (const std::string problem = citizenVatProblem(typed); !problem.empty()) return {problem, ClinicTone::warning};
    return {"غير معفى من الضريبة", ClinicTone::muted};
}

std::string PatientFileState::cardTitle(const PatientCoverage& c,
                                        const std::function<std::string(std::string_view)>& translate) const {
    std::string out = c.payerName + " — " + c.memberNo;
    if (c.className) out += " (" + *c.className + ")";
    if (c.isPrimary) out += " · " + (translate ? translate("أساسية") : std::string("أساسية"));
    return out;
}

std::string PatientFileState::cardSubtitle(const PatientCoverage& c,
                                           const std::function<std::string(std::string_view)>& translate) const {
    auto said = [&](const std::string& text) { return translate ? translate(text) : text; };
    const std::string expiry = c.expiryDate && !c.expiryDate->empty() ? *c.expiryDate : "—";
    return said("سارية حتى ") + expiry + " · " + said(codeLabelOf(coverageRelationLabels(), c.relation));
}

bool PatientFileState::cardValidToday(const PatientCoverage& c) const { return isCoverageValidOn(c, context_.today()); }

std::vector<ClinicLine> PatientFileState::visitLines() const {
    std::vector<ClinicLine> out;
    // The limit takes rows in the order the store returned them; nothing is sorted here.
    for (std::size_t i = 0; i < data_.visits.size() && i < 10; ++i) {
        const Row& v = data_.visits[i];
        std::string line = "• " + v.text("visit_date") + " — " + v.text("doctor_name");
        if (!v["dx"].isNull() && !v.text("dx").empty()) line += " — " + v.text("dx");
        out.push_back({line, ClinicTone::plain});
    }
    return out;
}

std::vector<ClinicLine> PatientFileState::resultLines() const {
    std::vector<ClinicLine> out;
    for (std::size_t i = 0; i < data_.results.size() && i < 30; ++i) {
        const Row& r = data_.results[i];
        const std::string flag = r.text("flag");
        std::string line = "• " + r.text("visit_date") + " — " + r.text("test_name") + ": " + r.text("value") + " " + r.text("unit");
        if (flag == "H") line += " ↑";
        else if (flag == "L") line += " ↓";
        else if (flag == "A") line += " !";
        // The tone does not depend on the marks above: a flag other than H, L, A or N is still
        // drawn as danger, just without a mark, while an empty flag stays plain.
        out.push_back({line, !flag.empty() && flag != "N" ? ClinicTone::danger : ClinicTone::plain});
    }
    return out;
}

std::vector<PaymentChoiceEntry> paymentChoiceEntries(const std::vector<PatientCoverage>& cards) {
    // The cash entry is present even without cards, so the card at index i becomes entry i + 1. An
    // entry without a cardId means cash, so the cards passed in should be saved ones with an id.
    std::vector<PaymentChoiceEntry> out{{std::nullopt, "نقدي"}};
    for (const PatientCoverage& c : cards) {
        std::string caption = "تأمين: " + c.payerName + " — " + c.memberNo;
        if (c.className) caption += " (" + *c.className + ")";
        out.push_back({c.id, caption});
    }
    return out;
}

}  // namespace tesvar
