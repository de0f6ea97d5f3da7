/*
 * Keeps one loaded snapshot of the organisation data and turns it into table cells, form defaults
 * and choice lists. The static fetch gathers a snapshot without touching the object, and apply or
 * fail then records the outcome. The row and choice methods read only that snapshot and run no
 * queries, so they show what was last applied. The static writes go through a service built for
 * the call and leave the snapshot alone; a change shows only after another fetch and apply.
 */
#include "hr/organisation/hr_settings_state.h"

#include "core/format/utf8.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

std::string dashWhenBlank(const std::optional<std::string>& text) {
    if (!text || utf8::trim(*text).empty()) return "—";
    return std::string(utf8::trim(*text));
}

std::string tick(bool on) { return on ? "✓" : "—"; }

}  // namespace

HrSettingsState::HrSettingsState(HrContext context) : context_(std::move(context)) {}

// Being static, it works on the given context alone and can run beside the object. An exception
// from one of the reads yields no partial data, since the result is handed over only at the end.
HrSettingsData HrSettingsState::fetch(const HrContext& context) {
    HrSettingsData data;
    OrganisationService org(context);
    data.departments = org.listDepartments();
    data.jobs = org.listJobs();
    data.payItems = PayService(context).listPayItems();
    data.headcountByJob = org.activeHeadcountByJob();
    data.lookups = loadHrLookups(context);
    data.headcountByDepartment = org.activeHeadcountByDepartment();
    return data;
}

// Replaces the whole snapshot at once and clears the error of an earlier failed load.
void HrSettingsState::apply(HrSettingsData data) {
    data_ = std::move(data);
    loading_ = false;
    loadError_.reset();
}

// The data applied earlier stays as it was; only the message is set.
void HrSettingsState::fail(std::string message) { loadError_ = std::move(message); }

// The order must match the cells pushed in departmentRows, which carry no column names; the same
// holds for the job and pay item headers and their rows.
const std::vector<std::string>& HrSettingsState::departmentHeaders() {
    static const std::vector<std::string> headers = {"الرمز", "الإدارة", "المدير", "مركز الكلفة", "الموظفون", "الحالة"};
    return headers;
}

const std::vector<std::string>& HrSettingsState::jobHeaders() {
    static const std::vector<std::string> headers = {"الرمز", "المسمى", "المهنة في قوى", "الإدارة", "الملاك", "المشغول", "الشاغر", "للسعوديين"};
    return headers;
}

const std::vector<std::string>& HrSettingsState::payItemHeaders() {
    static const std::vector<std::string> headers = {"الرمز", "البند", "النوع", "التأمينات", "نهاية الخدمة", "الإجازة", "الغياب", "مدد", "الحالة"};
    return headers;
}

std::vector<HrCellRow> HrSettingsState::departmentRows() const {
    std::vector<HrCellRow> rows;
    for (const Department& d : data_.departments) {
        // The map holds only departments with at least one active employee, so a missing key is
        // shown as 0, as is a department without an id.
        const auto count = d.id ? data_.headcountByDepartment.find(*d.id) : data_.headcountByDepartment.end();
        rows.push_back({{d.code},
                        {departmentPath(data_.departments, d)},
                        {dashWhenBlank(nameOf(data_.lookups.employees, d.manager_id))},
                        {dashWhenBlank(nameOf(data_.lookups.costCenters, d.cost_center_id))},
                        {std::to_string(count == data_.headcountByDepartment.end() ? 0 : count->second)},
                        {d.is_active ? "فعّالة" : "موقوفة"}});
    }
    return rows;
}

std::vector<HrCellRow> HrSettingsState::jobRows() const {
    std::vector<HrCellRow> rows;
    for (const Job& j : data_.jobs) {
        const auto count = j.id ? data_.headcountByJob.find(*j.id) : data_.headcountByJob.end();
        const std::int64_t occupied = count == data_.headcountByJob.end() ? 0 : count->second;
        const JobStaffing staffing = jobStaffing(j, occupied);
        // Only the vacancy cell stands out: a job with a headcount of 5 and 7 active employees
        // shows -2 there, bold and in the overstaffed colour.
        HrCell vacancy{staffing.vacancy};
        if (staffing.overstaffed) {
            vacancy.color = kOverstaffedColor;
            vacancy.bold = true;
        }
        rows.push_back({{j.code},
                        {j.name},
                        {textOrDash(j.occupation)},
                        {textOrDash(nameOf(data_.lookups.departments, j.department_id))},
                        {staffing.headcount},
                        {std::to_string(occupied)},
                        vacancy,
                        {tick(j.saudi_only)}});
    }
    return rows;
}

std::vector<HrCellRow> HrSettingsState::payItemRows(bool english) const {
    std::vector<HrCellRow> rows;
    for (const PayItem& p : data_.payItems) {
        // A code without a label in mudadFieldLabels is shown as it is stored.
        std::string mudad = p.mudad_field;
        for (const auto& [code, label] : mudadFieldLabels())
            if (code == p.mudad_field) mudad = label;
        rows.push_back({{p.code},
                        {english && p.name_en ? *p.name_en : p.name},
                        {p.kind == "earning" ? "استحقاق" : "استقطاع"},
                        {tick(p.in_gosi)},
                        {tick(p.in_eos)},
                        {tick(p.in_leave_pay)},
                        {tick(p.in_absence)},
                        {mudad},
                        {p.is_active ? "فعّال" : "موقوف"}});
    }
    return rows;
}

// The code is only a proposal and reserves nothing. The caller keeps it and passes it to
// saveDepartment as proposedCode, which is how an untouched code is told from a typed one.
Department HrSettingsState::newDepartment() {
    Department d;
    d.code = OrganisationService(context_).nextHrCode(false);
    return d;
}

Job HrSettingsState::newJob() {
    Job j;
    j.code = OrganisationService(context_).nextHrCode(true);
    return j;
}

// The place in the order comes from the loaded snapshot, not from a query: with 12 items loaded
// the new one gets 13.
PayItem HrSettingsState::newPayItem() const {
    PayItem item;
    item.sort = static_cast<std::int64_t>(data_.payItems.size()) + 1;
    return item;
}

// The id is needed as well as the code: a new item is not locked even if it is given a contract
// item's code.
bool HrSettingsState::payItemLocked(const PayItem& item) { return item.id && isContractPayItemCode(item.code); }

// Only the edited department itself is left out. Those below it stay in the list, and
// OrganisationService::saveDepartment refuses them when the save would close a loop.
IdNames HrSettingsState::parentChoices(const std::optional<std::int64_t>& edited) const {
    IdNames out;
    for (const Department& d : data_.departments)
        if (d.id && (!edited || *d.id != *edited)) out.emplace_back(*d.id, departmentPath(data_.departments, d));
    return out;
}

IdNames HrSettingsState::departmentChoices() const { return parentChoices(std::nullopt); }

std::int64_t HrSettingsState::saveDepartment(const HrContext& context, Department& department, const std::string& proposedCode) {
    // The code proposed when the form opened is drawn again inside the save: another device may have given it
    // meanwhile. A code the user typed is kept as typed.
    if ((!department.id || *department.id == 0) && !proposedCode.empty() && std::string(utf8::trim(department.code)) == proposedCode) {
        // The code must be blank here, because saveDepartmentWithNextCode draws a number only for
        // a blank code and would save any other as given. If 07 was proposed and another device
        // has used it since, the save can take 08.
        department.code.clear();
        return OrganisationService(context).saveDepartmentWithNextCode(department);
    }
    return OrganisationService(context).saveDepartment(department);
}

std::int64_t HrSettingsState::saveJob(const HrContext& context, Job& job, const std::string& proposedCode) {
    // The same test as for departments: a new job, a proposal that was given, and a code that
    // still equals it after trimming. An empty proposedCode always leads to the plain save.
    if ((!job.id || *job.id == 0) && !proposedCode.empty() && std::string(utf8::trim(job.code)) == proposedCode) {
        job.code.clear();
        return OrganisationService(context).saveJobWithNextCode(job);
    }
    return OrganisationService(context).saveJob(job);
}

std::int64_t HrSettingsState::savePayItem(const HrContext& context, PayItem& item) { return PayService(context).savePayItem(item); }

// The service refuses while employees or child departments still refer to the department, so the
// caller must expect a ValidationError.
void HrSettingsState::deleteDepartment(const HrContext& context, std::int64_t id) { OrganisationService(context).deleteDepartment(id); }

void HrSettingsState::deleteJob(const HrContext& context, std::int64_t id) { OrganisationService(context).deleteJob(id); }


std::vector<HrAccountRow> HrSettingsState::accountRows(const HrContext& context) { return HrAccountsService(context).listHrAccountRows(); }

HrAccountsSetupResult HrSettingsState::runAccountsSetup(const HrContext& context, const std::vector<HrAccountRow>& rows,
                                                        const std::function<void(const std::map<std::string, std::string>&)>& onSettingsStored) {
    return HrAccountsService(context).runSetup(rows, onSettingsStored);
}

}  // namespace tesvar
