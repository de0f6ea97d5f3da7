/*
 * Stands between the clinic set-up screen and its storage: it loads the lists, words the row
 * titles and subtitles, and turns records into forms of editable text and back. A save goes from
 * form to record to ClinicSetupRepository, which does the validation. A reload is split in two,
 * with a ticket taken before loading and checked before the lists are replaced. The rest handles
 * settings: the citizen VAT switch and the patient portal, whose values are read with fallbacks,
 * changed in memory and stored only by savePortalSettings.
 */
#include "health/clinic/clinic_setup_state.h"

#include "access/settings/settings_store.h"
#include "company/profiles/database_profile.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/secrets/crypto.h"
#include "health/clinic/citizen_vat.h"

namespace tesvar {
namespace {

// Without a translator the Arabic text itself is shown.
std::string said(const SetupTranslator& translate, std::string_view arabic) {
    return translate ? translate(arabic) : std::string(arabic);
}

std::string stateTrim(std::string_view text) { return std::string(utf8::trim(text)); }

// Text that is empty after trimming becomes none, so a cleared field is saved as absent and not as
// an empty string.
std::optional<std::string> stateTrimmedOrNull(std::string_view text) {
    std::string t = stateTrim(text);
    if (t.empty()) return std::nullopt;
    return t;
}

}  // namespace

// Works without the screen's state: the result is handed to ClinicSetupState::applyReload.
// Inactive doctors and services are included, so that they can be found here and switched on
// again. Throws when no database is open, as the repository's constructor does.
ClinicSetupLists loadClinicSetupLists(const HealthContext& context, const std::string& searchText) {
    ClinicSetupRepository repository(context);
    ClinicSetupLists lists;
    lists.clinics = repository.listClinics();
    lists.doctors = repository.listDoctorsWithSchedules(false);
    lists.services = repository.searchServiceCatalog({.text = searchText, .category = std::nullopt, .activeOnly = false});
    return lists;
}

std::string clinicRowTitle(const ClinicDepartment& clinic) {
    return clinic.code.empty() ? clinic.name : clinic.code + " — " + clinic.name;
}

// A specialty code missing from the table gives an empty subtitle, not the raw code.
std::string clinicRowSubtitle(const ClinicDepartment& clinic, const SetupTranslator& translate) {
    if (!clinic.specialty) return {};
    for (const auto& e : clinicSpecialtyLabels())
        if (e.code == *clinic.specialty) return said(translate, e.label);
    return {};
}

// Joins clinic, licence and working periods with " · ". The licence part is always present, as a
// number or as a warning, so the line is never empty even for a doctor without clinic or periods.
std::string doctorRowSubtitle(const Doctor& doctor, const std::vector<ClinicDepartment>& clinics,
                              const SetupTranslator& translate) {
    std::vector<std::string> parts;
    // The test for a clinic id comes first because two empty optionals compare equal: a doctor
    // without a clinic would otherwise match a clinic that has no id yet.
    for (const auto& c : clinics)
        if (doctor.clinicId && c.id == doctor.clinicId) {
            parts.push_back(c.name);
            break;
        }
    parts.push_back(doctor.licenseNo && !doctor.licenseNo->empty() ? said(translate, "رقم مهني ") + *doctor.licenseNo
                                                                   : said(translate, "بلا رقم مهني ⚠"));
    std::string periods;
    for (const auto& slot : doctor.schedule) {
        if (!periods.empty()) periods += "، ";
        periods += said(translate, weekdayLabel(slot.weekday)) + " " + slot.startTime + "-" + slot.endTime;
    }
    parts.push_back(periods);
    std::string out;
    for (const auto& p : parts) {
        // The periods, or a clinic's name, may be empty; skipping them avoids a dangling
        // separator.
        if (p.empty()) continue;
        if (!out.empty()) out += " · ";
        out += p;
    }
    return out;
}

std::string serviceRowTitle(const ServiceCatalogEntry& service) { return service.code + " — " + service.name; }

// The coding system is put in capitals before the code, so "sbs" with code "123" reads "SBS 123";
// without a code a warning takes that place.
std::string serviceRowSubtitle(const ServiceCatalogEntry& service, const SetupTranslator& translate) {
    std::string out = said(translate, serviceCategoryLabel(service.category)) + " · " + formatAmount(service.price) + " · ";
    if (service.stdCode && !service.stdCode->empty())
        out += utf8::asciiUpper(service.stdSystem) + " " + *service.stdCode;
    else
        out += said(translate, "بلا رمز موحّد ⚠");
    if (service.needsAuth) out += " · " + said(translate, "تحتاج موافقة");
    return out;
}

// An entry with id 0 is treated as new even when it is passed in. For a given entry the instalment
// switch is the reverse of membership in the excluded set.
ServiceForm serviceFormFor(const std::optional<ServiceCatalogEntry>& entry, const std::set<std::int64_t>& excludedIds) {
    ServiceForm form;
    if (entry) {
        form.entry = *entry;
        form.isNew = entry->id == 0;
        form.instalments = !excludedIds.contains(entry->id);
    } else {
        // A bare ServiceCatalogEntry is inactive with 0 percent VAT, so a new service needs its
        // active flag and its 15 percent set here.
        form.entry.category = "procedure";
        form.entry.stdSystem = "sbs";
        form.entry.price = 0;
        form.entry.vatRate = 15;
        form.entry.isActive = true;
    }
    // Remembers the switch as it was on opening; instalmentChange compares against it, so this has
    // to come after both branches have settled the value.
    form.instalmentsAtOpen = form.instalments;
    form.code = form.entry.code;
    form.name = form.entry.name;
    form.englishName = form.entry.englishName.value_or("");
    form.stdCode = form.entry.stdCode.value_or("");
    form.price = formatNumberTrimmed(form.entry.price);
    form.vatRate = formatNumberTrimmed(form.entry.vatRate);
    return form;
}

// Starts from the record kept in the form, which carries along the id, the linked item and
// whatever is not edited as text. A price that cannot be read becomes 0 and a VAT rate that cannot
// be read becomes 15. Code and name are trimmed later by the repository.
ServiceCatalogEntry serviceFromForm(const ServiceForm& form) {
    ServiceCatalogEntry e = form.entry;
    e.code = form.code;
    e.name = form.name;
    e.englishName = stateTrimmedOrNull(form.englishName);
    e.stdCode = stateTrimmedOrNull(form.stdCode);
    e.price = parseAmountText(form.price).value_or(0);
    e.vatRate = parseAmountText(form.vatRate).value_or(15);
    return e;
}

// None means the stored exclusion is left alone. A saved service whose switch was not moved gives
// none; one switched off gives false. A new service with the switch off gives false even if it was
// not moved, because nothing is stored for it yet and the exclusion must be written.
std::optional<bool> instalmentChange(const ServiceForm& form) {
    if (form.instalments != form.instalmentsAtOpen || (form.isNew && !form.instalments)) return form.instalments;
    return std::nullopt;
}

DoctorForm doctorFormFor(const std::optional<Doctor>& doctor, const std::vector<ClinicDepartment>& clinics) {
    DoctorForm form;
    if (doctor) {
        form.doctor = *doctor;
        form.isNew = !doctor->id || *doctor->id == 0;
    } else {
        // A new doctor starts in the first clinic of the given list, or in none when the list is
        // empty.
        form.doctor = Doctor(clinics.empty() ? std::nullopt : clinics.front().id);
    }
    form.name = form.doctor.name;
    form.englishName = form.doctor.englishName.value_or("");
    form.specialty = form.doctor.specialty.value_or("");
    form.licenseNo = form.doctor.licenseNo.value_or("");
    form.commission = formatNumberTrimmed(form.doctor.commissionRate);
    form.slotMinutes = std::to_string(form.doctor.slotMinutes);
    return form;
}

Doctor doctorFromForm(const DoctorForm& form) {
    Doctor d = form.doctor;
    d.name = form.name;
    d.englishName = stateTrimmedOrNull(form.englishName);
    d.specialty = stateTrimmedOrNull(form.specialty);
    d.licenseNo = stateTrimmedOrNull(form.licenseNo);
    d.commissionRate = parseAmountText(form.commission).value_or(0);
    const auto slot = parseIntOrNull(form.slotMinutes);
    // The bounds of plus and minus 1073741824 lie inside the range of int, so the narrowing cast
    // cannot change the value. Text that is unreadable or outside them gives 15.
    d.slotMinutes = slot && *slot >= -(1 << 30) && *slot <= (1 << 30) ? static_cast<int>(*slot) : 15;
    return d;
}

// Day 6 is Saturday, the first entry of the weekday table.
DoctorScheduleSlot newSchedulePeriod() { return {6, "16:00", "21:00"}; }

std::vector<ServiceCatalogEntry> consultationServices(const std::vector<ServiceCatalogEntry>& services) {
    std::vector<ServiceCatalogEntry> out;
    for (const auto& s : services)
        if (s.category == "consultation") out.push_back(s);
    return out;
}

ClinicForm clinicFormFor(const std::optional<ClinicDepartment>& clinic) {
    ClinicForm form;
    if (clinic) {
        form.clinic = *clinic;
        form.isNew = !clinic->id || *clinic->id == 0;
    }
    form.code = form.clinic.code;
    form.name = form.clinic.name;
    form.englishName = form.clinic.englishName.value_or("");
    return form;
}

// Specialty, cost centre and active flag come from the record held in the form; only the three
// text fields are read back.
ClinicDepartment clinicFromForm(const ClinicForm& form) {
    ClinicDepartment c = form.clinic;
    c.code = stateTrim(form.code);
    c.name = form.name;
    c.englishName = stateTrimmedOrNull(form.englishName);
    return c;
}

// The parameter has been moved from by the time the repository is built, so it is given the member
// instead. This relies on context_ being declared before repository_, since members are
// initialised in order of declaration.
ClinicSetupState::ClinicSetupState(HealthContext context)
    : context_(std::move(context)), repository_(context_) {}

// Call before loading and keep the returned ticket for applyReload; each call makes the earlier
// tickets outdated.
int ClinicSetupState::beginReload(std::string searchText) {
    searchText_ = std::move(searchText);
    return static_cast<int>(loads_.begin());
}

// Drops a result that has been overtaken. If a search for "a" finishes after a later one for "ab"
// has begun, its ticket is no longer the latest, the lists stay as they are and false is returned.
bool ClinicSetupState::applyReload(int ticket, ClinicSetupLists lists) {
    if (!loads_.isLatest(static_cast<LatestLoad::Ticket>(ticket))) return false;
    lists_ = std::move(lists);
    return true;
}

// The entry is a local copy, so the form is not updated: a caller learns the id of a new service
// from the return value. A refusal by the repository passes through as its exception.
std::int64_t ClinicSetupState::saveClinicService(const ServiceForm& form) {
    ServiceCatalogEntry entry = serviceFromForm(form);
    return repository_.saveServiceEntry(entry, instalmentChange(form));
}

std::int64_t ClinicSetupState::saveDoctor(const DoctorForm& form) {
    Doctor doctor = doctorFromForm(form);
    return repository_.saveDoctor(doctor);
}

std::int64_t ClinicSetupState::saveClinic(const ClinicForm& form) {
    ClinicDepartment clinic = clinicFromForm(form);
    return repository_.saveClinic(clinic);
}

void ClinicSetupState::addDoctorLeave(std::int64_t doctorId, const std::string& fromDate, const std::string& toDate) {
    repository_.addDoctorLeave(doctorId, fromDate, toDate);
}

void setCitizenVatExempt(SettingsStore& store, const HealthContext& context, bool on) {
    // This write does not go through ClinicSetupRepository, so the right has to be tested here.
    context.requirePermission(kClinicSetupRight);
    saveSetting(store, kCitizenVatExemptKey, on ? "1" : "0");
}

// 24 random bytes written as hex give a token of 48 characters, none of which needs encoding in a
// link.
std::string newPortalToken() {
    const crypto::Bytes bytes = crypto::randomBytes(24);
    return crypto::toHex(bytes.data(), bytes.size());
}

// Works byte by byte on the UTF-8 text: letters, digits and - . _ ~ stay, a blank becomes "+", and
// the rest become "%" with two hex digits. "&" is 0x26 and gives "%26"; the Arabic letter "ب" is
// two bytes and gives "%D8%A8".
std::string portalQueryEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes from 0x80 up could be negative as plain char, and the shift
    // below would then index outside the digit table.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// The page address is used as it stands and only the two values are encoded. Company "a&b" with
// token "12" ends the link in "t=a%26b.12".
std::string portalLink(std::string_view pageUrl, std::string_view apiUrl, std::string_view company, std::string_view token) {
    // The whole "company.token" is encoded: "." stays as it is, and a company code holding "&" or a blank
    // cannot break the link.
    return std::string(pageUrl) + "?api=" + portalQueryEncode(apiUrl) + "&t=" +
           portalQueryEncode(std::string(company) + "." + std::string(token));
}

// Server mode needs a remote profile with a company code. Each missing setting takes its fallback,
// and the portal counts as enabled only when the stored text is exactly "1".
PortalSettingsValues portalSettingsFrom(const LedgerSettings& settings, const std::optional<DatabaseProfile>& profile) {
    PortalSettingsValues v;
    v.serverMode = profile && profile->mode == DbMode::remote && !profile->company.empty();
    v.company = profile ? profile->company : std::string();
    const auto text = [&](std::string_view key) -> std::optional<std::string> {
        const auto it = settings.find(key);
        if (it == settings.end()) return std::nullopt;
        return it->second;
    };
    v.enabled = text("portal.enabled").value_or("") == "1";
    v.token = text("portal.token").value_or("");
    v.pageUrl = text("portal.page_url").value_or("");
    // A stored address wins, even an empty one; the address is derived from the profile only when
    // the setting is absent. Server mode implies that a profile is present, which makes the
    // dereference below valid.
    if (const auto api = text("portal.api")) {
        v.apiUrl = *api;
    } else if (v.serverMode) {
        std::string base = profile->baseUrl;
        while (!base.empty() && base.back() == '/') base.pop_back();
        v.apiUrl = base + "/api";
    }
    v.notice = text("portal.notice").value_or("");
    v.days = text("portal.days").value_or("30");
    return v;
}

// Shows only the first six characters, enough to tell two tokens apart without displaying the
// whole.
std::string portalTokenLine(std::string_view token) {
    if (token.empty()) return "لا رمز بعد";
    return "الرمز مضبوط (" + std::string(utf8::prefix(token, 6)) + "…)";
}

// Needs a token, a page address that is not blank and a company code; otherwise there is no link.
// An empty API address does not prevent one.
std::optional<std::string> portalLinkFor(const PortalSettingsValues& values) {
    const std::string page = stateTrim(values.pageUrl);
    if (values.token.empty() || page.empty() || values.company.empty()) return std::nullopt;
    return portalLink(page, stateTrim(values.apiUrl), values.company, values.token);
}

void setPortalEnabled(PortalSettingsValues& values, bool on) {
    values.enabled = on;
    // A token is made only when there is none, so switching the portal off and on again keeps the
    // links already handed out the same.
    if (on && values.token.empty()) values.token = newPortalToken();
}

LedgerSettings portalSettingsToSave(const PortalSettingsValues& values) {
    // Days that do not read as a number are stored as 30, the same fallback that
    // portalSettingsFrom uses.
    const auto days = parseIntOrNull(values.days);
    return {{"portal.enabled", values.enabled ? "1" : "0"},
            {"portal.token", values.token},
            {"portal.page_url", stateTrim(values.pageUrl)},
            {"portal.api", stateTrim(values.apiUrl)},
            {"portal.notice", stateTrim(values.notice)},
            {"portal.days", std::to_string(days ? *days : 30)}};
}

// The right is tested before anything is written, and the six settings are handed over in one
// call.
void savePortalSettings(SettingsStore& store, const HealthContext& context, const PortalSettingsValues& values) {
    context.requirePermission(kClinicSetupRight);
    saveSettings(store, portalSettingsToSave(values));
}

}  // namespace tesvar
