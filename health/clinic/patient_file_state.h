#pragma once
// What the patients list and the patient file show, as plain rules over the store: the list's rows and its
// rule that only the newest search's answer is shown, and the file's title, amount-due chip, exemption
// note, cards, visits and results. The screens in screens/ draw these and hold no rule of their own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

// The tone a line is drawn in; the screen maps it to the theme's colour.
enum class ClinicTone { muted, success, warning, danger, plain };

struct ClinicLine {
    std::string text;
    ClinicTone tone = ClinicTone::plain;
    bool operator==(const ClinicLine&) const = default;
};

// The title of a list row: the file number, " — ", the name.
std::string patientRowTitle(const Patient& patient);
// The parts that exist, joined by " · ": English name; identity type label ": " number; mobile; age " سنة".
// The screen passes its translation for the labels ("هوية وطنية") and the age ("{} سنة").
std::string patientRowSubtitle(const Patient& patient, std::string_view today,
                               const std::function<std::string(std::string_view)>& translate = {});

class PatientListState {
public:
    explicit PatientListState(HealthContext context) : context_(std::move(context)) {}
    // A new search starts: returns its ticket. The rows stay until an answer is applied.
    int beginSearch(std::string text);
    // Applies the answer of a search when it is the newest one started; an older answer is dropped (false).
    bool applySearch(LatestLoad::Ticket ticket, std::vector<Patient> rows);
    const std::string& text() const { return text_; }
    const std::vector<Patient>& rows() const { return rows_; }
    bool canCreate() const { return context_.allowed("clinic.patients.edit"); }
    const HealthContext& context() const { return context_; }

private:
    HealthContext context_;
    std::string text_;
    std::vector<Patient> rows_;
    LatestLoad loads_;
};

// The loaded parts of an existing file.
struct PatientFileData {
    std::vector<PatientCoverage> cards;
    Rows visits;
    Rows results;
    double due = 0;
};

class PatientFileState {
public:
    PatientFileState(HealthContext context, Patient patient) : context_(std::move(context)), patient_(std::move(patient)) {}
    const Patient& patient() const { return patient_; }
    void setPatient(Patient patient) { patient_ = std::move(patient); }
    bool isNew() const { return !patient_.id || *patient_.id == 0; }
    // Reads the cards (inactive ones too), visits, amount due and results of an existing file.
    static PatientFileData load(const HealthContext& context, std::int64_t patientId);
    void apply(PatientFileData data) { data_ = std::move(data); }
    const PatientFileData& data() const { return data_; }

    bool canEdit() const { return context_.allowed("clinic.patients.edit"); }
    bool showsMedicalRecord() const { return context_.allowed("clinic.emr"); }
    std::string title() const;
    // "مستحق: " and the amount when above 0; none otherwise.
    std::optional<std::string> dueChip() const;
    // The exemption note for the patient as now typed (the rule off first, then the label, the problem, none).
    ClinicLine vatNote(const Patient& typed) const;

    // The screen passes its translation for the fixed parts.
    std::string cardTitle(const PatientCoverage& card, const std::function<std::string(std::string_view)>& translate = {}) const;
    std::string cardSubtitle(const PatientCoverage& card,
                             const std::function<std::string(std::string_view)>& translate = {}) const;
    bool cardValidToday(const PatientCoverage& card) const;
    // The newest 10 visits and first 30 results, as their lines (a result flagged other than "N" is red).
    std::vector<ClinicLine> visitLines() const;
    std::vector<ClinicLine> resultLines() const;

    const HealthContext& context() const { return context_; }

private:
    HealthContext context_;
    Patient patient_;
    PatientFileData data_;
};

// The entries of the payment-method choice: "نقدي" (no card) first, then "تأمين: payer — member (class)".
struct PaymentChoiceEntry {
    std::optional<std::int64_t> cardId;
    std::string caption;
    bool operator==(const PaymentChoiceEntry&) const = default;
};
std::vector<PaymentChoiceEntry> paymentChoiceEntries(const std::vector<PatientCoverage>& cards);

inline constexpr std::string_view kNoPayerDefined = "عرّف شركات التأمين أولاً من «إعداد التأمين»";
inline constexpr std::string_view kCollectDueHint = "حصّل المستحق بسند قبض على حساب المريض من شاشة السندات";

}  // namespace tesvar
