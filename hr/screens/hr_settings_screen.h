#pragma once
// «الهيكل التنظيمي»: the departments, the jobs with their headcount and the pay items, each in its tab, a thin
// view over HrSettingsState. The reads run on a worker; every save and delete runs there too and reloads the
// screen when it succeeds, or shows its message when it fails.

#include <QColor>
#include <QWidget>

#include <memory>

#include "hr/organisation/hr_settings_state.h"

class QTabWidget;
class QVBoxLayout;

namespace tesvar {

class HrSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit HrSettingsScreen(HrContext context, QWidget* parent = nullptr);
    HrSettingsState& state() { return state_; }
    QTabWidget* tabs() const { return tabs_; }
    void reload();

    void editDepartment(std::optional<Department> department);
    void editJob(std::optional<Job> job);
    void editPayItem(std::optional<PayItem> item);

private:
    void rebuild();
    QWidget* departmentsTab();
    QWidget* jobsTab();
    QWidget* payItemsTab();
    QWidget* panel(const std::string& title, const std::string& noun, std::function<void()> onAdd, QWidget* content);
    // Runs the work on a worker; reloads on success, shows the message on failure.
    void runSettingsAction(std::function<void()> work);

    HrSettingsState state_;
    QColor accent_;
    QVBoxLayout* layout_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    int currentTab_ = 0;
};

}  // namespace tesvar
