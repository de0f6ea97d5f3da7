#pragma once
// The clinic's master data: its clinics (departments), its doctors with their weekly periods and leaves,
// and the service catalogue the visits are ordered, billed and coded from. The reads here are shared by the
// reception, the doctor's screen, the hospital, insurance and messaging; the saves are those of the clinic
// set-up screen.
//
// Every save re-tests "clinic.setup" and refuses with the permission text. A refused save writes nothing;
// a service's catalogue item, its row and its instalment exclusion are written in one transaction, and a
// doctor's row and the whole set of its weekly periods likewise, so a failure leaves all of them as they
// were. Service saves are audited (entity "service_catalog"), since they re-price the service's item.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/schema/statement_builders.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

inline constexpr std::string_view kClinicSetupRight = "clinic.setup";

inline constexpr std::string_view kServiceCodeNameRequired = "رمز الخدمة واسمها مطلوبان";
inline constexpr std::string_view kServiceCodeTaken = "رمز الخدمة مستخدم";
inline constexpr std::string_view kDoctorNameRequired = "اسم الطبيب مطلوب";
inline constexpr std::string_view kScheduleEndBeforeStart = "نهاية الدوام قبل بدايته في يوم ";
inline constexpr std::string_view kLeaveEndBeforeStart = "نهاية الإجازة قبل بدايتها";
inline constexpr std::string_view kClinicNameRequired = "اسم العيادة مطلوب";

// One clinic (department) of the company.
struct ClinicDepartment {
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> englishName;
    std::optional<std::string> specialty;
    std::optional<std::int64_t> costCenterId;
    bool isActive = true;
    bool operator==(const ClinicDepartment&) const = default;
};
ClinicDepartment clinicFromRow(const Row& row);

// The code tables of the set-up screen, in the order their drop-downs offer them (the service categories are
// serviceCategoryLabels of the insurance records).
const std::vector<ClinicCodeLabel>& clinicSpecialtyLabels();
const std::vector<ClinicCodeLabel>& serviceCodingSystemLabels();
// Saturday first: 6, 7, 1, 2, 3, 4, 5.
struct WeekdayLabel {
    int weekday;
    std::string_view label;
};
const std::vector<WeekdayLabel>& weekdayLabels();
// The Arabic name of an ISO weekday; empty outside 1–7.
std::string weekdayLabel(int weekday);

// The column maps the saves write, keys in the table's order; the id is never in the map.
ValueMap serviceToRow(const ServiceCatalogEntry& entry);
ValueMap doctorToRow(const Doctor& doctor);
ValueMap clinicToRow(const ClinicDepartment& clinic);

struct ServiceSearch {
    std::string text = {};
    std::optional<std::string> category = std::nullopt;
    bool activeOnly = true;
};

class ClinicSetupRepository {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ClinicSetupRepository(HealthContext context);
    const HealthContext& context() const { return context_; }

    // Doctors by name, each with its periods by weekday and start time.
    std::vector<Doctor> listDoctorsWithSchedules(bool activeOnly = true);
    // The first active doctor, by name, linked to the user.
    std::optional<Doctor> doctorOfUser(std::int64_t userId);
    bool isDoctorOnLeave(std::int64_t doctorId, std::string_view isoDate);
    // At most 300 entries by category, then name; the text is matched anywhere in the code, the name, the
    // English name or the standard code.
    std::vector<ServiceCatalogEntry> searchServiceCatalog(const ServiceSearch& search = {});
    std::vector<ClinicDepartment> listClinics();
    // The cost centres a clinic can be linked to: id and "code — name", by code.
    std::vector<std::pair<std::int64_t, std::string>> listCostCentres();
    // Users a doctor may be linked to: id, username, full_name, by full name.
    Rows listUsersForDoctors();
    std::set<std::int64_t> bnplExcludedServiceIds();

    // Saves the entry with its catalogue item ("SRV-" + code, type "service", unit "خدمة", the VAT rate as
    // tax rate, the price as level-1 price) and, when `instalments` is given, the instalment exclusion
    // (excluded when false), all in one transaction. Sets and returns the entry's id; the entry takes its
    // item's id. On a refusal or a failure the entry is left as it was passed in.
    std::int64_t saveServiceEntry(ServiceCatalogEntry& entry, std::optional<bool> instalments = std::nullopt);
    // Saves the doctor and replaces its weekly periods as a whole. Sets and returns its id.
    std::int64_t saveDoctor(Doctor& doctor);
    std::int64_t saveClinic(ClinicDepartment& clinic);
    void addDoctorLeave(std::int64_t doctorId, std::string_view fromDate, std::string_view toDate);

private:
    DataGateway& db() const { return *context_.gateway; }
    HealthContext context_;
};

}  // namespace tesvar
