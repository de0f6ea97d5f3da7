// The HR repository on a real company file: the generic row save, the code check, the search with its
// escaped wildcards, the next code, the lookups, and the employee save with its refusals (each leaving the
// file as it was), its ledger account, its audit details and a program log without personal data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/forwarding_gateway.h"
#include "hr/repository/hr_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Keeps the order of the input, so comparing the result with a vector checks the sort order of a
// search as well as which employees it found.
std::vector<std::string> codesOf(const std::vector<Employee>& employees) {
    std::vector<std::string> out;
    for (const Employee& e : employees) out.push_back(e.code);
    return out;
}

// Only name and code are set and the id stays empty, so the first saveEmployee on the record
// inserts. With the code left out it is blank, and the save fills it in with the next free number.
Employee newEmployee(const std::string& name, const std::string& code = {}) {
    Employee e;
    e.name = name;
    e.code = code;
    return e;
}

// One row is saved twice: an id of 0 inserts and hands the new id to the callback, while a real id
// updates that row, returns the same id and leaves the callback alone.
TEST(HrRepositoryRows, SaveRowInsertsWithCallbackAndUpdatesById) {
    HrCompany company;
    HrRepository repo(company.context());
    std::optional<std::int64_t> given;
    const std::int64_t id =
        repo.saveHrRow(HrTable::departments, {{"code", "01"}, {"name", "المالية"}}, 0, [&](std::int64_t n) { given = n; });
    EXPECT_EQ(given, id);
    // Emptied here because the insert has just filled it. Otherwise the check after the update
    // could not tell a second call from the leftover value.
    given.reset();
    EXPECT_EQ(repo.saveHrRow(HrTable::departments, {{"code", "01"}, {"name", "الحسابات"}}, id, [&](std::int64_t n) { given = n; }), id);
    EXPECT_FALSE(given);
    EXPECT_EQ(queryScalar(company.db(), "SELECT name FROM hr_departments WHERE id = ?", {id})->toText(), "الحسابات");
    // A failing statement passes up and the callback is not called.
    EXPECT_THROW(repo.saveHrRow(HrTable::departments, {{"no_such_column", 1}}, 0, [&](std::int64_t n) { given = n; }),
                 DbException);
    EXPECT_FALSE(given);
}

// A new row is asked for with nullopt here, where saveHrRow was given 0. The count of one after
// the second save shows that the row was changed in place and not added again.
TEST(HrRepositoryRows, ThePerformanceRepositorySavesThroughTheSameRowSave) {
    HrCompany company;
    PerformanceRepository repo(company.context().gateway);
    const std::int64_t id = repo.saveRow(HrTable::grades, {{"code", "G1"}, {"name", "أولى"}}, std::nullopt);
    EXPECT_EQ(repo.saveRow(HrTable::grades, {{"code", "G1"}, {"name", "الأولى"}}, id), id);
    EXPECT_EQ(company.count("hr_grades", "name = 'الأولى'"), 1);
    EXPECT_THROW(PerformanceRepository(nullptr), DbException);
}

// Each enumerator is turned into its table name and looked for in the schema of a real file, so a
// misspelt or missing table shows up here and not at the first save.
TEST(HrRepositoryRows, TableNamesComeOnlyFromTheClosedList) {
    HrCompany company;
    std::set<std::string> tables;
    for (const Row& row : company.db().query("SELECT name FROM sqlite_master WHERE type = 'table'"))
        tables.insert(row.text("name"));
    // The walk goes by number from 0 to companyDocs. It covers the whole list only while the
    // values have no gaps and companyDocs is the last one; an enumerator added after it needs a
    // new upper bound here.
    for (int t = 0; t <= static_cast<int>(HrTable::companyDocs); ++t)
        EXPECT_TRUE(tables.count(std::string(hrTableName(static_cast<HrTable>(t))))) << hrTableName(static_cast<HrTable>(t));
}

// A row never clashes with itself, because its own id is left out of the comparison. The check
// does not trim: " 12" passes beside a stored "12". Callers that accept typed codes must trim
// first, as saveEmployee does when it refuses " 7 " for a stored "7".
TEST(HrRepositoryRows, UniqueCodeComparesWithEveryOtherRowExactly) {
    HrCompany company;
    const std::int64_t id = company.addEmployee({.code = "12", .name = "أحمد"});
    HrRepository repo(company.context());
    EXPECT_NO_THROW(repo.ensureUniqueCode(HrTable::employees, "12", id, "رمز الموظف مستعمل"));
    EXPECT_NO_THROW(repo.ensureUniqueCode(HrTable::employees, " 12", std::nullopt, "رمز الموظف مستعمل"));
    try {
        repo.ensureUniqueCode(HrTable::employees, "12", std::nullopt, "رمز الموظف مستعمل");
        FAIL();
    } catch (const ValidationError& e) {
        EXPECT_STREQ(e.what(), "رمز الموظف مستعمل: 12");
    }
}

// Codes sort as text, so "10" comes before "3". An empty status means every status, ended
// employees included.
TEST(HrRepositorySearch, StatusTextAndWildcardsThatStandForThemselves) {
    HrCompany company;
    company.addEmployee({.code = "9", .name = "سالم"});
    company.addEmployee({.code = "10", .name = "خالد", .nameEn = "Ahmed Khaled", .status = "ended"});
    company.addEmployee({.code = "3", .name = "فهد_الأول", .mobile = "0505"});
    company.addEmployee({.code = "4", .name = "نسبة 50% ثابتة", .idNumber = "1000000008"});
    HrRepository repo(company.context());
    EXPECT_EQ(codesOf(repo.searchEmployees("")), (std::vector<std::string>{"10", "3", "4", "9"}));
    EXPECT_EQ(codesOf(repo.searchEmployees("active")), (std::vector<std::string>{"3", "4", "9"}));
    // The text is matched in several columns. "ahm" finds "Ahmed Khaled" in the English name
    // whatever the case, "05" finds the mobile 0505, and "  0000000 " loses its blanks and then
    // finds the identity number 1000000008.
    EXPECT_EQ(codesOf(repo.searchEmployees("", "ahm")), (std::vector<std::string>{"10"}));
    EXPECT_EQ(codesOf(repo.searchEmployees("", "05")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(codesOf(repo.searchEmployees("", "  0000000 ")), (std::vector<std::string>{"4"}));
    // "_" and "%" find only names that hold them.
    EXPECT_EQ(codesOf(repo.searchEmployees("", "_")), (std::vector<std::string>{"3"}));
    EXPECT_EQ(codesOf(repo.searchEmployees("", "%")), (std::vector<std::string>{"4"}));
    // The C++ literal is a single backslash. It too is searched as plain text, and as no employee
    // holds one the result is empty.
    EXPECT_TRUE(repo.searchEmployees("", "\\").empty());
}

// An empty file starts at "1". "E-1" and "E9" are no numbers and do not count. "007" reads as 7,
// so beside "7" the largest is still 7 and the next code is "8", without leading zeros.
TEST(HrRepositoryCodes, NextCodeIsTheLargestIntegerPlusOne) {
    HrCompany company;
    HrRepository repo(company.context());
    EXPECT_EQ(repo.nextEmployeeCode(), "1");
    company.addEmployee({.code = "E-1"});
    company.addEmployee({.code = "12"});
    company.addEmployee({.code = "5"});
    EXPECT_EQ(repo.nextEmployeeCode(), "13");
    HrCompany other;
    other.addEmployee({.code = "7"});
    other.addEmployee({.code = "007"});
    other.addEmployee({.code = "E9"});
    EXPECT_EQ(HrRepository(other.context()).nextEmployeeCode(), "8");
}

// Codes read as numbers the way a typed code is (blanks around it, a leading "+"), beside look-alikes that are
// no number: the next code follows the largest number, whichever codes stand above it in the file.
TEST(HrRepositoryCodes, TheLargestNumberAmongCodesOfEveryShape) {
    // The codes are inserted in the order given, and next is what nextEmployeeCode must then
    // propose.
    struct Case {
        std::vector<std::string> codes;
        std::string next;
    };
    // The whole code must be a number. SQLite's own integer cast would read 61 from "61x", but
    // that case expects 7, from the "6". "-50" alone gives 1 and not -49, so negative codes never
    // pull the result below 1. The literal with the no-break space is split in two because a hex
    // escape runs on through every hex digit after it and would swallow the "30".
    const Case cases[] = {
        {{"5", " 15 ", "9"}, "16"},
        {{"+20", "3"}, "21"},
        {{"\xC2\xA0" "30\xE3\x80\x80", "4"}, "31"},  // a no-break and an ideographic space around it
        {{"0040", "39"}, "41"},
        {{"-50", "2"}, "3"},
        {{"-50"}, "1"},
        {{"99999999999999999999", "8"}, "9"},  // beyond the largest integer: no number
        {{"60ب", "61x", "6"}, "7"},
        {{"0002-70", "0001-3", "10"}, "11"},
        {{"12.5", "1e9", "12"}, "13"},
        {{"+-7", "+ 7", "1 2", "2"}, "3"},
    };
    // Each case gets a company of its own, so no code carries over into the next. A failure is
    // labelled with the first code; two cases begin with "-50" and are told apart by the expected
    // 3 or 1.
    for (const Case& c : cases) {
        HrCompany company;
        for (const std::string& code : c.codes) company.addEmployee({.code = code});
        EXPECT_EQ(HrRepository(company.context()).nextEmployeeCode(), c.next) << c.codes.front();
    }
}

// Passes every read on and keeps the most rows one of them gave.
class RowsReadGateway : public testing::StandInGateway {
public:
    using StandInGateway::StandInGateway;
    // Statements are picked out by the literal text "FROM hr_employees", so a query spelt
    // otherwise would be counted in mostRows but missing from reads. The arguments are kept with
    // the SQL so that the test can ask SQLite for the plan of the very same statement.
    Rows query(std::string_view sql, const Args& args = {}) override {
        Rows rows = ForwardingGateway::query(sql, args);
        mostRows = std::max(mostRows, rows.size());
        if (sql.find("FROM hr_employees") != std::string_view::npos) reads.push_back({std::string(sql), args});
        return rows;
    }
    // The largest single result of any query passed on, whichever table it read.
    std::size_t mostRows = 0;
    std::vector<SqlStatement> reads;  // of the employees' table
};

// The next code and a save with a blank code read a few rows, not every employee's code: an import of
// thousands of employees costs in step with its rows. Codes that are no number but stand high in the file
// are stepped over a few at a time.
TEST(HrRepositoryCodes, TheNextCodeReadsAFewRowsNotEveryCode) {
    // The first insert gives codes 1 to 500. The second adds 1001 to 1040, each with a letter
    // behind it: they begin with larger numbers than 500 but are none themselves, so the search
    // must get past all forty before it reaches 500.
    HrCompany company;
    company.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO hr_employees (code, name) SELECT i, 'موظف ' || i FROM n");
    company.db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
        "INSERT INTO hr_employees (code, name) SELECT (1000 + i) || 'ب', 'موظف' FROM n");
    HrContext context = company.context();
    // The counter has to be in the context before the repository is made from it, or the
    // repository would go on reading through the plain gateway.
    const auto counting = std::make_shared<RowsReadGateway>(context.gateway);
    context.gateway = counting;
    HrRepository repo(context);
    EXPECT_EQ(repo.nextEmployeeCode(), "501");
    Employee e = newEmployee("سالم");
    // The blank code makes the save look for the next number itself, which is the second of the
    // three searches counted below.
    repo.saveEmployee(e);
    EXPECT_EQ(e.code, "501");
    EXPECT_EQ(HrRepository(context).nextEmployeeCode(), "502");
    // The limit holds for each query, not for their sum. Forty look-alikes stand in the way, so
    // reading them in one go would already break it, and reading all 540 codes far more so.
    EXPECT_LE(counting->mostRows, 20u) << "a read of every code";
    // Each read of the codes walks the index from its end: no sort of every employee.
    int walks = 0;
    for (const SqlStatement& read : counting->reads) {
        // Only ordered reads are walks through the codes. Other reads of the table, such as a
        // look-up by id, have no order to take from the index and are left out.
        if (read.sql.find("ORDER BY") == std::string::npos) continue;
        ++walks;
        std::string plan;
        for (const Row& row : company.db().query("EXPLAIN QUERY PLAN " + read.sql, read.args)) plan += row.text("detail") + "\n";
        // The plan must name the index on the code's number. "TEMP B-TREE" is how SQLite reports
        // that it sorts rows itself, which would mean visiting every employee even when only a few
        // rows are returned.
        EXPECT_NE(plan.find("ix_hr_emp_code_number"), std::string::npos) << plan;
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    }
    // Two calls of nextEmployeeCode and one save with a blank code make at least three walks.
    // Without this check the loop above would pass even if it had found nothing to examine.
    EXPECT_GE(walks, 3);
}

// Departments and employees are added out of order on purpose: "02" before "01", and سالم before
// أحمد. The first entries expected below therefore come from the sorting and not from the order of
// insertion.
TEST(HrLookupsLoad, FiveMapsInQueryOrderWithoutEndedEmployees) {
    HrCompany company;
    company.addDepartment("02", "المبيعات");
    company.addDepartment("01", "المالية");
    company.addJob("J1", "محاسب");
    // A branch without a name is listed by its code, so this one must appear as "B2" and not as an
    // empty entry.
    const std::int64_t plain = company.addBranch("B2", std::nullopt);
    const std::int64_t main = company.addBranch("B1", "الرئيسي");
    company.addCostCenter("C1", "الإدارة");
    company.addEmployee({.code = "1", .name = "سالم"});
    company.addEmployee({.code = "2", .name = "أحمد"});
    company.addEmployee({.code = "3", .name = "خالد", .status = "ended"});
    const HrLookups lookups = loadHrLookups(company.context());
    ASSERT_EQ(lookups.departments.size(), 2u);
    EXPECT_EQ(lookups.departments[0].second, "المالية");
    EXPECT_EQ(lookups.jobs.front().second, "محاسب");
    EXPECT_EQ(nameOf(lookups.branches, plain), std::optional<std::string>("B2"));
    EXPECT_EQ(nameOf(lookups.branches, main), std::optional<std::string>("الرئيسي"));
    EXPECT_EQ(lookups.costCenters.front().second, "C1 — الإدارة");
    ASSERT_EQ(lookups.employees.size(), 2u);
    EXPECT_EQ(lookups.employees[0].second, "أحمد");

    // A user bound to a branch sees only his own.
    HrContext bound = company.context();
    // With the scope set, the list holds that one branch. The comparison is with the whole list,
    // so a second branch slipping in would fail it.
    bound.scopes.scopedBranchId = main;
    EXPECT_EQ(loadHrLookups(bound).branches, (IdNames{{main, "الرئيسي"}}));

    HrContext closed = company.context();
    // Without a gateway the load must throw a DbException with a message for the user, not run
    // into a null pointer.
    closed.gateway.reset();
    try {
        loadHrLookups(closed);
        FAIL();
    } catch (const DbException& e) {
        EXPECT_EQ(e.message(), "لا يوجد اتصال بقاعدة البيانات");
    }
    // The braces matter: as a statement of its own, HrRepository(closed) would declare a new
    // variable called closed instead of building a repository from the context.
    EXPECT_THROW(HrRepository{closed}, DbException);
}

// One employee is on file to clash with. Each case starts from a valid new record and spoils it in
// its own way, so the message tells which check refused it.
TEST(EmployeeSave, RefusalsInOrderLeaveTheFileUnchanged) {
    HrCompany company;
    company.addEmployee({.code = "7", .name = "سالم", .idNumber = "1000000008"});
    HrRepository repo(company.context());
    struct Refusal {
        const char* what;
        std::function<void(Employee&)> edit;
        std::string message;
    };
    // " 7 " is trimmed before it is compared, so the message names "7". In the case with two bad
    // dates the message is about the joining date, which shows that it is checked before the birth
    // date. The bad IBAN differs from a valid one only in its last digit. The identity number
    // typed in Arabic-Indic digits is recognised as the 1000000008 that سالم already holds.
    const Refusal refusals[] = {
        {"blank name", [](Employee& e) { e.name = "  "; }, "اسم الموظف مطلوب"},
        {"code used", [](Employee& e) { e.code = " 7 "; }, "رمز الموظف مستعمل: 7"},
        {"birth date", [](Employee& e) { e.birth_date = "31/2/1990"; }, "تاريخ الميلاد غير صحيح: 31/2/1990"},
        {"join before birth in order", [](Employee& e) { e.birth_date = "x"; e.join_date = "y"; }, "تاريخ المباشرة غير صحيح: y"},
        {"end date", [](Employee& e) { e.end_date = "2025-02-30"; }, "تاريخ انتهاء الخدمة غير صحيح: 2025-02-30"},
        {"iban", [](Employee& e) { e.iban = "SA0380000000608010167518"; }, "رقم الآيبان غير صحيح — تأكّد منه من خطاب البنك"},
        {"id held", [](Employee& e) { e.id_number = "١٠٠٠٠٠٠٠٠٨"; }, "رقم الهوية مسجَّل للموظف «سالم» (7)"},
    };
    // The dump is taken once and compared after every case, so whatever a refused save leaves
    // behind is reported with the case that left it.
    const std::string before = company.dump();
    for (const Refusal& r : refusals) {
        Employee e = newEmployee("أحمد");
        r.edit(e);
        try {
            repo.saveEmployee(e);
            // ADD_FAILURE notes the failure and goes on, where FAIL would leave the test and skip
            // the remaining cases.
            ADD_FAILURE() << r.what;
        } catch (const ValidationError& error) {
            EXPECT_EQ(error.what(), r.message) << r.what;
        }
        // A refused record must still count as new. With an id left in it, the next save would be
        // taken for an update.
        EXPECT_FALSE(e.id) << r.what;
        EXPECT_EQ(company.dump(), before) << r.what;
    }
}

TEST(EmployeeSave, CleansIbanAndIdAndKeepsAFailingCheckDigit) {
    HrCompany company;
    HrRepository repo(company.context());
    Employee e = newEmployee(" أحمد ");
    // The save removes the spaces and raises the letters, then takes the bank code from the two
    // digits after the check digits: SA 03 80 gives "80".
    e.iban = "sa03 8000 0000 6080 1016 7519";
    e.id_number = "1000000001";  // fails the check digit: informs only
    // Day comes before month, so this is the fifth of January and is stored as 2025-01-05.
    e.join_date = "5/1/2025";
    const std::int64_t id = repo.saveEmployee(e);
    // Read back from the file, so the checks below see what was stored and not what the save left
    // in the record.
    const Employee stored = *repo.findEmployeeById(id);
    EXPECT_EQ(stored.code, "1");
    EXPECT_EQ(stored.name, "أحمد");
    EXPECT_EQ(stored.iban, std::optional<std::string>("SA0380000000608010167519"));
    EXPECT_EQ(stored.bank_code, std::optional<std::string>("80"));
    EXPECT_EQ(stored.id_number, std::optional<std::string>("1000000001"));
    EXPECT_EQ(stored.join_date, std::optional<std::string>("2025-01-05"));
    EXPECT_EQ(stored.created_at, std::optional<std::string>("2025-06-10T10:00:00"));
    EXPECT_EQ(stored.account_id, std::nullopt);  // acc.employees is empty
    // Two new cards propose the same code; the second save is refused.
    Employee first = newEmployee("سالم", repo.nextEmployeeCode());
    // Proposing a code does not reserve it. Code 1 is taken and nothing is saved between the two
    // calls, so both records carry "2". The first save takes it and the second must be refused,
    // not quietly given another number.
    Employee second = newEmployee("خالد", repo.nextEmployeeCode());
    repo.saveEmployee(first);
    try {
        repo.saveEmployee(second);
        FAIL();
    } catch (const ValidationError& error) {
        EXPECT_STREQ(error.what(), "رمز الموظف مستعمل: 2");
    }
}

// The account is opened as part of saving the employee, so the user needs no right to edit
// accounts. With no parent set, or with a parent code that no account has, the employee is still
// saved, only without an account.
TEST(EmployeeSave, LedgerAccountUnderTheParentSeenAtTheMomentOfTheSave) {
    HrCompany company;
    const std::int64_t parent = company.addAccount("1231", "ذمم الموظفين", {}, "asset", 2);
    HrContext context = company.context(std::set<std::string>{"hr.employees", "hr.salary"});  // no accounts.edit
    HrRepository repo(context);
    Employee none = newEmployee("بلا حساب");
    repo.saveEmployee(none);
    EXPECT_EQ(none.account_id, std::nullopt);
    company.setHrSetting("acc.employees", "9999");
    Employee unknown = newEmployee("رمز مجهول");
    repo.saveEmployee(unknown);
    EXPECT_EQ(unknown.account_id, std::nullopt);

    // The same repository sees the setting saved after it was made.
    company.setHrSetting("acc.employees", "1231");
    Employee first = newEmployee("أحمد");
    repo.saveEmployee(first);
    ASSERT_TRUE(first.account_id);
    const Row account = company.db().query("SELECT * FROM accounts WHERE id = ?", {*first.account_id}).front();
    // The new code is the parent's code followed by a three-digit number: 1231 and 001. The next
    // account below takes 002.
    EXPECT_EQ(account.text("code"), "1231001");
    EXPECT_EQ(account.text("name"), "أحمد");
    EXPECT_EQ(account["parent_id"], Value(parent));
    EXPECT_EQ(account.text("level"), "7");
    EXPECT_EQ(account.text("acc_type"), "normal");
    EXPECT_EQ(account.text("security_level"), "2");
    // The employee gets a ledger account only; no partner record is made along with it.
    EXPECT_EQ(company.count("partners"), 0);
    // An existing employee without an account gets one at his next save.
    repo.saveEmployee(none);
    EXPECT_EQ(queryScalar(company.db(), "SELECT code FROM accounts WHERE id = ?", {*none.account_id})->toText(), "1231002");

    // A rename renames the account in the same save; an unchanged name leaves accounts alone.
    first.name = "أحمد علي";
    repo.saveEmployee(first);
    EXPECT_EQ(queryScalar(company.db(), "SELECT name FROM accounts WHERE id = ?", {*first.account_id})->toText(), "أحمد علي");
    // The account is renamed by hand behind the repository's back. The next save brings no new
    // employee name, so the manual name has to survive it.
    company.db().execute("UPDATE accounts SET name = 'يدوي' WHERE id = ?", {*first.account_id});
    repo.saveEmployee(first);
    EXPECT_EQ(queryScalar(company.db(), "SELECT name FROM accounts WHERE id = ?", {*first.account_id})->toText(), "يدوي");
}

// The save must look up the account on file and not rely on the card's empty field. Otherwise the
// old card would open a second account for the same man or wipe out the link to his first.
TEST(EmployeeSave, AStaleCardUsesTheAccountStoredMeanwhile) {
    HrCompany company;
    company.addAccount("1231", "ذمم الموظفين");
    HrRepository repo(company.context());
    Employee e = newEmployee("سالم");
    // Saved before the setting exists, so he has no account yet, and the card read next carries
    // none either.
    repo.saveEmployee(e);
    Employee staleCard = *repo.findEmployeeById(*e.id);  // opened before the set-up ran
    company.setHrSetting("acc.employees", "1231");
    Employee setUp = *repo.findEmployeeById(*e.id);
    repo.saveEmployee(setUp);  // the set-up gives him his account
    staleCard.mobile = "0500";
    repo.saveEmployee(staleCard);
    EXPECT_EQ(staleCard.account_id, setUp.account_id);
    // One account under 1231 for both saves. The parent itself is kept out of the count because it
    // has no parent_id.
    EXPECT_EQ(company.count("accounts", "parent_id IS NOT NULL AND code LIKE '1231%'"), 1);
}

TEST(EmployeeSave, AFailedTransactionGivesBackIdAndAccount) {
    HrCompany company;
    company.addAccount("1231", "ذمم الموظفين");
    company.setHrSetting("acc.employees", "1231");
    // The trigger makes every insert into hr_employees fail inside SQLite, after the record has
    // passed the checks, so the transaction itself is what breaks.
    company.db().execute("CREATE TRIGGER no_insert BEFORE INSERT ON hr_employees BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    HrRepository repo(company.context());
    // Taken after the trigger is created, so that the trigger is no difference between the two
    // dumps.
    const std::string before = company.dump();
    Employee e = newEmployee("أحمد");
    EXPECT_THROW(repo.saveEmployee(e), DbException);
    // The record must go back to its state before the save. A leftover id would turn the next
    // attempt into an update of a row that does not exist, and a leftover account id would point
    // at an account that was rolled back.
    EXPECT_EQ(e.id, std::nullopt);
    EXPECT_EQ(e.account_id, std::nullopt);
    EXPECT_EQ(company.dump(), before);
    company.db().execute("DROP TRIGGER no_insert");
    // The same record is saved again once the cause is gone. It gets 1231001, the first number,
    // which shows that the failed attempt used none up.
    repo.saveEmployee(e);
    EXPECT_TRUE(e.id);
    EXPECT_EQ(queryScalar(company.db(), "SELECT code FROM accounts WHERE id = ?", {*e.account_id})->toText(), "1231001");
}

// The repository checks the rights itself, so a caller that forgets to do so still cannot save or
// delete. Both refusals must leave the file unchanged.
TEST(EmployeeSave, RightsAreTestedByTheService) {
    HrCompany company;
    const std::int64_t id = company.addEmployee({.code = "1", .name = "سالم", .gosiWage = 4000});
    const std::string before = company.dump();
    Employee e = newEmployee("أحمد");
    try {
        HrRepository(company.context(std::set<std::string>{"hr.view"})).saveEmployee(e);
        FAIL();
    } catch (const ValidationError& error) {
        EXPECT_STREQ(error.what(), "لا تملك صلاحية: إضافة الموظفين وتعديلهم ووثائقهم وعُهدهم");
    }
    EXPECT_THROW(HrRepository(company.context(std::set<std::string>{"hr.view"})).deleteEmployee(id), ValidationError);
    EXPECT_EQ(company.dump(), before);
    // Without hr.salary the stored wage stays, whatever the record carries.
    HrRepository clerk(company.context(std::set<std::string>{"hr.employees"}));
    Employee stored = *clerk.findEmployeeById(id);
    stored.gosi_wage = 9999;
    clerk.saveEmployee(stored);
    EXPECT_DOUBLE_EQ(clerk.findEmployeeById(id)->gosi_wage, 4000);
}

// Three saves give three audit rows: a creation, an update with changes and an update without any.
// Standard error is captured around all of them, so the log of each save is searched for the
// personal values.
TEST(EmployeeSave, AuditNamesPersonalFieldsAndTheLogNeverCarriesThem) {
    HrCompany company;
    const std::int64_t d3 = company.addDepartment("03", "المالية");
    const std::int64_t d5 = company.addDepartment("05", "المبيعات");
    HrRepository repo(company.context());
    ::testing::internal::CaptureStderr();
    Employee e = newEmployee("أحمد", "12");
    e.department_id = d3;
    repo.saveEmployee(e);
    e.department_id = d5;
    e.gosi_wage = 4500;
    e.iban = "SA0380000000608010167519";
    e.id_number = "1234567897";
    repo.saveEmployee(e);
    // A save that changes nothing still writes an audit row, with empty details. That is why three
    // rows are expected below.
    repo.saveEmployee(e);  // nothing changed
    const std::string log = ::testing::internal::GetCapturedStderr();
    const Rows audit = company.db().query("SELECT action, entity, entity_id, details FROM audit_log ORDER BY id");
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0].text("action"), "create");
    EXPECT_EQ(audit[0].text("entity"), "hr_employee");
    EXPECT_EQ(audit[0].text("details"), "12 أحمد");
    EXPECT_EQ(audit[1].text("action"), "update");
    // The department by its name, as the user chose it, not by its id.
    EXPECT_EQ(audit[1].text("details"), "الآيبان: عُدِّل · رقم الهوية: عُدِّل · الإدارة: المالية ← المبيعات · أجر التأمينات: عُدِّل");
    EXPECT_EQ(audit[2].text("details"), "");
    // The details may say that the IBAN, the identity number or the wage was changed, but the
    // values themselves must appear neither in the log nor in any audit row.
    for (const std::string secret : {"SA0380000000608010167519", "1234567897", "4500"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        for (const Row& row : audit) EXPECT_EQ(row.text("details").find(secret), std::string::npos) << secret;
    }
}

// A change reads "field: old ← new" and the entries are joined by " · ". With no earlier record
// the summary is the code and name; with two equal records it is nullopt, not an empty text.
// Fields that are the same on both sides, here the department, are left out.
TEST(EmployeeChangeSummary, NamesStatusAndIdsWithDashesForNone) {
    Employee before = newEmployee("أحمد", "1");
    Employee after = before;
    EXPECT_EQ(employeeChangeSummary(std::nullopt, before), std::optional<std::string>("1 أحمد"));
    EXPECT_EQ(employeeChangeSummary(before, after), std::nullopt);
    after.name = "أحمد علي";
    after.status = "ended";
    after.branch_id = 4;
    after.job_id = 2;
    // Set after the copy was made, so only the earlier record has job 1 and the summary shows 1 ←
    // 2.
    before.job_id = 1;
    EXPECT_EQ(employeeChangeSummary(before, after),
              std::optional<std::string>("الاسم: أحمد ← أحمد علي · الحالة: active ← ended · الوظيفة: 1 ← 2 · الفرع: — ← 4"));
    // With names to give, each record by its name; one the look-up does not know keeps its id.
    const AuditNameOf names = [](std::string_view table, std::int64_t id) -> std::optional<std::string> {
        // This look-up knows job 1 and branch 4 but not job 2, so one entry mixes both forms: the
        // old job by its name, the new one by its id. The branch that was empty before remains a
        // dash.
        if (table == "hr_jobs" && id == 1) return "محاسب";
        if (table == "branches" && id == 4) return "فرع جدة";
        return std::nullopt;
    };
    EXPECT_EQ(employeeChangeSummary(before, after, names),
              std::optional<std::string>("الاسم: أحمد ← أحمد علي · الحالة: active ← ended · الوظيفة: محاسب ← 2 · الفرع: — ← فرع جدة"));
}

}  // namespace
}  // namespace tesvar
