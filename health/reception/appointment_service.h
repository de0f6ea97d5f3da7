#pragma once
// The reception's appointment book: a doctor's free start times for a day, booking, rescheduling, status
// changes, the day book and the day's SMS reminders. Every booking path (the day book, the reception's
// dialog, the patient portal and the CRM) goes through bookAppointment.
//
// Two desks may see one time as free at once. The leave and taken-time checks and the insert run in one
// immediate transaction, and the file's partial unique index ux_appt_slot holds one occupying appointment
// per doctor, date and start time whatever the path; its violation (also from setting a cancelled or
// missed appointment back to booked) reads "هذا الموعد محجوز".
//
// Every operation that writes re-tests "clinic.appointments".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "company/messaging/sms_gateway.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"

namespace tesvar {

inline constexpr std::string_view kAppointmentsRight = "clinic.appointments";
inline constexpr std::string_view kReceptionRight = "clinic.reception";

inline constexpr std::string_view kDoctorOnLeave = "الطبيب في إجازة في هذا اليوم";
inline constexpr std::string_view kSlotTaken = "هذا الموعد محجوز";
inline constexpr std::string_view kUnknownStatus = "حالة غير معروفة";
inline constexpr std::string_view kAppointmentMissing = "الموعد غير موجود";

// The six codes in their order, with their labels; any other code is shown as stored.
const std::vector<std::pair<std::string_view, std::string_view>>& appointmentStatusLabels();
std::string appointmentStatusLabel(std::string_view code);
bool isKnownAppointmentStatus(std::string_view code);
// Booked and confirmed appointments have a menu; the others ended their life on the day book.
bool appointmentIsOpen(std::string_view status);

// The items of an appointment's actions menu, in their order: "تسجيل الوصول" (arrive) with the reception
// right, "تأكيد" (confirmed) on booked ones, "تأجيل" (resched), "لم يحضر" (no_show) and "إلغاء" (cancelled).
// Empty without the appointments right or on an appointment that is not open.
struct AppointmentMenuItem {
    std::string_view label;
    std::string_view value;
    bool operator==(const AppointmentMenuItem&) const = default;
};
std::vector<AppointmentMenuItem> appointmentMenuItems(std::string_view status, bool mayBook, bool mayReceive);
// What a menu value asks: check the patient in ("arrive"), move the appointment to another day ("resched"),
// or set the status the value names.
enum class AppointmentMenuAct { checkIn, reschedule, setStatus };
AppointmentMenuAct appointmentMenuAct(std::string_view value);

// The reminder text: one scan of the template, each "{name}" of word characters replaced by its value when
// the name is clinic, patient, doctor, date or time and kept as written otherwise (values are never scanned
// again); the result trimmed.
struct ReminderValues {
    std::string clinic, patient, doctor, date, time;
};
std::string fillReminderText(std::string_view templateText, const ReminderValues& values);

struct ReminderCounts {
    int sent = 0;
    int failed = 0;
    int withoutMobile = 0;
    bool operator==(const ReminderCounts&) const = default;
};
// "أُرسل 1 · فشل 0 · بلا جوال 1"
std::string reminderCountsText(const ReminderCounts& counts);

class AppointmentService {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit AppointmentService(HealthContext context);
    const HealthContext& context() const { return context_; }

    // Every appointment of the date in all statuses (of one doctor when given), with the patient's name,
    // mobile and file number and the doctor's name, by start time, then doctor name.
    std::vector<Appointment> listDayAppointments(std::string_view date, std::optional<std::int64_t> doctorId = std::nullopt);
    // One appointment by id, whatever its doctor's state; none when missing.
    std::optional<Appointment> appointmentById(std::int64_t id);
    // A doctor by id, active or not, with its periods: an appointment of a doctor made inactive since is
    // still arrived and rescheduled.
    std::optional<Doctor> doctorById(std::int64_t id);
    // Free start times "HH:mm", sorted: each period of the date's weekday stepped by the slot length while
    // start + length <= end, less the starts of appointments that are neither cancelled nor no_show. None on
    // an invalid date, for a doctor without id and on a leave day.
    std::vector<std::string> freeAppointmentSlots(const Doctor& doctor, std::string_view date);
    // Refuses a leave day and a taken start; writes a booked row with end = start + slot length. Returns
    // the new id.
    std::int64_t bookAppointment(std::string_view date, const Doctor& doctor, std::optional<std::string> notes,
                                 std::int64_t patientId, std::string_view startTime,
                                 std::optional<std::int64_t> userId, std::string_view source = "desk");
    void setAppointmentStatus(std::int64_t appointmentId, std::string_view status);
    // Books the new time with the old notes and source and cancels the old one, in one transaction.
    std::int64_t rescheduleAppointment(const Appointment& appointment, const Doctor& doctor, std::string_view newDate,
                                       std::string_view newTime, std::optional<std::int64_t> userId);
    // The date's booked and confirmed appointments without a "sent" reminder, by start time, sent through
    // the sender; without a mobile they are counted and skipped. Incomplete settings stop the run at the
    // first message with the gateway's BusinessRuleError.
    ReminderCounts sendAppointmentReminders(std::string_view date, std::optional<std::int64_t> userId,
                                            const SmsSender& sender);

private:
    DataGateway& db() const { return *context_.gateway; }
    bool onLeave(std::int64_t doctorId, std::string_view date);
    HealthContext context_;
};

}  // namespace tesvar
