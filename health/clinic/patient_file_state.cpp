#include "health/clinic/patient_file_state.h"

#include "core/format/numbers.h"
#include "health/clinic/citizen_vat.h"
#include "health/clinic/patient_store.h"

namespace tesvar {

std::string patientRowTitle(const Patient& p) { return p.fileNo + " — " + p.name; }

std::string patientRowSubtitle(const Patient& p, std::string_view today,
                               const std::function<std::string(std::string_view)>& translate) {
    auto said = [&](const std::string& text) { return translate ? translate(text) : text; };
    std::vector<std::string> parts;
    if (p.englishName && !p.englishName->empty()) parts.push_back(*p.englishName);
    if (p.idNo && !p.idNo->empty()) parts.push_back(said(codeLabelOf(identityTypeLabels(), p.idType)) + ": " + *p.idNo);
    if (p.mobile && !p.mobile->empty()) parts.push_back(*p.mobile);
    if (p.birthDate)
        if (const auto age = ageInYears(*p.birthDate, today)) parts.push_back(said(std::to_string(*age) + " سنة"));
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out;
}

int PatientListState::beginSearch(std::string text) {
    text_ = std::move(text);
    return loads_.begin();
}

bool PatientListState::applySearch(LatestLoad::Ticket ticket, std::vector<Patient> rows) {
    if (!loads_.isLatest(ticket)) return false;
    rows_ = std::move(rows);
    return true;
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
    if (toHalalas(data_.due) <= 0) return std::nullopt;
    return "مستحق: " + formatAmount(data_.due);
}

ClinicLine PatientFileState::vatNote(const Patient& typed) const {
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
        out.push_back({line, !flag.empty() && flag != "N" ? ClinicTone::danger : ClinicTone::plain});
    }
    return out;
}

std::vector<PaymentChoiceEntry> paymentChoiceEntries(const std::vector<PatientCoverage>& cards) {
    std::vector<PaymentChoiceEntry> out{{std::nullopt, "نقدي"}};
    for (const PatientCoverage& c : cards) {
        std::string caption = "تأمين: " + c.payerName + " — " + c.memberNo;
        if (c.className) caption += " (" + *c.className + ")";
        out.push_back({c.id, caption});
    }
    return out;
}

}  // namespace tesvar
