#pragma once
// The data of the bilingual claim and approval form: UCAF 1.0 for medical work, DCAF 1.0 for dental work. A
// prior-authorisation request or a claim is gathered with its patient, coverage card, visit, vital signs,
// diagnoses, services and medicines; the form view lays it out for printing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/common/health_context.h"

namespace tesvar {

inline constexpr const char* kPriorAuthNotFound = "طلب الموافقة غير موجود";

struct ClaimFormData {
    std::string formKind = "ucaf";  // "ucaf" or "dcaf"
    std::string refNo;
    std::string formDate;  // "yyyy-MM-dd"
    std::optional<std::string> approvalNo;
    std::map<std::string, std::string> settings;
    Row patient, coverage, visit, vitals;
    Rows diagnoses;    // code, display, is_primary
    Rows items;        // code, display, qty, unit_price, net, tooth_no (and category for a request)
    Rows medications;  // the visit's prescription lines

    // The dental form (DCAF) rather than the medical one.
    bool dental() const { return formKind == "dcaf"; }
};

// A value as the form prints it: empty for a null value and for the text "null" a stored JSON null leaves.
std::string claimFormValue(const Value& value);

// Age in whole years on the form's date (today when it is no date); empty when the birth date is no date.
std::string formPatientAge(std::string_view birthDate, std::string_view formDate, std::string_view today);
// The form's bilingual visit type ("New / جديدة", "Follow-up / مراجعة", "Emergency / طارئة"), the raw type
// for any other.
std::string claimFormVisitType(std::string_view type);
// "Male / ذكر" for M or male, "Female / أنثى" for F or female, the raw text for any other.
std::string claimFormGender(std::string_view gender);

class ClaimFormLoader {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ClaimFormLoader(HealthContext context);

    ClaimFormData loadPriorAuthFormData(std::int64_t priorAuthId);
    ClaimFormData loadClaimFormDataForClaim(std::int64_t claimId);
    ClaimFormData loadClaimFormData(std::string refNo, std::optional<std::string> approvalNo,
                                    std::optional<std::int64_t> coverageId, std::string formDate, bool dental,
                                    Rows diagnoses, Rows items, std::int64_t patientId, std::optional<std::int64_t> visitId);
    std::map<std::string, std::string> loadFormSettings();
    // The first row, or an empty row.
    Row queryFirstRow(std::string_view sql, const Args& args);

private:
    HealthContext context_;
};

}  // namespace tesvar
