#pragma once
// The hospital's code tables and small rules that the beds board, the admission dialog, the inpatients list
// and the wards set-up share: ward kinds with their bed-code prefixes, bed statuses, admission types, the
// running number of new bed codes, whole days between two dates, the occupancy figure, the default coverage
// and the tabs a user may open. No widgets, no database.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/insurance/insurance_records.h"

namespace tesvar {

inline constexpr std::string_view kHospitalViewRight = "hosp.view";
inline constexpr std::string_view kHospitalAdmitRight = "hosp.admissions";
inline constexpr std::string_view kHospitalEmergencyRight = "hosp.er";
inline constexpr std::string_view kHospitalSurgeryRight = "hosp.surgery";
inline constexpr std::string_view kHospitalSetupRight = "hosp.setup";

inline constexpr std::string_view kBedMissing = "السرير غير موجود";
inline constexpr std::string_view kBedNotFree = "السرير غير شاغر";
inline constexpr std::string_view kPatientAlreadyAdmitted = "المريض منوَّم الآن — انقله بدل تنويمه مرة أخرى";
inline constexpr std::string_view kEmergencyRecordMissing = "السجل غير موجود";
inline constexpr std::string_view kBedHoldsInpatient = "السرير عليه مريض منوَّم — انقله أو أخرجه أولاً";
inline constexpr std::string_view kWardNameRequired = "اكتب اسم القسم";
inline constexpr std::string_view kDefineDoctorsFirst = "عرّف الأطباء أولاً";
inline constexpr std::string_view kNoFreeBeds = "لا أسرّة شاغرة";
inline constexpr std::string_view kBedStatusUnknown = "حالة السرير غير صحيحة";
inline constexpr std::string_view kNoHospitalRight = "لا صلاحية لك على المستشفى";
inline constexpr std::string_view kAdmittedMessage = "تمّ التنويم";

// One entry of a code table: the stored code and its Arabic caption.
struct HospitalCode {
    std::string_view code;
    std::string_view label;
};

// general, icu, maternity, pediatric, surgical, er — in the set-up's order.
const std::vector<HospitalCode>& wardKinds();
// "عام", "العناية المركزة", …; empty for a kind outside the table.
std::string wardKindLabel(std::string_view kind);
// "ICU-", "MAT-", "PED-", "SUR-", "ER-", else "B-".
std::string bedCodePrefix(std::string_view kind);

// free, occupied, cleaning, maintenance.
const std::vector<HospitalCode>& bedStatuses();
// The caption, or the raw code for a status outside the table.
std::string bedStatusLabel(std::string_view status);

// A status the set-up may give a bed by hand: any but occupied, which only an admission gives.
bool bedStatusSettable(std::string_view status);

// elective, emergency, maternity, day_case.
const std::vector<HospitalCode>& admissionTypes();
std::string admissionTypeLabel(std::string_view type);

// The mark a bed's status, an admission's type or an admission's status is drawn in; the screens give each
// mark its colour.
enum class HospitalMark { ready, hospital, soon, alert, quiet };
// free: ready, occupied: hospital, cleaning: soon; maintenance and any status outside the table: quiet.
HospitalMark bedStatusMark(std::string_view status);
// emergency: alert; every other type: hospital.
HospitalMark admissionTypeMark(std::string_view type);
// admitted: hospital; discharged (and anything else): ready.
HospitalMark admissionStatusMark(std::string_view status);

// The running number new bed codes continue after: the largest whole number behind the last "-" of any of
// the codes (0 when none has one), so deleting a bed never makes a later bed repeat a code, and a ward whose
// kind changed goes on counting.
std::int64_t largestBedNumber(const std::vector<std::string>& codes);
// The prefix and the number padded on the left with "0" to at least two digits: ICU-01, ICU-10, ICU-100.
std::string bedCode(std::string_view prefix, std::int64_t number);

// Whole calendar days from the first date to the second, each read from the first 10 characters of its
// text as "yyyy-MM-dd"; 0 when either is unreadable or the result is negative. A civil-date count: no time
// zone or summer time can shift it.
std::int64_t stayDaysBetween(std::string_view from, std::string_view to);
inline std::int64_t daysSince(std::string_view from, std::string_view to) { return stayDaysBetween(from, to); }
// The tile's day: day 1 on the admission date, 1 when the admission time is missing, unreadable or later.
std::int64_t bedTileDay(const std::optional<std::string>& admitAt, std::string_view today);

// Status counts in their fixed order (free, occupied, cleaning, maintenance, then any other status) and
// "total" last.
using BedCounts = std::vector<std::pair<std::string, std::int64_t>>;
std::int64_t bedCount(const BedCounts& counts, std::string_view status);
// occupied × 100 ÷ total, halves away from zero; 0 for no bed.
std::int64_t occupancyPercent(std::int64_t occupied, std::int64_t total);
// "67٪ (2 من 3)".
std::string occupancyText(const BedCounts& counts);

// The id of the first primary coverage, else of the first, else none.
std::optional<std::int64_t> primaryCoverageId(const std::vector<PatientCoverage>& coverages);
// "تأمين: " + payer + " — " + member number, and " (" + class + ")" when the card has a class.
std::string coverageChoiceCaption(const PatientCoverage& coverage);

// The doctors a choice offers: those of the specialty, or all when none has it (or none is asked).
std::vector<Doctor> doctorsForSpecialty(const std::vector<Doctor>& doctors, const std::optional<std::string>& specialty);

// The time chooser's start from "HH:mm": 09:00 with fewer than two parts, 9 hours or 0 minutes for an
// unreadable part.
std::pair<int, int> timeOfDayStart(std::string_view current);
// "08:05".
std::string timeOfDayText(int hours, int minutes);

// The hospital screen's tabs the user may open, in their fixed order: beds, admissions (hosp.view), er
// (hosp.er), surgery (hosp.surgery), setup (hosp.setup).
std::vector<std::string> hospitalTabKeys(const std::function<bool(std::string_view)>& allowed);
// The index of the key among the tabs, else 0.
std::size_t hospitalInitialTab(const std::vector<std::string>& keys, std::string_view wanted);
// The tab a key names, none for an unknown key.
enum class HospitalTab { beds, admissions, er, surgery, setup };
std::optional<HospitalTab> hospitalTabOf(std::string_view key);
// A menu entry opens the hospital screen on no tab named (the first) or on one of the five keys.
bool isHospitalView(std::string_view view);

// What tapping a bed on the board does: an occupied bed with its admission opens the file, a free bed is
// admitted to by a holder of hosp.admissions (nothing otherwise), any other bed asks whether it is ready.
enum class BedTap { openFile, admit, confirmReady, nothing };
BedTap bedTapAction(std::string_view status, bool hasAdmission, bool mayAdmit);

// A stored time of 16 characters or more as "yyyy-MM-dd HH:mm"; a shorter one unchanged.
std::string inpatientTimeText(std::string_view stored);
// inpatientTimeText for a line that holds words too: in the Arabic interface the moment is isolated, so that
// it reads "2025-06-17 10:00" beside Arabic words and not "17-06-2025" or "10:00 2025-06-17".
std::string inpatientTimeInLine(std::string_view stored);

}  // namespace tesvar
