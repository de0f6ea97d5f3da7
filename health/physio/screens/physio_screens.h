#pragma once
// The therapists' screens over PhysioStore: «الجلسات والخطط» (the sessions of a day and the plans by
// status), the new-plan dialog, the plan view with its pain chart and session actions, and the recording
// dialog. They edit no rows themselves; every action re-tests its right before it calls the store and shows
// the store's refusal, and a dialog whose save was refused stays open with what was typed.

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "health/clinic/clinic_records.h"
#include "health/common/health_context.h"
#include "health/insurance/insurance_records.h"
#include "health/physio/physio_store.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

namespace tesvar {

class DatePickButton;
class FormTextField;
class ScoreSlider;

// Sea green, the physiotherapy views' accent.
inline const QColor kPhysioColor(46, 139, 87);

// The price the package field is filled with: service price × the sessions text (0 when it is not a whole
// number), to 2 decimals, as a plain decimal ("1500", "187.5").
std::string physioPackagePriceText(double servicePrice, const std::string& sessionsText);
// The sessions text as a count: 0 when empty or not a whole number (the store refuses 0).
int physioSessionsFromText(const std::string& text);
// Sessions per week: 3 when empty or not a whole number; anything else as typed.
int physioPerWeekFromText(const std::string& text);
// The twelve modalities offered as chips, in their order.
const std::vector<std::string>& physioModalityChoices();
// The chosen chips in the order they were chosen, then the trimmed other text; none when all are empty.
std::optional<std::string> physioModalitiesText(const std::vector<std::string>& chosen, const std::string& other);
// A done session's second line: "Pain a → b" (when before is set), modalities, rom and exercises.
std::string physioSessionDetailLine(const Row& session);

// The pain of the done sessions: a "before" (red) and an "after" (green) bar per session, pain × 9 + 6
// pixels high, a faint 6-pixel bar for a missing value; the session numbers under them and a legend.
class PainChart : public QWidget {
    Q_OBJECT
public:
    explicit PainChart(Rows sessions, QWidget* parent = nullptr);
    static int barHeight(const Value& pain);
    const Rows& sessions() const { return sessions_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Rows sessions_;
};

// The leading mark of a plan row: a ring of done / total with "done/total" in its middle.
class PlanProgressRing : public QWidget {
    Q_OBJECT
public:
    PlanProgressRing(std::int64_t done, std::int64_t total, QWidget* parent = nullptr);
    double fraction() const;
    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t done_, total_;
};

// «خطة علاج طبيعي — …»: what the plan opens with. Nothing is written until "فتح الخطة"; a refusal is a
// toast and the dialog stays open with its entries.
class PhysioPlanDialog : public QDialog {
    Q_OBJECT
public:
    PhysioPlanDialog(HealthContext context, Patient patient, Doctor therapist, std::vector<PatientCoverage> coverages,
                     QWidget* parent = nullptr);
    std::optional<std::int64_t> planId() const { return planId_; }
    bool running() const { return running_; }
    const std::optional<ServiceCatalogEntry>& service() const { return service_; }
    const std::string& priceMode() const { return priceMode_; }
    std::optional<std::int64_t> coverageId() const { return coverageId_; }

    // The service button: the physiotherapy services first, the whole catalogue when that closes empty.
    void chooseService();
    void setPriceMode(const std::string& mode);
    void setStartDate(const std::string& date);
    void openPlan();

    QLineEdit* diagnosisEdit() const { return diagnosis_; }
    QLineEdit* referralEdit() const { return referral_; }
    QPlainTextEdit* goalsEdit() const { return goals_; }
    QLineEdit* sessionsEdit() const { return sessions_; }
    QLineEdit* perWeekEdit() const { return perWeek_; }
    QLineEdit* priceEdit() const { return price_; }
    QWidget* priceField() const { return priceField_; }
    QLineEdit* notesEdit() const { return notes_; }
    QPushButton* serviceButton() const { return serviceButton_; }
    QPushButton* timeButton() const { return timeButton_; }
    QPushButton* openButton() const { return open_; }

    // The choosers the dialog opens; tests replace them.
    std::function<std::optional<ServiceCatalogEntry>(const std::string& title, const std::optional<std::string>& category)> pickService;
    std::function<std::optional<std::string>(const std::string& current)> pickTime;

private:
    void recomputePackagePrice();
    void showService();
    HealthContext context_;
    Patient patient_;
    Doctor therapist_;
    std::vector<PatientCoverage> coverages_;
    std::optional<ServiceCatalogEntry> service_;
    std::string priceMode_ = "package";
    std::string startDate_;
    std::optional<std::string> startTime_;
    std::optional<std::int64_t> coverageId_;
    std::optional<std::int64_t> planId_;
    bool running_ = false;
    QLineEdit *diagnosis_ = nullptr, *referral_ = nullptr, *sessions_ = nullptr, *perWeek_ = nullptr, *price_ = nullptr,
              *notes_ = nullptr;
    QPlainTextEdit* goals_ = nullptr;
    QWidget* priceField_ = nullptr;
    DatePickButton* start_ = nullptr;
    QPushButton *serviceButton_ = nullptr, *timeButton_ = nullptr, *open_ = nullptr, *package_ = nullptr,
                *perSession_ = nullptr;
};

// The new-plan flow: the patient (a new file from the typed name when asked), the therapist among the
// physiotherapy doctors, the patient's coverages valid today, then the dialog. The new plan's id, or none.
std::optional<std::int64_t> openNewPlanDialog(QWidget* context, const HealthContext& health);

// What the recording dialog needs of a session.
struct PhysioSessionRef {
    std::int64_t id = 0;
    std::int64_t sessionNo = 0;
    std::string patientName;
};

// «الجلسة n — …»: the two pain scores, the modality chips, the other texts. "حفظ الجلسة" records it; a
// refusal (another desk recorded it first) is a toast and the dialog stays open with its entries.
class RecordSessionDialog : public QDialog {
    Q_OBJECT
public:
    RecordSessionDialog(HealthContext context, PhysioSessionRef session, QWidget* parent = nullptr);
    bool recorded() const { return recorded_; }
    bool running() const { return running_; }
    ScoreSlider* painBeforeSlider() const { return before_; }
    ScoreSlider* painAfterSlider() const { return after_; }
    // A tap on a chip: chosen chips are kept in the order they were chosen.
    void toggleModality(const std::string& name);
    const std::vector<std::string>& chosenModalities() const { return chosen_; }
    QPushButton* modalityChip(const std::string& name) const;
    QLineEdit* otherEdit() const { return other_; }
    QLineEdit* romEdit() const { return rom_; }
    QPlainTextEdit* exercisesEdit() const { return exercises_; }
    QPlainTextEdit* notesEdit() const { return notes_; }
    QPushButton* saveButton() const { return save_; }
    void save();

private:
    HealthContext context_;
    PhysioSessionRef session_;
    std::optional<int> painBefore_, painAfter_;
    std::vector<std::string> chosen_;
    std::vector<std::pair<std::string, QPushButton*>> chips_;
    bool recorded_ = false;
    bool running_ = false;
    ScoreSlider *before_ = nullptr, *after_ = nullptr;
    QLineEdit *other_ = nullptr, *rom_ = nullptr;
    QPlainTextEdit *exercises_ = nullptr, *notes_ = nullptr;
    QPushButton* save_ = nullptr;
};

// Shows the recording dialog; true when the session was recorded.
bool showRecordSessionDialog(QWidget* context, const HealthContext& health, const PhysioSessionRef& session);

// One plan: its summary with the pain chart, its sessions with their actions, and the plan's own actions.
class PhysioPlanView : public QWidget {
    Q_OBJECT
public:
    PhysioPlanView(HealthContext context, std::int64_t planId, QWidget* parent = nullptr);
    int running() const { return running_; }
    const std::optional<Row>& plan() const { return plan_; }
    const Rows& sessions() const { return sessions_; }
    void reload();
    // "record", "no_show", "cancel", "reschedule" or "restore" on one of the plan's sessions.
    void runSessionAction(const Row& session, const std::string& action);
    void addSession();
    void openBill();
    void cancelPlan();

    // The question, the day chooser, the recording dialog and the checkout; tests replace them.
    std::function<bool(const std::string& question)> ask;
    std::function<std::optional<QString>(const QString& current)> pickDate;
    std::function<bool(const PhysioSessionRef& session)> recordSession;
    std::function<void(std::int64_t visitId)> checkout;

signals:
    void closeRequested();

private:
    bool mayOrSay(std::string_view right);
    void draw();
    QWidget* summary();
    QWidget* sessionRow(const Row& session);
    void afterAction(bool);
    HealthContext context_;
    std::int64_t planId_;
    std::optional<Row> plan_;
    Rows sessions_;
    int running_ = 0;
    QVBoxLayout* layout_ = nullptr;
};

// Shows the plan view in a 940 × 660 dialog; returns when it closes.
void openPhysioPlanView(QWidget* context, const HealthContext& health, std::int64_t planId);

// «الجلسات والخطط»: the sessions of one day and the plans by status.
class PhysioScreen : public QWidget {
    Q_OBJECT
public:
    explicit PhysioScreen(HealthContext context, QWidget* parent = nullptr);
    int running() const { return running_; }
    const std::string& day() const { return day_; }
    const std::optional<std::string>& planFilter() const { return filter_; }
    const Rows& daySessions() const { return daySessions_; }
    const Rows& plans() const { return plans_; }
    QString headerTitle() const;
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* newPlanButton() const { return newPlan_; }
    QWidget* dayList() const { return dayList_; }
    QWidget* planList() const { return planList_; }
    void reload();
    void setDay(const std::string& day);
    void setPlanFilter(const std::optional<std::string>& status);
    void newPlan();
    void recordFromDay(const Row& session);
    void openPlan(std::int64_t planId);

    // The new-plan flow, the plan view and the recording dialog; tests replace them.
    std::function<std::optional<std::int64_t>()> newPlanFlow;
    std::function<void(std::int64_t planId)> showPlan;
    std::function<bool(const PhysioSessionRef& session)> recordSession;

private:
    void draw();
    HealthContext context_;
    std::string day_;
    std::optional<std::string> filter_ = std::string("active");
    Rows daySessions_, plans_;
    int running_ = 0;
    QLabel* title_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* newPlan_ = nullptr;
    DatePickButton* dayButton_ = nullptr;
    QWidget *dayList_ = nullptr, *planList_ = nullptr;
    QVBoxLayout *dayRows_ = nullptr, *planRows_ = nullptr;
};

}  // namespace tesvar
