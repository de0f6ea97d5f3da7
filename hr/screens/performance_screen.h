#pragma once
// «الأداء والمهام»: the job-grade ladder, the appraisal summary of the chosen cycle and the HR tasks with their
// reminders, in three tabs over one PerformanceScreenState. A thin view: the reads run on a worker and a load
// overtaken by a later one is dropped. The tables are named (objectName) for the tests.

#include <QColor>
#include <QWidget>

#include <functional>

#include "hr/performance/performance_screen_state.h"

class QVBoxLayout;

namespace tesvar {

class PerformanceScreen : public QWidget {
    Q_OBJECT
public:
    // `tab`: 0 grades, 1 performance, 2 tasks.
    PerformanceScreen(HrContext context, int tab = 0, QWidget* parent = nullptr);
    PerformanceScreenState& state() { return state_; }
    void reload(std::function<void()> done = {});
    void showTab(int tab);
    int currentTab() const { return tab_; }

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
