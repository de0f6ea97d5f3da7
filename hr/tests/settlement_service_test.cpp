// Settlements on a real company file: the worked settlements computed to the halala from the employee's pay
// lines, contract, leave, loans, custody and ledger account at the end date; the notice days derived or kept;
// the refusals before any field changes; drafts with their numbers, the duplicate refusal and the rights.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/schema/document_numbering.h"
#include "hr/leave/leave_balance.h"
#include "hr/settlements/settlement_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

struct SettlementCompany {
    PayrollCompany company;

    // An employee on 80 % basic, 20 % housing and the transport allowance, all counted for the award and leave.
    std::int64_t staff(const std::string& code, const std::string& join, double basic, double housing, double transport) {
        const std::int64_t e = company.addStaffMember({.code = code, .name = "موظف " + code, .join = join});
        company.addPayLine(e, "BASIC", basic, join);
        company.addPayLine(e, "HOUSING", housing, join);
        company.addPayLine(e, "TRANSPORT", transport, join);
        return e;
    }
    void contract(std::int64_t e, const std::string& kind, int noticeEmp, int noticeEr) {
        const std::int64_t c = company.addContract(e, "active", "2018-01-01");
        company.db().execute("UPDATE hr_contracts SET kind = ?, notice_emp = ?, notice_er = ? WHERE id = ?", {kind, noticeEmp, noticeEr, c});
    }
    void takenLeave(std::int64_t e, const std::string& from, const std::string& to, double days) {
        company.db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, days, status) VALUES (?, ?, ?, ?, ?, 'approved')",
                             {e, company.leaveType("ANNUAL"), from, to, days});
    }
    void custody(std::int64_t e, double value, const std::optional<std::string>& returned = std::nullopt) {
        company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date, returned_date) VALUES (?, 'حاسب', ?, '2020-01-01', ?)",
                             {e, value, returned});
    }
    void accountDebit(std::int64_t e, double amount) {
        const std::int64_t account = *company.employee(e).account_id;
        const std::int64_t j = company.db().execute("INSERT INTO journals (doc_no, doc_date) VALUES ('J-1', '2025-01-01')");
        company.db().execute("INSERT INTO journal_lines (journal_id, account_id, debit) VALUES (?, ?, ?)", {j, account, amount});
    }
    SettlementService service(std::optional<std::set<std::string>> rights = std::nullopt) const {
        return SettlementService(company.context(std::move(rights)));
    }
    Settlement draft(std::int64_t e, const std::string& end, const std::string& reason) const {
        Settlement s;
        s.employee_id = e;
        s.end_date = end;
        s.reason = reason;
        s.notice_given = false;
        return s;
    }
    std::string bytes() const {
        std::ifstream in(company.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

std::string settlementRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace

TEST(SettlementServiceTest, WorkedSettlementsToTheHalala) {
    SettlementCompany f;
    // A: employer termination after six years, notice not given, 100 days of annual leave taken, 1 500 unpaid.
    const std::int64_t a = f.staff("A", "2019-01-01", 8000, 2000, 800);
    f.contract(a, "indefinite", 30, 60);
    f.takenLeave(a, "2023-01-01", "2023-04-10", 100);
    f.company.addLoanRows(a, "L-1", {{"2025-01", 1000, false}, {"2025-02", 500, false}, {"2024-12", 700, true}});
    // B: resignation after three and a half years, custody of 2 500 deducted.
    const std::int64_t b = f.staff("B", "2021-07-01", 8000, 2000, 800);
    f.contract(b, "indefinite", 30, 60);
    f.takenLeave(b, "2023-01-01", "2023-03-01", 60);
    f.custody(b, 2000);
    f.custody(b, 500);
    f.custody(b, 900, "2024-06-01");
    // C: the employer case with its provisions' journal, 18.5 days of leave left and the loan in the account.
    const std::int64_t c = f.staff("C", "2018-03-01", 9000, 2250, 750);
    f.contract(c, "indefinite", 30, 60);
    f.takenLeave(c, "2020-01-01", "2020-06-30", 161.5);
    f.company.addLoanRows(c, "L-2", {{"2025-09", 1500, false}});
    f.custody(c, 800);
    f.accountDebit(c, 1500);

    struct Expect {
        std::int64_t employee;
        const char* reason;
        bool deductCustody;
        double years, eos, leaveDays, leavePay, noticeDays, noticePay, loans, custody, priorDue, dues, deductions, net;
        const char* end;
    };
    const Expect cases[] = {
        {a, "employer", false, 6.0055, 37859.18, 35, 12600, 60, 21600, 1500, 0, 1500, 72059.18, 1500, 70559.18, "2024-12-31"},
        {b, "resign", true, 3.5068, 6312.33, 13.5, 4860, 30, -10800, 0, 2500, 0, 11172.33, 13300, -2127.67, "2024-12-31"},
        {c, "employer", true, 7.5096, 60115.07, 18.5, 7400, 60, 24000, 1500, 800, 0, 91515.07, 2300, 89215.07, "2025-08-31"},
        {c, "resign", true, 7.5096, 40076.71, 18.5, 7400, 30, -12000, 1500, 800, 0, 47476.71, 14300, 33176.71, "2025-08-31"},
    };
    const SettlementService service = f.service();
    for (const Expect& e : cases) {
        Settlement s = f.draft(e.employee, e.end, e.reason);
        s.custody_deduct = e.deductCustody;
        service.computeSettlement(s, true);
        SCOPED_TRACE(std::string(e.reason) + " " + std::to_string(e.employee));
        EXPECT_DOUBLE_EQ(s.years, e.years);
        EXPECT_DOUBLE_EQ(s.eos, e.eos);
        EXPECT_DOUBLE_EQ(s.leave_days, e.leaveDays);
        EXPECT_DOUBLE_EQ(s.leave_pay, e.leavePay);
        EXPECT_EQ(s.notice_days, e.noticeDays);
        EXPECT_DOUBLE_EQ(s.notice_pay, e.noticePay);
        EXPECT_DOUBLE_EQ(s.loans, e.loans);
        EXPECT_DOUBLE_EQ(s.custody, e.custody);
        EXPECT_DOUBLE_EQ(s.prior_due, e.priorDue);
        EXPECT_DOUBLE_EQ(settlementDues(s), e.dues);
        EXPECT_DOUBLE_EQ(settlementDeductions(s), e.deductions);
        EXPECT_DOUBLE_EQ(s.net, e.net);
    }
    // Custody is always computed, deducted only when ticked.
    Settlement untick = f.draft(b, "2024-12-31", "resign");
    service.computeSettlement(untick, true);
    EXPECT_DOUBLE_EQ(untick.custody, 2500);
    EXPECT_DOUBLE_EQ(untick.net, 11172.33 - 10800);
}

TEST(SettlementServiceTest, NoticeDaysDerivedOrKept) {
    SettlementCompany f;
    const std::int64_t open = f.staff("N1", "2020-01-01", 9000, 0, 0);  // no active contract
    const std::int64_t fixed = f.staff("N2", "2020-01-01", 9000, 0, 0);
    f.contract(fixed, "fixed", 30, 60);
    const std::int64_t zero = f.staff("N3", "2020-01-01", 9000, 0, 0);
    f.contract(zero, "indefinite", 0, 0);
    const SettlementService service = f.service();
    struct Case {
        std::int64_t employee;
        const char* reason;
        bool given;
        std::int64_t days;
    };
    for (const Case& c : {Case{open, "employer", false, 60}, Case{open, "resign", false, 30}, Case{open, "contract_end", false, 0},
                          Case{open, "employer", true, 0}, Case{fixed, "employer", false, 0}, Case{zero, "employer", false, 0}})
        EXPECT_EQ(service.noticePeriodDays(c.employee, c.reason, c.given), c.days) << c.reason;

    Settlement s = f.draft(open, "2024-12-31", "employer");
    service.computeSettlement(s, true);
    EXPECT_EQ(s.notice_days, 60);
    EXPECT_DOUBLE_EQ(s.notice_pay, 18000);
    s.notice_days = 10;  // typed by the user: kept without a reset
    service.computeSettlement(s);
    EXPECT_DOUBLE_EQ(s.notice_pay, 3000);
    s.notice_given = true;  // ticking the notice forces 0 at the next computation, even without a reset
    service.computeSettlement(s);
    EXPECT_EQ(s.notice_days, 0);
    EXPECT_DOUBLE_EQ(s.notice_pay, 0);
}

TEST(SettlementServiceTest, RefusalsChangeNothing) {
    SettlementCompany f;
    const std::int64_t e = f.staff("R1", "2022-01-01", 5000, 0, 0);
    const std::int64_t noJoin = f.company.addStaffMember({.code = "R2", .join = std::nullopt});
    f.company.addPayLine(noJoin, "BASIC", 5000, "2020-01-01");
    const SettlementService service = f.service();
    struct Case {
        std::int64_t employee;
        const char* end;
        std::string_view message;
    };
    for (const Case& c : {Case{9999, "2024-12-31", kSettlementEmployeeMissing}, Case{e, "2024-13-01", kSettlementEndDateInvalid},
                          Case{e, "", kSettlementEndDateInvalid}, Case{e, "2021-12-31", kSettlementEndBeforeJoin}}) {
        Settlement s = f.draft(c.employee, c.end, "employer");
        s.eos = 123;
        EXPECT_EQ(settlementRefusal([&] { service.computeSettlement(s, true); }), c.message) << c.end;
        EXPECT_DOUBLE_EQ(s.eos, 123);
    }
    // No join date is no failure: no service, no award, no leave.
    Settlement s = f.draft(noJoin, "2024-12-31", "employer");
    service.computeSettlement(s, true);
    EXPECT_DOUBLE_EQ(s.years, 0);
    EXPECT_DOUBLE_EQ(s.eos, 0);
    EXPECT_DOUBLE_EQ(s.leave_days, 0);
    EXPECT_DOUBLE_EQ(s.full_wage, 5000);
}

TEST(SettlementServiceTest, TheSettlementSaysWhichLeaveBalanceItPays) {
    SettlementCompany f;
    const std::int64_t e = f.staff("L1", "2019-01-01", 6000, 0, 0);
    const LeaveBalanceService leave(f.company.context());
    const double earned =
        leave.annualLeaveEntitlement(e, "2024-12-31", LeaveTakenCount::UpToDate).accrued;
    // The opening balance the card records brings the balance to what the employee really has left.
    leave.saveLeaveAdjustment(e, *leave.annualTypeId(), "2024-01-01", "رصيد إجازات افتتاحي", 33 - earned);
    Settlement s = f.draft(e, "2024-12-31", "employer");
    f.service().computeSettlement(s, true);
    EXPECT_DOUBLE_EQ(s.leave_days, 33);
    EXPECT_EQ(s.leave_basis, "رصيد الإجازة حتى 2024-12-31: مكتسب " + formatNumberTrimmed(earned) + " + تسويات " +
                                 formatNumberTrimmed(33 - earned) + " − مأخوذ 0 = 33 يوم");
}

TEST(SettlementServiceTest, DraftsNumbersAndDuplicates) {
    SettlementCompany f;
    const std::int64_t e = f.staff("D1", "2020-01-01", 6000, 0, 0);
    const std::int64_t other = f.staff("D2", "2020-01-01", 6000, 0, 0);
    const SettlementService service = f.service();
    Settlement s = f.draft(e, "2024-12-31", "employer");
    service.computeSettlement(s, true);
    const std::int64_t id = service.saveSettlement(s);
    EXPECT_EQ(s.id, id);
    ASSERT_FALSE(s.doc_no.empty());
    const std::optional<Settlement> stored = service.findSettlement(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->employee_code, "D1");
    EXPECT_DOUBLE_EQ(stored->net, s.net);
    EXPECT_FALSE(stored->notice_given);

    const std::string before = f.bytes();
    Settlement second = f.draft(e, "2025-01-31", "resign");
    EXPECT_EQ(settlementRefusal([&] { service.saveSettlement(second); }), "للموظف مخالصةٌ قائمة " + s.doc_no);
    EXPECT_EQ(settlementRefusal([&] { f.service({{"hr.salary"}}).saveSettlement(second); }).rfind("لا تملك صلاحية", 0), 0u);
    EXPECT_TRUE(f.bytes() == before);

    // The newest draft's number is given back on deletion and taken again by the next one.
    Settlement next = f.draft(other, "2024-12-31", "employer");
    service.saveSettlement(next);
    const std::string number = next.doc_no;
    service.deleteSettlement(*next.id);
    EXPECT_FALSE(service.findSettlement(*next.id));
    Settlement again = f.draft(other, "2024-12-31", "employer");
    service.saveSettlement(again);
    EXPECT_EQ(again.doc_no, number);
    EXPECT_EQ(service.listSettlements().size(), 2u);
    // A posted settlement is no longer a draft.
    f.company.db().execute("UPDATE hr_settlements SET status = 'posted' WHERE id = ?", {id});
    EXPECT_EQ(settlementRefusal([&] { service.deleteSettlement(id); }), "الحذف للمسودّة وحدها");
    EXPECT_EQ(settlementRefusal([&] { service.saveSettlement(s); }), "التعديل للمسودّة وحدها");
}

// Settlements whose figures end in exactly half a halala: the notice pay, the leave day rate and the award
// round up as their decimal values say, and the posted journal balances to the halala.
TEST(SettlementServiceTest, HalfHalalaFiguresRoundUpAndThePostingBalances) {
    struct Case {
        const char* code;
        double wage;
        int noticeDays;
        const char* join;
        Halalas noticePay, leaveDaily, eos;
    };
    const Case cases[] = {
        {"H1", 23485.85, 33, "2024-01-01", 2583444, 78286, 1177510},  // 33 × 23 485.85 ÷ 30 = 25 834.435
        {"H2", 23485.65, 30, "2024-01-01", 2348565, 78286, 1177500},  // a day of 23 485.65 is 782.855
        {"H3", 7300.05, 30, "2024-01-02", 730005, 24334, 365003},    // a year: half a month of 7 300.05, 3 650.025
        {"H4", 0.15, 1, "2024-01-01", 1, 1, 8},                      // a day of 0.15 is 0.005
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SettlementCompany f;
        f.company.addAccount("5101", "الرواتب", "", "expense");
        f.company.addAccount("5103", "مصروف نهاية الخدمة", "", "expense");
        f.company.addAccount("5104", "مصروف الإجازات", "", "expense");
        for (const auto& [key, code] : {std::pair{"acc.salaries", "5101"}, {"acc.eos_expense", "5103"}, {"acc.leave_expense", "5104"}})
            f.company.setHrSetting(key, code);
        const std::int64_t e = f.company.addStaffMember({.code = c.code, .name = std::string("موظف ") + c.code, .join = c.join});
        f.company.addPayLine(e, "BASIC", c.wage, c.join);
        f.contract(e, "indefinite", 30, c.noticeDays);
        Settlement s = f.draft(e, "2024-12-31", "employer");
        const SettlementService service = f.service();
        service.computeSettlement(s, true);
        EXPECT_EQ(s.notice_days, c.noticeDays);
        EXPECT_EQ(toHalalas(s.notice_pay), c.noticePay);
        EXPECT_EQ(toHalalas(s.leave_daily), c.leaveDaily);
        EXPECT_EQ(toHalalas(s.eos), c.eos);
        EXPECT_EQ(toHalalas(s.leave_pay), daysOfMonthlyWage(s.leave_days, c.wage));
        EXPECT_EQ(toHalalas(s.net), toHalalas(s.eos) + toHalalas(s.leave_pay) + toHalalas(s.notice_pay));
        const std::int64_t id = service.saveSettlement(s);
        const std::optional<std::int64_t> journal = service.postSettlement(id, "2024-12-31");
        ASSERT_TRUE(journal);
        const Row sums = f.company.db().query("SELECT SUM(debit) AS d, SUM(credit) AS c FROM journal_lines WHERE journal_id = ?", {*journal}).at(0);
        EXPECT_EQ(toHalalas(toDoubleOrZero(sums["d"])), toHalalas(toDoubleOrZero(sums["c"])));
        EXPECT_GE(toHalalas(toDoubleOrZero(sums["d"])), toHalalas(s.net));
    }
}
