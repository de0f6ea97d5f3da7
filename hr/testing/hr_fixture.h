#pragma once
// A company file for one HR test or benchmark: the ledger tests' CompanyFile (a real SQLite file with the whole
// schema; dump() shows a refused save left it unchanged) and the HR rows a test asks for: departments, jobs,
// branches, cost centres, employees, pay lines, contracts, documents, files and a whole staff of thousands.
// Every builder takes the few values its test is about and defaults the rest.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/tests/company_fixture.h"
#include "hr/common/hr_context.h"

namespace tesvar::testing {

class HrCompany : public CompanyFile {
public:
    HrCompany();

    // A context on this file whose user holds every permission (or only those given). Its settings are read
    // from setHrSetting's map at every call, as the store's are; its audit writer adds audit_log rows; its clock
    // stands at `now` ("yyyy-MM-dd HH:mm:ss", local time) until the test sets another.
    HrContext context(std::optional<std::set<std::string>> rights = std::nullopt) const;
    void setHrSetting(const std::string& key, const std::string& value);
    void setNow(const std::string& localDateTime);

    std::int64_t addDepartment(const std::string& code, const std::string& name);
    std::int64_t addJob(const std::string& code, const std::string& name);
    std::int64_t addBranch(const std::string& code, const std::optional<std::string>& name);
    std::int64_t addCostCenter(const std::string& code, const std::string& name);
    std::int64_t addGrade(const std::string& code, const std::string& name, int level, bool active = true);

    struct EmployeeRow {
        std::string code;
        std::string name = "موظف";
        std::optional<std::string> nameEn = std::nullopt;
        std::string status = "active";
        std::optional<std::string> idNumber = std::nullopt;
        std::optional<std::string> mobile = std::nullopt;
        std::optional<std::int64_t> departmentId = std::nullopt;
        std::optional<std::int64_t> accountId = std::nullopt;
        std::string nationality = "SA";
        double gosiWage = 0;
    };
    std::int64_t addEmployee(const EmployeeRow& row);
    // A pay item by code (the seeded BASIC, HOUSING, TRANSPORT, OTHER, or a new one) and a pay line of it.
    std::int64_t payItemId(const std::string& code);
    std::int64_t addPayLine(std::int64_t employeeId, const std::string& itemCode, double amount, const std::string& validFrom);
    std::int64_t addContract(std::int64_t employeeId, const std::string& status = "draft", const std::string& start = "2025-01-01");
    std::int64_t addDocument(std::int64_t employeeId, const std::string& kind = "iqama", const std::string& expiry = "2026-01-01");
    std::int64_t addFile(const std::string& ownerType, std::int64_t ownerId, const std::string& name = "scan.pdf");
    // `count` employees with codes 1..count, names drawn from a small set of Arabic and Latin names, spread
    // over 20 departments and a few statuses, in one transaction.
    void addStaff(int count);

    // The HR defaults a new company is given: the four contract pay items (BASIC, HOUSING, TRANSPORT, OTHER
    // with sorts 1..4) and the sequences "employee" and "hr_contract".
    void seedHrDefaults();
    // A staff of `count` active employees (codes 1..count) each with a draft contract of basic 5000 and
    // housing 1250 from 2025-01-01, in one transaction; the draft ids in code order.
    std::vector<std::int64_t> addStaffWithDrafts(int count);

    // Rows of a table, for before-and-after counts.
    std::int64_t count(const std::string& table, const std::string& where = "1 = 1");

private:
    std::shared_ptr<std::map<std::string, std::string>> settings_;
    std::chrono::system_clock::time_point now_;
};

}  // namespace tesvar::testing
