#pragma once
// «الطوارئ»: the patients in the emergency department, most urgent first, and their way through it — the
// arrival with its triage, the start of treatment, and admission, discharge or leaving. A thin view over
// HospitalService: loads and actions run in the background, refusals are toasts, and a load that a newer
// one overtook is dropped.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/clinic/clinic_records.h"
#include "health/hospital/emergency_board_state.h"
#include "health/hospital/hospital_service.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tesvar {

class SearchPickerDialog;

// The colour of a triage level: 1 red 900 … 5 blue 700; any other value blue 700.
QColor triageColor(std::int64_t level);

// «وصول للطوارئ — …»: the triage chips (3 at first), the arrival mode, the payment and the complaint.
class ErArrivalDialog : public QDialog {
    Q_OBJECT
public:
    ErArrivalDialog(const std::string& patientName, std::vector<PatientCoverage> coverages, QWidget* parent = nullptr);
    ErArrival arrival() const;
    void setTriage(int level);
    int triage() const { return triage_; }
    QPlainTextEdit* complaintEdit() const { return complaint_; }

private:
    int triage_ = 3;
    std::string mode_ = "walk_in";
    std::optional<std::int64_t> coverage_;
    std::vector<QPushButton*> chips_;
    QPlainTextEdit* complaint_ = nullptr;
};

class EmergencyBoardScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmergencyBoardScreen(HealthContext context, QWidget* parent = nullptr);
    void reload();
    void setPresentOnly(bool present);
    bool presentOnly() const { return state_.presentOnly(); }
    const Rows& rows() const { return state_.rows(); }
    int running() const { return running_; }
    QString title() const;
    // The card's actions by row, as the buttons run them.
    void startTreatment(std::size_t row);
    void discharge(std::size_t row);
    void markLeft(std::size_t row);
    void changeTriage(std::size_t row, int level);
    void newArrival();
    QWidget* body() const { return body_; }

    // Seams the tests replace: the leaving and discharge questions, the triage choice, the admission flow, the
    // admission file and the arrival's patient, doctor and dialog.
    std::function<bool(const std::string& question)> askLeft;
    std::function<bool(const std::string& question)> askDischarge;
    std::function<std::optional<int>()> chooseTriage;
    std::function<void(std::int64_t erVisitId)> admit;
    std::function<void(std::int64_t admissionId)> openFile;
    std::function<std::optional<ErArrival>()> askArrival;
    // The steps of askArrival's own flow, for the tests to drive: the patient picker (built, then run; its
    // «ملف جديد» opens newPatientFile with the typed text) and the arrival dialog (true when confirmed).
    std::function<void(SearchPickerDialog& picker)> runPatientPicker;
    std::function<std::optional<Patient>(const std::string& typed)> newPatientFile;
    std::function<bool(ErArrivalDialog& dialog)> runArrivalDialog;

private:
    void draw();
    void runStatus(std::size_t row, const std::string& status);
    HealthContext context_;
    EmergencyBoardState state_;
    int running_ = 0;
    QLabel* title_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

}  // namespace tesvar
