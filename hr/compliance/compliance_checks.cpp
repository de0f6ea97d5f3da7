/*
 * Collects the problems found today among active employees and company documents, sorted into a
 * fixed set of groups. Contracts, medical cover and pay amounts are first loaded into lookups
 * keyed by employee, so the single pass over the employees needs no query of its own. Each test
 * files its finding under a group index, and one employee can appear in several groups. Company
 * documents are added last, without an employee. A group with no findings is still returned, with
 * an empty list.
 */
#include "hr/compliance/compliance_checks.h"

#include <cmath>
#include <set>
#include <utility>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/compliance/company_docs.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {
namespace {

struct ComplianceGroupText {
    const char* key;
    const char* title;
    const char* hint;
};

constexpr ComplianceGroupText kComplianceGroups[] = {
    {"contract", "موظف بلا عقد سارٍ", "أنشئ عقده وفعّله من بطاقته — منه يُكتب أجره"},
    {"qiwa", "عقد غير موثَّق في قوى", "منذ 15 أبريل 2026 لا يُحسب في التوطين إلا من وُثّق عقده"},
    {"gosi", "غير مسجَّل في التأمينات", "سجّله في التأمينات الاجتماعية"},
    {"id", "رقم هوية ناقص أو خاطئ", "يُرفض به ملف مدد والتأمينات"},
    {"id_expired", "هوية أو إقامة منتهية", "جدّدها وأدخل الوثيقة الجديدة"},
    {"iban", "آيبان ناقص أو خاطئ", "لموظفٍ يُصرف له بالتحويل"},
    {"medical", "بلا تأمين طبي سارٍ", "أدخل وثيقة التأمين الطبي بتاريخها"},
    {"wage", "أجر يخالف بند الأجر في العقد", "الأساسي والسكن في المسير يُطابَقان بعقد قوى"},
    {"probation", "فترة تجريبية فوق 180 يوماً", "المادة 53"},
    {"account", "موظف بلا حساب", "اضبط حساب «ذمم الموظفين» من معالج الإعداد فتُفتح حساباتهم"},
    {"company_docs", "وثيقة منشأة منتهية", "جدّدها وأدخلها بتاريخها"},
};

// These values index the groups built from kComplianceGroups, so both lists must keep the same
// order and length. A row added to or moved in only one of them would file findings under the
// wrong title.
enum ComplianceGroupIndex { cgContract, cgQiwa, cgGosi, cgId, cgIdExpired, cgIban, cgMedical, cgWage, cgProbation, cgAccount, cgCompanyDocs };

}  // namespace

std::map<std::int64_t, EmploymentContract> listActiveContracts(const HrContext& context) {
    std::map<std::int64_t, EmploymentContract> out;
    // Keyed by employee: if two contracts came back for the same one, the one read last would
    // stay.
    for (EmploymentContract& c : ContractService(context).listActiveContracts()) out.insert_or_assign(c.employee_id, std::move(c));
    return out;
}

std::vector<ComplianceIssueGroup> listComplianceIssues(const HrContext& context) {
    std::vector<ComplianceIssueGroup> groups;
    for (const ComplianceGroupText& g : kComplianceGroups) groups.push_back({g.key, g.title, g.hint, {}});
    // Taken once, so that every test below measures against the same day even if the run crosses
    // midnight.
    const std::string today = context.today();
    DataGateway& db = context.db();

    std::vector<Employee> employees;
    for (const Row& row : db.query("SELECT * FROM hr_employees WHERE status = 'active' ORDER BY code")) employees.push_back(employeeFromRow(row));
    const std::map<std::int64_t, EmploymentContract> contracts = listActiveContracts(context);
    std::set<std::int64_t> insured;
    // Cover that ends today still counts, while a document without an expiry date fails the
    // comparison and does not. Policies of dependents are left out because they do not insure the
    // employee.
    for (const Row& row : db.query("SELECT DISTINCT employee_id FROM hr_documents WHERE kind = 'medical' AND dependent_id IS NULL "
                                   "AND expiry_date >= ?",
                                   {today}))
        insured.insert(row.integer("employee_id"));
    // Per employee and item code the amount read last, valid_from order.
    std::map<std::pair<std::int64_t, std::string>, double> inForce;
    // Rows come oldest first and each overwrites the one before, so the newest amount already in
    // force remains. BASIC 4000 from January and 5000 from June give 5000 in July; on equal dates
    // the higher id wins, and amounts that start after today are not read.
    for (const Row& row : db.query("SELECT p.employee_id, i.code, p.amount FROM hr_emp_pay p JOIN hr_pay_items i ON i.id = p.item_id "
                                   "WHERE p.valid_from <= ? ORDER BY p.valid_from, p.id",
                                   {today}))
        inForce[{row.integer("employee_id"), row.text("code")}] = row.number("amount");

    for (const Employee& e : employees) {
        const std::int64_t id = e.id.value_or(0);
        const std::string label = e.code + " — " + e.name;
        // Captures this employee's id and label, so each test passes only its group and the value
        // to show.
        auto add = [&](int group, std::string value) { groups[group].findings.push_back({std::move(value), id, label}); };
        const auto contract = contracts.find(id);
        const bool hasContract = contract != contracts.end();
        if (!hasContract) add(cgContract, "");
        // A missing number is checked as empty text, and the returned problem text itself becomes
        // the finding's value.
        if (std::optional<std::string> problem = validateIdNumber(e.id_number.value_or(""), e.id_type)) add(cgId, *problem);
        // Text comparison follows the calendar for year-first dates. An identity that expires
        // today is not reported yet, nor is one without a date.
        if (e.id_expiry && !e.id_expiry->empty() && *e.id_expiry < today) add(cgIdExpired, *e.id_expiry);
        // Tested only for employees paid through the bank and flagged in_mudad; the finding shows
        // the stored IBAN, empty when there is none.
        if (e.pay_method == "bank" && e.in_mudad && !isValidSaudiIban(e.iban.value_or(""))) add(cgIban, e.iban.value_or(""));
        if (!e.account_id) add(cgAccount, "");
        if (!insured.count(id)) add(cgMedical, "");
        if (hasContract) {
            const EmploymentContract& c = contract->second;
            // The extension counts towards the limit: 90 + 90 = 180 passes, 120 + 61 = 181 is
            // reported.
            if (c.probation_days + c.probation_ext > 180) add(cgProbation, std::to_string(c.probation_days + c.probation_ext));
            const std::pair<const char*, double> wageItems[] = {{"BASIC", c.basic}, {"HOUSING", c.housing}};
            const char* wageLabels[] = {"الأساسي", "السكن"};
            for (int i = 0; i < 2; ++i) {
                const auto pay = inForce.find({id, wageItems[i].first});
                // An item with no pay row in force counts as 0. A contract without housing
                // therefore agrees with a missing HOUSING row, while a contract housing of 1000 is
                // reported as 0 against 1000.
                const double amount = pay == inForce.end() ? 0.0 : pay->second;
                if (!sameAmount(amount, wageItems[i].second))
                    add(cgWage, std::string(wageLabels[i]) + " " + formatAmount(amount) + " ≠ " + formatAmount(wageItems[i].second));
            }
            // Stands inside the contract branch, so an employee without an active contract is
            // listed under the missing contract and not here as well. An absent status counts as
            // not authenticated.
            if (e.in_qiwa && c.qiwa_status.value_or("") != "authenticated")
                add(cgQiwa, codeLabel(qiwaStatusLabels(), c.qiwa_status.value_or("")));
        }
        // Needs no contract, unlike the test above; employees whose scheme is "none" are left out.
        if (e.in_gosi && e.gosi_scheme != "none" && e.gosi_status.value_or("") != "registered")
            add(cgGosi, codeLabel(gosiStatusLabels(), e.gosi_status.value_or("")));
    }
    HrRepository repository(context);
    // Only the latest document per key is tested, so an expired one that has been renewed under
    // the same kind, branch and name raises nothing. The expiry is read without a check because
    // latestCompanyDocs returns dated documents only.
    for (const CompanyDocument& d : latestCompanyDocs(repository))
        if (*d.expiry_date < today) groups[cgCompanyDocs].findings.push_back({*d.expiry_date, std::nullopt, companyDocTitle(d)});
    return groups;
}

}  // namespace tesvar
