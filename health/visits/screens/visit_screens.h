#pragma once
// The visits' screens: the check-in dialog (from the day book and the reception's walk-in), the vital signs
// dialog, the doctor's screen «شاشة الطبيب» with its queue and the visit workspace. Thin views over the
// states of health/visits; every write runs through the screen's runner and re-tests its right.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "health/visits/visit_workspace_state.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class QHBoxLayout;
class QCheckBox;

namespace tesvar {

class CheckInDialog : public QDialog {
    Q_OBJECT
public:
    CheckInDialog(CheckInState state, QWidget* parent = nullptr);
    std::optional<std::int64_t> visitId() const { return visitId_; }
    // "none", "ticket" or "pay": the button the visit was registered with.
    const std::string& afterAction() const { return afterAction_; }
    const CheckInState& state() const { return state_; }
    void registerNow();
    void checkEligibility();

    // Seams the tests replace: the cash question of a not-eligible card, and the manual result dialog
    // (the outcome chosen, "pending" when closed, with the payer's reference).
    std::function<bool(const std::string&)> askCash;
    std::function<std::pair<std::string, std::optional<std::string>>(const std::string& message)> askManualOutcome;

private:
    void drawOutcome();
    void drawFollowUp();
    CheckInState state_;
    std::optional<std::int64_t> visitId_;
    std::string afterAction_ = "none";
    QComboBox* payment_ = nullptr;
    QComboBox* type_ = nullptr;
    QLabel* outcome_ = nullptr;
    QWidget* checkButton_ = nullptr;
    QCheckBox* free_ = nullptr;
    QLabel* followUp_ = nullptr;
    bool busy_ = false;
};

// Loads the patient and the cards and shows the dialog; the new visit's id, or none.
std::optional<std::int64_t> checkInPatient(QWidget* parent, const HealthContext& context, const Doctor& doctor,
                                           std::int64_t patientId, std::optional<std::int64_t> appointmentId = std::nullopt);
// The vital signs dialog; `saved` runs after a stored row.
void showVitalsDialog(QWidget* parent, const HealthContext& context, std::int64_t visitId, std::function<void()> saved = {});

class VisitWorkspace : public QWidget {
    Q_OBJECT
public:
    VisitWorkspace(HealthContext context, Visit visit, std::function<void()> queueChanged, QWidget* parent = nullptr);
    std::int64_t visitId() const { return state_.visit().id; }
    const VisitWorkspaceState& state() const { return state_; }
    // A fresh record of the same visit from the queue; the typed notes stay.
    void setVisit(Visit visit);
    void reload();
    int running() const { return running_; }

    void saveNotes(std::function<void(bool)> then = {});
    // Whether the four note fields hold text other than what was loaded or last saved.
    bool hasUnsavedChanges() const;
    // Asks before notes not yet saved are left; true when the workspace may go.
    bool confirmLeave();
    void deleteDiagnosis(const VisitDiagnosis& diagnosis);
    void cancelOrder(const VisitOrder& order);
    void deleteLine(const PrescriptionLine& line);
    void changeStatus(const std::string& status);
    void finish();

    // Seams the tests replace: every question asked before a delete, a cancel or a finish, and the question
    // before unsaved notes are left.
    std::function<bool(const std::string&)> ask;
    std::function<bool(const std::string&)> askLeave;

private:
    void draw();
    void run(std::function<void(VisitService&)> action, std::string success = {});
    std::vector<std::optional<std::string>> typedNotes() const;
    VisitWorkspaceState state_;
    std::function<void()> queueChanged_;
    QVBoxLayout* body_ = nullptr;
    QPlainTextEdit* complaint_ = nullptr;
    QPlainTextEdit* history_ = nullptr;
    QPlainTextEdit* exam_ = nullptr;
    QPlainTextEdit* plan_ = nullptr;
    QWidget* notes_ = nullptr;
    // The notes as the file holds them: as loaded, then as each successful save wrote them.
    std::vector<std::optional<std::string>> savedNotes_;
    int running_ = 0;
    bool loaded_ = false;
};

class DoctorScreen : public QWidget {
    Q_OBJECT
public:
    explicit DoctorScreen(HealthContext context, QWidget* parent = nullptr);
    const DoctorQueueState& state() const { return state_; }
    VisitWorkspace* workspace() const { return workspace_; }
    int running() const { return running_; }
    void reload();
    void callNext();
    void choose(std::int64_t visitId);
    // The open visit's notes not yet saved keep the tab (closing, reloading, signing out) until the doctor
    // leaves them.
    Q_INVOKABLE bool hasUnsavedChanges() const;
    Q_INVOKABLE bool confirmLeave();

private:
    void draw();
    void showWorkspace();
    // Another visit (or none) is about to take the workspace's place: its typed notes are asked about first.
    // True when the choice may go on.
    bool mayLeaveVisit(std::optional<std::int64_t> next);
    HealthContext context_;
    DoctorQueueState state_;
    QHBoxLayout* header_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QVBoxLayout* right_ = nullptr;
    VisitWorkspace* workspace_ = nullptr;
    QLabel* hint_ = nullptr;
    int running_ = 0;
};

}  // namespace tesvar
