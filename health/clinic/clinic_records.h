#pragma once
// The rows of the clinic tables as the clinic screens pass them around: the reception's appointment, the
// doctor with its weekly periods, the service catalogue entry and the patient file. Built from a result row
// by the mappers below, which never fail: a missing, null or unreadable cell takes the field's fallback.
// Also the two clock conversions the appointment slots are stepped with, and the age shown on a patient row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

struct Appointment {
    std::int64_t id = 0;
    std::int64_t patientId = 0;
    std::int64_t doctorId = 0;
    std::string date;       // "yyyy-MM-dd"
    std::string startTime;  // "HH:mm"
    std::string status = "booked";
    std::string source = "desk";
    std::optional<std::string> notes;
    std::string patientName;
    std::optional<std::string> patientMobile;
    std::string fileNo;
    std::string doctorName;
    bool operator==(const Appointment&) const = default;
};

// One weekly working period: weekday 1 (Monday) to 7 (Sunday), "HH:mm" bounds.
struct DoctorScheduleSlot {
    int weekday = 1;
    std::string startTime, endTime;
    bool operator==(const DoctorScheduleSlot&) const = default;
};

// The weekday of a "yyyy-MM-dd" date in the schedule's numbering (Monday 1 … Sunday 7); 0 when the text is
// not a date.
int scheduleWeekday(std::string_view isoDate);
bool slotAppliesOn(const DoctorScheduleSlot& slot, std::string_view isoDate);

struct Doctor {
    Doctor() = default;
    // A doctor made by a form, not read from a row: only its clinic is given.
    explicit Doctor(std::optional<std::int64_t> clinic) : clinicId(clinic) {}
    std::optional<std::int64_t> id;
    std::string code;
    std::string name;
    std::optional<std::string> englishName;
    std::optional<std::int64_t> clinicId;
    std::optional<std::int64_t> userId;
    std::optional<std::string> specialty;
    std::optional<std::string> licenseNo;
    double commissionRate = 0;
    int slotMinutes = 15;  // always at least 1, so slot stepping advances
    std::optional<std::int64_t> consultServiceId;
    bool isActive = true;
    std::vector<DoctorScheduleSlot> schedule;
    bool operator==(const Doctor&) const = default;
};

struct ServiceCatalogEntry {
    std::int64_t id = 0;
    std::string code;
    std::string name;
    std::optional<std::string> englishName;
    std::string category = "procedure";
    std::string stdSystem = "sbs";
    std::optional<std::string> stdCode;
    double price = 0;
    double vatRate = 0;  // percent
    bool needsAuth = false;
    std::optional<std::int64_t> itemId;
    std::optional<std::int64_t> clinicId;
    bool isActive = false;
    bool operator==(const ServiceCatalogEntry&) const = default;
};

// One patient file.
struct Patient {
    std::optional<std::int64_t> id;  // none before the first save
    std::string fileNo;
    std::string name;
    std::optional<std::string> englishName;
    std::string idType = "national";  // "national", "iqama", "passport" or "border"
    std::optional<std::string> idNo;
    std::optional<std::string> nationality;
    std::optional<std::string> gender;     // "male", "female" or none
    std::optional<std::string> birthDate;  // "yyyy-MM-dd"
    std::optional<std::string> mobile, email, city, address, bloodType, allergies, chronic, alertNote;
    std::optional<std::int64_t> partnerId;  // the customer account of the patient's credit sales
    bool isActive = true;
    std::string vatBasis = "auto";  // "auto", "spouse" or "none"
    std::optional<std::string> citizenSpouseId;
    bool operator==(const Patient&) const = default;
};

Appointment appointmentFromRow(const Row& row);
Doctor doctorFromRow(const Row& row);
ServiceCatalogEntry serviceFromRow(const Row& row);
Patient patientFromRow(const Row& row);

// "HH:mm" of minutes after midnight, no wrap: 545 → "09:05", 1440 → "24:00".
std::string minutesToClock(int minutes);
// Hours × 60 + minutes of the first two ":"-parts (an unreadable part counts 0); under two parts → 0.
int clockToMinutes(std::string_view text);

// Whole years from the birth date to the date (both "yyyy-MM-dd"): one less while the birthday of that year
// is still ahead, so one born on 29 February turns a year older on 1 March of a common year. None when the
// birth date does not read as a date.
std::optional<int> ageInYears(std::string_view birthDate, std::string_view onDate);

// The code tables of the patient file, in the order their drop-downs list them. (A name of its own: the
// reports' code labels hold strings, and two types of one name in one program break one another's vectors.)
struct ClinicCodeLabel {
    std::string_view code;
    std::string_view label;
};
const std::vector<ClinicCodeLabel>& identityTypeLabels();
const std::vector<ClinicCodeLabel>& genderLabels();
const std::vector<ClinicCodeLabel>& vatBasisLabels();
// The basis under which the patient's exemption rests on the citizen spouse's id ("spouse").
bool vatBasisNeedsSpouseId(std::string_view basis);
const std::vector<ClinicCodeLabel>& coverageRelationLabels();
// The label of a code in a table; the code itself when the table does not know it.
std::string codeLabelOf(const std::vector<ClinicCodeLabel>& table, std::string_view code);

}  // namespace tesvar
