#pragma once
// «الموظفون»: the employees list with its status filter and search on one side and the file of the selected
// employee on the other, thin views over EmployeesListState and EmployeeFileState. Reads run on a worker; a
// read overtaken by a later one is dropped, and a failed read keeps what is shown.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "hr/state/employee_file_state.h"
#include "hr/state/employees_list_state.h"

class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace tesvar {

class DataTableView;
class EmptyStateView;

// The HR accounts set-up dialog as the list opens it: true when it saved the accounts. Until the set-up is
// built, the answer is "not saved".
using HrAccountsSetupDialog = std::function<bool(QWidget* context, const HrContext& hr)>;
HrAccountsSetupDialog setHrAccountsSetupDialog(HrAccountsSetupDialog dialog);

// The data tab: label and value cells of equal width, flowing in rows.
class EmployeeDataTab : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeDataTab(const std::vector<EmployeeDataCell>& cells, QWidget* parent = nullptr);
};

// The file of one employee: a titled panel with the tab strip over the page of the selected tab.
class EmployeeFileScreen : public QWidget {
    Q_OBJECT
public:
    EmployeeFileScreen(const HrContext& context, Employee employee, HrLookups lookups, QColor accent, int initialTab,
                       std::function<void(int)> onTabChanged, QWidget* parent = nullptr);
    EmployeeFileState& state() { return state_; }
    QTabBar* tabBar() const { return tabs_; }
    QWidget* currentPage() const { return page_; }
    // Called (from the event loop) when a tab changed what the employee's card or status shows.
    void setOnEmployeeChanged(std::function<void()> changed) { onEmployeeChanged_ = std::move(changed); }

private:
    void showTab(int position);
    void employeeChanged();
    EmployeeFileState state_;
    HrContext context_;
    HrLookups lookups_;
    QColor accent_;
    std::function<void(int)> onTabChanged_;
    std::function<void()> onEmployeeChanged_;
    QTabBar* tabs_ = nullptr;
    QVBoxLayout* pageHost_ = nullptr;
    QWidget* page_ = nullptr;
};

class EmployeesScreen : public QWidget {
    Q_OBJECT
public:
    explicit EmployeesScreen(HrContext context, QWidget* parent = nullptr);

    EmployeesListState& state() { return state_; }
    void reloadEmployees(std::optional<std::int64_t> select = std::nullopt);
    void openEmployeeCard(bool forSelected);
    void confirmDeleteEmployee();
    void openHrAccountsSetup();
    EmployeeFileScreen* file() const { return file_; }
    DataTableView* table() const { return table_; }

protected:
    // Offers the accounts' setup once the screen is first drawn.
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* actionBar();
    QWidget* listPane();
    QWidget* filePane();

    EmployeesListState state_;
    QColor accent_;
    QVBoxLayout* layout_;
    DataTableView* table_ = nullptr;
    EmployeeFileScreen* file_ = nullptr;
    bool prompted_ = false;
};

}  // namespace tesvar
