/*
 * Fills a test's company file with HR rows through plain SQL and hands out an HrContext that works
 * on the same file. The add methods insert directly, without the HR services' checks, and return
 * the id that later rows refer to, so a department comes before its employees and an employee
 * before pay lines, contracts and documents. Contexts share the settings map with the fixture but
 * take a copy of its time. The fixture has to outlive the contexts made from it.
 */
#include "hr/testing/hr_fixture.h"

#include <ctime>

#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/hr_seed.h"

namespace tesvar::testing {

HrCompany::HrCompany() : settings_(std::make_shared<std::map<std::string, std::string>>()) {
    setNow("2025-06-10 10:00:00");
}

// Reads the numbers at fixed positions, so months, days and hours need their leading zeros. tm
// counts years from 1900 and months from 0: "2025-06" becomes 125 and 5. Contexts made earlier
// keep the time they were made with, so call this before context().
void HrCompany::setNow(const std::string& localDateTime) {
    std::tm tm{};
    tm.tm_year = std::stoi(localDateTime.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(localDateTime.substr(5, 2)) - 1;
    tm.tm_mday = std::stoi(localDateTime.substr(8, 2));
    tm.tm_hour = std::stoi(localDateTime.substr(11, 2));
    tm.tm_min = std::stoi(localDateTime.substr(14, 2));
    tm.tm_sec = std::stoi(localDateTime.substr(17, 2));
    // Lets mktime() work out whether summer time applies; a fixed 0 could shift the time by an
    // hour in zones that have it.
    tm.tm_isdst = -1;
    now_ = std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Adds the key or overwrites its value. Contexts already made see the change at their next
// settings call, because they hold the same map.
void HrCompany::setHrSetting(const std::string& key, const std::string& value) { (*settings_)[key] = value; }

// The gateway pointer is made with an empty owner, so it counts no references and never deletes
// the fixture's database.
HrContext HrCompany::context(std::optional<std::set<std::string>> rights) const {
    HrContext c;
    // The file outlives every context a test makes of it.
    c.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<void>(), &const_cast<HrCompany*>(this)->db());
    // Each call copies the map into a new LedgerSettings, so settings already fetched do not
    // change under the code holding them.
    c.settings = [settings = settings_]() -> std::shared_ptr<const LedgerSettings> {
        return std::make_shared<const LedgerSettings>(settings->begin(), settings->end());
    };
    // An empty set is not the same as none: with {} every permission is refused, with nullopt
    // every one is granted.
    if (rights)
        c.hasPermission = [rights = *rights](std::string_view key) { return rights.count(std::string(key)) > 0; };
    else
        c.hasPermission = [](std::string_view) { return true; };
    c.userId = 1;
    c.clock = [now = now_] { return now; };
    // The audit writer keeps this plain pointer. Its SQL writes user 1 as a constant to match
    // c.userId, so a test that changes userId on its context still gets audit rows of user 1.
    DataGateway* db = c.gateway.get();
    c.audit = [db](std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                   std::string_view details) {
        db->execute("INSERT INTO audit_log (at, user_id, action, entity, entity_id, details) VALUES (?, 1, ?, ?, ?, ?)",
                    {nowIsoText(), std::string(action), std::string(entity), id, std::string(details)});
    };
    return c;
}

std::int64_t HrCompany::addDepartment(const std::string& code, const std::string& name) {
    return db().execute("INSERT INTO hr_departments (code, name) VALUES (?, ?)", {code, name});
}

std::int64_t HrCompany::addJob(const std::string& code, const std::string& name) {
    return db().execute("INSERT INTO hr_jobs (code, name) VALUES (?, ?)", {code, name});
}

std::int64_t HrCompany::addBranch(const std::string& code, const std::optional<std::string>& name) {
    // The column is NOT NULL in the schema; an empty name stands for one never given.
    return db().execute("INSERT INTO branches (code, name) VALUES (?, ?)", {code, name.value_or("")});
}

std::int64_t HrCompany::addCostCenter(const std::string& code, const std::string& name) {
    return db().execute("INSERT INTO cost_centers (code, name) VALUES (?, ?)", {code, name});
}

std::int64_t HrCompany::addGrade(const std::string& code, const std::string& name, int level, bool active) {
    return db().execute("INSERT INTO hr_grades (code, name, level, is_active) VALUES (?, ?, ?, ?)",
                        {code, name, level, active ? 1 : 0});
}

// The values follow the order of the column list; a new column needs its name, its question mark
// and its value in the same place.
std::int64_t HrCompany::addEmployee(const EmployeeRow& row) {
    return db().execute(
        "INSERT INTO hr_employees (code, name, name_en, status, id_number, mobile, department_id, account_id, "
        "nationality, gosi_wage) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {row.code, row.name, row.nameEn, row.status, row.idNumber, row.mobile, row.departmentId, row.accountId,
         row.nationality, row.gosiWage});
}

// Finds the item or creates it with the code as its name, so repeated calls give the same id.
// queryInt's 0 is taken as no such row, as SQLite's own row ids start at 1.
std::int64_t HrCompany::payItemId(const std::string& code) {
    const std::int64_t id = queryInt(db(), "SELECT id FROM hr_pay_items WHERE code = ?", {code});
    if (id) return id;
    return db().execute("INSERT INTO hr_pay_items (code, name) VALUES (?, ?)", {code, code});
}

// An unknown code does not fail but adds a pay item, so a mistyped code shows up as an extra item.
std::int64_t HrCompany::addPayLine(std::int64_t employeeId, const std::string& itemCode, double amount,
                                   const std::string& validFrom) {
    return db().execute("INSERT INTO hr_emp_pay (employee_id, item_id, amount, valid_from) VALUES (?, ?, ?, ?)",
                        {employeeId, payItemId(itemCode), amount, validFrom});
}

std::int64_t HrCompany::addContract(std::int64_t employeeId, const std::string& status, const std::string& start) {
    return db().execute("INSERT INTO hr_contracts (employee_id, status, start_date) VALUES (?, ?, ?)",
                        {employeeId, status, start});
}

std::int64_t HrCompany::addDocument(std::int64_t employeeId, const std::string& kind, const std::string& expiry) {
    return db().execute("INSERT INTO hr_documents (employee_id, kind, expiry_date) VALUES (?, ?, ?)",
                        {employeeId, kind, expiry});
}

// Size, data and creation time are the same for every file; only the owner and the name vary.
std::int64_t HrCompany::addFile(const std::string& ownerType, std::int64_t ownerId, const std::string& name) {
    return db().execute("INSERT INTO hr_files (owner_type, owner_id, name, size, data, created_at) VALUES (?, ?, ?, 3, ?, ?)",
                        {ownerType, ownerId, name, "YWJj", "2025-06-10T10:00:00"});
}

// The rows depend only on i, so every run gives the same staff. Codes start at 1 on each call,
// here and in addStaffWithDrafts(), so a second call on one file repeats them.
void HrCompany::addStaff(int count) {
    static const char* kNames[] = {"أحمد", "محمد", "سالم", "خالد", "فهد", "نورة", "سارة", "عبدالله", "ريم", "Ahmed",
                                   "Maria", "Rahul", "Joseph", "Fatima", "Omar"};
    static const char* kStatuses[] = {"active", "active", "active", "suspended", "ended"};
    std::vector<std::int64_t> departments;
    // Kept for their ids, which the employees below store as department_id.
    for (int d = 1; d <= 20; ++d) departments.push_back(addDepartment(std::to_string(d), "إدارة " + std::to_string(d)));
    // One transaction for all employees: committing thousands of inserts one by one would be far
    // slower in SQLite.
    db().transaction([&] {
        for (int i = 1; i <= count; ++i) {
            // The first name changes with every employee and the second after every 15, so 225
            // pairs come before one repeats. Of five in a row three are active, one is suspended
            // and one has ended. Employee 1 gets the mobile 0550000001 and the department with
            // code 2; employee 20 gets the one with code 1.
            const std::string first = kNames[i % 15];
            const std::string second = kNames[(i / 15) % 15];
            db().execute("INSERT INTO hr_employees (code, name, name_en, status, id_number, mobile, department_id) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {std::to_string(i), first + " " + second, "Employee " + std::to_string(i), kStatuses[i % 5],
                          std::to_string(1000000000 + i), "05" + std::to_string(50000000 + i),
                          departments[static_cast<std::size_t>(i % 20)]});
        }
    });
}

// Both texts go into the SQL as written, so where can be any condition, with text values in their
// own quotes.
std::int64_t HrCompany::count(const std::string& table, const std::string& where) {
    return queryInt(db(), "SELECT COUNT(*) FROM " + table + " WHERE " + where);
}

// Call it before addPayLine() when the seeded names or sorts matter, since a code without a row
// would be inserted there under its bare code.
void HrCompany::seedHrDefaults() {
    db().batch(hrSeedStatements(false));
}

std::vector<std::int64_t> HrCompany::addStaffWithDrafts(int count) {
    std::vector<std::int64_t> drafts;
    db().transaction([&] {
        for (int i = 1; i <= count; ++i) {
            const std::int64_t employee = db().execute(
                "INSERT INTO hr_employees (code, name, status) VALUES (?, ?, 'active')",
                {std::to_string(i), "موظف " + std::to_string(i)});
            // The new employee's id links the contract to its owner. Both are added in the same
            // pass, so drafts[0] belongs to code 1 and drafts[i - 1] to code i.
            drafts.push_back(db().execute(
                "INSERT INTO hr_contracts (employee_id, status, start_date, basic, housing) VALUES (?, 'draft', '2025-01-01', 5000, 1250)",
                {employee}));
        }
    });
    return drafts;
}

}  // namespace tesvar::testing
