#pragma once
// «الدوام»: the working-time set-up in four tabs over one ShiftsScreenState — shifts, work schedules, official
// holidays, and the employees with their schedules beside the coming days' exceptions — with the editor of
// each. A thin view: the rules, texts and actions are the state's; every action runs on a worker and reloads
// all lists when it succeeds. The tables and buttons are named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include "hr/attendance/shifts_screen_state.h"

class QTabBar;
class QVBoxLayout;

namespace tesvar {

class ShiftsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ShiftsScreen(HrContext context, QWidget* parent = nullptr);
    ShiftsScreenState& state() { return state_; }
    // Reads everything again (on a worker); `done` runs on the UI thread once the lists are shown.
    void reload(std::function<void()> done = {});
    void showTab(int tab);

    // The editors and actions, also reached by the tests.
    void editShift(std::optional<WorkShift> shift);
    void editSchedule(std::optional<WorkSchedule> schedule);
    void editHoliday(std::optional<Holiday> holiday);
    void openAssignDialog();
    void openExceptionDialog();
    void addFixedHolidays();

private:
    void rebuild();
    QWidget* tabPage();
    QWidget* shiftsTab();
    QWidget* schedulesTab();
    QWidget* holidaysTab();
    QWidget* assignmentsTab();
    QWidget* addButton(const std::string& label, std::function<void()> action, const char* name);
    // Runs a worker action returning its toast text; reloads after success.
    void runAndReload(std::function<std::string()> action);
    void confirmAndRun(const std::string& question, std::function<std::string()> action);

    ShiftsScreenState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace tesvar
