// Loans on a real company file: plans split in halalas, the loan, its voucher and its plan written together,
// the refusals that leave the file as it was, postponement, and the deletions that are refused.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "database/schema/schema.h"
#include "hr/loans/loan_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

// Gives the refusal message, or "accepted" when the action went through. Errors of other types
// pass on to the caller, so a database failure is not taken for a business refusal.
std::string loanRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

// One line for each instalment, so a whole plan can be compared as text and a failure shows all
// its months and amounts.
std::string planText(const std::vector<std::pair<std::string, double>>& plan) {
    std::string out;
    for (const auto& [period, amount] : plan) out += period + " " + formatAmount(amount) + "\n";
    return out;
}

TEST(LoanPlan, SplitInHalalasTheLastTakingTheRest) {
    // 100000 halalas over 3 give 33333 each with 1 left over, and the last instalment takes it.
    // The months also roll over from December into January of the next year.
    EXPECT_EQ(planText(buildLoanPlan(3, "2026-11", 1000)), "2026-11 333.33\n2026-12 333.33\n2027-01 333.34\n");
    EXPECT_EQ(planText(buildLoanPlan(1, "2026-05", 100)), "2026-05 100.00\n");
    // As a double, 0.58 × 100 comes out slightly below 58. Cutting it off would give 57 halalas
    // and uneven parts of 28 and 29; rounding gives 58 and two equal parts.
    EXPECT_EQ(planText(buildLoanPlan(2, "2026-05", 0.58)), "2026-05 0.29\n2026-06 0.29\n");
    const auto hundred = buildLoanPlan(100, "2026-01", 57);
    ASSERT_EQ(hundred.size(), 100u);
    for (const auto& [period, amount] : hundred) EXPECT_EQ(toHalalas(amount), 57) << period;
    // The hundredth instalment falls 99 months after January 2026, which is 8 years and 3 months
    // later.
    EXPECT_EQ(hundred.back().first, "2034-04");
    // Two halalas cannot fill three instalments, so one would be zero. The two month cases differ
    // as well: 2026-13 has the right shape but is no month, while 2026-5 already fails on its
    // shape.
    for (const auto& [count, month, amount, message] : std::vector<std::tuple<int, std::string, double, std::string>>{
             {0, "2026-05", 100, "عدد الأقساط من 1 فأكثر"},
             {3, "2026-05", 0.02, "عدد الأقساط أكبر من هللات المبلغ — لا يكون قسطٌ صفراً"},
             {3, "2026-13", 100, "الشهر غير صحيح: 2026-13"},
             {3, "2026-5", 100, "شهر القسط الأول بصيغة 2026-12"}})
        EXPECT_EQ(loanRefusal([&] { buildLoanPlan(count, month, amount); }), message) << month << " " << count;
}

struct LoanCompany {
    PayrollCompany company;
    std::int64_t ali = company.addStaffMember({.code = "E1", .name = "علي"});
    // A preview shows the number that would come next without using it up, so tests can take it
    // before an action and compare afterwards.
    std::string next(const std::string& kind) { return DocumentNumbering(company.db(), {}).previewDocumentNumber(kind); }
    LoanService service(std::optional<std::set<std::string>> rights = std::nullopt) { return LoanService(company.context(rights)); }
    // A who of 0 stands for the default employee. The shortest call lends 1,000 over three months
    // from April 2026, and each test passes just the arguments it cares about.
    std::int64_t lend(double amount = 1000, int count = 3, const std::string& first = "2026-04", std::int64_t who = 0) {
        return service().saveLoan(company.cash, "2026-03-05", who ? who : ali, first, count, amount, "", 1);
    }
};

TEST(Loans, TheLoanItsVoucherAndItsPlanAreWrittenTogether) {
    LoanCompany l;
    // The three numbers are read before the loan is made, because making it uses them up.
    const std::string loanNo = l.next("hr_loan"), payment = l.next("payment"), entry = l.next("journal");
    const std::int64_t id = l.lend(1000, 3, "2026-11");
    const Row loan = l.company.db().query("SELECT * FROM hr_loans WHERE id = ?", {id}).at(0);
    EXPECT_EQ(loan.text("doc_no"), loanNo);
    EXPECT_EQ(toDoubleOrZero(loan["amount"]), 1000);
    const std::int64_t voucher = toIntOrZero(loan["journal_id"]);
    const Row j = l.company.db().query("SELECT * FROM journals WHERE id = ?", {voucher}).at(0);
    // The voucher carries two numbers from two series: its own as a payment, and the entry number
    // of the journal.
    EXPECT_EQ(j.text("doc_no"), payment);
    EXPECT_EQ(j.text("entry_no"), entry);
    EXPECT_EQ(j.text("source_type"), "payment");
    EXPECT_EQ(toIntOrZero(j["source_id"]), id);  // written with 0, set to the loan inside the same transaction
    EXPECT_EQ(j.text("description"), "سلفة علي — " + loanNo);
    // Each line of the text begins with 1 for the cash account and 0 for any other, so the
    // expected text shows the employee's account debited and the cash credited, in that order.
    std::string lines;
    for (const Row& r : l.company.db().query("SELECT account_id, debit, credit, description FROM journal_lines WHERE journal_id = ? ORDER BY line_no",
                                             {voucher}))
        lines += std::to_string(toIntOrZero(r["account_id"]) == l.company.cash) + " " + formatAmount(r["debit"]) + "/" +
                 formatAmount(r["credit"]) + " " + r.text("description") + "\n";
    EXPECT_EQ(lines, "0 1,000.00/0.00 سلفة " + loanNo + "\n1 0.00/1,000.00 سلفة علي\n");

    // The plan is read back through the service this time, to check that the listing joins the
    // instalments and the employee's name to the loan.
    const std::vector<Loan> loans = l.service().listLoans(true);
    ASSERT_EQ(loans.size(), 1u);
    std::string plan;
    for (const LoanInstalment& i : loans[0].instalments) plan += i.period + " " + formatAmount(i.amount) + (i.paid ? " paid" : "") + "\n";
    EXPECT_EQ(plan, "2026-11 333.33\n2026-12 333.33\n2027-01 333.34\n");
    EXPECT_EQ(loans[0].employee_name, "علي");
}

TEST(Loans, RefusalsLeaveTheFileAndTheNumbersAsTheyWere) {
    LoanCompany l;
    const std::int64_t noAccount = l.company.addStaffMember({.code = "E2", .name = "سعد", .withAccount = false});
    l.lend();  // numbers already in use
    // The whole file is dumped after a first loan has been saved, so a refused loan that left a
    // row behind would show.
    const std::string before = l.company.dump();
    struct Case {
        const char* what;
        // The call is stored and run later inside loanRefusal, so its exception is caught there
        // and matched with the message of the same case.
        std::function<void()> save;
        std::string message;
    };
    const std::vector<Case> cases{
        {"amount 0", [&] { l.lend(0); }, "مبلغ السلفة أكبر من صفر"},
        {"a bad date", [&] { l.service().saveLoan(l.company.cash, "2026-02-30", l.ali, "2026-04", 3, 100, "", 1); },
         "تاريخ السلفة غير صحيح: 2026-02-30"},
        {"month 13", [&] { l.lend(100, 3, "2026-13"); }, "الشهر غير صحيح: 2026-13"},
        {"month as 2026-4", [&] { l.lend(100, 3, "2026-4"); }, "شهر القسط الأول بصيغة 2026-12"},
        {"no employee", [&] { l.lend(100, 3, "2026-04", 99999); }, "الموظف غير موجود"},
        {"an employee without an account", [&] { l.lend(100, 3, "2026-04", noAccount); }, "الموظف بلا حساب — أنشئه من «إعداد الحسابات»"},
        {"more instalments than halalas", [&] { l.lend(0.05, 6); }, "عدد الأقساط أكبر من هللات المبلغ — لا يكون قسطٌ صفراً"},
        {"no cash account", [&] { l.service().saveLoan(std::nullopt, "2026-03-05", l.ali, "2026-04", 3, 100, "", 1); },
         "سطر قيد بلا حساب — لم يُحفظ القيد"},
        {"without hr.salary", [&] { l.service(std::set<std::string>{"hr.leaves"}).saveLoan(l.company.cash, "2026-03-05", l.ali, "2026-04", 3, 100, "", 1); },
         "لا تملك صلاحية: " },
    };
    // The file is compared after each case and not once at the end, so a failure names the case
    // that changed it.
    for (const Case& c : cases) {
        const std::string message = loanRefusal(c.save);
        // Only the start of the message is compared, because the refusal for a missing right goes
        // on with further text after the colon.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.what;
        EXPECT_EQ(l.company.dump(), before) << c.what;
    }
}

TEST(Loans, AFailureAfterTheVoucherGivesAllThreeNumbersBack) {
    LoanCompany l;
    l.lend();
    const std::string loanNo = l.next("hr_loan"), payment = l.next("payment"), entry = l.next("journal");
    // The trigger makes SQLite abort the first insert into the plan. The save thus breaks off at
    // the plan, after numbers have been taken, and everything it wrote has to be rolled back.
    l.company.db().execute("CREATE TRIGGER plan_fails BEFORE INSERT ON hr_loan_plan BEGIN SELECT RAISE(ABORT, 'plan refused'); END");
    // Taken after the trigger is created, so the trigger itself is not counted as a difference.
    const std::string before = l.company.dump();
    // The error comes from the database and not from a validation rule, so the broader exception
    // type is expected.
    EXPECT_THROW(l.lend(600, 2), std::exception);
    EXPECT_EQ(l.company.dump(), before);
    EXPECT_EQ(l.next("hr_loan"), loanNo);
    EXPECT_EQ(l.next("payment"), payment);
    EXPECT_EQ(l.next("journal"), entry);
}

TEST(Loans, PostponingMovesTheChosenAndLaterUnpaidInstalments) {
    LoanCompany l;
    // The rows are written directly, so that a paid instalment can stand between unpaid ones; the
    // plan text below marks it with a star.
    const std::int64_t loan = l.company.addLoanRows(
        l.ali, "L-1", {{"2026-10", 100, false}, {"2026-11", 100, false}, {"2026-12", 100, true}, {"2027-01", 100, false}});
    const auto plan = [&] {
        std::string text;
        for (const Row& r : l.company.db().query("SELECT period, paid FROM hr_loan_plan WHERE loan_id = ? ORDER BY id", {loan}))
            text += r.text("period") + (toIntOrZero(r["paid"]) ? "*" : "") + " ";
        return text;
    };
    // Counts from 0 in the order of the ids. Postponing changes the months but not the ids, so a
    // position keeps meaning the same instalment.
    const auto idAt = [&](int n) {
        return toIntOrZero(l.company.db().query("SELECT id FROM hr_loan_plan WHERE loan_id = ? ORDER BY id", {loan}).at(n)["id"]);
    };
    l.service().postponeLoanInstalment(loan, idAt(1));
    // Postponing the second instalment moves it from November to December and the last one from
    // January to February. The earlier one and the paid one stay where they are, so two
    // instalments may share a month afterwards.
    EXPECT_EQ(plan(), "2026-10 2026-12 2026-12* 2027-02 ");
    EXPECT_EQ(loanRefusal([&] { l.service().postponeLoanInstalment(loan, idAt(2)); }), "القسط مسدَّد");
    EXPECT_EQ(loanRefusal([&] { l.service().postponeLoanInstalment(loan, 999999); }), "القسط غير موجود");
    // One postponement went through and two were refused; the refused ones leave no audit entry.
    EXPECT_EQ(l.company.count("audit_log", "action = 'hr_loan_postpone'"), 1);
}

TEST(Loans, DeletionRefusedWhileRepaidDeductedByARunOrLocked) {
    LoanCompany l;
    // One paid instalment out of two is enough to block the deletion.
    const std::int64_t repaid = l.company.addLoanRows(l.ali, "L-1", {{"2026-01", 100, true}, {"2026-02", 100, false}});
    EXPECT_EQ(loanRefusal([&] { l.service().deleteLoan(repaid); }), "سُدِّد من السلفة أقساط — لا تُحذف");

    const std::int64_t inRun = l.lend(300, 3, "2026-04");
    const std::int64_t instalment = queryInt(l.company.db(), "SELECT MIN(id) FROM hr_loan_plan WHERE loan_id = ?", {inRun});
    const std::int64_t run = l.company.addRun("R-1", "2026-04", "approved", {l.ali});
    // The run line points to the instalment by its id under the code LOAN, and this link is what
    // blocks the deletion.
    l.company.addRunLine(run, l.ali, "LOAN", instalment, 100);
    std::string before = l.company.dump();
    EXPECT_EQ(loanRefusal([&] { l.service().deleteLoan(inRun); }), "أقساط السلفة في مسير لم يُرحَّل — أعد حسابه أو احذفه منه أولاً");
    EXPECT_EQ(l.company.dump(), before);

    // Removing the run's lines lifts the first obstacle, so the next refusal can only come from
    // the lock date.
    l.company.db().execute("DELETE FROM hr_run_lines");
    // The loan is dated 5 March, inside the locked period, and deleting it would also remove its
    // voucher from that period.
    l.company.setHrSetting("system.lock_date", "2026-03-31");
    before = l.company.dump();
    EXPECT_EQ(loanRefusal([&] { l.service().deleteLoan(inRun); }), "الفترة حتى 2026-03-31 مقفلة — لا يُكتب فيها قيد");
    EXPECT_EQ(l.company.dump(), before);

    l.company.setHrSetting("system.lock_date", "");
    // The number is read before the deletion, since the row is gone afterwards.
    const std::string loanNo = l.company.db().query("SELECT doc_no FROM hr_loans WHERE id = ?", {inRun}).at(0).text("doc_no");
    l.service().deleteLoan(inRun);
    EXPECT_EQ(l.company.count("hr_loans", "id = " + std::to_string(inRun)), 0);
    EXPECT_EQ(l.company.count("hr_loan_plan", "loan_id = " + std::to_string(inRun)), 0);
    // The loan still in the file was added as bare rows without a voucher, so no journal remains.
    EXPECT_EQ(l.company.count("journals"), 0);
    EXPECT_EQ(l.next("hr_loan"), loanNo);  // the last number handed out comes back
    // Deleting a loan that does not exist passes quietly, so repeating a deletion does no harm.
    EXPECT_NO_THROW(l.service().deleteLoan(999999));
    // The salary right alone does not allow deleting. The rights are checked before the paid
    // instalments, as this loan would otherwise be refused for those.
    EXPECT_EQ(loanRefusal([&] { l.service(std::set<std::string>{"hr.salary"}).deleteLoan(repaid); }).substr(0, 20),
              std::string("لا تملك صلاحية: ").substr(0, 20));
}

TEST(Loans, OpenOnlyLeavesOutLoansRepaidToTheHalala) {
    LoanCompany l;
    l.company.addLoanRows(l.ali, "L-1", {{"2026-01", 100, true}, {"2026-02", 100, true}});
    // The unpaid 0.004 rounds to 0 halalas, so this loan counts as repaid although a row of its
    // plan is still unpaid.
    l.company.addLoanRows(l.ali, "L-2", {{"2026-01", 100, true}, {"2026-02", 0.004, false}});
    l.company.addLoanRows(l.ali, "L-3", {{"2026-01", 100, true}, {"2026-02", 50, false}});
    std::string open, all;
    for (const Loan& loan : l.service().listLoans(true)) open += loan.doc_no + " ";
    for (const Loan& loan : l.service().listLoans(false)) all += loan.doc_no + " ";
    EXPECT_EQ(open, "L-3 ");
    // The loans come back newest first, the reverse of the order in which they were added.
    EXPECT_EQ(all, "L-3 L-2 L-1 ");
}

// The payroll run reads each employee's unpaid instalments of the month: an older file gains the index of the
// loans by employee once, and that read goes through it instead of through all the company's loans.
TEST(Loans, AnOlderFileGetsTheLoansByEmployeeIndexOnceAndTheRunReadsThroughIt) {
    PayrollCompany company;
    DataGateway& db = company.db();
    // Dropping the index puts the file in the state of one made before the index was introduced.
    db.execute("DROP INDEX ix_hr_loans_emp");
    const std::int64_t ali = company.addStaffMember({.code = "1", .name = "علي"});
    company.addLoanRows(ali, "L-1", {{"2026-03", 300, false}, {"2026-04", 300, false}});
    runSchemaMigrations(db, 104);
    runSchemaMigrations(db, 104);  // a repeated run is harmless
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'ix_hr_loans_emp'"), 1);
    // Both instalments are still there, so adding the index did not touch the loan data.
    EXPECT_EQ(company.count("hr_loan_plan"), 2);
    std::string plan;
    // SQLite describes here how it would run the query without running it, naming the index it
    // uses for each table.
    for (const Row& r : db.query("EXPLAIN QUERY PLAN SELECT p.id, p.amount, l.doc_no FROM hr_loan_plan p JOIN hr_loans l "
                                 "ON l.id = p.loan_id WHERE l.employee_id = ? AND p.period = ? AND p.paid = 0 ORDER BY p.id",
                                 {ali, std::string("2026-03")}))
        plan += r.text("detail") + "\n";
    EXPECT_NE(plan.find("ix_hr_loans_emp"), std::string::npos) << plan;
    // "SCAN l" would mean that all the loans are walked through, which makes the read slower with
    // each loan the company adds.
    EXPECT_EQ(plan.find("SCAN l"), std::string::npos) << plan;
}

}  // namespace
