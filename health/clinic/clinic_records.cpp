#include "health/clinic/clinic_records.h"

#include <algorithm>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"

namespace tesvar {
namespace {

std::int64_t clinicIntCell(const Row& row, std::string_view column) { return toIntOrZero(row[column]); }
std::optional<std::int64_t> clinicOptionalInt(const Row& row, std::string_view column) {
    const Value& v = row[column];
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v);
}
std::optional<std::string> clinicOptionalText(const Row& row, std::string_view column) { return textOrNull(row[column]); }
std::string clinicTextOr(const Row& row, std::string_view column, std::string_view fallback) {
    const Value& v = row[column];
    return v.isNull() ? std::string(fallback) : v.toText();
}
bool clinicFlag(const Row& row, std::string_view column) { return toIntOrZero(row[column]) == 1; }

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t clinicDaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

std::optional<DateTime> clinicDateOf(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    return parseIsoDateTime(text.substr(0, 10));
}

}  // namespace

int scheduleWeekday(std::string_view isoDate) {
    const auto date = clinicDateOf(isoDate);
    if (!date) return 0;
    // 1970-01-01 was a Thursday (4 in Monday-first numbering).
    const std::int64_t days = clinicDaysFromCivil(date->year, date->month, date->day);
    const std::int64_t r = ((days + 3) % 7 + 7) % 7;  // 0 = Monday
    return static_cast<int>(r) + 1;
}

bool slotAppliesOn(const DoctorScheduleSlot& slot, std::string_view isoDate) {
    return slot.weekday == scheduleWeekday(isoDate);
}

Appointment appointmentFromRow(const Row& row) {
    Appointment a;
    a.id = clinicIntCell(row, "id");
    a.patientId = clinicIntCell(row, "patient_id");
    a.doctorId = clinicIntCell(row, "doctor_id");
    a.date = row.text("appt_date");
    a.startTime = row.text("start_time");
    a.status = clinicTextOr(row, "status", "booked");
    a.source = clinicTextOr(row, "source", "desk");
    a.notes = clinicOptionalText(row, "notes");
    a.patientName = clinicTextOr(row, "patient_name", "");
    a.patientMobile = clinicOptionalText(row, "patient_mobile");
    a.fileNo = clinicTextOr(row, "file_no", "");
    a.doctorName = clinicTextOr(row, "doctor_name", "");
    return a;
}

Doctor doctorFromRow(const Row& row) {
    Doctor d;
    d.id = clinicIntCell(row, "id");
    d.code = clinicTextOr(row, "code", "");
    d.name = clinicTextOr(row, "name", "");
    d.englishName = clinicOptionalText(row, "name_en");
    d.clinicId = clinicOptionalInt(row, "clinic_id");
    d.userId = clinicOptionalInt(row, "user_id");
    d.specialty = clinicOptionalText(row, "specialty");
    d.licenseNo = clinicOptionalText(row, "license_no");
    d.commissionRate = toDoubleOrZero(row["commission_rate"]);
    const std::int64_t slot = clinicIntCell(row, "slot_minutes");
    d.slotMinutes = slot <= 0 ? 15 : static_cast<int>(std::min<std::int64_t>(slot, 1 << 30));
    d.consultServiceId = clinicOptionalInt(row, "consult_service_id");
    d.isActive = clinicFlag(row, "is_active");
    return d;
}

ServiceCatalogEntry serviceFromRow(const Row& row) {
    ServiceCatalogEntry s;
    s.id = clinicIntCell(row, "id");
    s.code = clinicTextOr(row, "code", "");
    s.name = clinicTextOr(row, "name", "");
    s.englishName = clinicOptionalText(row, "name_en");
    s.category = clinicTextOr(row, "category", "procedure");
    s.stdSystem = clinicTextOr(row, "std_system", "sbs");
    s.stdCode = clinicOptionalText(row, "std_code");
    s.price = toDoubleOrZero(row["price"]);
    s.vatRate = toDoubleOrZero(row["vat_rate"]);
    s.needsAuth = clinicFlag(row, "needs_auth");
    s.itemId = clinicOptionalInt(row, "item_id");
    s.clinicId = clinicOptionalInt(row, "clinic_id");
    s.isActive = clinicFlag(row, "is_active");
    return s;
}

Patient patientFromRow(const Row& row) {
    Patient p;
    p.id = clinicIntCell(row, "id");
    p.fileNo = clinicTextOr(row, "file_no", "");
    p.name = clinicTextOr(row, "name", "");
    p.englishName = clinicOptionalText(row, "name_en");
    p.idType = clinicTextOr(row, "id_type", "national");
    p.idNo = clinicOptionalText(row, "id_no");
    p.nationality = clinicOptionalText(row, "nationality");
    p.gender = clinicOptionalText(row, "gender");
    p.birthDate = clinicOptionalText(row, "birth_date");
    p.mobile = clinicOptionalText(row, "mobile");
    p.email = clinicOptionalText(row, "email");
    p.city = clinicOptionalText(row, "city");
    p.address = clinicOptionalText(row, "address");
    p.bloodType = clinicOptionalText(row, "blood_type");
    p.allergies = clinicOptionalText(row, "allergies");
    p.chronic = clinicOptionalText(row, "chronic");
    p.alertNote = clinicOptionalText(row, "alert_note");
    p.partnerId = clinicOptionalInt(row, "partner_id");
    p.isActive = clinicFlag(row, "is_active");
    p.vatBasis = clinicOptionalText(row, "vat_basis").value_or("auto");
    p.citizenSpouseId = clinicOptionalText(row, "citizen_spouse_id");
    return p;
}

std::string minutesToClock(int minutes) {
    int hours = minutes / 60;
    int rest = minutes % 60;
    if (rest < 0) {
        rest += 60;
        --hours;
    }
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d", hours, rest);
    return text;
}

int clockToMinutes(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view hours = text.substr(0, colon);
    std::string_view minutes = text.substr(colon + 1);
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
    if (on->month < born->month || (on->month == born->month && on->day < born->day)) --age;
    return age;
}

const std::vector<ClinicCodeLabel>& identityTypeLabels() {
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
std::string codeLabelOf(const std::vector<ClinicCodeLabel>& table, std::string_view code) {
    for (const auto& entry : table)
        if (entry.code == code) return std::string(entry.label);
    return std::string(code);
}

}  // namespace tesvar
