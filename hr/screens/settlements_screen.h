#pragma once
// «نهاية الخدمة والمخالصات» (SettlementsScreen): two tabs, the final settlements (list, editor, figures and
// action strip) and the monthly provisions (month choice, the employees' liabilities, the posted months).
// Without hr.salary only the notice shows. Every action goes through the settlement or provision service,
// which tests the rights again, and shows its outcome as a toast. Widgets are named for the tests.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/settlements/settlements_screen_state.h"

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class PrintPreviewDialog;

inline constexpr std::string_view kSettlementsNeedSalaryRight = "نهاية الخدمة تحتاج صلاحية «رؤية الرواتب»";

// The detail pane's heading: "مخالصة", the number (or that it is not saved yet), the employee and the status,
// in the interface language.
std::string settlementHeadingText(const Settlement& settlement, const std::optional<Employee>& employee);

// Opens the HR accounts set-up; true when it saved.
using SettlementAccountsSetup = std::function<bool(QWidget* context, const HrContext& hr)>;

class SettlementsScreen : public QWidget {
    Q_OBJECT
public:
    SettlementsScreen(HrContext context, SettlementAccountsSetup accountsSetup = {}, int tab = 0, QWidget* parent = nullptr);

    void reload(std::optional<std::int64_t> selectId = std::nullopt);
    void openSettlement(const Settlement& settlement);
    // The end date typed into the editor, as its listener sees it.
    void endDateEdited(const std::string& text);
    void recompute(bool resetNotice);
    void choosePeriod(const std::string& period);
    // Runs a button of the settlements' strip or the provisions' tool row by its label.
    void press(const std::string& label);
    QDialog* newSettlementDialog();
    QDialog* payDialog();
    // «ترحيل»: asks the posting date (the end date at first), then saves and posts; a refusal keeps it open.
    QDialog* postDialog();
    // Ticks or unticks an entry of the checklist ticked by hand; a saved settlement stores it at once.
    void toggleClearanceItem(const std::string& key, bool ticked);
    // «طباعة»: the final clearance in the print preview.
    PrintPreviewDialog* printSettlement();
    // Takes the editor's amounts and notes into the open settlement.
    void applyForm();
    void setConfirm(std::function<bool(const std::string&)> confirm) { confirm_ = std::move(confirm); }
    // A new settlement never saved, or the open one's edits as typed against what the file holds, keep the
    // tab (closing, reloading, signing out) until the user leaves them.
    Q_INVOKABLE bool hasUnsavedChanges() const;
    Q_INVOKABLE bool confirmLeave();

    const std::optional<Settlement>& open() const { return state_.open(); }
    const std::vector<Settlement>& settlements() const { return state_.settlements(); }
    const std::vector<ProvisionRow>& provisionRows() const { return state_.provisionRows(); }
    const std::string& period() const { return state_.period(); }
    const std::string& lastToast() const { return lastToast_; }
    const std::vector<ClearanceItem>& checklist() const { return state_.checklist(); }
    bool canEdit() const;

private:
    void rebuild();
    QWidget* settlementsTab();
    QWidget* provisionsTab();
    QWidget* settlementListTile(const Settlement& settlement) const;
    QWidget* settlementDataForm();
    QWidget* settlementFiguresPanel() const;
    QWidget* settlementChecklistPanel();
    QHBoxLayout* settlementActionStrip();
    // Runs the action with the busy flag, shows its outcome and reloads; false when it was refused.
    bool act(const std::function<std::optional<std::int64_t>()>& action, const std::string& success);
    void provisionAct(const std::function<void()>& action, const std::string& success);
    bool confirm(const std::string& question);
    // The editor's typed amounts and notes written into a settlement, with its net.
    void typedInto(Settlement& settlement) const;
    // The mark of the open settlement as the editor now shows it, typed texts not yet taken included.
    std::string shownMark() const;
    // Takes the mark of the open settlement as the file holds it, once it is read and shown.
    void markSaved();
    void toast(const std::string& text, bool error);
    bool allowed(std::string_view key) const { return context_.allowed(key); }

    HrContext context_;
    SettlementsScreenState state_;
    SettlementAccountsSetup accountsSetup_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    int tab_ = 0;
    // The editor's text fields of the settlement shown now; gone once the editor is rebuilt.
    QPointer<QLineEdit> extraEdit_, extraNoteEdit_, otherDedEdit_, otherDedNoteEdit_, noteEdit_, endEdit_, noticeDaysEdit_;
    std::string savedMark_;
    bool loading_ = false;
    bool busy_ = false;
    std::function<bool(const std::string&)> confirm_;
    std::string lastToast_;
};

}  // namespace tesvar
