#pragma once
// «العمليات»: the operating rooms' surgeries of one day and their way from booking through start to the
// report, or to cancellation. A thin view over HospitalService: loads and actions run in the background, a
// load that a newer one overtook is dropped. The booking and the report dialogs save before they close: a
// clash or an empty name is a toast in the dialog, which keeps what was typed, and the schedule moves to the
// booked day only after a success.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "health/hospital/screens/admission_file_screen.h"
#include "ui/widgets/state/latest_load.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;

// The booking as the dialog holds it; form() gives what scheduleSurgery takes: the start is date + "T" +
// time + ":00", the duration the typed whole number (60 when empty or unreadable), room and anaesthetist
// trimmed (none when empty).
struct SurgeryBooking {
    std::int64_t patientId = 0;
    std::optional<std::int64_t> admissionId;
    std::int64_t surgeonId = 0;
    std::string procedure, room, anesthetist;
    std::string duration = "60";
    std::string date, time = "08:00";
    std::string anesthesiaType = "general";
    std::optional<ServiceCatalogEntry> service;
    SurgeryForm form() const;
};

// «جدولة عملية — …»: procedure, billing service, date, time, duration, room, anaesthesia and anaesthetist.
class ScheduleSurgeryDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    ScheduleSurgeryDialog(HealthContext context, SurgeryBooking booking, const std::string& patientName,
                          const std::string& surgeonName, const std::string& admissionNo, QWidget* parent = nullptr);
    SurgeryBooking booking() const;
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* roomEdit() const { return room_; }
    QLineEdit* durationEdit() const { return duration_; }
    void setDate(const std::string& date);
    void setTime(const std::string& time);
    // A chosen service replaces the current one and names an unnamed procedure.
    void setService(const ServiceCatalogEntry& service);
    void save();
    // Seams the tests replace: the service and time choosers.
    std::function<std::optional<ServiceCatalogEntry>()> chooseService;
    std::function<std::optional<std::string>(const std::string& current)> chooseTime;

private:
    SurgeryBooking booking_;
    QLineEdit *name_ = nullptr, *room_ = nullptr, *duration_ = nullptr, *anesthetist_ = nullptr;
    QPushButton *service_ = nullptr, *time_ = nullptr, *save_ = nullptr;
    DatePickButton* date_ = nullptr;
};

// «تقرير العملية — …»: the report (the stored one preset); "انتهت العملية" records it and charges the service.
class SurgeryReportDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    SurgeryReportDialog(HealthContext context, std::int64_t surgeryId, const std::string& procedure, const std::string& report,
                        QWidget* parent = nullptr);
    QPlainTextEdit* reportEdit() const { return report_; }
    void save();
    // Whether the recorded surgery put its billing service on the visit's account.
    bool charged() const { return charged_ && *charged_; }

private:
    std::int64_t surgeryId_;
    std::shared_ptr<bool> charged_;
    QPlainTextEdit* report_ = nullptr;
    QPushButton* save_ = nullptr;
};

class OperatingScheduleScreen : public QWidget {
    Q_OBJECT
public:
    explicit OperatingScheduleScreen(HealthContext context, QWidget* parent = nullptr);
    void reload();
    void setDay(const std::string& day);
    const std::string& day() const { return day_; }
    const Rows& rows() const { return rows_; }
    int running() const { return running_; }
    QString title() const;

    // The schedule's actions, as its buttons run them.
    void scheduleSurgeryAction();
    void startSurgeryAction(std::size_t row);
    void recordSurgeryAction(std::size_t row);
    void cancelSurgeryAction(std::size_t row);
    void billSurgery(std::size_t row);

    // Seams the tests replace: the patient and surgeon choosers, showing a dialog, the cancel question and
    // the checkout of a surgery's visit.
    std::function<std::optional<std::pair<std::int64_t, std::string>>()> choosePatient;
    std::function<std::optional<Doctor>()> chooseSurgeon;
    std::function<int(QDialog& dialog)> showDialog;
    std::function<bool(const std::string& question)> askConfirm;
    std::function<void(std::int64_t visitId)> openCheckout;

private:
    void draw();
    void runAndReload(std::function<void(HospitalService&)> work);
    HealthContext context_;
    std::string day_;
    Rows rows_;
    LatestLoad loads_;
    int running_ = 0;
    QLabel* title_ = nullptr;
    DatePickButton* dayButton_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace tesvar
