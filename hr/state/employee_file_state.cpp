/*
 * Turns one employee and the HR lookups into what his file shows: a row of tabs and the label and
 * value cells of the data tab. The right to see pay and today's date are read from the context
 * once, in the constructor, and the later calls work from those copies. That right decides both
 * the tab titles and the range setCurrentTab accepts, so the two must agree.
 */
#include "hr/state/employee_file_state.h"

#include <algorithm>

#include "hr/records/hr_rules.h"

namespace tesvar {

EmployeeFileState::EmployeeFileState(const HrContext& context, Employee employee, HrLookups lookups, int initialTab)
    : employee_(std::move(employee)),
      lookups_(std::move(lookups)),
      today_(context.today()),
      payVisible_(context.allowed("hr.salary")) {
    // Runs after payVisible_ is set, since the clamp asks tabCount: without the pay tab, an
    // initialTab of 9 becomes 8.
    setCurrentTab(initialTab);
}

// Must yield tabCount titles: 2 + 1 + 7 = 10 with pay, 9 without. The tabs after pay move down one
// index when it is hidden.
std::vector<std::string> EmployeeFileState::tabTitles() const {
    std::vector<std::string> titles{"البيانات", "العقود"};
    if (payVisible_) titles.emplace_back("الأجر");
    for (const char* t : {"الوثائق", "المعالون", "العُهد", "التجربة", "التواصل والإثباتات", "الجهات الحكومية", "المهام والأداء"})
        titles.emplace_back(t);
    return titles;
}

void EmployeeFileState::setCurrentTab(int tab) { current_ = std::clamp(tab, 0, tabCount() - 1); }

// The bank shown is the one ibanBankName reads from the IBAN; the stored bank_code stands in when
// there is no IBAN or it names no bank.
std::vector<EmployeeDataCell> EmployeeFileState::dataCells() const {
    const Employee& e = employee_;
    std::vector<EmployeeDataCell> cells{
        {"الاسم بالإنجليزية", textOrDash(e.name_en)},
        {"الجنسية", isSaudiEmployee(e) ? std::string("سعودي") : e.nationality},
        {codeLabel(idKindLabels(), e.id_type), textOrDash(e.id_number)},
        {"انتهاء الهوية", textOrDash(e.id_expiry), expiryColor(e.id_expiry, today_)},
        {"الجواز", textOrDash(e.passport_no)},
        {"انتهاء الجواز", textOrDash(e.passport_expiry), expiryColor(e.passport_expiry, today_)},
        {"تاريخ المباشرة", textOrDash(e.join_date)},
        {"الفرع", textOrDash(nameOf(lookups_.branches, e.branch_id))},
        {"الإدارة", textOrDash(nameOf(lookups_.departments, e.department_id))},
        {"الوظيفة", textOrDash(nameOf(lookups_.jobs, e.job_id))},
        {"المدير المباشر", textOrDash(nameOf(lookups_.employees, e.manager_id))},
        {"الجوال", textOrDash(e.mobile)},
        {"رقم البصمة", employeeDevicePin(e)},
        {"طريقة الصرف", codeLabel(payMethodLabels(), e.pay_method)},
        {"الآيبان", textOrDash(e.iban)},
        {"البنك", textOrDash(e.iban && ibanBankName(*e.iban) ? ibanBankName(*e.iban) : e.bank_code)},
        {"التأمينات", codeLabel(gosiStatusLabels(), e.gosi_status.value_or(""))},
        {"قوى", codeLabel(qiwaStatusLabels(), e.qiwa_status.value_or(""))},
        {"الحالة", codeLabel(employeeStatusLabels(), e.status)}};
    if (e.end_date) cells.push_back({"انتهاء الخدمة", *e.end_date});
    cells.push_back({"الحساب", e.account_id ? std::string("✓") : std::string(kNoAccount)});
    return cells;
}

}  // namespace tesvar
