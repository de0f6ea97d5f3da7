#pragma once
// The state of the clinic set-up screen and its dialogs: the three lists and the services' search text,
// the texts of their rows, the working copies the dialogs edit and the saves they run; the patient portal
// settings (token, link, defaults) and the citizen VAT exemption switch. Plain C++: the screen only draws
// what this holds and forwards input.
//
// Reloads may overlap while the user types in the services' search: each one is numbered, and only the
// answer of the newest is shown.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "health/clinic/clinic_setup_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

class SettingsStore;
struct DatabaseProfile;

// What one reload reads.
struct ClinicSetupLists {
    std::vector<ClinicDepartment> clinics;
    std::vector<Doctor> doctors;
    std::vector<ServiceCatalogEntry> services;
};
// The clinics, every doctor with its periods and the services matching the text, active or not.
ClinicSetupLists loadClinicSetupLists(const HealthContext& context, const std::string& searchText);

// Row texts; `translate` (none: the Arabic as it stands) turns their fixed words into the interface language.
using SetupTranslator = std::function<std::string(std::string_view)>;
std::string clinicRowTitle(const ClinicDepartment& clinic);
std::string clinicRowSubtitle(const ClinicDepartment& clinic, const SetupTranslator& translate = {});
std::string doctorRowSubtitle(const Doctor& doctor, const std::vector<ClinicDepartment>& clinics,
                              const SetupTranslator& translate = {});
std::string serviceRowTitle(const ServiceCatalogEntry& service);
std::string serviceRowSubtitle(const ServiceCatalogEntry& service, const SetupTranslator& translate = {});

// The service dialog's working copy: the entry, its texts as typed and the instalment switch.
struct ServiceForm {
    ServiceCatalogEntry entry;
    bool isNew = true;
    std::string code, name, englishName, stdCode, price, vatRate;
    bool instalments = true;
    bool instalmentsAtOpen = true;
};
// A new service: category "procedure", coding "sbs", price 0, VAT 15, active, instalments on; an existing
// one with its own values (price and VAT in the trimmed number form) and its instalment switch on unless
// it is excluded.
ServiceForm serviceFormFor(const std::optional<ServiceCatalogEntry>& entry, const std::set<std::int64_t>& excludedIds);
// The entry the form's texts make: price 0 and VAT 15 when empty or not numbers.
ServiceCatalogEntry serviceFromForm(const ServiceForm& form);
// The instalment exclusion the save writes: the switch when it changed, or when a new service has it off.
std::optional<bool> instalmentChange(const ServiceForm& form);

// The doctor dialog's working copy.
struct DoctorForm {
    Doctor doctor;
    bool isNew = true;
    std::string name, englishName, specialty, licenseNo, commission, slotMinutes;
};
// A new doctor: the first clinic of the list (none without one), active, 15 minutes, no periods.
DoctorForm doctorFormFor(const std::optional<Doctor>& doctor, const std::vector<ClinicDepartment>& clinics);
// The doctor the form makes: commission 0 when unreadable, appointment length 15 when it is no whole number
// (a typed 0 is kept, and read back as 15).
Doctor doctorFromForm(const DoctorForm& form);
// The period "فترة" adds: Saturday 16:00–21:00.
DoctorScheduleSlot newSchedulePeriod();
// The consultation services of a list, for the doctor's automatic consultation.
std::vector<ServiceCatalogEntry> consultationServices(const std::vector<ServiceCatalogEntry>& services);

struct ClinicForm {
    ClinicDepartment clinic;
    bool isNew = true;
    std::string code, name, englishName;
    // The cost centres the clinic can be linked to (id, "code — name"), so its income shows apart in the
    // reports; the clinic's own stays chosen.
    std::vector<std::pair<std::int64_t, std::string>> costCentres;
};
ClinicForm clinicFormFor(const std::optional<ClinicDepartment>& clinic);
ClinicDepartment clinicFromForm(const ClinicForm& form);

class ClinicSetupState {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit ClinicSetupState(HealthContext context);
    const HealthContext& context() const { return context_; }
    ClinicSetupRepository& repository() { return repository_; }

    // Numbers a reload with the search text; applyReload takes the lists of the newest one only.
    int beginReload(std::string searchText);
    bool applyReload(int ticket, ClinicSetupLists lists);
    const std::string& searchText() const { return searchText_; }
    const std::vector<ClinicDepartment>& clinics() const { return lists_.clinics; }
    const std::vector<Doctor>& doctors() const { return lists_.doctors; }
    const std::vector<ServiceCatalogEntry>& services() const { return lists_.services; }
    bool canEdit() const { return context_.allowed(kClinicSetupRight); }

    // The saves of the dialogs, each re-testing clinic.setup; they return the saved id.
    std::int64_t saveClinicService(const ServiceForm& form);
    std::int64_t saveDoctor(const DoctorForm& form);
    std::int64_t saveClinic(const ClinicForm& form);
    void addDoctorLeave(std::int64_t doctorId, const std::string& fromDate, const std::string& toDate);

private:
    HealthContext context_;
    ClinicSetupRepository repository_;
    ClinicSetupLists lists_;
    std::string searchText_;
    LatestLoad loads_;
};

// ---- Citizen VAT exemption ----

// Writes clinic.citizen_vat_exempt "1" or "0" after testing clinic.setup.
void setCitizenVatExempt(SettingsStore& store, const HealthContext& context, bool on);

// ---- Patient portal ----
//
// The token stays a company setting: every patient link carries it and the data server's portal check reads
// it, so a value sealed for one device would break the links made at every other desk. It is kept out of
// sight instead: the audit rows of portal.token show "(قيمة محمية)", the dialog shows its first six
// characters, nothing logs it, and "رمز جديد" replaces it (which ends every link handed out). The portal page
// itself should be served with "Referrer-Policy: no-referrer", since its address holds the token.

// 24 bytes of the secure random source as 48 lower-case hexadecimal digits.
std::string newPortalToken();
// The query-component encoding of the link: letters, digits and - . _ ~ kept, a blank "+", other bytes
// "%XX".
std::string portalQueryEncode(std::string_view text);
// page + "?api=" + encoded api + "&t=" + encoded (company + "." + token).
std::string portalLink(std::string_view pageUrl, std::string_view apiUrl, std::string_view company, std::string_view token);

struct PortalSettingsValues {
    bool serverMode = false;
    std::string company;
    bool enabled = false;
    std::string token, pageUrl, apiUrl, notice;
    std::string days = "30";
};
// The dialog's starting values; the server address defaults to the profile's address without trailing "/"
// plus "/api" only while portal.api is absent (a saved empty address stays empty).
PortalSettingsValues portalSettingsFrom(const LedgerSettings& settings, const std::optional<DatabaseProfile>& profile);
// "الرمز مضبوط (" + the first six characters + "…)", or "لا رمز بعد"; the token itself is never shown.
std::string portalTokenLine(std::string_view token);
// The link for the current values, or none without a token, a page address or a company.
std::optional<std::string> portalLinkFor(const PortalSettingsValues& values);
// Switching the portal on makes a token when there is none.
void setPortalEnabled(PortalSettingsValues& values, bool on);
// The six settings to save: the addresses and the notice trimmed, the days as a whole number (30 when not
// one).
LedgerSettings portalSettingsToSave(const PortalSettingsValues& values);
void savePortalSettings(SettingsStore& store, const HealthContext& context, const PortalSettingsValues& values);

}  // namespace tesvar
