#pragma once
// «الأداء والمهام»: the job-grade ladder, the appraisal of the chosen cycle and the HR tasks with their
// reminders, in three tabs over one PerformanceScreenState. A thin view: the reads run on a worker and a load
// overtaken by a later one is dropped; every change runs on a worker, shows its refusal as an error toast and
// reloads the whole screen on success. The tables and buttons are named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "hr/performance/performance_screen_state.h"

class QVBoxLayout;

namespace tesvar {

class PerformancePlanDialog;
class HrTaskDialog;

class PerformanceScreen : public QWidget {
    Q_OBJECT
public:
    // `tab`: 0 grades, 1 performance, 2 tasks.
    PerformanceScreen(HrContext context, int tab = 0, QWidget* parent = nullptr);
    PerformanceScreenState& state() { return state_; }
    const HrContext& context() const { return context_; }
    QColor accent() const { return accent_; }
    void reload(std::function<void()> done = {});
    void showTab(int tab);
    int currentTab() const { return tab_; }

    // Runs a change on a worker: a refusal becomes an error toast and nothing reloads; a success shows the
    // text (when given), runs `after` and reloads the screen.
    void runAndReload(std::function<void()> work, std::string successText = {}, std::function<void()> after = {});

    // The grades tab.
    void openGradeEditor(std::optional<JobGrade> grade);
    void confirmDeleteGrade(const JobGrade& grade);
    void toggleLadderEmployee(std::int64_t employeeId);
    void openAssignGradeDialog();
    // The performance tab.
    void chooseCycle(std::int64_t cycleId);
    void openCycleEditor(std::optional<PerformanceCycle> cycle);
    void openStandardGoalsDialog();
    void confirmCloseCycle();
    PerformancePlanDialog* openPerformancePlan(std::int64_t employeeId, const std::string& employeeName);
    // The tasks tab.
    void setOpenOnly(bool on);
    HrTaskDialog* openHrTaskDetails(const HrTask& task);
    void openHrTaskEditor(std::optional<HrTask> task);
    void confirmDeleteTask(const HrTask& task);

    std::optional<PerformanceCycle> selectedCycleRecord() const;

private:
    void rebuild();
    QWidget* gradesTab();
    QWidget* performanceTab();
    QWidget* tasksTab();

    HrContext context_;
    PerformanceScreenState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    int tab_ = 0;
};

}  // namespace tesvar
