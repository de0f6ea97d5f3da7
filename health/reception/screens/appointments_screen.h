#pragma once
// «المواعيد»: one doctor's day book at the reception — the free start times as chips, the day's
// appointments as cards with their actions, booking, rescheduling and the day's SMS reminders; plus the
// patient picker every reception screen shares and the reception's booking dialog. Thin views over
// AppointmentsState and ReceptionBookingState; every read and action runs in the background.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "company/messaging/sms_gateway.h"
#include "health/reception/appointments_state.h"
#include "ui/widgets/pickers.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class FlowLayout;

// "اختيار مريض — بالاسم أو رقم الملف أو الهوية أو الجوال" over searchPatients; with `allowNew` a "ملف جديد"
// button whose patient becomes the choice.
std::optional<Patient> pickPatient(QWidget* parent, const HealthContext& context,
                                   std::function<std::optional<Patient>(const std::string&)> allowNew = {});
// The options pickPatient opens its picker with.
SearchPickerOptions<Patient> patientPickerOptions(const HealthContext& context,
                                                  std::function<std::optional<Patient>(const std::string&)> allowNew = {});

// «حجز …» before a free time is booked from the day book: the doctor, day and time, and the notes.
class BookingNotesDialog : public QDialog {
    Q_OBJECT
public:
    BookingNotesDialog(const std::string& title, const std::string& line, QWidget* parent = nullptr);
    QLineEdit* notesField() const { return notes_; }

private:
    QLineEdit* notes_ = nullptr;
};

class AppointmentsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AppointmentsScreen(HealthContext context, QWidget* parent = nullptr);
    const AppointmentsState& state() const { return state_; }
    int running() const { return running_; }

    // The start: the doctors, the first selected, then the day. A failed start shows its error and the
    // screen still draws the day it could read.
    void start();
    void reload();
    void stepDay(int days);
    void showDate(const std::string& date);
    void selectDoctor(std::int64_t id);
    void bookSlot(const std::string& time);
    void runMenuAction(std::size_t index, const std::string& value);
    void sendReminders();

    QPushButton* reminderButton() const { return reminders_; }
    QComboBox* doctorBox() const { return doctorBox_; }
    const std::vector<QPushButton*>& slotChips() const { return chips_; }
    QWidget* dayBookArea() const { return bookArea_; }

    // Seams the tests replace: the patient chosen, the booking dialog's notes (none: not booked), the date
    // and time of a reschedule, and the SMS sender.
    std::function<std::optional<Patient>()> choosePatient;
    std::function<std::optional<std::string>(const std::string& title, const std::string& line)> askBookingNotes;
    std::function<std::optional<std::string>(const std::string& current)> chooseDate;
    std::function<std::optional<std::string>(const std::string& date, const std::vector<std::string>& times)> chooseTime;
    SmsSender smsSender;

private:
    void draw();
    AppointmentsState state_;
    int running_ = 0;
    QVBoxLayout* body_ = nullptr;
    QPushButton* dateButton_ = nullptr;
    QPushButton* reminders_ = nullptr;
    QComboBox* doctorBox_ = nullptr;
    QWidget* bookArea_ = nullptr;
    std::vector<QPushButton*> chips_;
};

// «حجز موعد — …»: doctor, date, follow-up switch, the free times and notes; closes with the booked id.
class ReceptionBookingDialog : public QDialog {
    Q_OBJECT
public:
    ReceptionBookingDialog(ReceptionBookingState state, std::int64_t patientId, const std::string& patientName,
                           QWidget* parent = nullptr);
    const ReceptionBookingState& state() const { return state_; }
    std::optional<std::int64_t> bookedId() const { return booked_; }
    QPushButton* bookButton() const { return book_; }
    QComboBox* doctorBox() const { return doctors_; }
    void setDate(const std::string& date);
    void choose(const std::string& time);
    void setFollowUp(bool on);
    void setNotes(const QString& text);
    void book();
    int loading() const { return loading_; }

private:
    void loadSlots();
    void drawSlots();
    ReceptionBookingState state_;
    std::int64_t patientId_;
    std::optional<std::int64_t> booked_;
    int loading_ = 0;
    QComboBox* doctors_ = nullptr;
    QPushButton* date_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QPushButton* book_ = nullptr;
    QWidget* slots_ = nullptr;
    FlowLayout* slotLayout_ = nullptr;
};

// Reads the active doctors and opens the dialog; none when nothing was booked. "عرّف الأطباء أولاً" when
// there is no doctor.
std::optional<std::int64_t> openReceptionBookingDialog(QWidget* parent, const HealthContext& context, std::int64_t patientId,
                                                       const std::string& patientName,
                                                       std::optional<std::int64_t> presetDoctor = std::nullopt,
                                                       bool followUp = false);

}  // namespace tesvar
