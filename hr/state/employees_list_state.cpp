/*
 * Keeps the employees list and its selection in step across loads. A load runs from beginLoad
 * through fetch, which touches no member, to finishLoad, which drops an overtaken result and
 * otherwise replaces lookups and employees together and looks the selected id up again. The
 * selection is held as an id, not a pointer, so it can outlive the replaced list; selected()
 * resolves it in the current one.
 */
#include "hr/state/employees_list_state.h"

#include "core/format/counted.h"
#include "core/format/utf8.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

EmployeesListState::EmployeesListState(HrContext context) : context_(std::move(context)) {}

LatestLoad::Ticket EmployeesListState::beginLoad() { return loads_.begin(); }

EmployeesLoad EmployeesListState::fetch(const HrContext& context, const std::string& status, const std::string& search) {
    EmployeesLoad load;
    load.lookups = loadHrLookups(context);
    load.employees = HrRepository(context).searchEmployees(status, search);
    return load;
}

bool EmployeesListState::finishLoad(LatestLoad::Ticket generation, EmployeesLoad load, std::optional<std::int64_t> select) {
    if (!loads_.isLatest(generation)) return false;  // overtaken by a later load
    lookups_ = std::move(load.lookups);
    employees_ = std::move(load.employees);
    loading_ = false;
    // An id passed by the caller wins over the old selection. Either one survives only if the new
    // list holds it, so an employee the filter leaves out is deselected.
    const std::optional<std::int64_t> wanted = select ? select : selectedId_;
    selectedId_.reset();
    if (wanted)
        for (const Employee& e : employees_)
            if (e.id == wanted) {
                selectedId_ = wanted;
                break;
            }
    // Counts even when the same employee stays selected: "emp-7-3" becomes "emp-7-4", so his file
    // is rebuilt from the fresh row.
    ++counter_;
    return true;
}

// The pointer leads into employees_, so it must not be kept past the next finishLoad.
const Employee* EmployeesListState::selected() const {
    if (!selectedId_) return nullptr;
    for (const Employee& e : employees_)
        if (e.id == selectedId_) return &e;
    return nullptr;
}

void EmployeesListState::select(std::int64_t id) {
    selectedId_ = id;
    ++counter_;
}

std::string EmployeesListState::fileIdentity() const {
    const Employee* e = selected();
    return "emp-" + (e && e->id ? std::to_string(*e->id) : std::string()) + "-" + std::to_string(counter_);
}

std::string EmployeesListState::countText() const {
    return tesvar::countText(static_cast<std::int64_t>(employees_.size()), kEmployeesNoun);
}

CodeTable EmployeesListState::statusFilterChoices() {
    CodeTable out{{"", "الكل"}};
    for (const auto& entry : employeeStatusLabels()) out.push_back(entry);
    return out;
}

std::string EmployeesListState::statusColor(const std::string& status) {
    if (status == "active") return "#1B6E4B";
    if (status == "ended") return std::string(kExpiredColor);
    return std::string(kExpiringSoonColor);
}

bool EmployeesListState::offersAccountsSetup() const {
    // Trimmed, so a setting of spaces alone counts as blank.
    return context_.allowed("hr.settings") && utf8::trim(context_.settingOr("acc.employees")).empty();
}

std::string EmployeesListState::deleteQuestion() const {
    const Employee* e = selected();
    return "حذف الموظف «" + (e ? e->name : std::string()) + "»؟ لا يُحذف من له عقدٌ سارٍ أو قيود.";
}

void EmployeesListState::deleteEmployee(const HrContext& context, std::int64_t id) {
    HrRepository(context).deleteEmployee(id);
}

}  // namespace tesvar
