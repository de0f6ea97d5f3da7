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

// What an insurance claim needs of the patient, as the claim check asks for it: the identity number, the
// gender, the birth date and the English name, in the form's order.
inline constexpr const char* kClaimFieldsNote = "تطلبها مطالبة التأمين: رقم الهوية والجنس وتاريخ الميلاد والاسم بالإنجليزية";
// The labels of those the patient as typed still lacks ("رقم الهوية", "الجنس", "الميلاد",
// "الاسم بالإنجليزية"); empty when a claim has all it needs of him.
std::vector<std::string> missingClaimFields(const Patient& patient);

// The title of a list row: the file number, " — ", the name.
std::string patientRowTitle(const Patient& patient);
// The kit icon of a list row's avatar: "user-circle" for a woman, "user" otherwise.
std::string_view patientRowIcon(const Patient& patient);
// A typed optional text trimmed; none when nothing is left.
std::optional<std::string> patientFieldTrimmed(const std::optional<std::string>& text);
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
    // The files matching a text (name, file number, identity, mobile), the newest first when it is empty; on a
    // worker, so it takes the context rather than the state.
    static std::vector<Patient> findFiles(const HealthContext& context, const std::string& text);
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
    // Only the newest load of the file's parts shows: a load takes a ticket, and an answer overtaken by a newer
    // load is dropped (false).
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool applyLoad(LatestLoad::Ticket ticket, PatientFileData data);
    // The record to save from the form as typed: the stored record with the typed fields, optional texts trimmed
    // (blank ones cleared), the identity type "national" and the exemption basis "auto" when none is chosen.
    Patient toSave(const Patient& typed) const;
    // Saves the record (numbering a new file and suggesting its English name) and returns it as stored.
    static Patient save(const HealthContext& context, Patient patient);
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
    LatestLoad loads_;
};

// The insurance card dialog: the card as edited, the payers to choose from, and the chosen payer's policies
// and the chosen policy's classes, read again on each choice.
class InsuranceCardState {
public:
    InsuranceCardState(HealthContext context, PatientCoverage card, std::vector<Payer> payers);
    // The active payers the dialog offers (may be none: the dialog then refuses with kNoPayerDefined).
    static std::vector<Payer> activePayers(const HealthContext& context);
    // A new card of the patient: the first payer, the insured person himself, primary and active.
    static PatientCoverage newCard(std::int64_t patientId, const std::vector<Payer>& payers);

    // Reads the policies of the card's payer and the classes of its policy.
    void load();
    void choosePayer(std::int64_t payerId);
    void choosePolicy(std::optional<std::int64_t> policyId);
    const PatientCoverage& card() const { return card_; }
    PatientCoverage& card() { return card_; }
    void setCard(PatientCoverage card) { card_ = std::move(card); }
    const std::vector<Payer>& payers() const { return payers_; }
    const std::vector<InsurancePolicy>& policies() const { return policies_; }
    const std::vector<PolicyClass>& classes() const { return classes_; }
    // The subscriber's fields are asked only when the card belongs to a relative.
    bool asksSubscriber() const { return card_.relation != "self"; }
    bool canSave() const;
    // The card to save with the typed texts: the member number as typed, the subscriber's texts trimmed.
    PatientCoverage toSave(const std::string& memberNo, const std::optional<std::string>& subscriberName,
                           const std::optional<std::string>& subscriberIdNo) const;
    // Saves the card and returns it as stored.
    static PatientCoverage save(const HealthContext& context, PatientCoverage card);
    const HealthContext& context() const { return context_; }

private:
    HealthContext context_;
    PatientCoverage card_;
    std::vector<Payer> payers_;
    std::vector<InsurancePolicy> policies_;
    std::vector<PolicyClass> classes_;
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
