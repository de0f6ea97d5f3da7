// The employees kind of the Excel exchange on a real company file: a workbook read like a picked file,
// each row's case (found by code or ID number, cells left blank keep what is stored, a missing department
// made once, a missing branch refused, pay that is no number refused before anything is saved, a contract
// made and activated once), the whole HR message kept in the log, the rights, and the export.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/files/xlsx_reader.h"
#include "core/format/numbers.h"
#include "core/testing/workbook_files.h"
#include "database/gateway/data_gateway.h"
#include "database/testing/plan_recording_gateway.h"
#include "hr/leave/leave_balance.h"
#include "hr/organisation/employee_exchange.h"
#include "hr/testing/hr_fixture.h"
#include "reports/exchange/import_run.h"
#include "reports/exchange/master_export.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// The 25 cells of a template row from the few a case fills (column → text).
std::vector<std::string> templateRow(const std::map<int, std::string>& cells) {
    std::vector<std::string> row(25);
    for (const auto& [column, text] : cells) row[static_cast<std::size_t>(column - 1)] = text;
    return row;
}

struct Exchange {
    HrCompany company;
    std::optional<std::set<std::string>> rights;
    // When set, the run and its services go through it.
    std::shared_ptr<testing::PlanRecordingGateway> recorder;
    Exchange() {
        company.seedHrDefaults();
        company.addBranch("B1", "الرئيسي");
        company.addDepartment("03", "المالية");
        company.addAccount("1231", "ذمم الموظفين", {}, "asset", 2);
        company.setHrSetting("acc.employees", "1231");
    }
    ~Exchange() { setImportKindSaver(ImportKind::employees, {}); }
    ImportOutcome run(const std::vector<std::vector<std::string>>& rows) {
        HrContext hr = company.context(rights);
        if (recorder) hr.gateway = recorder;
        setImportKindSaver(ImportKind::employees, {.refusal = [hr] { return employeesImportRefusal(hr); },
                                                   .rowSaver = [hr] { return employeesRowSaver(hr); },
                                                   .keyColumn = 2,
                                                   .labelColumn = 2,
                                                   .exportRows = [hr] { return employeesExportRows(hr); }});
        ImportRunInput input;
        input.kind = ImportKind::employees;
        input.rows = rows;
        input.gateway = recorder ? static_cast<DataGateway*>(recorder.get()) : &company.db();
        return runMasterDataImport(input);
    }
};

// A workbook a script wrote with the basic pay as a formula it did not compute (<f>..</f><v></v>): the row is
// refused naming the column, with no employee and no contract made; saved by a spreadsheet with its result, the
// same row makes the employee with that pay.
TEST(EmployeesImport, AFormulaSavedWithAnEmptyValueIsRefusedAndWithItsResultImports) {
    for (const bool resultStored : {false, true}) {
        SCOPED_TRACE(resultStored ? "with its result" : "as a script saves it");
        Exchange x;
        std::vector<testing::FixtureRow> sheet;
        testing::FixtureRow header;
        for (const std::string& h : exchangeTemplateFor(ImportKind::employees).headers) header.emplace_back(h);
        sheet.push_back(header);
        testing::FixtureRow row;
        for (const std::string& cell : templateRow({{1, "F1"}, {2, "فهد"}, {4, "سعودية"}, {5, "ذكر"}, {7, "1000000008"},
                                                    {13, "2025-01-01"}, {15, "المالية"}, {16, "محاسب"}}))
            row.emplace_back(cell);
        row[20] = testing::FixtureCell::formulaOf("3000*2", resultStored ? "6000" : "");
        sheet.push_back(row);
        const auto read = spreadsheetRowsOfWorkbook(testing::workbookBytes({{"الموظفون", sheet}}));
        ASSERT_TRUE(read);
        const ImportOutcome o = x.run(prepareRowsForTemplate(*read, ImportKind::employees).rows);
        std::string log;
        for (const std::string& line : o.log) log += line + "\n";
        const Rows pay = x.company.db().query(
            "SELECT c.basic FROM hr_contracts c JOIN hr_employees e ON e.id = c.employee_id WHERE e.code = 'F1' AND c.status = 'active'");
        if (!resultStored) {
            EXPECT_EQ(o.counters.failed, 1) << log;
            EXPECT_NE(log.find("الأجر الأساسي: " + std::string(kFormulaWithoutResult)), std::string::npos) << log;
            EXPECT_EQ(queryInt(x.company.db(), "SELECT COUNT(*) FROM hr_employees WHERE code = 'F1'"), 0);
            EXPECT_TRUE(pay.empty());
        } else {
            EXPECT_EQ(o.counters.ok, 1) << log;
            ASSERT_EQ(pay.size(), 1u) << log;
            EXPECT_EQ(pay.front().number("basic"), 6000);
        }
    }
}

// The basic pay stored as a blank: a formula's blank value is no result (the row refused naming the column), a
// number cell's blank is no number (the file refused naming the cell); no employee either way.
TEST(EmployeesImport, ABasicPayStoredAsABlankIsRefused) {
    const std::pair<testing::FixtureCell, bool> cells[] = {{testing::FixtureCell::formulaOf("3000*2", " "), true},
                                                           {testing::FixtureCell::num(" "), false}};
    for (const auto& [pay, rowRefused] : cells) {
        SCOPED_TRACE(rowRefused ? "formula" : "number");
        Exchange x;
        std::vector<testing::FixtureRow> sheet;
        testing::FixtureRow header;
        for (const std::string& h : exchangeTemplateFor(ImportKind::employees).headers) header.emplace_back(h);
        sheet.push_back(header);
        testing::FixtureRow row;
        for (const std::string& cell : templateRow({{1, "F1"}, {2, "فهد"}, {4, "سعودية"}, {5, "ذكر"}, {7, "1000000008"},
                                                    {13, "2025-01-01"}, {15, "المالية"}, {16, "محاسب"}}))
            row.emplace_back(cell);
        row[20] = pay;
        sheet.push_back(row);
        const std::string bytes = testing::workbookBytes({{"الموظفون", sheet}});
        if (!rowRefused) {
            try {
                spreadsheetRowsOfWorkbook(bytes);
                ADD_FAILURE() << "read";
            } catch (const SpreadsheetError& e) {
                EXPECT_EQ(std::string(e.what()), "الخانة U2: " + std::string(kStoredValueNotANumber));
            }
            continue;
        }
        const auto read = spreadsheetRowsOfWorkbook(bytes);
        ASSERT_TRUE(read);
        const ImportOutcome o = x.run(prepareRowsForTemplate(*read, ImportKind::employees).rows);
        std::string log;
        for (const std::string& line : o.log) log += line + "\n";
        EXPECT_EQ(o.counters.ok, 0) << log;
        EXPECT_NE(log.find("الأجر الأساسي: " + std::string(kFormulaWithoutResult)), std::string::npos) << log;
        EXPECT_EQ(queryInt(x.company.db(), "SELECT COUNT(*) FROM hr_employees WHERE code = 'F1'"), 0);
    }
}

TEST(EmployeesImport, EachRowsCaseFromAWorkbook) {
    Exchange x;
    const std::int64_t stored = x.company.addEmployee({.code = "12", .name = "سالم", .idNumber = "2123456789", .mobile = "0500"});
    x.company.db().execute("UPDATE hr_employees SET email = 's@x.sa' WHERE id = ?", {stored});
    // The file as a user saves it: the template's header row, then the rows.
    std::vector<testing::FixtureRow> sheet;
    testing::FixtureRow header;
    for (const std::string& h : exchangeTemplateFor(ImportKind::employees).headers) header.emplace_back(h);
    sheet.push_back(header);
    const std::vector<std::vector<std::string>> raw = {
        templateRow({{1, "1"}, {2, "أحمد"}, {4, "سعودية"}, {5, "ذكر"}, {7, "1000000008"}, {13, "2025-01-01"}, {15, "المبيعات"},
                     {16, "محاسب"}, {21, "6,000"}, {22, "1500"}, {23, "500"}, {24, "0"}}),
        templateRow({{2, "سالم الجديد"}, {7, "2123456789"}, {5, "أنثى"}, {4, "eg"}}),  // no code: found by ID
        templateRow({{2, "منى"}, {7, "5123456789"}, {15, "المبيعات"}}),              // new, next code, border
        templateRow({{1, "12"}, {2, "مكرر"}, {7, "1000000008"}}),                    // ID held by أحمد
        templateRow({{2, "خالد"}, {7, "A1234567"}, {14, "فرع جدة"}}),
        templateRow({{2, "نورة"}, {7, "A7654321"}, {21, "ستة آلاف"}}),
        templateRow({{2, "هند"}, {7, "A7654322"}, {21, "6000 ريال"}}),
        templateRow({{2, ""}, {1, "99"}}),  // no name: skipped
    };
    for (const auto& r : raw) {
        testing::FixtureRow row;
        for (const std::string& cell : r) row.emplace_back(cell);
        sheet.push_back(row);
    }
    const auto read = spreadsheetRowsOfWorkbook(testing::workbookBytes({{"الموظفون", sheet}}));
    ASSERT_TRUE(read);
    const PreparedRows prepared = prepareRowsForTemplate(*read, ImportKind::employees);
    ASSERT_EQ(prepared.rows.size(), raw.size());

    const ImportOutcome o = x.run(prepared.rows);
    EXPECT_EQ(o.counters.ok, 3);
    EXPECT_EQ(o.counters.updated, 1);
    EXPECT_EQ(o.counters.failed, 4);
    std::string log;
    for (const std::string& line : o.log) log += line + "\n";
    EXPECT_NE(log.find("رقم الهوية مسجَّل للموظف «أحمد» (1)"), std::string::npos) << log;
    EXPECT_NE(log.find("الفرع «فرع جدة» غير موجود"), std::string::npos) << log;
    EXPECT_NE(log.find("الأجر الأساسي: «ستة آلاف» ليس رقماً"), std::string::npos) << log;
    EXPECT_NE(log.find("الأجر الأساسي: «6000 ريال» ليس رقماً — اكتب الرقم وحده بلا عملة أو وحدة أو رموز"), std::string::npos) << log;

    struct Expect {
        const char* code;
        const char* name;
        const char* nationality;
        const char* gender;
        const char* idType;
    };
    for (const Expect& e : {Expect{"1", "أحمد", "SA", "m", "national"}, Expect{"12", "سالم الجديد", "EG", "f", "iqama"},
                            Expect{"13", "منى", "SA", "m", "border"}}) {
        const Rows rows = x.company.db().query("SELECT name, nationality, gender, id_type, mobile, email FROM hr_employees WHERE code = ?", {e.code});
        ASSERT_EQ(rows.size(), 1u) << e.code;
        EXPECT_EQ(rows[0].text("name"), e.name);
        EXPECT_EQ(rows[0].text("nationality"), e.nationality) << e.code;
        EXPECT_EQ(rows[0].text("gender"), e.gender) << e.code;
        if (std::string(e.code) != "12") EXPECT_EQ(rows[0].text("id_type"), e.idType) << e.code;
    }
    // Blank cells keep what was stored.
    const Rows salem = x.company.db().query("SELECT mobile, email FROM hr_employees WHERE id = ?", {stored});
    EXPECT_EQ(salem[0].text("mobile"), "0500");
    EXPECT_EQ(salem[0].text("email"), "s@x.sa");
    // The missing department made once, with the next code, used by both rows; the missing job made too.
    EXPECT_EQ(x.company.count("hr_departments", "name = 'المبيعات' AND code = '04'"), 1);
    EXPECT_EQ(x.company.count("hr_jobs", "name = 'محاسب'"), 1);
    EXPECT_EQ(x.company.count("hr_employees", "department_id = (SELECT id FROM hr_departments WHERE code = '04')"), 2);
    // Nothing of the refused rows was saved.
    EXPECT_EQ(x.company.count("hr_employees", "name IN ('خالد', 'نورة', 'مكرر')"), 0);

    // أحمد's pay: one active indefinite contract, its four lines from the join date.
    const std::int64_t ahmad = queryInt(x.company.db(), "SELECT id FROM hr_employees WHERE code = '1'");
    // (Read with SQL: the exchange's names and the HR records' share a namespace and stay in separate files.)
    const Rows contract = x.company.db().query(
        "SELECT kind, start_date, basic + housing + transport + other AS total, doc_no FROM hr_contracts WHERE employee_id = ? AND status = 'active'",
        {ahmad});
    ASSERT_EQ(contract.size(), 1u);
    EXPECT_EQ(contract[0].text("kind"), "indefinite");
    EXPECT_EQ(contract[0].text("start_date"), "2025-01-01");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(contract[0]["total"]), 8000);
    EXPECT_EQ(contract[0].text("doc_no"), "1");
    EXPECT_EQ(x.company.count("hr_emp_pay", "employee_id = " + std::to_string(ahmad)), 3);
    // The same row again: the employee is updated, no second contract.
    const ImportOutcome again = x.run({prepared.rows[0]});
    EXPECT_EQ(again.counters.updated, 1);
    EXPECT_EQ(x.company.count("hr_contracts", "employee_id = " + std::to_string(ahmad)), 1);
}

TEST(EmployeesImport, AHeldCodeKeepsItsWholeMessage) {
    const std::pair<std::string, std::string> cases[] = {
        {"رمز الموظف مستعمل: 12", "رمز الموظف مستعمل: 12"},
        {"تاريخ الميلاد غير صحيح: 31/2/1990", "تاريخ الميلاد غير صحيح: 31/2/1990"},
    };
    EXPECT_EQ(idTypeForNumber("1000000008"), "national");
    EXPECT_EQ(idTypeForNumber("3000000008"), "border");
    EXPECT_EQ(idTypeForNumber("100000000"), "passport");
    Exchange x;
    x.company.addEmployee({.code = "12", .name = "سالم"});
    const ImportOutcome o = x.run({templateRow({{1, "13"}, {2, "علي"}, {6, "31/2/1990"}})});
    ASSERT_EQ(o.log.size(), 1u);
    EXPECT_EQ(o.log[0], "الموظف «علي»: " + cases[1].second);
    EXPECT_EQ(importErrorTextOf(std::make_exception_ptr(ImportRowError(cases[0].first))), cases[0].second);
}

TEST(EmployeesImport, RightsAndTheModuleAreTestedByTheRun) {
    const std::pair<std::optional<std::set<std::string>>, std::string> cases[] = {
        {std::set<std::string>{"hr.employees"}, hrMissingRightText("hr.salary")},
        {std::set<std::string>{"hr.salary"}, hrMissingRightText("hr.employees")},
    };
    for (const auto& [rights, message] : cases) {
        Exchange x;
        x.rights = rights;
        const ImportOutcome o = x.run({templateRow({{1, "1"}, {2, "أحمد"}})});
        EXPECT_TRUE(o.refused);
        EXPECT_EQ(o.error, message);
        EXPECT_EQ(x.company.count("hr_employees"), 0);
    }
    Exchange off;
    off.company.setHrSetting("module.hr.enabled", "0");
    EXPECT_TRUE(off.run({templateRow({{1, "1"}, {2, "أحمد"}})}).refused);
    // Without a registered saver the kind stays refused.
    ImportRunInput input;
    input.kind = ImportKind::employees;
    EXPECT_TRUE(runMasterDataImport(input).refused);
}

TEST(EmployeesImport, LookAlikeCodesAreOneEmployeeAndPayIsReadAsWritten) {
    Exchange x;
    std::vector<std::vector<std::string>> rows;
    for (const std::string mark : {"", "\u200F", "\u200E", "\u202E", "\u200B", "\xEF\xBB\xBF"})
        rows.push_back(templateRow({{1, mark + "R1"}, {2, "راشد"}, {21, "٦٬٠٠٠"}}));
    rows.push_back(templateRow({{1, "R2"}, {2, "\u200F\u2066"}}));
    rows.push_back(templateRow({{1, "R3"}, {2, "رامي"}, {21, "1e309"}}));
    const ImportOutcome o = x.run(rows);
    std::string log;
    for (const std::string& line : o.log) log += line + "\n";
    EXPECT_EQ(o.counters.ok, 6) << log;
    EXPECT_EQ(o.counters.updated, 5) << log;
    EXPECT_EQ(o.counters.failed, 2) << log;
    EXPECT_EQ(x.company.count("hr_employees", "code LIKE '%R1%'"), 1);
    EXPECT_EQ(x.company.count("hr_employees", "code IN ('R2', 'R3')"), 0);
    EXPECT_NE(log.find("الأجر الأساسي: «1e309» خارج الحدّ الذي يقبله النظام"), std::string::npos) << log;
    const Rows contract = x.company.db().query(
        "SELECT c.basic FROM hr_contracts c JOIN hr_employees e ON e.id = c.employee_id WHERE e.code = 'R1' AND c.status = 'active'");
    ASSERT_EQ(contract.size(), 1u);
    EXPECT_EQ(contract.front().number("basic"), 6000);
}

// A new employee whose row names no branch belongs to the user's branch, as a card made by hand does; a row
// that names one keeps it, and a stored employee keeps his own.
TEST(EmployeesImport, ANewEmployeeWithoutABranchTakesTheUsersBranch) {
    Exchange x;
    const std::int64_t main = queryInt(x.company.db(), "SELECT id FROM branches WHERE code = 'B1'");
    const std::int64_t jeddah = x.company.addBranch("B2", "فرع جدة");
    x.company.setHrSetting("branch.id", std::to_string(main));
    const std::int64_t stored = x.company.addEmployee({.code = "S1", .name = "سالم"});
    x.company.db().execute("UPDATE hr_employees SET branch_id = NULL WHERE id = ?", {stored});
    const ImportOutcome o = x.run({templateRow({{1, "N1"}, {2, "نادر"}}), templateRow({{1, "N2"}, {2, "ندى"}, {14, "فرع جدة"}}),
                                   templateRow({{1, "S1"}, {2, "سالم"}})});
    EXPECT_EQ(o.counters.failed, 0);
    const auto branchOf = [&](const char* code) {
        return queryScalar(x.company.db(), "SELECT branch_id FROM hr_employees WHERE code = ?", {std::string(code)}).value_or(Value());
    };
    EXPECT_EQ(toIntOrZero(branchOf("N1")), main);
    EXPECT_EQ(toIntOrZero(branchOf("N2")), jeddah);
    EXPECT_TRUE(branchOf("S1").isNull()) << "a stored employee is not moved";
}

// An imported employee gets his ledger account as one saved from the card does; without the employees' parent
// account the run is refused before a row is read, naming the setting, and nothing is imported.
TEST(EmployeesImport, EachEmployeeGetsHisAccountOrTheRunSaysWhichSettingIsMissing) {
    Exchange x;
    const ImportOutcome o = x.run({templateRow({{1, "1"}, {2, "أحمد"}}), templateRow({{1, "2"}, {2, "منى"}})});
    EXPECT_EQ(o.counters.ok, 2);
    EXPECT_EQ(x.company.count("hr_employees", "account_id IS NULL"), 0);
    EXPECT_EQ(x.company.count("accounts", "code LIKE '1231%' AND code <> '1231'"), 2);

    for (const char* parent : {"", "9999"}) {
        Exchange unset;
        unset.company.setHrSetting("acc.employees", parent);
        const ImportOutcome refused = unset.run({templateRow({{1, "1"}, {2, "أحمد"}})});
        EXPECT_TRUE(refused.refused) << parent;
        const std::string error = refused.error.value_or("");
        EXPECT_NE(error.find("«أب حسابات الموظفين» غير مضبوط"), std::string::npos) << error;
        EXPECT_NE(error.find("«إعداد الحسابات»"), std::string::npos) << error;
        EXPECT_EQ(unset.company.count("hr_employees"), 0) << parent;
    }
}

// The opening leave balance column: a new employee who joined years ago has the typed days left today, not
// every day since his join date; a stored one is brought to the typed days once; a text that is no number of
// days refuses the row before anything is saved.
TEST(EmployeesImport, TheOpeningLeaveBalanceColumn) {
    Exchange x;
    x.company.setNow("2026-06-30 10:00:00");
    x.company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('AL', 'سنوية', 'annual')");
    ASSERT_EQ(exchangeTemplateFor(ImportKind::employees).headers.back(), "رصيد الإجازات الافتتاحي");
    const std::int64_t stored = x.company.addEmployee({.code = "12", .name = "سالم"});
    x.company.db().execute("UPDATE hr_employees SET join_date = '2020-01-01' WHERE id = ?", {stored});

    const ImportOutcome o = x.run({templateRow({{1, "1"}, {2, "أحمد"}, {13, "2019-03-01"}, {21, "6000"}, {25, "12.5"}}),
                                   templateRow({{1, "2"}, {2, "منى"}, {13, "2019-03-01"}}),
                                   templateRow({{1, "12"}, {2, "سالم"}, {25, "7"}}),
                                   templateRow({{1, "3"}, {2, "نورة"}, {25, "عشرة"}}),
                                   templateRow({{1, "4"}, {2, "هند"}, {25, "-3"}})});
    EXPECT_EQ(o.counters.ok, 3);  // the stored employee counts among them
    EXPECT_EQ(o.counters.updated, 1);
    EXPECT_EQ(o.counters.failed, 2);
    std::string log;
    for (const std::string& line : o.log) log += line + "\n";
    EXPECT_NE(log.find("رصيد الإجازات الافتتاحي غير صحيح: عشرة"), std::string::npos) << log;
    EXPECT_NE(log.find("رصيد الإجازات الافتتاحي غير صحيح: -3"), std::string::npos) << log;
    EXPECT_EQ(x.company.count("hr_employees", "code IN ('3', '4')"), 0);

    const HrContext hr = x.company.context();
    const LeaveBalanceService leave(hr);
    const auto remaining = [&](const char* code) {
        const std::int64_t id = queryInt(x.company.db(), "SELECT id FROM hr_employees WHERE code = ?", {std::string(code)});
        return annualLeaveBalanceRemaining(leave.annualLeaveEntitlement(id, std::nullopt, LeaveTakenCount::UpToDate));
    };
    EXPECT_DOUBLE_EQ(remaining("1"), 12.5);  // his contract of 21 days keeps the typed figure
    EXPECT_GT(remaining("2"), 150.0);        // no column: every day since 2019 is still his
    EXPECT_DOUBLE_EQ(remaining("12"), 7.0);
    // Once: the same stored employee again is refused with where to change it, and his balance stays.
    const ImportOutcome again = x.run({templateRow({{1, "12"}, {2, "سالم"}, {25, "30"}})});
    EXPECT_EQ(again.counters.failed, 1);
    ASSERT_EQ(again.log.size(), 1u);
    EXPECT_NE(again.log[0].find("عدّله من «تسوية»"), std::string::npos) << again.log[0];
    EXPECT_DOUBLE_EQ(remaining("12"), 7.0);
    // Without the leaves right a row that carries a balance is refused whole.
    x.rights = std::set<std::string>{"hr.employees", "hr.salary"};
    const ImportOutcome clerk = x.run({templateRow({{1, "5"}, {2, "ريم"}, {25, "4"}})});
    EXPECT_EQ(clerk.counters.failed, 1);
    EXPECT_EQ(x.company.count("hr_employees", "code = '5'"), 0);
}

// A row whose opening leave balance is left blank for an employee who joined before the program's first HR day
// says what his card says, as a warning: the row is saved, and only such rows are named.
TEST(EmployeesImport, ABlankOpeningBalanceOfAnEarlyJoinerIsWarnedAndTheRowSaved) {
    Exchange x;
    x.company.setNow("2026-06-30 10:00:00");
    x.company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('AL', 'سنوية', 'annual')");
    x.company.addEmployee({.code = "12", .name = "سالم"});  // the program's first HR day: today
    struct Case {
        const char* name;
        std::map<int, std::string> cells;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"joined years ago, balance blank", {{1, "1"}, {2, "منى"}, {13, "2019-03-01"}}, true},
        {"joined years ago, balance typed", {{1, "2"}, {2, "أحمد"}, {13, "2019-03-01"}, {25, "10"}}, false},
        {"joins after the first day", {{1, "3"}, {2, "نورة"}, {13, "2026-07-01"}}, false},
        {"no join date", {{1, "4"}, {2, "هند"}}, false},
    };
    std::vector<std::vector<std::string>> rows;
    for (const Case& c : cases) rows.push_back(templateRow(c.cells));
    const ImportOutcome o = x.run(rows);
    EXPECT_EQ(o.counters.ok, 4);
    EXPECT_EQ(o.counters.failed, 0);
    EXPECT_FALSE(o.summary.error);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.cells.at(1), name = c.cells.at(2);
        EXPECT_EQ(x.company.count("hr_employees", "code = '" + code + "'"), 1) << "the row is saved";
        const bool named = std::any_of(o.log.begin(), o.log.end(), [&](const std::string& line) {
            return line.find("لم يُدخَل رصيد الإجازات الافتتاحي لـ«" + name + "»") != std::string::npos;
        });
        EXPECT_EQ(named, c.warned);
    }
    ASSERT_EQ(o.log.size(), 1u);
    // The card's own sentence, under the row's label.
    const std::int64_t mona = queryInt(x.company.db(), "SELECT id FROM hr_employees WHERE code = '1'");
    EXPECT_EQ(o.log.front(), "الموظف «منى»: " + *LeaveBalanceService(x.company.context()).openingBalanceMissing(mona));
}

// Every check an import makes of each row reads the rows it concerns through an index: none walks a table
// that grows with the company (its employees, their leave adjustments, contracts, pay and accounts), which
// made an import of N employees read about N²/2 of them. The first HR day is read once, after the first
// row is saved, so the first employee of a new company still sets it.
TEST(EmployeesImport, NoRowsCheckWalksAWholeTable) {
    Exchange x;
    x.company.setNow("2026-06-30 10:00:00");
    x.company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('AL', 'سنوية', 'annual')");
    x.recorder = std::make_shared<testing::PlanRecordingGateway>(x.company.db());
    constexpr int kRows = 12;
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= kRows; ++i) {
        std::map<int, std::string> cells = {{2, "موظف " + std::to_string(i)}, {7, "A" + std::to_string(7000000 + i)},
                                            {13, "2019-03-01"}, {21, "6000"}};
        if (i % 2 == 0) cells[25] = "10";  // half with an opening balance, half warned without one
        rows.push_back(templateRow(cells));
    }
    const ImportOutcome o = x.run(rows);
    EXPECT_EQ(o.counters.ok, kRows);
    EXPECT_EQ(o.counters.failed, 0);
    // Each row without a balance is warned, the first one too: the company had no employee before it.
    EXPECT_EQ(o.log.size(), static_cast<std::size_t>(kRows / 2));
    EXPECT_EQ(x.company.count("hr_leave_adjust"), kRows / 2);
    EXPECT_GT(x.recorder->repeatedStatements(kRows), 0u) << "the rows' checks went through the recorder";
    const std::vector<std::string> walks =
        x.recorder->repeatedTableWalks(x.company.db(), kRows / 2,
                                       {"hr_employees", "hr_leave_adjust", "hr_leaves", "hr_contracts", "hr_emp_pay", "accounts"});
    EXPECT_TRUE(walks.empty()) << ::testing::PrintToString(walks);
}

TEST(EmployeesExport, CurrentPayAndTheSalaryRight) {
    Exchange x;
    const std::int64_t e = x.company.addEmployee({.code = "7", .name = "سالم"});
    x.company.addPayLine(e, "BASIC", 6000, "2024-06-01");
    x.company.addPayLine(e, "BASIC", 6500, "2025-05-01");
    x.company.addPayLine(e, "BASIC", 9000, "2025-07-01");  // next month
    x.run({});
    const auto rows = exportRowsForKind(x.company.db(), ImportKind::employees);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size(), 24u);
    EXPECT_EQ(rows[0][4], "ذكر");
    EXPECT_EQ(rows[0][20], "6500.0");
    EXPECT_EQ(rows[0][21], "0.0");
    x.rights = std::set<std::string>{"hr.employees"};
    x.run({});
    EXPECT_THROW(exportRowsForKind(x.company.db(), ImportKind::employees), ValidationError);
}

}  // namespace
}  // namespace tesvar
