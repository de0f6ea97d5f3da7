#pragma once
// «إعداد العيادات»: the clinics, the doctors with their weekly periods and leaves, and the service
// catalogue, with the citizen VAT exemption chip, the SMS settings and the patient portal settings in its
// header. Thin views over ClinicSetupState; every save runs in the background and reloads the lists after.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "company/messaging/sms_gateway.h"
#include "health/clinic/clinic_setup_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class FormTextField;
class LabeledCheckbox;
class SettingsStore;
struct DatabaseProfile;

class ServiceEditDialog : public QDialog {
    Q_OBJECT
public:
    ServiceEditDialog(ServiceForm form, QWidget* parent = nullptr);
    // The working copy with the texts read in (after "حفظ").
    ServiceForm form() const;
    FormTextField* field(const std::string& label) const;
    LabeledCheckbox* instalmentSwitch() const { return instalments_; }
    void setInstalments(bool on);

private:
    ServiceForm form_;
    std::vector<std::pair<std::string, FormTextField*>> fields_;
    LabeledCheckbox *auth_ = nullptr, *active_ = nullptr, *instalments_ = nullptr;
};

class DoctorEditDialog : public QDialog {
    Q_OBJECT
public:
    DoctorEditDialog(DoctorForm form, const std::vector<ClinicDepartment>& clinics, const Rows& users,
                     const std::vector<ServiceCatalogEntry>& consultations, std::function<void()> onLeave,
                     QWidget* parent = nullptr);
    DoctorForm form() const;
    FormTextField* field(const std::string& label) const;
    void addPeriod();
    void removePeriod(std::size_t index);
    int periodCount() const { return static_cast<int>(form_.doctor.schedule.size()); }
    QPushButton* leaveButton() const { return leave_; }
    int clinicChoices() const { return clinicChoices_; }
    int consultationChoices() const { return consultChoices_; }

private:
    void showPeriods();
    DoctorForm form_;
    std::vector<std::pair<std::string, FormTextField*>> fields_;
    QVBoxLayout* periods_ = nullptr;
    QPushButton* leave_ = nullptr;
    LabeledCheckbox* active_ = nullptr;
    int clinicChoices_ = 0, consultChoices_ = 0;
};

class ClinicEditDialog : public QDialog {
    Q_OBJECT
public:
    ClinicEditDialog(ClinicForm form, QWidget* parent = nullptr);
    ClinicForm form() const;
    FormTextField* field(const std::string& label) const;

private:
    ClinicForm form_;
    std::vector<std::pair<std::string, FormTextField*>> fields_;
    LabeledCheckbox* active_ = nullptr;
};

// "إجازة الطبيب": two dates, both today, and "حفظ" that runs onSave while the dialog stays open.
class DoctorLeaveDialog : public QDialog {
    Q_OBJECT
public:
    DoctorLeaveDialog(const std::string& today, std::function<void(std::string, std::string)> onSave,
                      QWidget* parent = nullptr);
    void setDates(const std::string& from, const std::string& to);
    void save();

private:
    std::string from_, to_;
    std::function<void(std::string, std::string)> onSave_;
};

// "بوابة المرضى (الحجز عبر الإنترنت)".
class PortalSettingsDialog : public QDialog {
    Q_OBJECT
public:
    PortalSettingsDialog(PortalSettingsValues values, QWidget* parent = nullptr);
    PortalSettingsValues values() const;
    void setEnabled(bool on);
    void renewToken();
    QLabel* tokenLine() const { return tokenLine_; }
    QLabel* linkLabel() const { return link_; }
    FormTextField* field(const std::string& label) const;
    void copyLink();

private:
    void refresh();
    PortalSettingsValues values_;
    std::vector<std::pair<std::string, FormTextField*>> fields_;
    LabeledCheckbox* enabled_ = nullptr;
    QLabel *tokenLine_ = nullptr, *link_ = nullptr;
    QWidget* linkRow_ = nullptr;
};

class ClinicSetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit ClinicSetupScreen(HealthContext context, QWidget* parent = nullptr);
    // The settings store the three header actions save through; without one they refuse.
    void setSettingsStore(SettingsStore* store) { store_ = store; }
    // How the SMS test travels (tests trust their fake's authority).
    void setSmsTransport(SmsTransport transport) { smsTransport_ = std::move(transport); }
    ClinicSetupState* state() const { return state_.get(); }
    int running() const { return running_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* vatChip() const { return vatChip_; }

    void reloadClinicSetup();
    void openServiceDialog(std::optional<ServiceCatalogEntry> entry);
    void openDoctorDialog(std::optional<Doctor> doctor);
    void openClinicDialog(std::optional<ClinicDepartment> clinic);
    void openDoctorLeaveDialog(std::int64_t doctorId, QWidget* over);
    void toggleCitizenVatExempt(bool on);
    void openSmsSettingsDialog();
    void openPortalSettingsDialog();

    // The dialogs, replaced in tests: each takes the working copy and returns it after "حفظ", or none.
    std::function<std::optional<ServiceForm>(ServiceForm)> editService;
    std::function<std::optional<DoctorForm>(DoctorForm)> editDoctor;
    std::function<std::optional<ClinicForm>(ClinicForm)> editClinic;
    std::function<std::optional<PortalSettingsValues>(PortalSettingsValues)> editPortal;
    std::function<std::optional<DatabaseProfile>()> currentProfile;

private:
    void build();
    void showLists();
    void fillTab(QVBoxLayout* host, int count, const std::function<QWidget*(int)>& row);
    HealthContext context_;
    std::unique_ptr<ClinicSetupState> state_;
    SettingsStore* store_ = nullptr;
    SmsTransport smsTransport_;
    int running_ = 0;
    QTabWidget* tabs_ = nullptr;
    QLineEdit* search_ = nullptr;
    QTimer* debounce_ = nullptr;
    QToolButton* vatChip_ = nullptr;
    QVBoxLayout *clinicRows_ = nullptr, *doctorRows_ = nullptr, *serviceRows_ = nullptr;
};

}  // namespace tesvar
