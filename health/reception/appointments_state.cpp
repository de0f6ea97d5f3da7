/*
 * Holds what the appointments screen and the booking dialog currently show, and passes their
 * actions to a short-lived AppointmentService built for each call. Loading is split in two: const
 * read methods query the database and return a value, and apply methods store it, so a caller can
 * run the query apart from the object the view draws. Changing the day or doctor on the screen
 * does not reload anything; the previous day's data stays until applyDay. The dialog instead
 * clears its times at once and uses load tickets to refuse late answers.
 */
#include "health/reception/appointments_state.h"

#include <algorithm>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "core/state/status_colors.h"
#include "health/clinic/clinic_setup_repository.h"

namespace tesvar {

// Moves across month ends, so "2025-06-30" and 1 give "2025-07-01". A text that cannot be read as
// a date comes back unchanged instead of throwing into the view.
std::string shiftIsoDate(const std::string& date, int days) {
    try {
        return addDaysIsoDate(date, days);
    } catch (const std::exception&) {
        return date;
    }
}

// Starts on today with no doctor and an empty day; applyDoctors and then applyDay fill these in.
AppointmentsState::AppointmentsState(HealthContext context) : context_(std::move(context)) { date_ = context_.today(); }

std::vector<Doctor> AppointmentsState::readDoctors() const {
    return ClinicSetupRepository(context_).listDoctorsWithSchedules(true);
}

void AppointmentsState::applyDoctors(std::vector<Doctor> doctors) {
    doctors_ = std::move(doctors);
    // Cleared first so that an empty list leaves no doctor from the previous one selected.
    // Applying a list again also returns the selection to its first doctor.
    selected_.reset();
    if (!doctors_.empty()) selected_ = doctors_.front();
}

AppointmentsDay AppointmentsState::readDay() const {
    AppointmentService service(context_);
    AppointmentsDay day;
    if (selected_) day.freeSlots = service.freeAppointmentSlots(*selected_, date_);
    // Without a selected doctor the book lists the appointments of all doctors for the date, while
    // the free times stay empty.
    day.book = service.listDayAppointments(date_, selected_ ? selected_->id : std::nullopt);
    return day;
}

void AppointmentsState::applyDay(AppointmentsDay day) { day_ = std::move(day); }

void AppointmentsState::stepDay(int days) { date_ = shiftIsoDate(date_, days); }

// Stores a copy of the doctor, periods included, which readDay then uses. An id that is not in the
// list leaves the selection as it was.
void AppointmentsState::selectDoctor(std::int64_t id) {
    for (const Doctor& d : doctors_)
        if (d.id == id) selected_ = d;
}

std::string AppointmentsState::freeHeading() const { return "المتاح (" + std::to_string(day_.freeSlots.size()) + ")"; }

std::string AppointmentsState::cardTitle(const Appointment& a) { return a.fileNo + " — " + a.patientName; }

std::string AppointmentsState::cardSubtitle(const Appointment& a) {
    std::string out;
    for (const std::optional<std::string>& part : {std::optional<std::string>(a.doctorName), a.patientMobile, a.notes}) {
        // Trimming only decides whether a part is blank; the part itself is added as stored. With
        // a doctor and notes but no mobile, the result is the two joined by one separator.
        if (!part || utf8::trim(*part).empty()) continue;
        if (!out.empty()) out += " · ";
        out += *part;
    }
    return out;
}

std::string AppointmentsState::bookingTitle(const std::string& patientName) const { return "حجز " + patientName; }

std::string AppointmentsState::bookingLine(const std::string& time) const {
    // The date is isolated as left-to-right so that its digits and hyphens keep their order inside
    // the Arabic sentence.
    return (selected_ ? selected_->name : std::string()) + " — " + arabicWeekdayName(date_) + " " + isolateLeftToRight(date_) + " الساعة " + time;
}

std::int64_t AppointmentsState::book(std::int64_t patientId, const std::string& time, const std::string& notes) const {
    // The right is tested before the doctor, so a user without it gets the permission error
    // whatever is selected.
    context_.requirePermission(kAppointmentsRight);
    if (!selected_) throw BusinessRuleError("اختر الطبيب");
    return AppointmentService(context_).bookAppointment(date_, *selected_, notes, patientId, time, context_.userId, "desk");
}

void AppointmentsState::setStatus(std::int64_t appointmentId, const std::string& status) const {
    context_.requirePermission(kAppointmentsRight);
    AppointmentService(context_).setAppointmentStatus(appointmentId, status);
}

std::optional<Doctor> AppointmentsState::doctorOf(const Appointment& a) const {
    // Reads from the database and not from doctors_, which holds active doctors only.
    return AppointmentService(context_).doctorById(a.doctorId);
}

std::vector<std::string> AppointmentsState::freeSlotsOf(const Doctor& doctor, const std::string& date) const {
    return AppointmentService(context_).freeAppointmentSlots(doctor, date);
}

std::int64_t AppointmentsState::reschedule(const Appointment& a, const Doctor& doctor, const std::string& date,
                                           const std::string& time) const {
    context_.requirePermission(kAppointmentsRight);
    // The doctor is passed in and need not be the selected one; doctorOf supplies the
    // appointment's own, with the periods and slot length the new time depends on.
    return AppointmentService(context_).rescheduleAppointment(a, doctor, date, time, context_.userId);
}

ReminderCounts AppointmentsState::sendReminders(const SmsSender& sender) const {
    context_.requirePermission(kAppointmentsRight);
    // Covers the shown date for all doctors, not just the selected one.
    return AppointmentService(context_).sendAppointmentReminders(date_, context_.userId, sender);
}

std::string AppointmentsState::smsAddress() const { return smsGatewayUrl(loadSmsSettings(context_.db())); }

ReceptionBookingState::ReceptionBookingState(HealthContext context, std::vector<Doctor> doctors,
                                             std::optional<std::int64_t> presetDoctor, bool followUp)
    : context_(std::move(context)), doctors_(std::move(doctors)), followUp_(followUp) {
    // With at least one doctor, index 0 is valid and doctor() always has an element to return.
    if (doctors_.empty()) throw BusinessRuleError("عرّف الأطباء أولاً");
    // The index stays 0 when there is no preset or it matches nobody.
    for (std::size_t i = 0; presetDoctor && i < doctors_.size(); ++i)
        if (doctors_[i].id == presetDoctor) selected_ = i;
    // From 2025-06-14 this gives 2025-06-21 for a follow-up and 2025-06-15 otherwise. Switching
    // follow-up later changes the note, not the date.
    date_ = shiftIsoDate(context_.today(), followUp ? 7 : 1);
}

void ReceptionBookingState::selectDoctor(std::size_t index) {
    // Choosing the same doctor again keeps the loaded times and the chosen one; an index out of
    // range is ignored.
    if (index >= doctors_.size() || index == selected_) return;
    selected_ = index;
    free_.reset();
    chosen_.reset();
}

void ReceptionBookingState::setDate(std::string date) {
    if (date == date_) return;
    date_ = std::move(date);
    // An empty optional means not loaded yet, which differs from a loaded list with no free times.
    // The caller starts a new load after the change, and its ticket makes answers to earlier loads
    // stale.
    free_.reset();
    chosen_.reset();
}

bool ReceptionBookingState::applySlots(LatestLoad::Ticket ticket, std::vector<std::string> slots) {
    // An answer overtaken by a newer load is dropped and false is returned, so times of an earlier
    // doctor or date do not replace the current ones.
    if (!loads_.isLatest(ticket)) return false;
    free_ = std::move(slots);
    return true;
}

void ReceptionBookingState::choose(const std::string& time) {
    // Accepts only a time from the loaded list; anything else leaves the earlier choice in place.
    if (free_ && std::find(free_->begin(), free_->end(), time) != free_->end()) chosen_ = time;
}

std::optional<std::string> ReceptionBookingState::storedNote(const std::string& typed) const {
    const std::string note(utf8::trim(typed));
    // A follow-up is marked in the note text itself: "pain" becomes "مراجعة — pain", and a blank
    // note becomes the marker alone.
    if (followUp_) return note.empty() ? std::string("مراجعة") : "مراجعة — " + note;
    if (note.empty()) return std::nullopt;
    return note;
}

std::vector<std::string> ReceptionBookingState::readSlots() const {
    return AppointmentService(context_).freeAppointmentSlots(doctor(), date_);
}

std::int64_t ReceptionBookingState::book(std::int64_t patientId, const std::string& typedNote) const {
    context_.requirePermission(kAppointmentsRight);
    // The choice comes from a list that may have aged since it was loaded, so bookAppointment
    // checks the time again and can still refuse it.
    if (!chosen_) throw BusinessRuleError("اختر الوقت");
    return AppointmentService(context_).bookAppointment(date_, doctor(), storedNote(typedNote), patientId, *chosen_,
                                                        context_.userId, "desk");
}

}  // namespace tesvar
