#pragma once
// The employee card: a modal dialog over EmployeeCardState in four tabs (basic, identity, work, pay and
// government bodies). It reads the employee afresh when it opens (a progress box until then), draws the
// state's fields and rules, and stays open with everything typed until the save succeeds.

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

#include "hr/state/employee_card_state.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class EmployeeCardEditor : public QDialog {
    Q_OBJECT
public:
    EmployeeCardEditor(HrContext context, std::optional<std::int64_t> employeeId, QColor accent, QWidget* parent = nullptr);

    EmployeeCardState& state() { return *state_; }
    // The saved employee's id once the save succeeded.
    std::optional<std::int64_t> savedId() const { return savedId_; }
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* saveButton() const { return save_; }
    // Rebuilds the pages from the state (after a choice), staying on the same tab.
    void rebuild();
    void save();

private:
    void load();
    QWidget* basicPage();
    QWidget* identityPage();
    QWidget* workPage();
    QWidget* payPage();

    HrContext context_;
    std::unique_ptr<EmployeeCardState> state_;
    QColor accent_;
    std::optional<std::int64_t> savedId_;
    QVBoxLayout* layout_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// Opens the card over the context's window; `onSaved` gets the id after a save.
EmployeeCardEditor* openEmployeeCardEditor(QWidget* context, const HrContext& hr, std::optional<std::int64_t> employeeId,
                                           QColor accent, std::function<void(std::int64_t)> onSaved);

}  // namespace tesvar
