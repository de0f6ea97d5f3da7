#pragma once
// The state of the employee file: its tabs (the pay tab only for holders of hr.salary, asked once for the
// file's life), the tab it opens on, the cells of the data tab, and a load generation for what its tabs read:
// a read begun before a newer one is dropped when it finishes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

// One label and value cell of the data tab; the value in its colour when one is given.
struct EmployeeDataCell {
    std::string label;
    std::string value;
    std::optional<std::string> color = std::nullopt;
    bool operator==(const EmployeeDataCell&) const = default;
};

class EmployeeFileState {
public:
    static constexpr std::string_view kNoAccount = "بلا حساب — اضبط «إعداد الحسابات»";

    EmployeeFileState(const HrContext& context, Employee employee, HrLookups lookups, int initialTab);

    bool payVisible() const { return payVisible_; }
    int tabCount() const { return payVisible_ ? 10 : 9; }
    // The titles in order, without "الأجر" when the pay tab is hidden.
    std::vector<std::string> tabTitles() const;
    int currentTab() const { return current_; }
    void setCurrentTab(int tab);
    std::string title() const { return employee_.code + " — " + employee_.name; }
    const Employee& employee() const { return employee_; }

    std::vector<EmployeeDataCell> dataCells() const;

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    bool isLatest(LatestLoad::Ticket generation) const { return loads_.isLatest(generation); }

private:
    Employee employee_;
    HrLookups lookups_;
    std::string today_;
    bool payVisible_;
    int current_ = 0;
    LatestLoad loads_;
};

}  // namespace tesvar
