// Deleting an employee: the guards read inside the deleting transaction, the rows that go with a never-used
// employee, the records that forbid the deletion, an employee already gone, and a failure of the last
// statement that puts every row back.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/repository/hr_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Builds a company where one employee has a row in each table that may go with him, plus a second
// employee whose rows must survive. Each test starts from a new Staffed, adds at most what its
// case needs, calls HrRepository::deleteEmployee and compares counts or a full dump. As built, the
// employee can be deleted: his contract is a draft and his account has no journal lines or
// sub-accounts. A row added here that forbids deletion would break the tests that expect success.
struct Staffed {
    HrCompany company;
    std::int64_t employee = 0, account = 0, draft = 0, document = 0, task = 0;

    Staffed() {
        account = company.addAccount("1231001", "أحمد");
        employee = company.addEmployee({.code = "12", .name = "أحمد", .accountId = account});
        draft = company.addContract(employee, "draft");
        // Files hang on an owner kind and an id, so the contract, the document and the employee
        // each get one; the deletion has to find all three ways.
        company.addFile("contract", draft);
        document = company.addDocument(employee);
        company.addFile("doc", document);
        company.addFile("employee", employee);
        company.addPayLine(employee, "BASIC", 5000, "2025-01-01");
        company.db().execute("INSERT INTO hr_dependents (employee_id, name) VALUES (?, 'ابن')", {employee});
        company.db().execute("INSERT INTO hr_custody (employee_id, description) VALUES (?, 'حاسوب')", {employee});
        company.db().execute("INSERT INTO hr_probation_reviews (employee_id, review_date, decision) VALUES (?, '2025-03-01', 'confirm')", {employee});
        company.db().execute("INSERT INTO hr_contacts (employee_id, value) VALUES (?, '0500')", {employee});
        company.db().execute("INSERT INTO hr_emp_schedule (employee_id, schedule_id, valid_from) VALUES (?, 1, '2025-01-01')", {employee});
        // The insert's return value is used as the new task's id, which the step below needs.
        task = company.db().execute("INSERT INTO hr_tasks (employee_id, title) VALUES (?, 'تجهيز المكتب')", {employee});
        company.db().execute("INSERT INTO hr_task_steps (task_id, title) VALUES (?, 'الحاسوب')", {task});
        company.db().execute("INSERT INTO hr_perf_goals (cycle_id, employee_id, title) VALUES (1, ?, 'المبيعات')", {employee});
        company.db().execute("INSERT INTO hr_perf_reviews (cycle_id, employee_id) VALUES (1, ?)", {employee});
        // Another employee's rows stay.
        const std::int64_t other = company.addEmployee({.code = "13", .name = "سالم"});
        company.addPayLine(other, "BASIC", 4000, "2025-01-01");
        company.addFile("employee", other);
    }
};

TEST(EmployeeDelete, ANeverUsedEmployeeGoesWithEverythingUnderHim) {
    Staffed s;
    HrRepository repo(s.company.context());
    repo.deleteEmployee(s.employee);
    for (const char* table : {"hr_contracts", "hr_emp_pay", "hr_dependents", "hr_documents", "hr_custody",
                              "hr_probation_reviews", "hr_contacts", "hr_emp_schedule", "hr_tasks", "hr_perf_goals",
                              "hr_perf_reviews"})
        EXPECT_EQ(s.company.count(table, "employee_id = " + std::to_string(s.employee)), 0) << table;
    // Steps carry a task id and no employee id, so the loop above cannot count them. The other
    // employee has no tasks, so the whole table must be empty.
    EXPECT_EQ(s.company.count("hr_task_steps"), 0);
    // Four files were added, three of them under the deleted employee, his contract and his
    // document.
    EXPECT_EQ(s.company.count("hr_files"), 1);  // the other employee's
    // Of two pay lines only the second employee's 4000 is left; an unfiltered count also catches a
    // deletion that reaches too far.
    EXPECT_EQ(s.company.count("hr_emp_pay"), 1);
    EXPECT_EQ(s.company.count("hr_employees"), 1);
    // The employee's own ledger account goes with him.
    EXPECT_EQ(s.company.count("accounts", "id = " + std::to_string(s.account)), 0);
    const Rows audit = s.company.db().query("SELECT action, entity, entity_id, details FROM audit_log");
    // Exactly one entry for the whole deletion, not one for each table; its details are the code
    // and the name, kept as text since the row itself is gone.
    ASSERT_EQ(audit.size(), 1u);
    EXPECT_EQ(audit[0].text("action"), "delete");
    EXPECT_EQ(audit[0].text("entity"), "hr_employee");
    EXPECT_EQ(audit[0]["entity_id"], Value(s.employee));
    EXPECT_EQ(audit[0].text("details"), "12 أحمد");
    // Deleted again (by another user a moment earlier): no error.
    EXPECT_NO_THROW(repo.deleteEmployee(s.employee));
}

// Each case adds a single obstacle to an employee who could otherwise be deleted, so the message
// can come only from that one. The last two cases touch his account instead of him: a journal line
// on it, and an account whose parent is 1231001.
TEST(EmployeeDelete, RecordsThatNameHimForbidItAndNothingIsDeleted) {
    struct Case {
        const char* what;
        std::function<void(Staffed&)> add;
        std::string message;
    };
    // Payroll, loan, approved leave, attendance and settlement share one message, while contracts
    // and the two account cases have their own.
    const std::string records = "للموظف سجلات رواتب أو سلف أو إجازات أو حضور — أنهِ خدمته بدل حذفه";
    const Case cases[] = {
        {"active contract", [](Staffed& s) { s.company.addContract(s.employee, "active"); },
         "للموظف عقدٌ سارٍ أو سابق — أنهِ خدمته بدل حذفه"},
        {"ended contract", [](Staffed& s) { s.company.addContract(s.employee, "ended"); },
         "للموظف عقدٌ سارٍ أو سابق — أنهِ خدمته بدل حذفه"},
        {"payroll row", [](Staffed& s) { s.company.db().execute("INSERT INTO hr_run_emps (run_id, employee_id) VALUES (1, ?)", {s.employee}); },
         records},
        {"loan", [](Staffed& s) { s.company.db().execute("INSERT INTO hr_loans (employee_id, day) VALUES (?, '2025-01-01')", {s.employee}); },
         records},
        {"approved leave",
         [](Staffed& s) {
             // The status decides here: the same leave as a draft lets the deletion through, as
             // the next test shows.
             s.company.db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, status) VALUES (?, 1, '2025-01-01', '2025-01-02', 'approved')",
                                    {s.employee});
         },
         records},
        {"attendance", [](Staffed& s) { s.company.db().execute("INSERT INTO hr_attendance (employee_id, day, status) VALUES (?, '2025-01-01', 'present')", {s.employee}); },
         records},
        {"settlement", [](Staffed& s) { s.company.db().execute("INSERT INTO hr_settlements (employee_id, end_date) VALUES (?, '2025-01-01')", {s.employee}); },
         records},
        {"journal line", [](Staffed& s) { s.company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (1, ?, 10, 0)", {s.account}); },
         "على حساب الموظف قيود — أنهِ خدمته بدل حذفه"},
        {"sub-account", [](Staffed& s) { s.company.addAccount("1231001001", "فرعي", "1231001"); },
         "لحساب الموظف حسابات فرعية — أنهِ خدمته بدل حذفه"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, otherwise an earlier obstacle would still be there and hide
        // the one being tested.
        Staffed s;
        c.add(s);
        // Taken after the obstacle is added, so the comparison below covers that row as well.
        const std::string before = s.company.dump();
        try {
            HrRepository(s.company.context()).deleteEmployee(s.employee);
            // Reached only if the deletion went through; an exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << c.what;
        } catch (const ValidationError& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
        EXPECT_EQ(s.company.dump(), before) << c.what;
    }
}

TEST(EmployeeDelete, ADraftLeaveDoesNotForbidIt) {
    Staffed s;
    s.company.db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, status) VALUES (?, 1, '2025-01-01', '2025-01-02', 'draft')",
                           {s.employee});
    EXPECT_NO_THROW(HrRepository(s.company.context()).deleteEmployee(s.employee));
    EXPECT_EQ(s.company.count("hr_employees", "id = " + std::to_string(s.employee)), 0);
}

TEST(EmployeeDelete, AFailingLastStatementPutsEveryRowBack) {
    Staffed s;
    // ABORT in SQLite undoes only the failing statement and leaves the transaction open with its
    // earlier changes. The rows already deleted therefore come back only if deleteEmployee rolls
    // the whole transaction back.
    s.company.db().execute("CREATE TRIGGER keep_accounts BEFORE DELETE ON accounts BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const std::string before = s.company.dump();
    // The failure has to come out as a database error, not as the ValidationError that the guards
    // throw.
    EXPECT_THROW(HrRepository(s.company.context()).deleteEmployee(s.employee), DbException);
    EXPECT_EQ(s.company.dump(), before);
}

}  // namespace
}  // namespace tesvar
