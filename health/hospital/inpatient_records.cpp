/*
 * Turns the stored codes, typed text and timestamps of a hospital stay into captions, checked
 * values and display lines. Captions of string codes go through one table lookup, so a code and
 * its wording are kept together in a single row. Typed bedside values are trimmed, parsed and
 * range-checked, and the first one refused ends the reading with a BusinessRuleError. Timestamps
 * are turned into a count of minutes by surgeryMinutesOf, and both the repeat-dose warning and the
 * room clash compare those counts instead of text. Nothing here keeps state besides constant
 * tables built on first use.
 */
#include "health/hospital/inpatient_records.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"

namespace tesvar {

namespace {

// Scans the table in order and takes the first match. With no match, rawWhenUnknown decides
// between showing the code itself, so an unexpected stored value stays visible, and showing
// nothing.
std::string inpatientCodeLabel(const std::vector<HospitalCode>& table, std::string_view code, bool rawWhenUnknown) {
    for (const HospitalCode& c : table)
        if (c.code == code) return std::string(c.label);
    return rawWhenUnknown ? std::string(code) : std::string();
}

const std::vector<HospitalCode>& admissionStatuses() {
    // A function-local static is built on the first call and then lives until the program ends, so
    // a caller may keep the returned reference.
    static const std::vector<HospitalCode> rows{{"admitted", "منوَّم"}, {"discharged", "خرج"}, {"cancelled", "ملغى"}};
    return rows;
}

// The number of a measure as the nurse typed it: an integer field takes whole numbers only.
std::optional<std::int64_t> inpatientWholeMeasure(std::string_view typed, std::string_view field) {
    // Trimming comes before the empty test, so a field holding only blanks counts as not measured
    // instead of being refused as a bad number.
    const std::string text(utf8::trim(typed));
    if (text.empty()) return std::nullopt;
    const auto n = parseIntOrNull(text);
    if (!n) throw BusinessRuleError(std::string(field) + ": اكتب عدداً صحيحاً");
    if (*n < 0) throw BusinessRuleError(std::string(field) + ": لا تُقبل قيمة سالبة");
    return n;
}

std::string inpatientNumberText(double v) { return formatCompactNumber(v); }

}  // namespace

std::string admissionStatusLabel(std::string_view status) { return inpatientCodeLabel(admissionStatuses(), status, true); }

const std::vector<HospitalCode>& dischargeTypes() {
    static const std::vector<HospitalCode> rows{
        {"home", "خروج للمنزل"}, {"transfer", "تحويل لمنشأة أخرى"}, {"ama", "خروج على مسؤوليته"}, {"death", "وفاة"}};
    return rows;
}
std::string dischargeTypeLabel(std::string_view type) { return inpatientCodeLabel(dischargeTypes(), type, false); }

// DoseDialog makes one button per row in this order, so a row added here also becomes a button
// that records its code.
const std::vector<HospitalCode>& doseStatuses() {
    static const std::vector<HospitalCode> rows{{"given", "أُعطي"}, {"held", "أُوقف مؤقتاً"}, {"refused", "رفضه المريض"}};
    return rows;
}
std::string doseStatusLabel(std::string_view status) { return inpatientCodeLabel(doseStatuses(), status, true); }

const std::vector<HospitalCode>& emergencyStatuses() {
    static const std::vector<HospitalCode> rows{{"waiting", "بانتظار الطبيب"}, {"in_treatment", "تحت العلاج"},
                                                {"admitted", "نُوِّم"},        {"discharged", "خرج"},
                                                {"left", "غادر دون علاج"}};
    return rows;
}
std::string emergencyStatusLabel(std::string_view status) { return inpatientCodeLabel(emergencyStatuses(), status, true); }

const std::vector<HospitalCode>& arrivalModes() {
    static const std::vector<HospitalCode> rows{{"walk_in", "حضر بنفسه"}, {"ambulance", "إسعاف"}, {"referral", "تحويل"}};
    return rows;
}
std::string arrivalModeLabel(std::string_view mode) { return inpatientCodeLabel(arrivalModes(), mode, true); }

std::string triageLabel(int level) {
    static constexpr std::string_view kLabels[] = {"إنعاش — فوري", "طارئ جداً", "عاجل", "أقل عجلة", "غير عاجل"};
    // The range test must come before the lookup, because level - 1 indexes a five-element array:
    // level 1 reads element 0 and level 5 element 4.
    if (level < 1 || level > 5) return {};
    return std::string(kLabels[level - 1]);
}

// The comparison is made on the 64-bit value and only the bounded result is narrowed to int, so a
// huge number gives 5 instead of wrapping: 0 gives 1, 3 stays 3, 9 gives 5.
int clampTriage(std::int64_t level) { return static_cast<int>(level < 1 ? 1 : level > 5 ? 5 : level); }

const std::vector<HospitalCode>& surgeryStatuses() {
    static const std::vector<HospitalCode> rows{
        {"scheduled", "مجدولة"}, {"in_progress", "جارية"}, {"done", "انتهت"}, {"cancelled", "ملغاة"}};
    return rows;
}
std::string surgeryStatusLabel(std::string_view status) { return inpatientCodeLabel(surgeryStatuses(), status, true); }

const std::vector<HospitalCode>& anesthesiaTypes() {
    static const std::vector<HospitalCode> rows{
        {"general", "عام"}, {"spinal", "نصفي"}, {"local", "موضعي"}, {"sedation", "تهدئة"}};
    return rows;
}
std::string anesthesiaTypeLabel(std::string_view type) { return inpatientCodeLabel(anesthesiaTypes(), type, true); }

// An admission and discharge on the same date count 0 days and show as "1"; with 5 expected days
// the text is "1 / 5".
std::string stayDaysText(std::string_view admitAt, const std::optional<std::string>& dischargeAt, std::string_view today,
                         std::optional<std::int64_t> expectedDays) {
    std::int64_t days = stayDaysBetween(admitAt, dischargeAt ? std::string_view(*dischargeAt) : today);
    if (days == 0) days = 1;
    std::string text = std::to_string(days);
    if (expectedDays) text += " / " + std::to_string(*expectedDays);
    return text;
}

std::string stayChargeMessage(std::int64_t days) {
    if (days == 0) return std::string(kNoNewStayDays);
    return "احتُسب " + std::to_string(days) + " يوم";
}

// Fields are read in a fixed order and the first bad one throws, so the user sees one refusal at a
// time. The result is a local object, so a half-read set of measures never gets out.
NursingMeasures readNursingMeasures(const NursingNoteInput& input) {
    NursingMeasures m;
    m.shift = std::string(utf8::trim(input.shift));
    const std::string temp(utf8::trim(input.temp));
    if (!temp.empty()) {
        const auto t = parseAmountText(temp);
        // The finite test has to precede the range test: a NaN compares false with both 25 and 45
        // and would pass as a valid temperature.
        if (!t || !std::isfinite(*t)) throw BusinessRuleError("الحرارة: اكتب رقماً");
        if (*t < 25 || *t > 45) throw BusinessRuleError("الحرارة: بين 25 و45 °م");
        m.temp = *t;
    }
    m.pulse = inpatientWholeMeasure(input.pulse, "النبض");
    m.bpSys = inpatientWholeMeasure(input.bpSys, "الضغط الانقباضي");
    m.bpDia = inpatientWholeMeasure(input.bpDia, "الضغط الانبساطي");
    m.resp = inpatientWholeMeasure(input.resp, "التنفس");
    m.spo2 = inpatientWholeMeasure(input.spo2, "تشبع الأكسجين");
    if (m.spo2 && *m.spo2 > 100) throw BusinessRuleError("تشبع الأكسجين: من 0 إلى 100");
    m.pain = inpatientWholeMeasure(input.pain, "الألم");
    if (m.pain && *m.pain > 10) throw BusinessRuleError("الألم: من 0 إلى 10");
    m.intake = inpatientWholeMeasure(input.intake, "المدخول");
    m.output = inpatientWholeMeasure(input.output, "المخرج");
    std::string note(utf8::trim(input.note));
    if (!note.empty()) m.note = std::move(note);
    return m;
}

// Collects the parts first and joins them afterwards, so an absent measure leaves no stray
// separator. With no measures the line is empty.
std::string nursingVitalsLine(const NursingMeasures& m) {
    std::vector<std::string> parts;
    if (m.temp) parts.push_back("T " + inpatientNumberText(*m.temp));
    if (m.pulse) parts.push_back("P " + std::to_string(*m.pulse));
    if (m.bpSys) parts.push_back("BP " + std::to_string(*m.bpSys) + "/" + (m.bpDia ? std::to_string(*m.bpDia) : ""));
    if (m.resp) parts.push_back("RR " + std::to_string(*m.resp));
    if (m.spo2) parts.push_back("SpO₂ " + std::to_string(*m.spo2) + "%");
    if (m.pain) parts.push_back("Pain " + std::to_string(*m.pain) + "/10");
    // One side is enough to show the pair, and the missing one reads as 0: an intake of 500 with
    // no output gives "I/O 500/0".
    if (m.intake || m.output)
        parts.push_back("I/O " + std::to_string(m.intake.value_or(0)) + "/" + std::to_string(m.output.value_or(0)));
    std::string line;
    for (const std::string& p : parts) line += (line.empty() ? "" : "  ·  ") + p;
    return line;
}

double admissionServiceQuantity(std::string_view typed) {
    const auto q = parseAmountText(typed);
    // Text that cannot be read falls back to one unit before the sign is looked at, so the refusal
    // below concerns real numbers only: "2.5" gives 2.5 and "0" throws.
    if (!q || !std::isfinite(*q)) return 1;
    if (*q <= 0) throw BusinessRuleError(std::string(kServiceQuantityInvalid));
    return *q;
}

// Reads fixed character positions and ignores whatever follows the minutes, so
// "2025-03-14T08:00:59" and "2025-03-14 08:00" give the same count.
std::optional<std::int64_t> surgeryMinutesOf(std::string_view text) {
    // The length is tested first because the checks after it index up to position 15 without
    // looking at the size again.
    if (text.size() < 16 || (text[10] != 'T' && text[10] != ' ') || text[13] != ':') return std::nullopt;
    int values[5] = {};
    const std::size_t at[5] = {0, 5, 8, 11, 14};
    const std::size_t len[5] = {4, 2, 2, 2, 2};
    if (text[4] != '-' || text[7] != '-') return std::nullopt;
    for (int i = 0; i < 5; ++i) {
        // Digits are checked by hand because from_chars would accept a minus sign and would stop
        // quietly at a stray character. After this check the conversion cannot fail: four digits
        // at most always fit an int.
        for (std::size_t k = at[i]; k < at[i] + len[i]; ++k)
            if (text[k] < '0' || text[k] > '9') return std::nullopt;
        std::from_chars(text.data() + at[i], text.data() + at[i] + len[i], values[i]);
    }
    const int year = values[0], month = values[1], day = values[2], hour = values[3], minute = values[4];
    if (!isCalendarDay(year, month, day) || hour > 23 || minute > 59) return std::nullopt;
    // The day number is widened to 64 bits before the multiplication, since 1440 minutes for each
    // day of late four-digit years goes beyond 32 bits.
    return static_cast<std::int64_t>(daysFromCivil(year, month, day)) * 1440 + hour * 60 + minute;
}

// A dose at 10:00 gives 12 at 10:12 and none at 11:00, as exactly 60 minutes is no longer recent.
// An unreadable time also gives none, so no question is asked.
std::optional<std::int64_t> minutesSinceRecentDose(const std::optional<std::string>& lastGiven, std::string_view now) {
    if (!lastGiven) return std::nullopt;
    const auto last = surgeryMinutesOf(*lastGiven);
    const auto current = surgeryMinutesOf(now);
    if (!last || !current) return std::nullopt;
    const std::int64_t minutes = std::max<std::int64_t>(0, *current - *last);
    if (minutes >= 60) return std::nullopt;
    return minutes;
}

std::string recentDoseQuestion(std::int64_t minutes) {
    return "آخر جرعة قبل " + std::to_string(minutes) + " دقيقة — تسجيل جرعة أخرى؟";
}

// A new booking from 08:00 for 60 minutes spans 480 to 540 within its day. One booked at 08:30 for
// an hour spans 510 to 570 and clashes, as 510 < 540 and 480 < 570; one booked at 09:00 does not,
// as 540 < 540 is false. A missing or negative duration counts as zero length.
std::optional<RoomBooking> firstRoomClash(const std::vector<RoomBooking>& bookings, std::int64_t startMinute,
                                          std::int64_t durationMin) {
    const std::int64_t end = startMinute + durationMin;
    for (const RoomBooking& b : bookings) {
        const auto otherStart = surgeryMinutesOf(b.scheduledAt);
        if (!otherStart) continue;
        const std::int64_t otherEnd = *otherStart + std::max<std::int64_t>(0, b.durationMin.value_or(0));
        if (*otherStart < end && startMinute < otherEnd) return b;
    }
    return std::nullopt;
}

std::string roomClashText(std::string_view room, const RoomBooking& booking) {
    // Cuts the seconds off and swaps the separator at position 10 for a blank. The size test keeps
    // a shorter text from being indexed past its end.
    std::string at = booking.scheduledAt.substr(0, 16);
    if (at.size() > 10) at[10] = ' ';
    return "الغرفة " + std::string(room) + " محجوزة لعملية «" + booking.procedure + "» في " + at;
}

// Blank parts are skipped before joining, so "500 mg" and "q8h" with no route become "500 mg  q8h"
// without a gap for the missing one.
std::string medicationOrderTitle(std::string_view drug, std::string_view dose, std::string_view route, std::string_view frequency) {
    std::string how;
    for (const std::string_view part : {dose, route, frequency}) {
        if (part.empty()) continue;
        if (!how.empty()) how += "  ";
        how += part;
    }
    // The drug in a first-strong isolate: an Arabic name reads right to left, a Latin one left to right, and
    // neither pulls the dose to its side.
    std::string title = drug.empty() ? std::string() : "\u2068" + std::string(drug) + "\u2069";
    if (!how.empty()) title += (title.empty() ? "" : "  ") + isolateLeftToRight(how);
    return title;
}

}  // namespace tesvar
