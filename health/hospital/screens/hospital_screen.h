#pragma once
// «المستشفى»: one screen with the tabs the user may open — the beds board, the inpatients list, the
// emergency board, the operating rooms' schedule and the wards and beds set-up — and the admission dialog every admission goes through. Thin views over
// HospitalService and AdmissionState; every read and write runs in the background, and a load answer that
// a newer load overtook is dropped.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/hospital/admission_state.h"
#include "health/hospital/bed_board_state.h"
#include "health/hospital/hospital_service.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;
class DropdownField;
class FlowLayout;

inline const QColor kHospitalColor(0xB0, 0x41, 0x3E);
// The colour of a mark: ready green, the hospital's own, soon orange, alert red, quiet blue grey.
QColor hospitalMarkColor(HospitalMark mark);
// The colour of a bed status: free green, occupied the hospital's, cleaning orange, others blue grey.
QColor bedStatusColor(const std::string& status);

// Shows the admission's file as a dialog; returns when it closes.
void openAdmissionFile(QWidget* context, const HealthContext& health, std::int64_t admissionId);

// «تنويم …»: bed, doctor, type and payment (not for an emergency visit), reason and expected days. "تنويم"
// admits in the background; a refusal is a toast and the dialog stays open with its entries.
class AdmissionDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdmissionDialog(AdmissionState state, QWidget* parent = nullptr);
    const AdmissionState& state() const { return state_; }
    std::optional<std::int64_t> admissionId() const { return admitted_; }
    bool running() const { return running_; }
    void admitNow();
    DropdownField* bedBox() const { return beds_; }
    QPlainTextEdit* reasonEdit() const { return reason_; }
    QLineEdit* expectedDaysEdit() const { return days_; }

private:
    AdmissionState state_;
    std::optional<std::int64_t> admitted_;
    bool running_ = false;
    DropdownField* beds_ = nullptr;
    QPlainTextEdit* reason_ = nullptr;
    QLineEdit* days_ = nullptr;
    QPushButton* admit_ = nullptr;
};

// The admission flow: the patient (picked, or the emergency visit's), then the dialog. The new admission's
// id, or none.
std::optional<std::int64_t> showAdmissionDialog(QWidget* context, const HealthContext& health,
                                                std::optional<std::int64_t> wishedBed = std::nullopt,
                                                std::optional<std::int64_t> erVisitId = std::nullopt);

class BedBoardScreen : public QWidget {
    Q_OBJECT
public:
    explicit BedBoardScreen(HealthContext context, QWidget* parent = nullptr);
    void reload();
    // Applies one load's answer when it is the newest load's; false (and nothing changes) otherwise.
    bool applyLoad(std::uint64_t serial, BedBoard board);
    std::uint64_t loadSerial() const { return state_.latestLoad(); }
    int running() const { return running_; }
    const BedBoard& board() const { return state_.board(); }
    QString title() const;
    // The board's tap on a bed row, by its status and the user's right.
    void tapBed(std::size_t row);
    QWidget* body() const { return body_; }

    // Seams the tests replace: the ready question, the admission flow and the admission file.
    std::function<bool(const std::string& question)> askReady;
    std::function<std::optional<std::int64_t>(std::optional<std::int64_t> wishedBed)> admit;
    std::function<void(std::int64_t admissionId)> openFile;

protected:
    // Coming back to the board reads the beds again: admissions, discharges and cleaning happen elsewhere.
    void showEvent(QShowEvent* event) override;

private:
    void draw();
    HealthContext context_;
    BedBoardState state_;
    int running_ = 0;
    QLabel* title_ = nullptr;
    QWidget* chips_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
};

class InpatientsScreen : public QWidget {
    Q_OBJECT
public:
    explicit InpatientsScreen(HealthContext context, QWidget* parent = nullptr);
    void reload();
    void setStatus(const std::string& status);
    void setRange(const std::string& from, const std::string& to);
    const Rows& rows() const { return state_.rows(); }
    int running() const { return running_; }
    QLabel* titleLabel() const { return title_; }
    std::function<void(std::int64_t admissionId)> openFile;

private:
    void draw();
    HealthContext context_;
    InpatientsState state_;
    int running_ = 0;
    QLabel* title_ = nullptr;
    QWidget* dates_ = nullptr;
    QVBoxLayout* list_ = nullptr;
};

class HospitalScreen : public QWidget {
    Q_OBJECT
public:
    HospitalScreen(HealthContext context, const std::string& initialTab, QWidget* parent = nullptr);
    // The keys of the tabs shown, in order.
    const std::vector<std::string>& tabKeys() const { return keys_; }
    QTabWidget* tabs() const { return tabs_; }

private:
    std::vector<std::string> keys_;
    QTabWidget* tabs_ = nullptr;
};

}  // namespace tesvar
