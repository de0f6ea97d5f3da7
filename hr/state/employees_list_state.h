#pragma once
// The state of the employees screen: the status filter and search text, the employees shown with the HR
// lookups, the selection, the counter that gives each employee file its identity, the remembered tab, and
// the rights of its buttons, asked again at every call. Loads carry a generation number: a load that another
// started after it has overtaken is dropped when it finishes, so the list always shows the latest filter.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

struct EmployeesLoad {
    HrLookups lookups;
    std::vector<Employee> employees;
};

class EmployeesListState {
public:
    static constexpr std::string_view kEmptyList = "لا موظفين — أضف موظفاً أو استوردهم من Excel";
    static constexpr std::string_view kNoSelection = "اختر موظفاً لعرض بطاقته";
    static constexpr std::string_view kSearchHint = "بحث بالاسم أو الرمز أو الهوية";
    static constexpr std::string_view kDeleted = "حُذف الموظف";

    explicit EmployeesListState(HrContext context);

    // A load: beginLoad gives its generation; fetch reads on a worker; finishLoad applies the result unless a
    // later load has begun meanwhile (false then, and nothing changes).
    LatestLoad::Ticket beginLoad();
    static EmployeesLoad fetch(const HrContext& context, const std::string& status, const std::string& search);
    bool finishLoad(LatestLoad::Ticket generation, EmployeesLoad load, std::optional<std::int64_t> select = std::nullopt);
    LatestLoad::Ticket generation() const { return loads_.latest(); }

    const std::string& statusFilter() const { return status_; }
    void setStatusFilter(std::optional<std::string> status) { status_ = status.value_or(""); }
    const std::string& searchText() const { return search_; }
    void setSearchText(std::string text) { search_ = std::move(text); }

    bool loading() const { return loading_; }
    const std::vector<Employee>& employees() const { return employees_; }
    const HrLookups& lookups() const { return lookups_; }
    const Employee* selected() const;
    void select(std::int64_t id);
    void clearSelection() { selectedId_.reset(); }
    std::uint64_t selectionCounter() const { return counter_; }
    // "emp-<id>-<counter>": a new identity rebuilds the employee file.
    std::string fileIdentity() const;
    int rememberedTab() const { return tab_; }
    void rememberTab(int tab) { tab_ = tab; }

    // "<n> موظف".
    std::string countText() const;
    // The status filter's entries: "الكل" (the empty code) and the employee statuses.
    static CodeTable statusFilterChoices();
    // Green for active, dark red for ended, amber for any other status.
    static std::string statusColor(const std::string& status);

    // The list itself is hr.view's: a screen built for a user without it shows the refusal and reads nothing.
    bool canView() const { return context_.allowed("hr.view"); }
    bool canCreate() const { return context_.allowed("hr.employees"); }
    bool canEdit() const { return canCreate() && selected() != nullptr; }
    bool canDelete() const { return canEdit(); }
    bool canSetUpAccounts() const { return context_.allowed("hr.settings"); }
    // The set-up is offered on opening to holders of hr.settings while acc.employees is blank.
    bool offersAccountsSetup() const;
    // "حذف الموظف «<name>»؟ لا يُحذف من له عقدٌ سارٍ أو قيود."
    std::string deleteQuestion() const;
    // Deletes the selected employee (worker thread); the refusal reaches the caller.
    static void deleteEmployee(const HrContext& context, std::int64_t id);
    void afterDelete() { selectedId_.reset(); }

    const HrContext& context() const { return context_; }

private:
    HrContext context_;
    std::string status_ = "active";
    std::string search_;
    std::vector<Employee> employees_;
    HrLookups lookups_;
    std::optional<std::int64_t> selectedId_;
    bool loading_ = true;
    std::uint64_t counter_ = 0;
    LatestLoad loads_;
    int tab_ = 0;
};

}  // namespace tesvar
