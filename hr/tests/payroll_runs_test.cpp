// Payroll runs on a real company file: creation with its exclusions (also from a second connection writing
// the same month meanwhile), the draft work and its audit rows, the checks, approval, the salary journal of
// the worked example with its loan and attendance side effects, payment by vouchers and the reversals, and
// the Mudad file read back. Every refusal leaves the file byte-identical.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>

#include "core/errors/errors.h"
#include "core/files/xlsx_reader.h"
#include "core/files/xlsx_writer.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/local_database.h"
#include "database/schema/document_numbering.h"
#include "hr/attendance/attendance_corrections.h"
#include "hr/attendance/attendance_repository.h"
#include "hr/payroll/payroll_service.h"
#include "hr/posting/hr_posting_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

// Runs the action and returns the refusal's text, or "accepted" when nothing was thrown, so one
// comparison covers both outcomes. Exceptions of other types pass through and fail the test, which
// keeps a database error from counting as a refusal.
std::string runRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

// A company with the salary, social insurance and cost-centre set-up of the worked example.
struct RunCompany {
    // Must stay the first member: members are initialised in the order of their declaration, and
    // the account and cost centre ids below are created through it.
    PayrollCompany company;
    std::int64_t salaries = company.addAccount("5101", "الرواتب", "", "expense");
    std::int64_t gosiExpense = company.addAccount("5102", "مصروف التأمينات", "", "expense");
    std::int64_t gosiPayable = company.addAccount("2201", "التأمينات المستحقة", "", "liability");
    std::int64_t centre = company.addCostCenter("CC1", "الإدارة");

    // The settings hold account codes, not ids, so they must match the codes given to the accounts
    // above. The posting tests break them on purpose, with a code of no account for instance.
    RunCompany() {
        company.setHrSetting("acc.salaries", "5101");
        company.setHrSetting("acc.gosi_expense", "5102");
        company.setHrSetting("acc.gosi_payable", "2201");
    }

    // The worked example P1 of June 2025: 6000 / 1500 / 500, one absent day, 30 late minutes, 120 approved
    // overtime minutes; identity typed in Arabic-Indic digits, IBAN in lower case with blanks.
    std::int64_t p1(const std::string& code = "E1", const std::string& name = "علي") {
        // Returns the employee's id. The run is expected to give a gross of 8,091.67 (8000 plus
        // 91.67 overtime), deductions of 1,014.59 (266.67 absence, 16.67 lateness, 731.25
        // insurance) and a net of 7,077.08; several tests rely on these figures, so a change here
        // reaches all of them.
        const std::int64_t e = company.addStaffMember({.code = code, .name = name, .firstRegistration = "2020-01-01"});
        company.addPayLine(e, "BASIC", 6000, "2024-01-01");
        company.addPayLine(e, "HOUSING", 1500, "2024-01-01");
        company.addPayLine(e, "TRANSPORT", 500, "2024-01-01");
        company.addAttendanceDay(e, "2025-06-03", "absent");
        // The 20 and the 10 add up to the 30 late minutes. Overtime is paid for the approved 120
        // minutes, not for the 150.
        company.addAttendanceDay(e, "2025-06-04", "present", 20, 10, 150, 120);
        // The Mudad test expects both values back normalised, as 1000000008 and an upper-case IBAN
        // without blanks. The cost centre is what puts the "cc" mark on the journal lines.
        company.db().execute("UPDATE hr_employees SET id_number = ?, iban = ?, cost_center_id = ? WHERE id = ?",
                             {std::string("١٠٠٠٠٠٠٠٠٨"), std::string("sa03 8000 0000 6080 1016 7519"), centre, e});
        return e;
    }
    // A plain employee of basic pay only, with a valid identity and IBAN.
    std::int64_t plain(const std::string& code, const std::string& name, double basic, bool withAccount = true) {
        // Outside social insurance and without attendance, so the net equals the basic pay. A
        // basic of 0 writes no pay line at all and gives an employee with a net of 0; withAccount
        // = false gives one whom approval must refuse.
        const std::int64_t e = company.addStaffMember({.code = code, .name = name, .inGosi = false, .withAccount = withAccount});
        if (basic > 0) company.addPayLine(e, "BASIC", basic, "2024-01-01");
        company.db().execute("UPDATE hr_employees SET id_number = '1000000008', iban = 'SA0380000000608010167519' WHERE id = ?", {e});
        return e;
    }
    // Each call builds a new service over a new context, so a test can switch rights from one call
    // to the next while all services work on the same company file. Naming a set of rights limits
    // the user to it.
    PayrollService service(std::optional<std::set<std::string>> rights = std::nullopt) const {
        return PayrollService(company.context(std::move(rights)));
    }
    // Reads the company file whole and in binary mode, so no byte is translated. Comparing two
    // such copies catches any write, also to tables that no check of the test queries.
    std::string bytes() const {
        std::ifstream in(company.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Previews the next number without drawing it. Tests call it before and after a refused
    // action: the same number twice proves that the action used none up.
    std::string next(const std::string& kind) {
        DocumentNumbering numbering(company.db(), {});
        return numbering.previewDocumentNumber(kind);
    }
    // Creates a run of all branches and approves it. Approval throws on a blocking finding, so
    // tests that need broken data must break it after this call.
    std::int64_t approved(const std::string& period = "2025-06") {
        const std::int64_t run = service().createRun(std::nullopt, std::nullopt, period).first;
        service().approveRun(run, 1);
        return run;
    }
    // One line per audit row in the order written, action first. Empty details leave a blank at
    // the end of the line, which is why the expected texts read "hr_run_approve " before the line
    // break.
    std::string audit() {
        std::string out;
        for (const Row& r : company.db().query("SELECT action, details FROM audit_log WHERE entity = 'hr_run' ORDER BY id"))
            out += r.text("action") + " " + r.text("details") + "\n";
        return out;
    }
};

// Turns a journal into text, one line per entry in the order of insertion, so an expected text
// fixes the order of the lines as well as their figures. A line without a positive debit is shown
// as a credit, and "cc" marks a line that carries a cost centre.
std::string journalText(DataGateway& db, std::int64_t journal) {
    std::string out;
    for (const Row& r : db.query("SELECT a.code, l.debit, l.credit, l.description, l.cost_center_id FROM journal_lines l "
                                 "JOIN accounts a ON a.id = l.account_id WHERE l.journal_id = ? ORDER BY l.id",
                                 {journal}))
        out += (toDoubleOrZero(r["debit"]) > 0 ? "Dr " + r.text("code") + " " + formatAmount(r["debit"])
                                               : "Cr " + r.text("code") + " " + formatAmount(r["credit"])) +
               " " + r.text("description") + (r["cost_center_id"].isNull() ? "" : " cc") + "\n";
    return out;
}

TEST(PayrollRunCreation, WritesTheRunItsEmployeesAndLinesInCodeOrder) {
    RunCompany c;
    const std::int64_t ali = c.p1();
    // Entered after E1 but with the lower code, so the expected order "E0 E1" can come from
    // sorting by code and not from the order of entry.
    c.plain("E0", "سالم", 4000);
    // Taken before the creation: the run must get exactly the number that was previewed.
    const std::string number = c.next("hr_run");
    // The blanks around the note are expected to be gone from the stored header.
    const auto [run, excluded] = c.service().createRun(std::nullopt, std::string("  أول مسير  "), "2025-06");
    EXPECT_TRUE(excluded.empty());
    const Row header = c.company.db().query("SELECT * FROM hr_runs WHERE id = ?", {run}).at(0);
    EXPECT_EQ(header.text("doc_no"), number);
    EXPECT_EQ(header.text("from_date") + " " + header.text("to_date"), "2025-06-01 2025-06-30");
    EXPECT_EQ(header.text("scope") + " " + header.text("status") + " " + header.text("note"), "all draft أول مسير");
    // A timestamp such as 2025-06-30 12:00:00 has 19 characters; the time itself changes with each
    // run of the test, so its length is checked instead.
    EXPECT_EQ(header.text("created_at").size(), 19u);
    EXPECT_TRUE(header["branch_id"].isNull());

    const std::vector<PayrollEmployee> employees = c.service().listRunEmployees(run);
    ASSERT_EQ(employees.size(), 2u);
    EXPECT_EQ(employees[0].code + " " + employees[1].code, "E0 E1");
    const PayrollEmployee& p1 = employees[1];
    EXPECT_EQ(p1.employee_id, ali);
    EXPECT_EQ(formatAmount(p1.gross) + " " + formatAmount(p1.deductions) + " " + formatAmount(p1.net), "8,091.67 1,014.59 7,077.08");
    std::string codes;
    for (const PayrollLine& l : p1.lines) codes += l.code + " ";
    // GOSI_ER, the employer's share, stands among the lines but is no deduction: 266.67 + 16.67 +
    // 731.25 already make up the 1,014.59 checked above.
    EXPECT_EQ(codes, "BASIC HOUSING TRANSPORT ABSENCE LATE OT GOSI_EE GOSI_ER ");
    const PayrollRun listed = c.service().listRuns().at(0);
    EXPECT_EQ(listed.n, 2);
    // 7,077.08 for E1 plus 4,000.00 for E0.
    EXPECT_EQ(formatAmount(listed.net_sum), "11,077.08");
    EXPECT_EQ(c.audit(), "create 2025-06 2\n");
}

TEST(PayrollRunCreation, WhoTheMonthTakesAndRefusalsThatDrawNoNumber) {
    RunCompany c;
    const std::int64_t branchA = c.company.addBranch("A", std::string("الرياض"));
    const std::int64_t ali = c.plain("E1", "علي", 5000);
    c.plain("E2", "عمر", 5000);
    const std::int64_t left = c.plain("E3", "خالد", 5000);
    const std::int64_t suspended = c.plain("E4", "فهد", 5000);
    const std::int64_t late = c.plain("E5", "ماجد", 5000);
    const std::int64_t noJoin = c.plain("E6", "سعد", 5000);
    c.company.db().execute("UPDATE hr_employees SET branch_id = ? WHERE id = ?", {branchA, ali});
    // He left in the middle of June, so June still takes him. An end date before the month would
    // shut him out, as the draft test shows with 2025-05-31.
    c.company.db().execute("UPDATE hr_employees SET status = 'left', end_date = '2025-06-15' WHERE id = ?", {left});
    c.company.db().execute("UPDATE hr_employees SET status = 'suspended' WHERE id = ?", {suspended});
    // Joining on the first day after the month keeps him out of June, while the missing join date
    // of the next employee does not keep that one out.
    c.company.db().execute("UPDATE hr_employees SET join_date = '2025-07-01' WHERE id = ?", {late});
    c.company.db().execute("UPDATE hr_employees SET join_date = NULL WHERE id = ?", {noJoin});

    const auto [runA, none] = c.service().createRun(branchA, std::nullopt, "2025-06");
    EXPECT_EQ(c.service().getRun(runA)->n, 1);
    const std::string docA = c.service().getRun(runA)->doc_no;
    const auto [runAll, excluded] = c.service().createRun(std::nullopt, std::nullopt, "2025-06");
    // Only an employee held by another run is reported as excluded. The suspended one and the one
    // joining in July are passed over without a word.
    EXPECT_EQ(excluded, std::vector<std::string>{"علي — في المسير " + docA});
    std::string names;
    for (const PayrollEmployee& e : c.service().listRunEmployees(runAll)) names += e.name + " ";
    // In code order this is E2, E3 and E6: E1 sits in the branch run, E4 is suspended and E5 has
    // not joined yet.
    EXPECT_EQ(names, "عمر خالد سعد ");

    const std::string number = c.next("hr_run");
    const std::string before = c.bytes();
    const std::string taken = runRefusal([&] { c.service().createRun(std::nullopt, std::nullopt, "2025-06"); });
    // The message names the taken employees one per line, each with his run. Only the start is
    // compared, because the number of the second run and further names follow.
    EXPECT_EQ(taken.rfind("كلُّهم في مسيرٍ لهذا الشهر:\nعلي — في المسير " + docA + "\nعمر — في المسير ", 0), 0u) << taken;
    // A company without employees gets a different sentence from one whose employees are all
    // taken.
    RunCompany empty;
    EXPECT_EQ(runRefusal([&] { empty.service().createRun(std::nullopt, std::nullopt, "2025-06"); }), "لا موظف في هذه الفترة");
    EXPECT_EQ(runRefusal([&] { c.service().createRun(std::nullopt, std::nullopt, "2025-6"); }), "الشهر بصيغة 2026-12");
    // Well formed but no real month. It is refused with its own message, apart from 2025-6, which
    // fails on the format.
    EXPECT_EQ(runRefusal([&] { c.service().createRun(std::nullopt, std::nullopt, "2025-13"); }), "الشهر غير صحيح: 2025-13");
    EXPECT_TRUE(c.bytes() == before) << "the file changed";
    EXPECT_EQ(c.next("hr_run"), number);
}

TEST(PayrollRunCreation, TheMonthIsReadAgainInsideTheWrite) {
    RunCompany c;
    const std::int64_t branchA = c.company.addBranch("A", std::string("الرياض"));
    const std::int64_t ali = c.plain("E1", "علي", 5000);
    c.plain("E2", "عمر", 5000);
    c.company.db().execute("UPDATE hr_employees SET branch_id = ? WHERE id = ?", {branchA, ali});
    // A second connection to the same file, as a second user on the shared folder.
    HrContext otherContext = c.company.context();
    auto other = std::make_shared<LocalDatabase>(c.company.path());
    other->open();
    otherContext.gateway = other;
    otherContext.audit = {};

    // The first user computes the whole month; meanwhile the second saves a run of branch A.
    const PreparedPayrollRun prepared = c.service().prepareRun(std::nullopt, std::nullopt, "2025-06");
    ASSERT_EQ(prepared.employees.size(), 2u);
    const auto [runB, exB] = PayrollService(otherContext).createRun(branchA, std::nullopt, "2025-06");
    const std::string docB = PayrollService(otherContext).getRun(runB)->doc_no;
    // The prepared run is older than the other user's save. The write must read the month again
    // and leave out the employee taken since, or he would be paid twice.
    const auto [runA, excluded] = c.service().writePreparedRun(prepared);
    EXPECT_EQ(excluded, std::vector<std::string>{"علي — في المسير " + docB});
    EXPECT_EQ(c.service().getRun(runA)->n, 1);
    // Counts the employees that stand in more than one run of the month, over all runs and not
    // just these two.
    EXPECT_EQ(queryInt(c.company.db(), "SELECT COUNT(*) FROM (SELECT x.employee_id FROM hr_run_emps x JOIN hr_runs r ON r.id = x.run_id "
                                       "WHERE r.period = '2025-06' GROUP BY x.employee_id HAVING COUNT(*) > 1)"),
              0);

    // Everyone taken meanwhile: the write refuses as creation does and draws no number.
    const PreparedPayrollRun again = c.service().prepareRun(std::nullopt, std::nullopt, "2025-07");
    PayrollService(otherContext).createRun(std::nullopt, std::nullopt, "2025-07");
    // Read after the other user's run, which drew a number itself. Read earlier, it would differ
    // from the later preview without any fault in the refused write.
    const std::string number = c.next("hr_run");
    const std::string before = c.bytes();
    EXPECT_EQ(runRefusal([&] { c.service().writePreparedRun(again); }).rfind("كلُّهم في مسيرٍ لهذا الشهر:\n", 0), 0u);
    EXPECT_TRUE(c.bytes() == before) << "the file changed";
    EXPECT_EQ(c.next("hr_run"), number);
    other->close();
}

TEST(PayrollRunDraft, RecomputeRemovalAndReturnAreGuardedAndAudited) {
    RunCompany c;
    const std::int64_t ali = c.plain("E1", "علي", 5000);
    const std::int64_t omar = c.plain("E2", "عمر", 4000);
    const std::int64_t salem = c.plain("E3", "سالم", 3000);
    const auto [run, ex] = c.service().createRun(std::nullopt, std::string("ملاحظة"), "2025-06");
    const std::string doc = c.service().getRun(run)->doc_no;

    // Both changes come after the creation, so they show in the run once it is recomputed: the
    // bonus lifts Ali to 5,250.00, and the end date before June drops Salem.
    c.company.addAdjustment(ali, "2025-06", "earning", "مكافأة", 250);
    c.company.db().execute("UPDATE hr_employees SET end_date = '2025-05-31' WHERE id = ?", {salem});
    c.service().recomputeRun(run);
    const std::vector<PayrollEmployee> after = c.service().listRunEmployees(run);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(formatAmount(after[0].gross), "5,250.00");
    // Recomputing replaces the figures within the same run; its number and its note must survive.
    EXPECT_EQ(c.service().getRun(run)->doc_no, doc);
    EXPECT_EQ(c.company.db().query("SELECT note FROM hr_runs WHERE id = ?", {run}).at(0).text("note"), "ملاحظة");

    c.service().removeRunEmployee(run, omar);
    c.service().removeRunEmployee(run, ali);
    EXPECT_EQ(c.service().getRun(run)->n, 0);
    EXPECT_EQ(c.service().getRun(run)->net_sum, 0);
    // Removing an employee must take his pay lines along, not just his row in the run.
    EXPECT_EQ(c.company.count("hr_run_lines", "run_id = " + std::to_string(run)), 0);

    c.service().recomputeRun(run);  // nobody is added back
    EXPECT_EQ(c.service().getRun(run)->n, 0);
    // A run without employees has no findings and can be approved. Posting is what refuses it,
    // with its own message below.
    c.service().approveRun(run, 1);
    const std::string before = c.bytes();
    // From here to the byte comparison each call must be refused: two by the run's status, one for
    // a run that does not exist, one for a journal without amounts and one for a missing right.
    EXPECT_EQ(runRefusal([&] { c.service().recomputeRun(run); }), "لا يُمكن إعادة الحساب — المسير معتمد");
    EXPECT_EQ(runRefusal([&] { c.service().removeRunEmployee(run, ali); }), "لا يُمكن التعديل — المسير معتمد");
    EXPECT_EQ(runRefusal([&] { c.service().recomputeRun(run + 99); }), "المسير غير موجود");
    EXPECT_EQ(runRefusal([&] { c.service().postRun(run, std::nullopt, "2025-06-30", 1); }), "لا مبالغ في القيد");
    // The text is compared as a prefix, as the name of the missing right follows it.
    EXPECT_EQ(runRefusal([&] { c.service(std::set<std::string>{"hr.salary"}).returnRunToDraft(run); }).rfind("لا تملك صلاحية: ", 0), 0u);
    EXPECT_TRUE(c.bytes() == before) << "the file changed";
    c.service().returnRunToDraft(run);
    EXPECT_EQ(c.service().getRun(run)->status, "draft");
    // Audit rows name the run, the count or the employee: never a pay figure.
    EXPECT_EQ(c.audit(), "create 2025-06 3\nhr_run_recompute 2\nhr_run_remove_emp " + std::to_string(omar) + "\nhr_run_remove_emp " +
                             std::to_string(ali) + "\nhr_run_recompute 0\nhr_run_approve \nhr_run_draft \n");
}

TEST(PayrollRunChecks, FindingsInOrderWithTheArticle92Boundary) {
    // One change to a healthy run and the findings it must cause. In the expected text "!" marks a
    // finding that blocks approval and "?" a warning.
    struct Case {
        const char* what;
        std::function<void(RunCompany&, std::int64_t employee, std::int64_t run)> change;
        std::string expected;
    };
    // Writes a pay line straight into the run without touching the totals stored for the employee,
    // so the half-pay check has to add up the lines themselves. With a pay of 8000 the limit is
    // 4000: exactly 4000 passes, 4000.01 warns.
    const auto line = [](RunCompany& c, std::int64_t run, std::int64_t e, const char* code, const char* kind, double amount) {
        c.company.db().execute("INSERT INTO hr_run_lines (run_id, employee_id, code, name, kind, amount) VALUES (?, ?, ?, ?, ?, ?)",
                               {run, e, std::string(code), std::string(code), std::string(kind), amount});
    };
    const std::vector<Case> cases{
        {"clean", [](RunCompany&, std::int64_t, std::int64_t) {}, ""},
        {"no account", [](RunCompany& c, std::int64_t e, std::int64_t) { c.company.db().execute("UPDATE hr_employees SET account_id = NULL WHERE id = ?", {e}); },
         "! بلا حساب — أنشئه من «إعداد الحسابات»\n"},
        {"negative net", [](RunCompany& c, std::int64_t e, std::int64_t) { c.company.db().execute("UPDATE hr_run_emps SET net = -120 WHERE employee_id = ?", {e}); },
         "! الصافي سالب -120.00\n"},
        {"deductions exactly half: no warning",
         [line](RunCompany& c, std::int64_t e, std::int64_t run) { line(c, run, e, "ABSENCE", "deduction", 4000); }, ""},
        {"a halala above half",
         [line](RunCompany& c, std::int64_t e, std::int64_t run) { line(c, run, e, "ABSENCE", "deduction", 4000.01); },
         "? الاستقطاعات 4,000.01 فوق نصف الأجر (المادة 92)\n"},
        {"the employee's GOSI share never counts",
         [line](RunCompany& c, std::int64_t e, std::int64_t run) {
             // Together these make 4500, above half of 8000. No warning may appear, since the
             // insurance share is left out and 3000 remains.
             line(c, run, e, "ABSENCE", "deduction", 3000);
             line(c, run, e, "GOSI_EE", "deduction", 1500);
         },
         ""},
        {"no pay in the month", [](RunCompany& c, std::int64_t e, std::int64_t) { c.company.db().execute("UPDATE hr_run_emps SET gross = 0 WHERE employee_id = ?", {e}); },
         "? بلا أجر في الشهر — فعّل عقده\n"},
        {"bad IBAN for Mudad by bank",
         [](RunCompany& c, std::int64_t e, std::int64_t) { c.company.db().execute("UPDATE hr_employees SET iban = 'SA03 8000' WHERE id = ?", {e}); },
         "? الآيبان ناقص أو خاطئ — لا يقبله ملف مدد\n"},
        {"bad IBAN paid in cash: no warning",
         [](RunCompany& c, std::int64_t e, std::int64_t) {
             // The same bad IBAN as in the case before. Paid in cash, the employee needs no bank
             // transfer, so the finding must vanish.
             c.company.db().execute("UPDATE hr_employees SET iban = 'SA03 8000', pay_method = 'cash' WHERE id = ?", {e});
         },
         ""},
        {"bad identity", [](RunCompany& c, std::int64_t e, std::int64_t) { c.company.db().execute("UPDATE hr_employees SET id_number = '1000000009' WHERE id = ?", {e}); },
         "? رقم الهوية أو الإقامة غير صحيح\n"},
        {"GCC scheme", [](RunCompany& c, std::int64_t e, std::int64_t) { c.company.db().execute("UPDATE hr_employees SET in_gosi = 1, gosi_scheme = 'gcc' WHERE id = ?", {e}); },
         "? نسب التأمينات للخليجي لا تُحسب آلياً — أدخلها مؤثّراً\n"},
        {"all at once, in the table's order",
         [](RunCompany& c, std::int64_t e, std::int64_t) {
             // Breaks several things at once to fix the order of the findings: the two blocking
             // ones come first, then the warnings.
             c.company.db().execute("UPDATE hr_employees SET account_id = NULL, iban = NULL, id_number = NULL, in_gosi = 1, gosi_scheme = 'gcc' WHERE id = ?", {e});
             c.company.db().execute("UPDATE hr_run_emps SET gross = 0, net = -5 WHERE employee_id = ?", {e});
         },
         "! بلا حساب — أنشئه من «إعداد الحسابات»\n! الصافي سالب -5.00\n? بلا أجر في الشهر — فعّل عقده\n"
         "? الآيبان ناقص أو خاطئ — لا يقبله ملف مدد\n? رقم الهوية أو الإقامة غير صحيح\n"
         "? نسب التأمينات للخليجي لا تُحسب آلياً — أدخلها مؤثّراً\n"},
    };
    for (const Case& k : cases) {
        // A new company for each case, so that no change leaks into the next one.
        RunCompany c;
        const std::int64_t e = c.plain("E1", "علي", 8000);
        // Approved before the change, because approval would refuse the cases that block. The
        // checks can still be read on an approved run.
        const std::int64_t run = c.approved();
        k.change(c, e, run);
        std::string out;
        for (const PayrollCheckIssue& i : c.service().checkPayrollRun(run)) out += std::string(i.blocking ? "! " : "? ") + i.message + "\n";
        EXPECT_EQ(out, k.expected) << k.what;
    }
}

TEST(PayrollRunChecks, ADraftChangedAfterItsComputationAsksForARecompute) {
    RunCompany c;
    const std::int64_t ali = c.plain("E1", "علي", 5000);
    c.plain("E2", "عمر", 5000);
    const std::int64_t run = c.service().createRun(std::nullopt, std::nullopt, "2025-06").first;
    // The starting point: a draft just computed has no findings, so what appears later comes from
    // the change alone.
    EXPECT_TRUE(c.service().checkPayrollRun(run).empty());
    // The three changes pile up on one draft: an adjustment, a loan instalment and an absence.
    // Each must raise the finding anew, after the recompute before it had cleared it.
    for (const std::function<void()>& change : std::vector<std::function<void()>>{
             [&] { c.company.addAdjustment(ali, "2025-06", "deduction", "جزاء", 100); },
             [&] { c.company.addLoanRows(ali, "L-9", {{"2025-06", 300, false}}); },
             [&] { c.company.addAttendanceDay(ali, "2025-06-10", "absent"); }}) {
        change();
        const std::vector<PayrollCheckIssue> issues = c.service().checkPayrollRun(run);
        ASSERT_EQ(issues.size(), 1u);
        // Only Ali is named. Omar's data did not change, so a finding for him would be a false
        // alarm.
        EXPECT_EQ(issues[0].employee + ": " + issues[0].message, "علي: تغيّرت بيانات بعد الحساب — أعد الحساب");
        EXPECT_FALSE(issues[0].blocking);
        // The recompute takes the change into the run, which must silence the finding before the
        // next change is tried.
        c.service().recomputeRun(run);
        EXPECT_TRUE(c.service().checkPayrollRun(run).empty());
    }
}

TEST(PayrollRunChecks, TheAbsencesARunDeductsAreNamedBeforeApproval) {
    RunCompany c;
    const std::int64_t ali = c.plain("E1", "علي", 6000);
    c.plain("E2", "عمر", 6000);
    const std::int64_t none = c.service().createRun(std::nullopt, std::nullopt, "2025-05").first;
    EXPECT_TRUE(c.service().absenceDeductionWarnings(none).empty()) << "a month without absences warns of none";
    c.company.addAttendanceDay(ali, "2025-06-10", "absent");
    c.company.addAttendanceDay(ali, "2025-06-11", "absent");
    const std::int64_t run = c.service().createRun(std::nullopt, std::nullopt, "2025-06").first;
    // The expected amount is added up from the run's own absence lines, in halalas, so the test
    // compares the warning with what the run really deducts and not with a second formula.
    Halalas deducted = 0;
    for (const PayrollEmployee& e : c.service().listRunEmployees(run))
        for (const PayrollLine& l : e.lines)
            if (l.code == "ABSENCE") deducted += toHalalas(l.amount);
    // Guards the comparison below: with no absence line the sum would be 0 and the test would
    // prove little.
    ASSERT_GT(deducted, 0);
    const std::vector<PayrollCheckIssue> warnings = c.service().absenceDeductionWarnings(run);
    ASSERT_EQ(warnings.size(), 1u);
    // The two absent days come as one warning for the employee, with their number and their joint
    // amount.
    EXPECT_EQ(warnings[0].employee + ": " + warnings[0].message, "علي: أيام غياب تُخصم 2: " + formatAmount(fromHalalas(deducted)));
    EXPECT_FALSE(warnings[0].blocking);
    // A warning, not a finding: the run's checks and its approval are as before.
    EXPECT_TRUE(c.service().checkPayrollRun(run).empty());
    c.service().approveRun(run, 1);
    // Approving the run does not silence the warning.
    EXPECT_EQ(c.service().absenceDeductionWarnings(run).size(), 1u);
}

TEST(PayrollRunPayment, ABoxTheSalariesWouldTakeBelowZeroIsNamedFirst) {
    EXPECT_EQ(payrollCashWarning(1000, 1000), std::nullopt) << "to zero is no shortfall";
    EXPECT_EQ(payrollCashWarning(1000, 1000.01), "رصيد الحساب 1,000.00 لا يكفي: يصير بعد الصرف -0.01 — تأكّد من الحساب قبل الصرف");
    // A box already below zero is reported even when nothing is paid out of it, because what
    // counts is the balance afterwards: -50 less 0 is still -50.
    EXPECT_EQ(payrollCashWarning(-50, 0), "رصيد الحساب -50.00 لا يكفي: يصير بعد الصرف -50.00 — تأكّد من الحساب قبل الصرف");
    RunCompany c;
    const auto cash = c.service().payrollCashAccounts();
    ASSERT_FALSE(cash.empty());
    EXPECT_DOUBLE_EQ(c.service().cashAccountBalance(cash.front().first), 0);
    // The lines carry journal id 0, for which no journal was made, so the balance has to come from
    // the lines themselves: 250.5 debit less 100 credit gives 150.5.
    c.company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit, credit) VALUES (0, ?, 250.5, 0), (0, ?, 0, 100)",
                           {cash.front().first, cash.front().first});
    EXPECT_DOUBLE_EQ(c.service().cashAccountBalance(cash.front().first), 150.5);
}

TEST(PayrollRunApproval, TwelveBlockingFindingsListTheFirstEight) {
    RunCompany c;
    // Numbering from 10 to 21 keeps all codes the same length, so sorting them as text gives the
    // order of the numbers; E9 would come after E10.
    for (int i = 10; i < 22; ++i) c.plain("E" + std::to_string(i), "موظف " + std::to_string(i), 3000, false);
    const std::int64_t run = c.service().createRun(std::nullopt, std::nullopt, "2025-06").first;
    const std::string before = c.bytes();
    std::string expected = "في المسير ما يمنع اعتماده:";
    // Names employees 10 to 17. The expected text ends there, so the other four blocked employees
    // must not be listed or counted.
    for (int i = 10; i < 18; ++i) expected += "\nموظف " + std::to_string(i) + ": بلا حساب — أنشئه من «إعداد الحسابات»";
    EXPECT_EQ(runRefusal([&] { c.service().approveRun(run, 1); }), expected);
    EXPECT_TRUE(c.bytes() == before) << "the file changed";
    // Warnings alone do not stop approval.
    c.company.db().execute("UPDATE hr_employees SET account_id = ?", {c.company.cash});
    // Now that each employee has an account, the missing identity numbers leave warnings only, and
    // approval must go through.
    c.company.db().execute("UPDATE hr_employees SET id_number = NULL");
    c.service().approveRun(run, 1);
    EXPECT_EQ(c.service().getRun(run)->status, "approved");
    EXPECT_EQ(runRefusal([&] { c.service().approveRun(run, 1); }), "لا يُمكن الاعتماد — المسير معتمد");
}

TEST(PayrollRunPosting, TheSalaryJournalOfTheWorkedExampleLineByLine) {
    RunCompany c;
    c.p1();
    const std::int64_t run = c.approved();
    const std::string doc = c.service().getRun(run)->doc_no;
    // Read day first, this is 5 July and not 7 May. The date may lie after the month that the run
    // pays.
    const std::int64_t journal = c.service().postRun(run, std::nullopt, "5/7/2025", 1);
    // Absence and lateness are credited to the salaries account, undoing part of its debit. The
    // employer's insurance share is an expense and a payable of the same amount. The payable and
    // employee lines carry no cost centre. Both sides come to 8,972.92.
    EXPECT_EQ(journalText(c.company.db(), journal),
              "Dr 5101 6,000.00 الراتب الأساسي cc\nDr 5101 1,500.00 بدل السكن cc\nDr 5101 500.00 بدل النقل cc\n"
              "Cr 5101 266.67 غياب cc\nCr 5101 16.67 تأخير وانصراف مبكر cc\nDr 5101 91.67 عمل إضافي cc\n"
              "Cr 2201 731.25 التأمينات الاجتماعية (حصة الموظف)\nDr 5102 881.25 التأمينات الاجتماعية (حصة المنشأة) cc\n"
              "Cr 2201 881.25 التأمينات الاجتماعية (حصة المنشأة)\nCr 11411 7,077.08 راتب 2025-06 — علي\n");
    const Row header = c.company.db().query("SELECT * FROM journals WHERE id = ?", {journal}).at(0);
    EXPECT_EQ(header.text("doc_date"), "2025-07-05");
    EXPECT_EQ(header.text("description"), "مسير رواتب 2025-06 — " + doc);
    EXPECT_EQ(header.text("ref_no") + " " + header.text("source_type") + " " + header.text("is_auto"), doc + " payroll 1");
    // The journal points back at the run and the run, checked below, at its journal; undoing the
    // posting needs the two to agree.
    EXPECT_EQ(toIntOrZero(header["source_id"]), run);
    const Row after = c.company.db().query("SELECT status, journal_id, posted_at FROM hr_runs WHERE id = ?", {run}).at(0);
    EXPECT_EQ(after.text("status"), "posted");
    EXPECT_EQ(toIntOrZero(after["journal_id"]), journal);
    EXPECT_EQ(after.text("posted_at").size(), 19u);
    EXPECT_EQ(c.audit(), "create 2025-06 1\nhr_run_approve \nhr_run_post journal " + std::to_string(journal) + "\n");
}

TEST(PayrollRunPosting, TwoEmployeesMergeAndALoanCreditsTheEmployee) {
    RunCompany c;
    c.p1();
    const std::int64_t omar = c.p1("E2", "عمر");
    // Two instalments, of which June's alone belongs to the run. July's must stay unpaid after
    // posting.
    c.company.addLoanRows(omar, "LN-3", {{"2025-06", 500, false}, {"2025-07", 500, false}});
    const std::int64_t run = c.approved();
    const std::int64_t journal = c.service().postRun(run, std::nullopt, "2025-06-30", 1);
    // Equal items of both employees become one line, added up after rounding: absence is 2 ×
    // 266.67 = 533.34, not 16000 / 30 = 533.33. Omar is credited 7,077.08 although his net is 500
    // lower, because the instalment is credited to his own account too and joins the net in one
    // line.
    EXPECT_EQ(journalText(c.company.db(), journal),
              "Dr 5101 12,000.00 الراتب الأساسي cc\nDr 5101 3,000.00 بدل السكن cc\nDr 5101 1,000.00 بدل النقل cc\n"
              "Cr 5101 533.34 غياب cc\nCr 5101 33.34 تأخير وانصراف مبكر cc\nDr 5101 183.34 عمل إضافي cc\n"
              "Cr 2201 1,462.50 التأمينات الاجتماعية (حصة الموظف)\nDr 5102 1,762.50 التأمينات الاجتماعية (حصة المنشأة) cc\n"
              "Cr 2201 1,762.50 التأمينات الاجتماعية (حصة المنشأة)\nCr 11411 7,077.08 راتب 2025-06 — علي\n"
              "Cr 11412 7,077.08 راتب 2025-06 — عمر\n");
    EXPECT_EQ(queryInt(c.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE paid = 1 AND run_id = ?", {run}), 1);
    c.service().unpostRun(run);
    // Undoing the posting clears both marks of the instalment, paid and run, so that a later
    // posting can take it again.
    EXPECT_EQ(queryInt(c.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE paid = 1 OR run_id IS NOT NULL"), 0);
    EXPECT_EQ(c.company.count("journals"), 0);
    EXPECT_EQ(c.service().getRun(run)->status, "approved");
}

TEST(PayrollRunPosting, RefusalsLeaveTheFileByteIdentical) {
    // What is changed after approval, the date typed for the journal and the exact refusal it must
    // bring.
    struct Case {
        const char* what;
        std::function<void(RunCompany&, std::int64_t run, std::int64_t employee)> change;
        std::string date;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"no salaries account", [](RunCompany& c, std::int64_t, std::int64_t) { c.company.setHrSetting("acc.salaries", ""); }, "2025-06-30",
         "حساب مصروف الرواتب غير مضبوط — من «إعداد الحسابات»"},
        {"salaries code of no account", [](RunCompany& c, std::int64_t, std::int64_t) { c.company.setHrSetting("acc.salaries", "9999"); },
         "2025-06-30", "حساب مصروف الرواتب غير مضبوط — من «إعداد الحسابات»"},
        {"a GOSI account missing", [](RunCompany& c, std::int64_t, std::int64_t) { c.company.setHrSetting("acc.gosi_payable", ""); },
         "2025-06-30", "حسابا التأمينات (المصروف والمستحقة) غير مضبوطين — من «إعداد الحسابات»"},
        {"employee without account",
         [](RunCompany& c, std::int64_t, std::int64_t e) { c.company.db().execute("UPDATE hr_employees SET account_id = NULL WHERE id = ?", {e}); },
         "2025-06-30", "علي: بلا حساب"},
        {"locked period", [](RunCompany& c, std::int64_t, std::int64_t) { c.company.setHrSetting("system.lock_date", "2025-06-30"); },
         "30/6/2025", "الفترة حتى 2025-06-30 مقفلة — لا يُكتب فيها قيد"},
        {"unreadable date", [](RunCompany&, std::int64_t, std::int64_t) {}, "31/31/2025", invalidDateMessage("31/31/2025")},
        {"instalment repaid since the computation",
         [](RunCompany& c, std::int64_t, std::int64_t) { c.company.db().execute("UPDATE hr_loan_plan SET paid = 1"); }, "2025-06-30",
         "أقساط سلفة سُدِّدت بعد حساب المسير — أعد الحساب"},
        {"instalment row deleted since the computation",
         [](RunCompany& c, std::int64_t, std::int64_t) { c.company.db().execute("DELETE FROM hr_loan_plan"); }, "2025-06-30",
         "أقساط سلفة سُدِّدت بعد حساب المسير — أعد الحساب"},
        {"returned to draft", [](RunCompany& c, std::int64_t run, std::int64_t) { c.service().returnRunToDraft(run); }, "2025-06-30",
         "لا يُمكن الترحيل — المسير مسودة"},
    };
    for (const Case& k : cases) {
        RunCompany c;
        const std::int64_t ali = c.p1();
        // The instalment serves the two cases that mark it repaid or delete it after the
        // computation. In the other cases it stays as computed and must not cause a refusal of its
        // own.
        c.company.addLoanRows(ali, "LN-1", {{"2025-06", 200, false}});
        const std::int64_t run = c.approved();
        // The change comes before the number and the copy of the file are taken, so the comparison
        // covers the refused posting alone. In the lock case the journal is dated on the lock date
        // itself, which counts as locked.
        k.change(c, run, ali);
        const std::string journalNo = c.next("journal");
        const std::string before = c.bytes();
        EXPECT_EQ(runRefusal([&] { c.service().postRun(run, std::nullopt, k.date, 1); }), k.expected) << k.what;
        EXPECT_TRUE(c.bytes() == before) << k.what;
        EXPECT_EQ(c.next("journal"), journalNo) << k.what;
    }
    RunCompany c;
    c.p1();
    const std::int64_t run = c.approved();
    const std::string before = c.bytes();
    // The rights for payroll and for seeing salaries do not include posting. Only the start of the
    // message is compared, as the right's name follows.
    EXPECT_EQ(runRefusal([&] { c.service(std::set<std::string>{"hr.payroll", "hr.salary"}).postRun(run, std::nullopt, "2025-06-30", 1); })
                  .rfind("لا تملك صلاحية: ", 0),
              0u);
    // The first deletion succeeds, since an approved run may still be deleted, and the refusal
    // returned is that of the second.
    EXPECT_EQ(runRefusal([&] { c.service().deleteRun(run); c.service().deleteRun(run); }), "المسير غير موجود");
    // Deleting the run took its pay lines along.
    EXPECT_EQ(c.company.count("hr_run_lines"), 0);
}

TEST(PayrollRunPosting, AttendanceOfTheMonthIsLockedAndGivenBack) {
    RunCompany c;
    const std::int64_t ali = c.p1();
    // This employee is removed from the draft below, so his June day must stay unlocked. Ali's day
    // in July does the same for the edge of the month.
    const std::int64_t outsider = c.plain("E9", "غريب", 3000);
    c.company.addAttendanceDay(outsider, "2025-06-05", "present");
    c.company.addAttendanceDay(ali, "2025-07-01", "present");
    const std::int64_t run = c.service().createRun(std::nullopt, std::nullopt, "2025-06").first;
    c.service().removeRunEmployee(run, outsider);
    // A day corrected by hand after the computation.
    c.company.db().execute("UPDATE hr_attendance SET locked = 1 WHERE employee_id = ? AND day = '2025-06-04'", {ali});
    c.service().approveRun(run, 1);
    // Shows each day with its lock value, ordered by employee and day, so that one text covers
    // both employees and both months.
    const auto locks = [&] {
        std::string out;
        for (const Row& r : c.company.db().query("SELECT employee_id, day, locked FROM hr_attendance ORDER BY employee_id, day"))
            out += (toIntOrZero(r["employee_id"]) == ali ? "ali " : "other ") + r.text("day") + " " + r.text("locked") + "\n";
        return out;
    };
    c.service().postRun(run, std::nullopt, "2025-06-30", 1);
    // Posting adds 2 to the lock value and keeps the 1 that marks a correction by hand: 0 becomes
    // 2 and 1 becomes 3. Setting a plain value instead would lose that mark.
    EXPECT_EQ(locks(), "ali 2025-06-03 2\nali 2025-06-04 3\nali 2025-07-01 0\nother 2025-06-05 0\n");
    c.service().unpostRun(run);
    // Undoing takes the 2 away again, so the corrected day returns to 1 and not to 0.
    EXPECT_EQ(locks(), "ali 2025-06-03 0\nali 2025-06-04 1\nali 2025-07-01 0\nother 2025-06-05 0\n");
    EXPECT_EQ(c.next("journal"), "1");  // the journal's number came back
}

// Once the month's payroll is posted its attendance is closed: a punch typed by hand for a day of it is refused
// with the lock's sentence, and punches that reach it later (a device, a file) change no day of the run's
// employees, also a day that had no row when the run was posted. Another employee's month stays open, and
// unposting opens it again.
TEST(PayrollRunPosting, APostedMonthTakesNoMorePunches) {
    RunCompany c;
    const std::int64_t ali = c.p1();
    const std::int64_t outsider = c.plain("E9", "غريب", 3000);
    const std::int64_t run = c.service().createRun(std::nullopt, std::nullopt, "2025-06").first;
    c.service().removeRunEmployee(run, outsider);
    c.service().approveRun(run, 1);
    c.service().postRun(run, std::nullopt, "2025-06-30", 1);
    // Shows the June days of one employee with status, lateness and overtime, so a recalculated
    // day and a newly added one both change the text.
    const auto days = [&](std::int64_t employee) {
        std::string out;
        for (const Row& r : c.company.db().query("SELECT day, status, late_min, ot_min FROM hr_attendance WHERE employee_id = ? "
                                                 "AND day BETWEEN '2025-06-01' AND '2025-06-30' ORDER BY day",
                                                 {employee}))
            out += r.text("day") + " " + r.text("status") + " " + r.text("late_min") + " " + r.text("ot_min") + "\n";
        return out;
    };
    const std::string before = days(ali);
    AttendanceCorrections corrections(c.company.context());
    EXPECT_EQ(runRefusal([&] { corrections.addManualPunch(ali, "2025-06-10", "08:30", "نسي البصمة"); }), "اليوم داخلٌ في مسيرٍ مرحَّل");
    // The refusal comes before the punch is stored, so none may be waiting for a later
    // computation.
    EXPECT_EQ(c.company.count("hr_punches"), 0);
    // Punches of a device for both employees, then the computation of the month.
    for (const std::int64_t e : {ali, outsider})
        for (const char* t : {"2025-06-10 08:30:00", "2025-06-10 18:00:00"})
            c.company.db().execute("INSERT INTO hr_punches (device_sn, pin, punch_time, source, employee_id) VALUES ('D1', ?, ?, 'device', ?)",
                                   {std::to_string(e), std::string(t), e});
    AttendanceRepository(c.company.context()).computeAttendanceDays("2025-06-01", "2025-06-30");
    // 10 June had no attendance row when the run was posted, so no row could carry a lock. The day
    // stays out because the employee's month is closed by the run itself.
    EXPECT_EQ(days(ali), before);
    EXPECT_NE(days(outsider).find("2025-06-10"), std::string::npos) << "another employee's month is open";
    c.service().unpostRun(run);
    // The device's punches were kept while the month was closed, so the same computation now finds
    // them and creates the day.
    AttendanceRepository(c.company.context()).computeAttendanceDays("2025-06-01", "2025-06-30");
    EXPECT_NE(days(ali).find("2025-06-10"), std::string::npos) << "unposted, the month is open again";
}

// A run of paid employees for the payment tests: codes P1..Pn with basic pay, one with none (net 0).
struct PaidRun {
    RunCompany c;
    std::int64_t run = 0;
    std::vector<std::int64_t> staff;
    // Leaves the run posted, the state from which it can be paid. Employee Pn earns 1000 × n and
    // stands at staff[n - 1]. The count has to stay below 9, as the code P9 goes to the employee
    // without pay.
    explicit PaidRun(int count = 6) {
        for (int i = 1; i <= count; ++i) staff.push_back(c.plain("P" + std::to_string(i), "موظف " + std::to_string(i), 1000.0 * i));
        staff.push_back(c.plain("P9", "بلا أجر", 0));
        run = c.approved();
        c.service().postRun(run, std::nullopt, "2025-06-30", 1);
    }
};

TEST(PayrollRunPayment, OneVoucherPerPositiveNetInCodeOrder) {
    PaidRun p;
    const std::string first = p.c.next("payment");
    // Seven employees are in the run but six vouchers are made: the one with a net of 0 gets none.
    EXPECT_EQ(p.c.service().payRun(p.run, std::nullopt, p.c.company.bank, "1/7/2025", 1), 6);
    std::string out;
    // The subquery counts a voucher's lines without a cost centre. The expected 2 at the end of
    // each text line means that neither side carries one.
    for (const Row& r : p.c.company.db().query("SELECT j.doc_no, j.entry_no, j.doc_date, j.source_type, j.description, "
                                               "(SELECT COUNT(*) FROM journal_lines l WHERE l.journal_id = j.id AND l.cost_center_id IS NULL) AS plain "
                                               "FROM journals j WHERE j.source_type = 'payment' ORDER BY j.id"))
        out += r.text("doc_no") + " " + (r.text("entry_no").empty() ? "-" : "e") + " " + r.text("doc_date") + " " + r.text("description") +
               " " + r.text("plain") + "\n";
    EXPECT_EQ(out.substr(0, out.find('\n')), first + " e 2025-07-01 صرف راتب 2025-06 — موظف 1 2");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 6);
    // staff[2] is P3 with 3,000.00. His voucher debits his own account, which clears what the
    // salary journal credited there, and credits the bank.
    EXPECT_EQ(journalText(p.c.company.db(), toIntOrZero(p.c.company.db().query("SELECT pay_journal_id FROM hr_run_emps WHERE employee_id = ?", {p.staff[2]}).at(0)["pay_journal_id"])),
              "Dr 11413 3,000.00 صرف راتب 2025-06 — موظف 3\nCr 1321 3,000.00 صرف راتب 2025-06 — موظف 3\n");
    // The one row without a voucher is the employee with no net. He does not keep the run from
    // counting as paid.
    EXPECT_EQ(p.c.company.count("hr_run_emps", "pay_journal_id IS NULL"), 1);
    EXPECT_EQ(p.c.service().getRun(p.run)->status, "paid");
    const std::string audit = p.c.audit();
    // The audit row gives the vouchers as a range that starts at the first number drawn.
    EXPECT_NE(audit.find("hr_run_pay vouchers " + first + ".."), std::string::npos) << audit;

    // Reversing gives every number back: the next voucher reuses the first.
    p.c.service().unpayRun(p.run);
    EXPECT_EQ(p.c.company.count("journals", "source_type = 'payment'"), 0);
    EXPECT_EQ(p.c.company.count("hr_run_emps", "pay_journal_id IS NOT NULL"), 0);
    EXPECT_EQ(p.c.service().getRun(p.run)->status, "posted");
    EXPECT_EQ(p.c.next("payment"), first);
}

TEST(PayrollRunPayment, RefusalsComeBeforeAnyVoucher) {
    // A change to a posted run, the payment to try and its refusal. An expected "*" stands for any
    // exception, where the wording does not matter.
    struct Case {
        const char* what;
        std::function<void(PaidRun&)> change;
        std::function<int(PaidRun&)> pay;
        std::string expected;
    };
    // The ordinary payment from the bank account, shared by the cases in which the data is wrong
    // and not the call.
    const auto bank = [](PaidRun& p) { return p.c.service().payRun(p.run, std::nullopt, p.c.company.bank, "2025-07-01", 1); };
    const std::vector<Case> cases{
        {"no positive net", [](PaidRun& p) { p.c.company.db().execute("UPDATE hr_run_emps SET net = 0"); }, bank, "لا صافي يُصرف"},
        {"an employee without account is named",
         [](PaidRun& p) { p.c.company.db().execute("UPDATE hr_employees SET account_id = NULL WHERE code = 'P4'"); }, bank, "موظف 4: بلا حساب"},
        {"not a cash or bank account", [](PaidRun&) {},
         [](PaidRun& p) { return p.c.service().payRun(p.run, std::nullopt, p.c.salaries, "2025-07-01", 1); }, "الصندوق أو البنك ليس من حساباتك"},
        {"a cash box outside the user's scope", [](PaidRun&) {},
         [](PaidRun& p) {
             // The bank account exists, but this user may use the cash box alone. He gets the same
             // sentence as for an account that is neither cash nor bank.
             HrContext scoped = p.c.company.context();
             scoped.scopes.allowedCashBoxes = std::set<std::int64_t>{p.c.company.cash};
             return PayrollService(scoped).payRun(p.run, std::nullopt, p.c.company.bank, "2025-07-01", 1);
         },
         "الصندوق أو البنك ليس من حساباتك"},
        {"locked period", [](PaidRun& p) { p.c.company.setHrSetting("system.lock_date", "2025-07-31"); }, bank,
         "الفترة حتى 2025-07-31 مقفلة — لا يُكتب فيها قيد"},
        {"unreadable date", [](PaidRun&) {},
         [](PaidRun& p) { return p.c.service().payRun(p.run, std::nullopt, p.c.company.bank, "غداً", 1); }, invalidDateMessage("غداً")},
        {"the fifth voucher fails",
         [](PaidRun& p) {
             // The trigger lets four vouchers in and aborts the fifth. The first four must then be
             // undone with it, leaving neither journals nor used numbers nor a half-paid run.
             p.c.company.db().execute("CREATE TRIGGER fail_fifth BEFORE INSERT ON journals WHEN (SELECT COUNT(*) FROM journals WHERE "
                                      "source_type = 'payment') >= 4 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
         },
         bank, "*"},
    };
    for (const Case& k : cases) {
        PaidRun p;
        k.change(p);
        const std::string payment = p.c.next("payment"), journal = p.c.next("journal");
        const std::string before = p.c.bytes();
        // Catches any standard exception, unlike runRefusal, because the trigger's failure comes
        // from the database and need not be a ValidationError.
        const std::string refusal = [&] {
            try {
                k.pay(p);
            } catch (const std::exception& e) {
                return std::string(k.expected == "*" ? "*" : e.what());
            }
            return std::string("accepted");
        }();
        EXPECT_EQ(refusal, k.expected) << k.what;
        EXPECT_TRUE(p.c.bytes() == before) << k.what;
        // Both counters are compared, since a payment could use up a voucher number and a journal
        // number.
        EXPECT_EQ(p.c.next("payment") + " " + p.c.next("journal"), payment + " " + journal) << k.what;
        EXPECT_EQ(p.c.service().getRun(p.run)->status, "posted") << k.what;
    }
}

TEST(PayrollRunPayment, ReversalChecksEveryVoucherDateBeforeDeletingAny) {
    PaidRun p(3);
    p.c.service().payRun(p.run, std::nullopt, p.c.company.cash, "2025-07-10", 1);
    // A voucher of the whole run, as older files carry, dated before the employees' vouchers.
    HrPostingService posting(p.c.company.context());
    // Posts the extra voucher dated 1 July with the run as its source. The run's header is pointed
    // at it below, so the reversal has to deal with it besides the three employee vouchers.
    const std::int64_t own = posting.postHrJournal([](std::int64_t) {}, std::nullopt, "2025-07-01", "صرف", {{p.c.salaries, 10, 0, "صرف"}, {p.c.company.cash, 0, 10, "صرف"}},
                                                   "", p.run, "payment", 1, "payment");
    p.c.company.db().execute("UPDATE hr_runs SET pay_journal_id = ? WHERE id = ?", {own, p.run});
    // The lock covers the vouchers of 1 July and of 10 July alike, the lock date included.
    p.c.company.setHrSetting("system.lock_date", "2025-07-10");
    const std::string before = p.c.bytes();
    EXPECT_EQ(runRefusal([&] { p.c.service().unpayRun(p.run); }), "الفترة حتى 2025-07-10 مقفلة — لا يُكتب فيها قيد");
    EXPECT_TRUE(p.c.bytes() == before);
    // The run's own voucher must still be there, which shows that the refusal came before any
    // deletion.
    EXPECT_EQ(p.c.company.count("journals", "id = " + std::to_string(own)), 1);
    p.c.company.setHrSetting("system.lock_date", "");
    p.c.service().unpayRun(p.run);
    // The reversal removes the run's own voucher along with those of the employees.
    EXPECT_EQ(p.c.company.count("journals", "source_type = 'payment'"), 0);
    // After the reversal the run is merely posted, so a second reversal finds nothing to undo and
    // is refused by status.
    EXPECT_EQ(runRefusal([&] { p.c.service().unpayRun(p.run); }), "لا يُمكن إلغاء الصرف — المسير مرحّل");
}

TEST(PayrollRunMudad, RowsAndTheWorkbookReadBack) {
    RunCompany c;
    c.p1();
    const std::int64_t cashPaid = c.plain("E2", "سالم", 1000);
    const std::int64_t outside = c.plain("E3", "خارج مدد", 3000);
    // Set before the run is created, so the run takes the employee in with the mark and leaves him
    // out of the Mudad rows.
    c.company.db().execute("UPDATE hr_employees SET in_mudad = 0 WHERE id = ?", {outside});
    const std::int64_t run = c.service().createRun(std::nullopt, std::nullopt, "2025-06").first;
    // Written into the run by hand: 1000 less 1020.5 is -20.5. The file must carry a negative net
    // as it is, neither cut to 0 nor dropped.
    c.company.db().execute("UPDATE hr_run_emps SET net = -20.5, deductions = 1020.5 WHERE employee_id = ?", {cashPaid});
    // Sends the basic pay to the column for other earnings, so the second row shows 0.00, 0.00 and
    // 1000.00.
    c.company.db().execute("UPDATE hr_run_lines SET mudad_field = 'other' WHERE employee_id = ?", {cashPaid});
    const auto rows = c.service().mudadRows(run);
    ASSERT_EQ(rows.size(), 2u);
    // The identity and IBAN come out normalised, and 80 is the bank's part of the IBAN. Other
    // earnings of 591.67 are 500 transport plus 91.67 overtime; 6000 + 1500 + 591.67 - 1014.59
    // gives the net of 7077.08.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1000000008", "علي", "80", "SA0380000000608010167519", "6000.00", "1500.00", "591.67",
                                                 "1014.59", "7077.08"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"1000000008", "سالم", "80", "SA0380000000608010167519", "0.00", "0.00", "1000.00",
                                                 "1020.50", "-20.50"}));
    const std::optional<std::string> bytes = encodeWorkbookRtl(rowsExportWorkbook(mudadExport("2025-06", rows)));
    ASSERT_TRUE(bytes);
    XlsxWorkbook book(*bytes);
    ASSERT_EQ(book.sheetCount(), 1u);
    EXPECT_EQ(book.sheetName(0), "مدد 2025-06");
    const std::vector<XlsxRow> sheet = book.readSheet(0);
    ASSERT_EQ(sheet.size(), 3u);  // the header and two employees: no title, no totals
    std::string kinds;
    for (const XlsxCell& cell : sheet[2]) kinds += cell.kind == XlsxCell::Kind::number ? "n" : cell.kind == XlsxCell::Kind::text ? "t" : "?";
    // The first four columns are text, so the long identity number is not turned into a numeric
    // value; the five amounts are real numbers.
    EXPECT_EQ(kinds, "ttttnnnnn");
    EXPECT_EQ(sheet[2][8].number, -20.5);
    // Reads the same bytes back by sheet name through the import side, where the header row comes
    // first and the employees follow.
    const auto read = spreadsheetRowsOfWorkbook(*bytes, std::string("مدد 2025-06"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at(0), mudadHeaders());
    EXPECT_EQ(read->at(1).at(0), "1000000008");
    EXPECT_EQ(suggestedExcelFileName("مدد 2025-06", "2025-07-02"), "مدد 2025-06-2025-07-02.xlsx");

    // Here the mark is changed in the run's own rows, not in the employee file, and the rows
    // vanish: the export goes by what the run holds.
    c.company.db().execute("UPDATE hr_run_emps SET in_mudad = 0");
    EXPECT_TRUE(c.service().mudadRows(run).empty());
}

// Payslips of half a month whose pay ends in exactly half a halala: each rounds up, the salary journal
// balances to the halala and credits each employee his payslip's net.
TEST(PayrollRunPosting, HalfHalalaPayslipsPostABalancedJournal) {
    // An employee's full monthly basic pay and the pay expected for half the month, in halalas.
    struct Case {
        const char* code;
        double basic;
        Halalas pay;
    };
    // Half of 6000.05 is 3000.025, which must become 3000.03 or 300003 halalas; half of 0.03 is
    // 0.015 and becomes 0.02. A double may hold such a half slightly too low, so plain rounding
    // could lose a halala.
    const Case cases[] = {{"H1", 6000.05, 300003}, {"H2", 99999.99, 5000000}, {"H3", 0.03, 2}, {"H4", 23485.85, 1174293}};
    RunCompany c;
    for (const Case& k : cases) {
        // Joining on 16 June leaves 15 of the month's 30 days, exactly half. The pay line starts
        // earlier, so the join date is what halves the pay.
        const std::int64_t e = c.company.addStaffMember({.code = k.code, .name = std::string("موظف ") + k.code, .join = "2025-06-16", .inGosi = false});
        c.company.addPayLine(e, "BASIC", k.basic, "2024-01-01");
        c.company.db().execute("UPDATE hr_employees SET id_number = '1000000008', iban = 'SA0380000000608010167519' WHERE id = ?", {e});
    }
    const std::int64_t run = c.approved();
    Halalas payslips = 0;
    for (const Case& k : cases) {
        // Read from the run's stored rows, so the test checks the rounded figure that posting
        // later works with.
        const Halalas net = toHalalas(queryDouble(c.company.db(),
                                                  "SELECT r.net FROM hr_run_emps r JOIN hr_employees e ON e.id = r.employee_id "
                                                  "WHERE r.run_id = ? AND e.code = ?",
                                                  {run, std::string(k.code)}));
        EXPECT_EQ(net, k.pay) << k.code;
        payslips += net;
    }
    const std::int64_t journal = c.service().postRun(run, std::nullopt, "2025-06-30", 1);
    const Row sums = c.company.db().query("SELECT SUM(debit) AS d, SUM(credit) AS c FROM journal_lines WHERE journal_id = ?", {journal}).at(0);
    // Sums of doubles can differ in their last bits, so both sides are compared as whole halalas.
    EXPECT_EQ(toHalalas(toDoubleOrZero(sums["d"])), toHalalas(toDoubleOrZero(sums["c"])));
    // The journal's total must be the sum of the rounded payslips, 6474298 halalas. Rounding the
    // common salary line on its own could miss it.
    EXPECT_EQ(toHalalas(toDoubleOrZero(sums["d"])), payslips);
}

}  // namespace
