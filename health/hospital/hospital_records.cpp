/*
 * Answers questions about stored hospital codes, dates, counts and tab keys from constant tables
 * and the arguments alone, so the functions share no state that changes. Captions come from one
 * linear search over a table, and the ward kinds and their bed prefixes come from the same rows.
 * Stay lengths and the bed tile's day both go through one strict date reader. No function has a
 * throw of its own: input it does not know ends in a fallback such as an empty caption, 0, the
 * full doctor list or the first tab.
 */
#include "health/hospital/hospital_records.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

#include "core/dates/dates.h"
#include "core/format/sentence.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

// Ties a ward kind to the prefix of its bed codes in one row, so a new kind cannot get a caption
// and miss its prefix. The views point at string literals, which live as long as the program.
struct WardKindRow {
    HospitalCode code;
    std::string_view prefix;
};

const std::vector<WardKindRow>& wardKindRows() {
    static const std::vector<WardKindRow> rows{
        {{"general", "عام"}, "B-"},           {{"icu", "العناية المركزة"}, "ICU-"}, {{"maternity", "الولادة"}, "MAT-"},
        {{"pediatric", "الأطفال"}, "PED-"}, {{"surgical", "الجراحة"}, "SUR-"},    {{"er", "الطوارئ"}, "ER-"},
    };
    return rows;
}

// The flag decides what an unknown code shows: with true a status "x9" comes back as "x9", with
// false as an empty text.
std::string hospitalCodeLabel(const std::vector<HospitalCode>& table, std::string_view code, bool rawWhenUnknown) {
    for (const HospitalCode& c : table)
        if (c.code == code) return std::string(c.label);
    return rawWhenUnknown ? std::string(code) : std::string();
}

// Days since 1970-01-01 of a strict "yyyy-MM-dd" at the start of the text, none when it is not a real date.
std::optional<std::int64_t> hospitalCivilDay(std::string_view text) {
    // Cutting first lets a full time stamp through: "2025-06-17 10:00" is read as "2025-06-17".
    // The length test after it must stay, since the fixed positions 4 and 7 and the digit groups
    // are read without further bounds checks.
    if (text.size() > 10) text = text.substr(0, 10);
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int year = 0, month = 0, day = 0;
    const auto number = [&text](std::size_t from, std::size_t count, int& out) {
        // Digits are checked one by one because from_chars alone would accept a leading minus and
        // would stop quietly at the first other character, so "1x" would pass as 1.
        for (std::size_t i = from; i < from + count; ++i)
            if (text[i] < '0' || text[i] > '9') return false;
        return std::from_chars(text.data() + from, text.data() + from + count, out).ec == std::errc();
    };
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return std::nullopt;
    // Well-formed text can still name no day: "2025-02-30" passes the digit checks and is turned
    // away here.
    if (!isCalendarDay(year, month, day)) return std::nullopt;
    return daysFromCivil(year, month, day);
}

}  // namespace

const std::vector<HospitalCode>& wardKinds() {
    // Built once from the ward rows on the first call and then returned by reference, so callers
    // may keep the reference.
    static const std::vector<HospitalCode> kinds = [] {
        std::vector<HospitalCode> out;
        for (const WardKindRow& r : wardKindRows()) out.push_back(r.code);
        return out;
    }();
    return kinds;
}

std::string wardKindLabel(std::string_view kind) { return hospitalCodeLabel(wardKinds(), kind, false); }

std::string bedCodePrefix(std::string_view kind) {
    for (const WardKindRow& r : wardKindRows())
        if (r.code.code == kind) return std::string(r.prefix);
    // The same prefix serves general wards and kinds outside the table, so a code can be built for
    // whatever kind is stored.
    return "B-";
}

const std::vector<HospitalCode>& bedStatuses() {
    static const std::vector<HospitalCode> statuses{
        {"free", "شاغر"}, {"occupied", "مشغول"}, {"cleaning", "تنظيف"}, {"maintenance", "صيانة"}};
    return statuses;
}

std::string bedStatusLabel(std::string_view status) { return hospitalCodeLabel(bedStatuses(), status, true); }

// setBedStatus does not call this; it checks the status against its own list of three.
bool bedStatusSettable(std::string_view status) { return status != "occupied"; }

const std::vector<HospitalCode>& admissionTypes() {
    static const std::vector<HospitalCode> types{
        {"elective", "مجدول"}, {"emergency", "طارئ"}, {"maternity", "ولادة"}, {"day_case", "رعاية يوم واحد"}};
    return types;
}

std::string admissionTypeLabel(std::string_view type) { return hospitalCodeLabel(admissionTypes(), type, true); }

HospitalMark bedStatusMark(std::string_view status) {
    static constexpr std::pair<std::string_view, HospitalMark> marks[]{
        {"free", HospitalMark::ready}, {"occupied", HospitalMark::hospital}, {"cleaning", HospitalMark::soon}};
    // Maintenance has no row on purpose of the fallback below: it shares the quiet mark with
    // unknown statuses.
    for (const auto& [code, mark] : marks)
        if (code == status) return mark;
    return HospitalMark::quiet;
}

HospitalMark admissionTypeMark(std::string_view type) { return type == "emergency" ? HospitalMark::alert : HospitalMark::hospital; }

HospitalMark admissionStatusMark(std::string_view status) { return status == "admitted" ? HospitalMark::hospital : HospitalMark::ready; }

// Takes codes with mixed prefixes: "B-03", "ICU-12" and "ICU-A" give 12, since the last has no
// number behind its dash and is skipped.
std::int64_t largestBedNumber(const std::vector<std::string>& codes) {
    std::int64_t largest = 0;
    for (const std::string& code : codes) {
        const std::size_t dash = code.rfind('-');
        // A code without a dash is read whole, so "15" counts as 15.
        const std::string_view tail = dash == std::string::npos ? std::string_view(code) : std::string_view(code).substr(dash + 1);
        // At most 12 digits are taken, which always fit in 64 bits, so the conversion below cannot
        // overflow and its result needs no check.
        if (tail.empty() || tail.size() > 12 || !std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::int64_t n = 0;
        std::from_chars(tail.data(), tail.data() + tail.size(), n);
        largest = std::max(largest, n);
    }
    return largest;
}

std::string bedCode(std::string_view prefix, std::int64_t number) {
    char digits[32];
    // The width is a minimum, not a limit: 7 gives "07" and 123 stays "123". The cast makes the
    // argument match the format on platforms where the 64-bit type is not long long.
    std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(number));
    return std::string(prefix) + digits;
}

std::int64_t stayDaysBetween(std::string_view from, std::string_view to) {
    const auto a = hospitalCivilDay(from);
    const auto b = hospitalCivilDay(to);
    // Both days must be known before they are compared. From "2025-06-28" to "2025-07-02" gives 4;
    // the reverse order gives 0.
    if (!a || !b || *b < *a) return 0;
    return *b - *a;
}

std::int64_t bedTileDay(const std::optional<std::string>& admitAt, std::string_view today) {
    if (!admitAt) return 1;
    // The added 1 makes the count inclusive: admitted on 2025-06-17 and seen on 2025-06-19 is day
    // 3. An unreadable or later admission gives 0 days, hence day 1.
    return daysSince(*admitAt, today) + 1;
}

std::int64_t bedCount(const BedCounts& counts, std::string_view status) {
    for (const auto& [key, n] : counts)
        if (key == status) return n;
    return 0;
}

std::int64_t occupancyPercent(std::int64_t occupied, std::int64_t total) {
    // Also keeps the division below from dividing by zero.
    if (total <= 0) return 0;
    // Halves away from zero in whole numbers: (2·o·100 + t) ÷ 2t for non-negative counts.
    return (occupied * 200 + total) / (2 * total);
}

// Needs the "total" entry that bedStatusCounts appends; without it bedCount gives 0 and the share
// reads as 0 percent.
std::string occupancyText(const BedCounts& counts) {
    const std::int64_t occupied = bedCount(counts, "occupied");
    const std::int64_t total = bedCount(counts, "total");
    return std::to_string(occupancyPercent(occupied, total)) + "٪ (" + std::to_string(occupied) + " من " +
           std::to_string(total) + ")";
}

std::optional<std::int64_t> primaryCoverageId(const std::vector<PatientCoverage>& coverages) {
    for (const PatientCoverage& c : coverages)
        if (c.isPrimary) return c.id;
    // The list's order matters when no card is primary, because its first entry is then chosen.
    // The empty check must come before front(), which is undefined on an empty vector.
    if (coverages.empty()) return std::nullopt;
    return coverages.front().id;
}

std::string coverageChoiceCaption(const PatientCoverage& coverage) {
    std::string caption = "تأمين: " + coverage.payerName + " — " + coverage.memberNo;
    if (coverage.className && !coverage.className->empty()) caption += " (" + *coverage.className + ")";
    return caption;
}

std::vector<Doctor> doctorsForSpecialty(const std::vector<Doctor>& doctors, const std::optional<std::string>& specialty) {
    // An empty specialty counts as none asked, the same as a missing one.
    if (!specialty || specialty->empty()) return doctors;
    std::vector<Doctor> kept;
    for (const Doctor& d : doctors)
        if (d.specialty && *d.specialty == *specialty) kept.push_back(d);
    // An unmatched specialty gives the whole list back, so the choice is empty only when there are
    // no doctors at all. The comparison is exact, letter case and spaces included.
    return kept.empty() ? doctors : kept;
}

std::pair<int, int> timeOfDayStart(std::string_view current) {
    const std::size_t colon = current.find(':');
    if (colon == std::string_view::npos) return {9, 0};
    const auto read = [](std::string_view part, int fallback) {
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // The part must be used up to its end: "10" is read as 10, but "10am" falls back, as does
        // an empty part.
        return ec == std::errc() && end == part.data() + part.size() ? value : fallback;
    };
    std::string_view minutes = current.substr(colon + 1);
    // Seconds are cut off, so "08:05:30" gives 8 and 5 where the minutes part would otherwise be
    // "05:30" and fall back to 0.
    if (const std::size_t next = minutes.find(':'); next != std::string_view::npos) minutes = minutes.substr(0, next);
    return {read(current.substr(0, colon), 9), read(minutes, 0)};
}

std::string timeOfDayText(int hours, int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
    return text;
}

std::vector<std::string> hospitalTabKeys(const std::function<bool(std::string_view)>& allowed) {
    // The keys must stay the same as those in hospitalTabOf, or a tab offered here could not be
    // resolved there.
    static const std::pair<const char*, std::string_view> tabs[] = {{"beds", kHospitalViewRight},
                                                                    {"admissions", kHospitalViewRight},
                                                                    {"er", kHospitalEmergencyRight},
                                                                    {"surgery", kHospitalSurgeryRight},
                                                                    {"setup", kHospitalSetupRight}};
    std::vector<std::string> keys;
    for (const auto& [key, right] : tabs)
        if (allowed && allowed(right)) keys.emplace_back(key);
    return keys;
}

// The result 0 also comes back for an empty list, so a caller must check that there is a tab
// before using it as an index.
std::size_t hospitalInitialTab(const std::vector<std::string>& keys, std::string_view wanted) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == wanted) return i;
    return 0;
}

std::optional<HospitalTab> hospitalTabOf(std::string_view key) {
    static const std::pair<std::string_view, HospitalTab> tabs[] = {{"beds", HospitalTab::beds},
                                                                    {"admissions", HospitalTab::admissions},
                                                                    {"er", HospitalTab::er},
                                                                    {"surgery", HospitalTab::surgery},
                                                                    {"setup", HospitalTab::setup}};
    for (const auto& [k, tab] : tabs)
        if (k == key) return tab;
    return std::nullopt;
}

bool isHospitalView(std::string_view view) { return view.empty() || hospitalTabOf(view).has_value(); }

BedTap bedTapAction(std::string_view status, bool hasAdmission, bool mayAdmit) {
    // An occupied bed without an admission falls through to confirmReady, which fits setBedStatus:
    // it changes an occupied bed when no open admission holds it.
    if (status == "occupied" && hasAdmission) return BedTap::openFile;
    if (status == "free") return mayAdmit ? BedTap::admit : BedTap::nothing;
    return BedTap::confirmReady;
}

std::string inpatientTimeText(std::string_view stored) {
    // Sixteen characters cover the date, one separator and "HH:mm"; the guard also keeps substr
    // from throwing on short text. The separator at position 10 is dropped, so
    // "2025-06-17T10:00:45" becomes "2025-06-17 10:00".
    if (stored.size() < 16) return std::string(stored);
    return std::string(stored.substr(0, 10)) + " " + std::string(stored.substr(11, 5));
}

std::string inpatientTimeInLine(std::string_view stored) {
    // The flag is true for every interface language but "en".
    return isolateInSentence(inpatientTimeText(stored), uiLanguage() != "en");
}

}  // namespace tesvar
