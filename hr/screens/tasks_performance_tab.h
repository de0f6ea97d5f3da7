#pragma once
// The employee file's tab «المهام والأداء»: his schedule assignments with the one in force today, his HR tasks
// with their steps, and his results per appraisal cycle. A thin view over TasksPerformanceTabState: it reads on
// a worker when made and after each of its actions (a step tick, cancelling an assignment).

#include <QColor>
#include <QWidget>

#include <cstdint>

#include "hr/file/tasks_performance_tab_state.h"

class QVBoxLayout;

namespace tesvar {

class TasksPerformanceTab : public QWidget {
    Q_OBJECT
public:
    TasksPerformanceTab(HrContext context, std::int64_t employeeId, QColor accent, QWidget* parent = nullptr);
    TasksPerformanceTabState& state() { return state_; }
    bool loaded() const { return loaded_; }
    void reload();
    void tickStep(const HrTask& task, std::int64_t stepId, bool done);
    void confirmCancelSchedule(const EmployeeScheduleAssignment& assignment);
    void endSchedule(const EmployeeScheduleAssignment& assignment);

private:
    void rebuild();
    TasksPerformanceTabState state_;
    QColor accent_;
    QVBoxLayout* layout_;
    bool loaded_ = false;
};

}  // namespace tesvar
