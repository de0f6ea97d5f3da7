#pragma once
// The small rules of an inpatient's stay, the emergency department and the operating rooms: the code tables
// and their captions, the bedside measures read from what the nurse typed, the quantity of a service put on
// an admission, the warning before a second dose, the triage bounds and the operating-room clash. No widgets,
// no database.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/hospital/hospital_records.h"

namespace tesvar {

inline constexpr std::string_view kHospitalNursingRight = "hosp.nursing";
inline constexpr std::string_view kClinicDoctorRight = "clinic.doctor";

inline constexpr std::string_view kAdmissionNotOpen = "التنويم غير قائم";
inline constexpr std::string_view kAdmissionMissing = "التنويم غير موجود";
inline constexpr std::string_view kNewBedNotFree = "السرير الجديد غير شاغر";
inline constexpr std::string_view kAdmissionHasBilledOrders = "على التنويم خدمات مفوترة — أخرج المريض بدل الإلغاء";
inline constexpr std::string_view kNoNewStayDays = "لا أيام جديدة لاحتسابها";
inline constexpr std::string_view kServiceQuantityInvalid = "الكمية غير صحيحة";
inline constexpr std::string_view kDrugNameRequired = "اكتب اسم الدواء";
inline constexpr std::string_view kMedicationOrderStopped = "أمر الدواء موقوف";
inline constexpr std::string_view kMedicationOrderMissing = "أمر الدواء غير موجود";
inline constexpr std::string_view kDoseReasonRequired = "اكتب سبب الإيقاف أو الرفض";
inline constexpr std::string_view kPatientInEmergency = "المريض في الطوارئ الآن";
inline constexpr std::string_view kEmergencyRowChanged = "تغيّرت حالة السجل — حدّث القائمة";
inline constexpr std::string_view kSurgeryNameRequired = "اكتب اسم العملية";
inline constexpr std::string_view kSurgeryTimeInvalid = "موعد العملية غير صحيح";
inline constexpr std::string_view kSurgeryDurationInvalid = "المدة غير صحيحة";
inline constexpr std::string_view kSurgeryMissing = "العملية غير موجودة";
inline constexpr std::string_view kSurgeryClosed = "العملية مغلقة";

// Captions of the stored codes; an unknown code shows as itself (an unknown discharge type as nothing).
std::string admissionStatusLabel(std::string_view status);
const std::vector<HospitalCode>& dischargeTypes();
std::string dischargeTypeLabel(std::string_view type);
const std::vector<HospitalCode>& doseStatuses();
std::string doseStatusLabel(std::string_view status);
const std::vector<HospitalCode>& emergencyStatuses();
std::string emergencyStatusLabel(std::string_view status);
const std::vector<HospitalCode>& arrivalModes();
std::string arrivalModeLabel(std::string_view mode);
// 1 "إنعاش — فوري" … 5 "غير عاجل"; empty outside 1..5.
std::string triageLabel(int level);
int clampTriage(std::int64_t level);
const std::vector<HospitalCode>& surgeryStatuses();
std::string surgeryStatusLabel(std::string_view status);
const std::vector<HospitalCode>& anesthesiaTypes();
std::string anesthesiaTypeLabel(std::string_view type);

// The summary's "أيام الإقامة": whole calendar days from the admission date to the discharge date (or today
// while in the bed), 0 shown as 1, then " / " and the expected days when set. The bed tile counts its own
// day number (day 1 on the admission date): the two are different figures and stay different labels.
std::string stayDaysText(std::string_view admitAt, const std::optional<std::string>& dischargeAt, std::string_view today,
                         std::optional<std::int64_t> expectedDays);

// The toast after the charge button: "احتُسب 3 يوم", or kNoNewStayDays for 0.
std::string stayChargeMessage(std::int64_t days);

// A medication order's line: the drug, then its dose, route and frequency held together left to right
// ("500 mg PO q8h"), which in a right-to-left line would otherwise fall apart into "mg PO q8h 500". The drug
// keeps its own direction.
std::string medicationOrderTitle(std::string_view drug, std::string_view dose, std::string_view route, std::string_view frequency);

// What the nurse typed in the note dialog, as text.
struct NursingNoteInput {
    std::string shift = "صباحي";
    std::string temp, pulse, bpSys, bpDia, resp, spo2, pain, intake, output;
    std::string note;
};
// The measures read from it; a field left empty stays none.
struct NursingMeasures {
    std::string shift;
    std::optional<double> temp;
    std::optional<std::int64_t> pulse, bpSys, bpDia, resp, spo2, pain, intake, output;
    std::optional<std::string> note;
};
// Refuses, naming the field, a value that does not read as its kind ("النبض: اكتب عدداً صحيحاً"), a
// negative one, an oxygen saturation above 100, a pain above 10 and a temperature outside 25–45 °C: a typed
// value is never stored as empty, and a slip such as 375 °C never reaches the chart.
NursingMeasures readNursingMeasures(const NursingNoteInput& input);
// The chart line: "T 37.2  ·  P 80  ·  BP 120/80  ·  …" of the present values.
std::string nursingVitalsLine(const NursingMeasures& m);

// The quantity typed for a service on the admission: empty or not a number gives 1; zero or negative is
// refused with kServiceQuantityInvalid.
double admissionServiceQuantity(std::string_view typed);

// Minutes since the last "given" dose of the order when it is under an hour ago (a later time reads as 0),
// else none.
std::optional<std::int64_t> minutesSinceRecentDose(const std::optional<std::string>& lastGiven, std::string_view now);
// "آخر جرعة قبل 12 دقيقة — تسجيل جرعة أخرى؟"
std::string recentDoseQuestion(std::int64_t minutes);

// Minutes since 0001-01-01 of "yyyy-MM-ddTHH:mm[:ss…]" (a blank in place of T is read too); none for a
// text that is not a real date and time.
std::optional<std::int64_t> surgeryMinutesOf(std::string_view text);
// One booking of a room that may block a new one.
struct RoomBooking {
    std::string procedure;
    std::string scheduledAt;
    std::optional<std::int64_t> durationMin;
};
// The first booking whose half-open interval meets [start, start + duration), in the order given; a
// booking whose start cannot be read is skipped. Touching ends do not clash.
std::optional<RoomBooking> firstRoomClash(const std::vector<RoomBooking>& bookings, std::int64_t startMinute,
                                          std::int64_t durationMin);
// "الغرفة OR-1 محجوزة لعملية «…» في 2025-03-14 08:00"
std::string roomClashText(std::string_view room, const RoomBooking& booking);

}  // namespace tesvar
