/*
 * Turns database rows into clinic records and holds the small date, clock and label rules that go
 * with them. Missing or unusable values are mostly replaced by a default or an empty optional
 * rather than reported, so callers see a filled record. The date functions share clinicDateOf(),
 * which reads only the day part of a text.
 */
#include "health/clinic/clinic_records.h"

#include <algorithm>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"

namespace tesvar {
namespace {

// Cutting at ten characters lets a full timestamp serve as a date: "2024-05-01T10:00" is read as
// "2024-05-01". Anything shorter gives none.
std::optional<DateTime> clinicDateOf(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    return parseIsoDateTime(text.substr(0, 10));
}

}  // namespace

// Monday is 1 and Sunday 7; 0 means the date could not be read.
int scheduleWeekday(std::string_view isoDate) {
    const auto date = clinicDateOf(isoDate);
    if (!date) return 0;
    // 1970-01-01 was a Thursday (4 in Monday-first numbering).
    const std::int64_t days = daysFromCivil(date->year, date->month, date->day);
    // The second % 7 keeps dates before 1970 in range, as C++ gives a negative remainder for a
    // negative number. Day 0 gives 3, Thursday; day -4 gives -1, then 6, Sunday.
    const std::int64_t r = ((days + 3) % 7 + 7) % 7;  // 0 = Monday
    return static_cast<int>(r) + 1;
}

bool slotAppliesOn(const DoctorScheduleSlot& slot, std::string_view isoDate) {
    // An unreadable date yields 0, which matches no slot set for a day from 1 to 7.
    return slot.weekday == scheduleWeekday(isoDate);
}

Appointment appointmentFromRow(const Row& row) {
    Appointment a;
    a.id = row.integer("id");
    a.patientId = row.integer("patient_id");
    a.doctorId = row.integer("doctor_id");
    a.date = row.text("appt_date");
    a.startTime = row.text("start_time");
    a.status = row.textOr("status", "booked");
    a.source = row.textOr("source", "desk");
    a.notes = row.nonEmptyText("notes");
    a.patientName = row.text("patient_name");
    a.patientMobile = row.nonEmptyText("patient_mobile");
    a.fileNo = row.text("file_no");
    a.doctorName = row.text("doctor_name");
    return a;
}

Doctor doctorFromRow(const Row& row) {
    Doctor d;
    d.id = row.integer("id");
    d.code = row.text("code");
    d.name = row.text("name");
    d.englishName = row.nonEmptyText("name_en");
    d.clinicId = row.optionalInteger("clinic_id");
    d.userId = row.optionalInteger("user_id");
    d.specialty = row.nonEmptyText("specialty");
    d.licenseNo = row.nonEmptyText("license_no");
    d.commissionRate = row.number("commission_rate");
    const std::int64_t slot = row.integer("slot_minutes");
    // Zero or a negative length becomes 15, so the slot length is always positive. The upper bound
    // is applied while the value still has 64 bits, so the cast to int cannot cut it into another
    // number.
    d.slotMinutes = slot <= 0 ? 15 : static_cast<int>(std::min<std::int64_t>(slot, 1 << 30));
    d.consultServiceId = row.optionalInteger("consult_service_id");
    d.isActive = row.flag("is_active");
    return d;
}

ServiceCatalogEntry serviceFromRow(const Row& row) {
    ServiceCatalogEntry s;
    s.id = row.integer("id");
    s.code = row.text("code");
    s.name = row.text("name");
    s.englishName = row.nonEmptyText("name_en");
    s.category = row.textOr("category", "procedure");
    s.stdSystem = row.textOr("std_system", "sbs");
    s.stdCode = row.nonEmptyText("std_code");
    s.price = row.number("price");
    s.vatRate = row.number("vat_rate");
    s.needsAuth = row.flag("needs_auth");
    s.itemId = row.optionalInteger("item_id");
    s.clinicId = row.optionalInteger("clinic_id");
    s.isActive = row.flag("is_active");
    return s;
}

Patient patientFromRow(const Row& row) {
    Patient p;
    p.id = row.integer("id");
    p.fileNo = row.text("file_no");
    p.name = row.text("name");
    p.englishName = row.nonEmptyText("name_en");
    p.idType = row.textOr("id_type", "national");
    p.idNo = row.nonEmptyText("id_no");
    p.nationality = row.nonEmptyText("nationality");
    p.gender = row.nonEmptyText("gender");
    p.birthDate = row.nonEmptyText("birth_date");
    p.mobile = row.nonEmptyText("mobile");
    p.email = row.nonEmptyText("email");
    p.city = row.nonEmptyText("city");
    p.address = row.nonEmptyText("address");
    p.bloodType = row.nonEmptyText("blood_type");
    p.allergies = row.nonEmptyText("allergies");
    p.chronic = row.nonEmptyText("chronic");
    p.alertNote = row.nonEmptyText("alert_note");
    p.partnerId = row.optionalInteger("partner_id");
    p.isActive = row.flag("is_active");
    // An empty basis becomes "auto", which the VAT rules treat as neither "none" nor "spouse" and
    // so decide from the nationality and the patient's own id.
    p.vatBasis = row.nonEmptyText("vat_basis").value_or("auto");
    p.citizenSpouseId = row.nonEmptyText("citizen_spouse_id");
    return p;
}

std::string minutesToClock(int minutes) {
    int hours = minutes / 60;
    int rest = minutes % 60;
    // Division rounds towards zero, so a negative time is moved down an hour to keep the minutes
    // between 0 and 59: -30 gives "-1:30". Hours are not wrapped at a day, and 1500 gives "25:00".
    if (rest < 0) {
        rest += 60;
        --hours;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d", hours, rest);
    return text;
}

// A text without a colon, or a part that is not a number, counts as 0, so a result of 0 may be
// midnight or unreadable input. The parts are not checked for range.
int clockToMinutes(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view hours = text.substr(0, colon);
    std::string_view minutes = text.substr(colon + 1);
    // Drops the seconds when there are some: "09:30:15" leaves "30" and gives 570, the same as
    // "09:30".
    minutes = minutes.substr(0, minutes.find(':'));
    const auto h = parseIntOrNull(hours).value_or(0);
    const auto m = parseIntOrNull(minutes).value_or(0);
    return static_cast<int>(h * 60 + m);
}

std::optional<int> ageInYears(std::string_view birthDate, std::string_view onDate) {
    const auto born = clinicDateOf(birthDate);
    const auto on = clinicDateOf(onDate);
    if (!born || !on) return std::nullopt;
    int age = on->year - born->year;
    // Takes a year off until the birthday is reached: born 2000-06-15, the age on 2024-06-14 is 23
    // and a day later 24. Someone born on 29 February turns a year older on 1 March in a common
    // year.
    if (on->month < born->month || (on->month == born->month && on->day < born->day)) --age;
    return age;
}

const std::vector<ClinicCodeLabel>& identityTypeLabels() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held. The tables below work the same way.
    static const std::vector<ClinicCodeLabel> table = {
        {"national", "هوية وطنية"}, {"iqama", "إقامة"}, {"passport", "جواز سفر"}, {"border", "رقم حدود"}};
    return table;
}
const std::vector<ClinicCodeLabel>& genderLabels() {
    static const std::vector<ClinicCodeLabel> table = {{"male", "ذكر"}, {"female", "أنثى"}};
    return table;
}
const std::vector<ClinicCodeLabel>& vatBasisLabels() {
    static const std::vector<ClinicCodeLabel> table = {
        {"auto", "تلقائي (المواطن بهويته الوطنية)"}, {"spouse", "زوجة مواطن / زوج مواطنة"}, {"none", "غير معفى"}};
    return table;
}
const std::vector<ClinicCodeLabel>& coverageRelationLabels() {
    static const std::vector<ClinicCodeLabel> table = {{"self", "المؤمَّن نفسه"}, {"spouse", "زوج/زوجة"},
                                                 {"child", "ابن/ابنة"},    {"parent", "والد/والدة"},
                                                 {"other", "أخرى"}};
    return table;
}
// An unknown code comes back as itself, so a value outside the table still shows on screen instead
// of a blank.
std::string codeLabelOf(const std::vector<ClinicCodeLabel>& table, std::string_view code) {
    for (const auto& entry : table)
        if (entry.code == code) return std::string(entry.label);
    return std::string(code);
}

bool vatBasisNeedsSpouseId(std::string_view basis) { return basis == "spouse"; }

}  // namespace tesvar
