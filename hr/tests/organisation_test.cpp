// Departments and jobs: the proposed codes, the department path with a broken or looping chain, the loop
// check of a save, the delete refusals, the staffing cells, and the HR accounts set-up (proposals inside the
// parent's range, one transaction for accounts and keys, the ledger right, every employee given an account
// under the parent just stored).
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/organisation/hr_accounts.h"
#include "hr/organisation/organisation.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Runs the action and hands back the text of whatever standard exception it throws, or an empty
// string when it passes. A comparison with the expected message therefore fails on a wrong text
// and on a refusal that never came.
std::string organisationMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(Organisation, ProposedCodes) {
    struct Case {
        bool jobs;
        std::vector<std::string> codes;
        std::string next;
    };
    // A proposal is the highest all-digit code plus one, padded to three digits for jobs and two
    // for departments. From 007, A1 and 12 the highest is 12, so 013 comes next and A1 counts for
    // nothing. The padding is a minimum: 1234 gives 1235.
    const Case cases[] = {
        {true, {}, "001"}, {true, {"007", "A1", "12"}, "013"}, {true, {"1234"}, "1235"},
        {false, {"5", "x"}, "06"}, {false, {}, "01"},
    };
    for (const Case& c : cases) {
        // A fresh company for each case, so that codes of an earlier case don't raise the next
        // proposal.
        HrCompany company;
        for (const std::string& code : c.codes) c.jobs ? company.addJob(code, "و") : company.addDepartment(code, "إ");
        EXPECT_EQ(OrganisationService(company.context()).nextHrCode(c.jobs), c.next);
    }
}

TEST(Organisation, DepartmentPathAndTheLoopCheck) {
    HrCompany company;
    OrganisationService org(company.context());
    Department top{.code = "01", .name = "الإدارة العامة"};
    // Saving fills in the id of the object passed, and the next department copies it as its
    // parent_id. Each level must be saved before the one below it is built.
    org.saveDepartment(top);
    Department finance{.code = "02", .name = "المالية", .parent_id = top.id};
    org.saveDepartment(finance);
    Department payroll{.code = "03", .name = "الرواتب", .parent_id = finance.id};
    org.saveDepartment(payroll);
    EXPECT_EQ(departmentPath(org.listDepartments(), payroll), "الإدارة العامة › المالية › الرواتب");

    // Making the top a child of its own grandchild is refused; no parent always passes.
    Department moved = top;
    // The chain is 01 over 02 over 03. Putting 01 under 03 would close it into a loop two levels
    // down, so a check of the direct parent alone would miss it.
    moved.parent_id = payroll.id;
    EXPECT_EQ(organisationMessage([&] { org.saveDepartment(moved); }), "لا تكون الإدارة أباً لنفسها ولا لما فوقها");
    Department self = finance;
    // The shortest loop, a department naming itself, gets the same message as the long one.
    self.parent_id = finance.id;
    EXPECT_EQ(organisationMessage([&] { org.saveDepartment(self); }), "لا تكون الإدارة أباً لنفسها ولا لما فوقها");
    moved.parent_id.reset();
    EXPECT_NO_THROW(org.saveDepartment(moved));

    // A cycle stored by older data hangs neither the path nor a save; a broken chain shows what is found.
    company.db().execute("UPDATE hr_departments SET parent_id = ? WHERE id = ?", {*payroll.id, *top.id});
    // The parent was written by SQL because the service refuses such a save. The path is worked
    // out from the list it is given, so the list is read again after the change.
    const auto departments = org.listDepartments();
    // The walk up from 03 meets 02, then 01, then 03 again and stops there, so each name shows
    // once.
    EXPECT_EQ(departmentPath(departments, payroll), "الإدارة العامة › المالية › الرواتب");
    // The new department hangs below the loop without being part of it. A check that waited to
    // meet the saved department, or one without a parent, would go round 03, 02 and 01 for ever.
    Department other{.code = "04", .name = "المبيعات", .parent_id = payroll.id};
    EXPECT_NO_THROW(org.saveDepartment(other));
    // No department has the id 999, so the walk ends at 01 and keeps the names gathered so far.
    company.db().execute("UPDATE hr_departments SET parent_id = 999 WHERE id = ?", {*top.id});
    EXPECT_EQ(departmentPath(org.listDepartments(), payroll), "الإدارة العامة › المالية › الرواتب");

    struct Refusal {
        Department department;
        std::string message;
    };
    // A code of spaces counts as missing. The second case takes the code of the finance department
    // saved above, and its message names the code.
    const Refusal refusals[] = {
        {{.code = " ", .name = "س"}, "رمز الإدارة واسمها مطلوبان"},
        {{.code = "02", .name = "س"}, "رمز الإدارة مستعمل: 02"},
    };
    for (const Refusal& r : refusals) {
        // The save writes into the department it is given, so it gets a copy of the constant case.
        Department d = r.department;
        EXPECT_EQ(organisationMessage([&] { org.saveDepartment(d); }), r.message);
    }
    Job job{.code = "001", .name = "محاسب"};
    org.saveJob(job);
    // The code is trimmed before it is compared: with its spaces it would differ from the stored
    // 001, and the message shows it without them.
    Job twin{.code = " 001 ", .name = "آخر"};
    EXPECT_EQ(organisationMessage([&] { org.saveJob(twin); }), "رمز الوظيفة مستعمل: 001");
    Job blank{.code = "002", .name = ""};
    EXPECT_EQ(organisationMessage([&] { org.saveJob(blank); }), "رمز الوظيفة واسمها مطلوبان");
    // The right to view allows neither saving nor deleting. The count below proves both: job 009
    // was not added and job 001 is still there.
    OrganisationService viewer(company.context(std::set<std::string>{"hr.view"}));
    Job denied{.code = "009", .name = "سائق"};
    EXPECT_THROW(viewer.saveJob(denied), ValidationError);
    EXPECT_THROW(viewer.deleteJob(*job.id), ValidationError);
    EXPECT_EQ(company.count("hr_jobs"), 1);
}

TEST(Organisation, DeletesAreRefusedWhileSomethingNamesThem) {
    HrCompany company;
    OrganisationService org(company.context());
    const std::int64_t parent = company.addDepartment("01", "العامة");
    const std::int64_t child = company.addDepartment("02", "الفرعية");
    company.db().execute("UPDATE hr_departments SET parent_id = ? WHERE id = ?", {parent, child});
    const std::int64_t staffed = company.addDepartment("03", "المبيعات");
    const std::int64_t job = company.addJob("001", "محاسب");
    // The employee has ended, yet still blocks the deletion of the job and the department, since
    // the row goes on naming both.
    const std::int64_t e = company.addEmployee({.code = "1", .status = "ended", .departmentId = staffed});
    company.db().execute("UPDATE hr_employees SET job_id = ? WHERE id = ?", {job, e});
    EXPECT_EQ(organisationMessage([&] { org.deleteJob(job); }), "على الوظيفة موظفون — غيّر وظائفهم أولاً");
    EXPECT_EQ(organisationMessage([&] { org.deleteDepartment(staffed); }), "في الإدارة موظفون — انقلهم أولاً");
    EXPECT_EQ(organisationMessage([&] { org.deleteDepartment(parent); }), "للإدارة إدارات فرعية — احذفها أو انقلها أولاً");
    EXPECT_EQ(company.count("hr_departments"), 3);
    // The order matters: the parent was refused while 02 named it, and can go once 02 is deleted.
    // Of the three departments only the staffed 03 is left.
    org.deleteDepartment(child);
    org.deleteDepartment(parent);
    EXPECT_EQ(company.count("hr_departments"), 1);
}

TEST(Organisation, StaffingCells) {
    struct Case {
        std::int64_t headcount, occupied;
        std::string shownHeadcount, vacancy;
        bool over;
    };
    // A headcount of 0 is shown as a dash, and so is its vacancy, but two people in such a job
    // still count as overstaffed. With 3 planned and 5 present the vacancy is 3 - 5 = -2, shown
    // with its sign.
    const Case cases[] = {{0, 2, "—", "—", true}, {3, 5, "3", "-2", true}, {3, 1, "3", "2", false}, {0, 0, "—", "—", false}};
    for (const Case& c : cases) {
        const JobStaffing s = jobStaffing(Job{.headcount = c.headcount}, c.occupied);
        EXPECT_EQ(s.headcount, c.shownHeadcount);
        EXPECT_EQ(s.vacancy, c.vacancy);
        EXPECT_EQ(s.overstaffed, c.over);
    }
    HrCompany company;
    const std::int64_t job = company.addJob("001", "محاسب");
    const std::int64_t dept = company.addDepartment("01", "المالية");
    for (const char* status : {"active", "active", "ended"}) {
        // The running employee count goes into the code because two of the employees share the
        // status active and would otherwise get the same code.
        const std::int64_t e = company.addEmployee({.code = std::string(status) + std::to_string(company.count("hr_employees")),
                                                    .status = status, .departmentId = dept});
        company.db().execute("UPDATE hr_employees SET job_id = ? WHERE id = ?", {job, e});
    }
    OrganisationService org(company.context());
    // Three employees hold the job but the ended one is not counted, which gives 2. Comparing
    // whole maps also shows that no other job is listed.
    EXPECT_EQ(org.activeHeadcountByJob(), (std::map<std::int64_t, std::int64_t>{{job, 2}}));
    EXPECT_EQ(org.activeHeadcountByDepartment(), (std::map<std::int64_t, std::int64_t>{{dept, 2}}));
}

// The small chart of accounts the set-up tests start from. Each entry gives code, name, parent
// code and category, with an empty parent for a top account, and parents stand before their
// children.
struct Chart {
    HrCompany company;
    Chart() {
        for (const auto& [code, name, parent, category] :
             std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
                 {"1", "الأصول", "", "asset"}, {"12", "الذمم", "1", "asset"}, {"2", "الخصوم", "", "liability"},
                 {"21", "المخصصات", "2", "liability"}, {"22", "المستحقات", "2", "liability"},
                 {"4", "الإيرادات", "", "revenue"}, {"5", "المصروفات", "", "expense"}})
            company.addAccount(code, name, parent, category);
    }
    // Reads the account keys straight from the settings table, so that what was stored can be
    // compared with what the service says it stored.
    std::map<std::string, std::string> storedKeys() {
        std::map<std::string, std::string> out;
        for (const Row& row : company.db().query("SELECT k, v FROM settings WHERE k LIKE 'acc.%'")) out[row.text("k")] = row.text("v");
        return out;
    }
};

TEST(HrAccountsSetup, ProposalsStayInTheirParentsRange) {
    Chart c;
    // With 59 taken, simply adding one would propose 60, which no longer begins with the parent's
    // 5. The three-digit 502 puts a child of another length in the same range.
    c.company.addAccount("59", "مصروفات أخرى", "5", "expense");
    c.company.addAccount("502", "قديم", "5", "expense");
    // A key already set is shown with its stored code, here 4, and not with a new proposal.
    c.company.setHrSetting("acc.hr_penalties", "4");
    const auto rows = HrAccountsService(c.company.context()).listHrAccountRows();
    ASSERT_EQ(rows.size(), 9u);
    std::map<std::string, std::string> codes;
    std::set<std::string> distinct;
    for (const HrAccountRow& row : rows) {
        codes[row.key] = row.code;
        distinct.insert(row.code);
        if (row.parent) {
            // Searching backwards from position 0 can match only at the start, so this checks that
            // the proposal begins with its parent's code.
            EXPECT_EQ(row.code.rfind(row.parent->code, 0), 0u) << row.key << " " << row.code;
        }
    }
    // Several rows share a parent, so each proposal must also avoid the codes proposed to the
    // other rows, which are not in the accounts table yet.
    EXPECT_EQ(distinct.size(), 9u);
    EXPECT_EQ(codes["acc.employees"].substr(0, 2), "12");
    EXPECT_EQ(codes["acc.hr_penalties"], "4");
    EXPECT_TRUE(rows[4].configured);
    for (const char* key : {"acc.salaries", "acc.gosi_expense", "acc.eos_expense", "acc.leave_expense"}) {
        EXPECT_NE(codes[key], "60") << key;
        EXPECT_EQ(codes[key][0], '5') << key;
    }
}

TEST(HrAccountsSetup, AccountsAndKeysInOneTransactionThenEveryEmployeeGetsHisAccount) {
    Chart c;
    c.company.addEmployee({.code = "2", .name = "سالم"});
    c.company.addEmployee({.code = "1", .name = "أحمد", .status = "ended"});
    // This employee already has account 1299 under 12. The set-up must leave it alone, so only the
    // other two are counted as given an account.
    const std::int64_t withAccount = c.company.addEmployee({.code = "3", .name = "علي", .accountId = c.company.addAccount("1299", "قديم", "12")});
    HrAccountsService service(c.company.context());
    std::vector<HrAccountRow> rows = service.listHrAccountRows();
    // Two rows typing the same new code make one account mapped by both.
    rows[5].code = rows[1].code;
    std::map<std::string, std::string> merged;
    // The callback receives the stored keys. The same nine must reach the caller by this way, in
    // the result and in the settings table.
    const HrAccountsSetupResult result = service.runSetup(rows, [&](const auto& keys) { merged = keys; });
    EXPECT_EQ(result.settings.size(), 9u);
    EXPECT_EQ(merged, result.settings);
    EXPECT_EQ(c.storedKeys(), result.settings);
    // Nine keys are stored but two of them name one code, and the accounts table holds that code
    // once.
    EXPECT_EQ(result.settings.at("acc.eos_expense"), result.settings.at("acc.salaries"));
    EXPECT_EQ(c.company.count("accounts", "code = '" + result.settings.at("acc.salaries") + "'"), 1);
    const Rows created = c.company.db().query("SELECT level, category FROM accounts WHERE code = ?", {result.settings.at("acc.gosi_payable")});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(toIntOrZero(created[0]["level"]), 4);
    EXPECT_EQ(created[0].text("category"), "liability");
    // The employees' parent just stored gives both employees without an account theirs, the ended one too.
    EXPECT_EQ(result.employeesGiven, 2);
    EXPECT_EQ(hrAccountsSetupMessage(result.employeesGiven), "ضُبطت الحسابات وأُعطي 2 موظف حساباتهم");
    EXPECT_EQ(c.company.count("hr_employees", "account_id IS NULL"), 0);
    const std::string parent = result.settings.at("acc.employees");
    // Only the two new employee accounts hang under the new parent; 1299 stays under 12.
    EXPECT_EQ(c.company.count("accounts", "parent_id = (SELECT id FROM accounts WHERE code = '" + parent + "')"), 2);
    EXPECT_EQ(toIntOrZero(c.company.db().query("SELECT account_id FROM hr_employees WHERE id = ?", {withAccount})[0]["account_id"]),
              c.company.id("1299"));
    EXPECT_EQ(c.company.count("audit_log", "action = 'settings'"), 9);
}

TEST(HrAccountsSetup, ARefusalLeavesNeitherAccountsNorKeys) {
    struct Case {
        const char* what;
        std::function<void(std::vector<HrAccountRow>&)> change;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    // Each case breaks one thing. Code 5999 doesn't begin with the parent's 22, and the last two
    // hold one of the two rights each, which shows that opening accounts needs both.
    const Case cases[] = {
        {"outside its parent", [](auto& rows) { rows[8].code = "5999"; }, std::nullopt, "رمز «مخصص الإجازات» يبدأ برمز أبيه 22"},
        {"no parent", [](auto& rows) { rows[3].parent.reset(); }, std::nullopt,
         "لا أب مقترح لـ«التأمينات المستحقة» — اختر رمز حسابٍ موجود"},
        {"no ledger right", [](auto&) {}, std::set<std::string>{"hr.settings"}, hrMissingRightText("accounts.edit")},
        {"no HR right", [](auto&) {}, std::set<std::string>{"accounts.edit"}, hrMissingRightText("hr.settings")},
    };
    for (const Case& c : cases) {
        Chart chart;
        chart.company.addEmployee({.code = "1"});
        std::vector<HrAccountRow> rows = HrAccountsService(chart.company.context()).listHrAccountRows();
        c.change(rows);
        // The dump is taken after the rows are changed and before the set-up runs. Equal dumps
        // show that no account, key or employee link was left half written.
        const std::string before = chart.company.dump();
        HrAccountsService service(chart.company.context(c.rights));
        EXPECT_EQ(organisationMessage([&] { service.runSetup(rows); }), c.message) << c.what;
        EXPECT_EQ(chart.company.dump(), before) << c.what;
    }
    // A code that names an existing account anywhere is taken as it is, without the ledger right.
    Chart chart;
    std::vector<HrAccountRow> rows = HrAccountsService(chart.company.context()).listHrAccountRows();
    // Blank codes are skipped, so one key is stored out of nine. Code 5 is already in the chart,
    // so nothing has to be opened.
    for (HrAccountRow& row : rows) row.code = row.key == "acc.salaries" ? "5" : "";
    HrAccountsService service(chart.company.context(std::set<std::string>{"hr.settings"}));
    const auto result = service.runSetup(rows);
    EXPECT_EQ(result.settings, (std::map<std::string, std::string>{{"acc.salaries", "5"}}));
    // With no employee given an account, the message leaves out the count.
    EXPECT_EQ(hrAccountsSetupMessage(result.employeesGiven), "ضُبطت الحسابات");
}

}  // namespace
}  // namespace tesvar
