#pragma once
// The HR data service of the employee record: the generic save of an HR row, the code check, the search and
// next code of employees, the employee's save with his own ledger account, and his deletion. Every call reads
// the database again; nothing is cached. Every writing call tests its HR right first (context.requireRight) and
// refuses with ValidationError; a failing statement passes the gateway's DbException up unchanged.
//
// No call writes an identity number, passport number, IBAN or pay figure to the program log or into an audit
// text: the audit details name such a field ("الآيبان: عُدِّل") without its value.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/schema/statement_builders.h"
#include "hr/attendance/attendance_records.h"
#include "hr/common/hr_context.h"
#include "hr/performance/performance_repository.h"
#include "hr/records/employee.h"
#include "hr/records/hr_tables.h"

namespace tesvar {

// Id → display text, in the order the read gave.
using IdNames = std::vector<std::pair<std::int64_t, std::string>>;
// The name of an id in the list, or none.
std::optional<std::string> nameOf(const IdNames& names, std::optional<std::int64_t> id);

struct HrLookups {
    IdNames departments;  // every department by code, active or not
    IdNames jobs;         // every job by code
    IdNames branches;     // the user's branches by code: name, or code when the name is empty
    IdNames costCenters;  // "code — name" by code
    IdNames employees;    // every employee not ended, by name
};

// The five lookups, read one after the other. DbException "لا يوجد اتصال بقاعدة البيانات" without a database,
// also when the gateway goes away between two reads.
HrLookups loadHrLookups(const HrContext& context);

// The job grades of the card: active ones, and the employee's own grade also when inactive, as
// "level · name", ordered by level and code.
IdNames loadGradeChoices(const HrContext& context, std::optional<std::int64_t> ownGrade);

// The audit details of an employee save: "code name" for a new employee; otherwise the changed fields joined
// with " · " ("الإدارة: المبيعات ← المالية · أجر التأمينات: عُدِّل"), none when nothing of them changed. The ID
// number, the IBAN and the GOSI wage are named, never shown. The department, job and branch are shown by the
// name `nameOf` gives for their table ("hr_departments", "hr_jobs", "branches") and id, by their id where it
// gives none (or without it).
using AuditNameOf = std::function<std::optional<std::string>(std::string_view table, std::int64_t id)>;
std::optional<std::string> employeeChangeSummary(const std::optional<Employee>& previous, const Employee& saved,
                                                 const AuditNameOf& nameOf = {});

// The refusals of the employee save and delete.
inline constexpr std::string_view kEmployeeNameRequired = "اسم الموظف مطلوب";
inline constexpr std::string_view kEmployeeCodeUsed = "رمز الموظف مستعمل";
// The series a blank employee code is drawn from.
inline constexpr std::string_view kEmployeeCodeSequence = "hr_employee";
inline constexpr std::string_view kInvalidIban = "رقم الآيبان غير صحيح — تأكّد منه من خطاب البنك";
inline constexpr std::string_view kHasRunningContract = "للموظف عقدٌ سارٍ أو سابق — أنهِ خدمته بدل حذفه";
inline constexpr std::string_view kAccountHasLines = "على حساب الموظف قيود — أنهِ خدمته بدل حذفه";
inline constexpr std::string_view kAccountHasChildren = "لحساب الموظف حسابات فرعية — أنهِ خدمته بدل حذفه";
inline constexpr std::string_view kHasPayRecords = "للموظف سجلات رواتب أو سلف أو إجازات أو حضور — أنهِ خدمته بدل حذفه";

class HrRepository {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without an open database.
    explicit HrRepository(HrContext context);

    // Updates the row by id (id given and not 0; the callback is not called) or inserts it and hands the new id
    // to the callback. Returns the id.
    std::int64_t saveHrRow(HrTable table, const ValueMap& columns, std::optional<std::int64_t> id,
                           const std::function<void(std::int64_t)>& onInserted = {});
    // ValidationError "<message>: <code>" when another row of the table holds the code (exact comparison).
    void ensureUniqueCode(HrTable table, std::string_view code, std::optional<std::int64_t> id, std::string_view message);
    // By code (text order). An empty status means every status; the text (trimmed) is searched in the name,
    // code, ID number, English name and mobile, "%", "_" and "\" typed by the user standing for themselves.
    std::vector<Employee> searchEmployees(std::string_view status, std::string_view text = {});
    // The largest integer code plus one ("1" for none): what a new card proposes; changes nothing.
    std::string nextEmployeeCode();
    std::optional<Employee> findEmployeeById(std::int64_t id);

    // Checks, then writes the employee, his account and the audit row in one transaction; returns his id and
    // puts it into the record. The checks (name, code, dates, IBAN, ID number held by another employee) refuse
    // with ValidationError before anything is written. On a failed transaction the record's id and account
    // come back as they were. Requires hr.employees; without hr.salary a stored GOSI wage is kept.
    std::int64_t saveEmployee(Employee& employee);
    // A ledger account of the employee's own under the account whose code acc.employees names, or none when
    // that setting is empty or names no account. To be called inside the caller's transaction. Requires
    // hr.employees or hr.settings.
    std::optional<std::int64_t> createEmployeeAccount(std::string_view name);
    // Removes a never-used employee with what is kept under him, in one transaction whose guards are read
    // inside it. An employee already gone is no error. Requires hr.employees.
    void deleteEmployee(std::int64_t id);
    // Every establishment document with the number of files attached to it, those without an expiry date
    // first, then by expiry date.
    std::vector<CompanyDocument> listCompanyDocs();

    const HrContext& context() const { return context_; }

private:
    std::int64_t largestEmployeeCode();
    std::string drawEmployeeCode();
    DataGateway& db() const { return *gateway_; }
    HrContext context_;
    std::shared_ptr<DataGateway> gateway_;
};

// The one insert-or-update of an HR row: update by id (given and not 0), else insert and hand the new id to
// the callback. The table name comes from HrTable only.
std::int64_t saveHrTableRow(DataGateway& gateway, HrTable table, const ValueMap& columns, std::optional<std::int64_t> id,
                            const std::function<void(std::int64_t)>& onInserted = {});

}  // namespace tesvar
