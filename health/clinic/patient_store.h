#pragma once
// The data service of patient files: read by id, the save with its numbering and identity rules, the
// search of the patients list, the amount a patient still owes on clinic bills, the visits and verified
// laboratory results the file shows, and the save of an insurance card.
//
// Every write re-tests "clinic.patients.edit" and refuses with kPatientEditRefused. A save is one
// transaction: a refused or failed one leaves the file as it was. Nothing here logs a name, an identity
// number or a mobile; the audit trail names a file by its id and file number only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/schema/statement_builders.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

inline constexpr std::string_view kPatientsViewRight = "clinic.patients.view";
inline constexpr std::string_view kPatientsEditRight = "clinic.patients.edit";
inline constexpr std::string_view kClinicEmrRight = "clinic.emr";

inline constexpr std::string_view kPatientEditRefused = "لا صلاحية لتعديل ملفات المرضى";
inline constexpr std::string_view kPatientNameRequired = "اسم المريض مطلوب";
inline constexpr std::string_view kPatientIdTaken = "رقم الهوية مسجّل لمريضٍ آخر";
inline constexpr std::string_view kPatientFileNoTaken = "رقم الملف مستخدم لمريضٍ آخر";
inline constexpr std::string_view kMemberNoRequired = "رقم العضوية مطلوب";
inline constexpr std::string_view kExpiryBeforeStart = "تاريخ الانتهاء قبل البداية";

// The column map of a card for patient_coverages, in the table's order; the member number trimmed.
ValueMap coverageToRow(const PatientCoverage& card);
// The patient search's statement for a text of three characters or more, after the exact numbers: the files
// the patients' text index names (or still lists) that hold the text in their mobile, name or English name, by
// name, with the arguments (phrase, pattern, text, text, pattern ×3, limit); the listed files are compared by
// the text their list keeps (textIndexCandidates' patient form). caseless (for a text whose letters have no
// case, patientTextHasNoCase) compares them by where the text occurs, and takes the text itself in place of
// the first pattern. walkNames reads the files in name order and keeps
// the named ones, for a text many files hold; otherwise the named files are read by their ids.
std::string patientTextSearchSql(bool walkNames, bool caseless = false);
bool patientTextHasNoCase(std::string_view text);

class PatientStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit PatientStore(HealthContext context);
    const HealthContext& context() const { return context_; }

    std::optional<Patient> getPatientById(std::int64_t id);

    // Checks and saves the file; sets and returns its id (and its file number when the save numbered it).
    // The identity number is compared with the other files' in its normalised form (Arabic-Indic digits,
    // dashes and marks do not make a second file for one person) and stored trimmed as typed. A blank file
    // number is drawn in the save's transaction: the largest digits-only number + 1 (1001 below 1000),
    // drawn again once when another save took it first; offline on a synced link "tmp-<µs>" and then
    // "P" + id, in one transaction. An empty English name takes the transliteration of the name. On a
    // refusal the record is left as it was passed in.
    std::int64_t savePatient(Patient& patient);
    // Takes the next digits-only file number from the file series (inside the save's transaction).
    std::string nextPatientFileNo();

    // Active files: with no text the newest by id; else exact file or identity number first, then those
    // whose mobile, name or English name contain the text, each group by name (the same names oldest file
    // first). At most `limit` rows.
    std::vector<Patient> searchPatients(std::string_view text, int limit = 100);

    // What the patient still owes on the patient invoices of clinic bills: net less paid, the collections
    // of receipt vouchers and the unrefunded part of posted returns. Within half a halala of 0 gives 0.
    double patientOutstandingBalance(std::int64_t patientId);

    // Every visit of the patient with doctor_name (none when the doctor row is gone) and dx (its diagnosis
    // codes joined by "، ", none without any); newest visit date first, then highest id first.
    Rows listPatientVisits(std::int64_t patientId);
    // visit_date, service_name, test_name, value, flag, unit, ref_range of the verified samples of the
    // patient's visits; newest visit date first, then by sample, then by the test's order.
    Rows listPatientLabResults(std::int64_t patientId);

    std::vector<PatientCoverage> listPatientCoverages(std::int64_t patientId, bool activeOnly = true);
    // Checks and saves the card; a primary card takes the flag from the patient's other cards in the same
    // transaction. Sets and returns its id.
    std::int64_t savePatientCoverage(PatientCoverage& card);

private:
    DataGateway& db() const { return *context_.gateway; }
    void requireEdit() const;
    HealthContext context_;
};

}  // namespace tesvar
