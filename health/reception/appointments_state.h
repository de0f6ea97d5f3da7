#pragma once
// The state of the appointments screen (one doctor's day book) and of the reception's booking dialog.
// Plain C++: the views draw what these hold and forward input. Every action re-tests its right here before
// it runs, whatever the view showed when it was drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "health/reception/appointment_service.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

// What one reload reads.
struct AppointmentsDay {
    std::vector<std::string> freeSlots;
    std::vector<Appointment> book;
};

class AppointmentsState {
public:
    explicit AppointmentsState(HealthContext context);
    const HealthContext& context() const { return context_; }

    bool mayBook() const { return context_.allowed(kAppointmentsRight); }
    bool mayReceive() const { return context_.allowed(kReceptionRight); }

    // The start: the active doctors, the first selected.
    std::vector<Doctor> readDoctors() const;
    void applyDoctors(std::vector<Doctor> doctors);
    AppointmentsDay readDay() const;
    void applyDay(AppointmentsDay day);

    const std::string& date() const { return date_; }
    void setDate(std::string date) { date_ = std::move(date); }
    // One calendar day forward or back.
    void stepDay(int days);
    const std::vector<Doctor>& doctors() const { return doctors_; }
    const std::optional<Doctor>& selected() const { return selected_; }
    void selectDoctor(std::int64_t id);
    const std::vector<std::string>& freeSlots() const { return day_.freeSlots; }
    const std::vector<Appointment>& book() const { return day_.book; }

    // "المتاح (3)"; the card's subtitle: doctor, mobile and notes, those present, joined by " · ".
    std::string freeHeading() const;
    static std::string cardTitle(const Appointment& a);
    static std::string cardSubtitle(const Appointment& a);
    // "حجز منى"; "د. سالم — السبت 2025-06-14 الساعة 09:20".
    std::string bookingTitle(const std::string& patientName) const;
    std::string bookingLine(const std::string& time) const;

    // The actions; each re-tests its right.
    std::int64_t book(std::int64_t patientId, const std::string& time, const std::string& notes) const;
    void setStatus(std::int64_t appointmentId, const std::string& status) const;
    // The appointment's own doctor, read by id (also one made inactive since).
    std::optional<Doctor> doctorOf(const Appointment& a) const;
    std::vector<std::string> freeSlotsOf(const Doctor& doctor, const std::string& date) const;
    std::int64_t reschedule(const Appointment& a, const Doctor& doctor, const std::string& date, const std::string& time) const;
    ReminderCounts sendReminders(const SmsSender& sender) const;
    // The gateway address of the SMS settings, empty when not set.
    std::string smsAddress() const;

private:
    HealthContext context_;
    std::string date_;
    std::vector<Doctor> doctors_;
    std::optional<Doctor> selected_;
    AppointmentsDay day_;
};

// The date a date text moved by days; the text itself when it is not a date.
std::string shiftIsoDate(const std::string& date, int days);

// The reception's booking dialog: doctor, date, follow-up switch, free times and the chosen one.
class ReceptionBookingState {
public:
    // Tomorrow, or a week ahead for a follow-up; the preset doctor when it is among the active ones, else the
    // first.
    ReceptionBookingState(HealthContext context, std::vector<Doctor> doctors, std::optional<std::int64_t> presetDoctor,
                          bool followUp);
    const HealthContext& context() const { return context_; }
    const std::vector<Doctor>& doctors() const { return doctors_; }
    const Doctor& doctor() const { return doctors_.at(selected_); }
    std::size_t selectedIndex() const { return selected_; }
    const std::string& date() const { return date_; }
    bool followUp() const { return followUp_; }
    const std::optional<std::vector<std::string>>& freeSlots() const { return free_; }
    const std::optional<std::string>& chosen() const { return chosen_; }
    bool canBook() const { return chosen_.has_value(); }

    // A change of doctor or date drops the loaded times and the choice.
    void selectDoctor(std::size_t index);
    void setDate(std::string date);
    void setFollowUp(bool on) { followUp_ = on; }
    // A load answers only while it is the newest.
    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool applySlots(LatestLoad::Ticket ticket, std::vector<std::string> slots);
    // The free times of the chosen doctor on the chosen date; worker side, on a copy.
    std::vector<std::string> readSlots() const;
    void choose(const std::string& time);
    // "مراجعة" (— note) with the switch on; the trimmed note or none otherwise.
    std::optional<std::string> storedNote(const std::string& typed) const;
    std::int64_t book(std::int64_t patientId, const std::string& typedNote) const;

private:
    HealthContext context_;
    std::vector<Doctor> doctors_;
    std::size_t selected_ = 0;
    std::string date_;
    bool followUp_ = false;
    std::optional<std::vector<std::string>> free_;
    std::optional<std::string> chosen_;
    LatestLoad loads_;
};

}  // namespace tesvar
