#pragma once
// The admission file: one inpatient's stay in a dialog — the header with its actions, the summary with the
// bed moves, the nursing notes, the medication orders with their doses, and the services on the account.
// A thin view over HospitalService and loadAdmissionFile: every read and write runs in the background, a
// load that a newer one overtook is dropped, and the file reloads after every action that ran.
//
// The dialogs that take typed input (nursing note, medication order, dose, transfer, discharge, quantity)
// run their own save and close only when it succeeded: a refusal is a toast in the dialog, which keeps what
// was typed.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "health/hospital/admission_file_state.h"
#include "health/hospital/hospital_service.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class DropdownField;

// A dialog that saves in the background and closes on success only.
class AdmissionSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdmissionSaveDialog(HealthContext context, QWidget* parent = nullptr);
    bool running() const { return running_ || pending_ > 0; }

protected:
    // Runs `work` on a worker thread with `button` disabled; accepts when it succeeded.
    void runSave(QPushButton* button, std::function<void(HospitalService&)> work);
    HealthContext context_;
    int pending_ = 0;  // reads made before the save (the dose dialog's last dose)

private:
    bool running_ = false;
};

// «ملاحظة تمريض وعلامات حيوية»: the shift, the nine measures and the note; "حفظ" records them.
class NursingNoteDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    NursingNoteDialog(HealthContext context, std::int64_t admissionId, QWidget* parent = nullptr);
    NursingNoteInput input() const;
    void setShift(const std::string& shift);
    // The measure fields by their caption ("النبض", …) and the note.
    QLineEdit* field(const std::string& caption) const;
    QPlainTextEdit* noteEdit() const { return note_; }
    void save();

private:
    std::int64_t admissionId_;
    std::string shift_ = "صباحي";
    std::vector<std::pair<std::string, QLineEdit*>> fields_;
    QPlainTextEdit* note_ = nullptr;
    QPushButton* save_ = nullptr;
};

// «أمر دواء»: drug, dose, route, frequency and notes; "إضافة" writes the order for the admission's doctor.
class MedicationOrderDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    MedicationOrderDialog(HealthContext context, std::int64_t admissionId, std::optional<std::int64_t> doctorId,
                          QWidget* parent = nullptr);
    MedicationOrderForm form() const;
    QLineEdit* drugEdit() const { return drug_; }
    QLineEdit* doseEdit() const { return dose_; }
    QLineEdit* routeEdit() const { return route_; }
    QLineEdit* frequencyEdit() const { return frequency_; }
    void save();

private:
    std::int64_t admissionId_;
    std::optional<std::int64_t> doctorId_;
    QLineEdit *drug_ = nullptr, *dose_ = nullptr, *route_ = nullptr, *frequency_ = nullptr, *notes_ = nullptr;
    QPushButton* save_ = nullptr;
};

// The dose of one order: "أُعطي", "أُوقف مؤقتاً" or "رفضه المريض", the last two with their reason. A "given"
// within an hour of the last one asks first; no keeps the dialog open and records nothing.
class DoseDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    DoseDialog(HealthContext context, std::int64_t orderId, const std::string& title, QWidget* parent = nullptr);
    QLineEdit* reasonEdit() const { return reason_; }
    void record(const std::string& status);
    // The question before a second dose; a seam for the tests.
    std::function<bool(const std::string& question)> askRecent;

private:
    std::int64_t orderId_;
    QLineEdit* reason_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

// «نقل إلى سرير آخر»: the free beds (the first preset) and the reason.
class TransferDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    TransferDialog(HealthContext context, std::int64_t admissionId, Rows freeBeds, QWidget* parent = nullptr);
    DropdownField* bedBox() const { return beds_; }
    QLineEdit* reasonEdit() const { return reason_; }
    void setBed(std::int64_t bedId);
    void save();

private:
    std::int64_t admissionId_;
    std::optional<std::int64_t> bed_;
    DropdownField* beds_ = nullptr;
    QLineEdit* reason_ = nullptr;
    QPushButton* save_ = nullptr;
};

// «خروج المريض»: the discharge type (home preset) and the summary.
class DischargeDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    DischargeDialog(HealthContext context, std::int64_t admissionId, QWidget* parent = nullptr);
    void setType(const std::string& type) { type_ = type; }
    QPlainTextEdit* summaryEdit() const { return summary_; }
    void save();

private:
    std::int64_t admissionId_;
    std::string type_ = "home";
    QPlainTextEdit* summary_ = nullptr;
    QPushButton* save_ = nullptr;
};

// The quantity of a service put on the admission's account ("1" preset).
class AdmissionServiceDialog : public AdmissionSaveDialog {
    Q_OBJECT
public:
    AdmissionServiceDialog(HealthContext context, std::int64_t admissionId, ServiceCatalogEntry service, QWidget* parent = nullptr);
    QLineEdit* quantityEdit() const { return qty_; }
    void save();

private:
    std::int64_t admissionId_;
    ServiceCatalogEntry service_;
    QLineEdit* qty_ = nullptr;
    QPushButton* save_ = nullptr;
};

class AdmissionFileScreen : public QDialog {
    Q_OBJECT
public:
    AdmissionFileScreen(HealthContext context, std::int64_t admissionId, QWidget* parent = nullptr);
    void reload();
    const AdmissionFile& file() const { return state_.file(); }
    int running() const { return running_; }
    QTabWidget* tabs() const { return tabs_; }
    QString title() const;
    AdmissionFileActions actions() const;

    // The file's actions, as its buttons run them.
    void transfer();
    void discharge();
    void cancelAdmissionAction();
    void addService();
    void chargeStay();
    void removeService(std::int64_t orderId);
    void addNote();
    void addOrder();
    void give(std::size_t orderRow);
    void stop(std::size_t orderRow);
    void bill();

    // Seams the tests replace: showing a dialog (exec), the cancel question, the service chooser and the
    // checkout of the admission's visit.
    std::function<int(QDialog& dialog)> showDialog;
    std::function<bool(const std::string& question)> askConfirm;
    std::function<std::optional<ServiceCatalogEntry>()> chooseService;
    std::function<void(std::int64_t visitId)> openCheckout;

private:
    void draw();
    void drawSummary();
    void drawNursing();
    void drawMedications();
    void drawServices();
    // Runs the action in the background, then reloads whatever its outcome.
    void runAndReload(std::function<void(HospitalService&)> work, std::string success = {});
    // A dialog that saved reloads the file and shows the success text.
    void afterDialog(int result, const std::string& success = {});
    HealthContext context_;
    std::int64_t admissionId_;
    AdmissionFileState state_;
    int running_ = 0;
    QLabel* title_ = nullptr;
    QWidget* header_ = nullptr;
    QHBoxLayout* headerButtons_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QScrollArea *summary_ = nullptr, *nursing_ = nullptr, *medications_ = nullptr, *services_ = nullptr;
};

}  // namespace tesvar
