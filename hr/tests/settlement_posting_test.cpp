// The settlement's life after computation on a real company file: the worked journal releasing the booked
// provisions, the instalments and the end of service, posting without a journal, payment from the user's own
// cash boxes only, and both reversals restoring what posting changed. Every refusal leaves the file unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/payroll/payroll_service.h"
#include "hr/settlements/settlement_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

std::string postingRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

// The worked employer case: 7.5 years on 12 000, 18.5 days of leave left, a 1 500 loan outstanding, custody
// of 800 deducted, and provisions of 55 000 and 8 000 booked for him before.
struct PostingCompany {
    PayrollCompany company;
    std::int64_t salaries = company.addAccount("5101", "الرواتب", "", "expense");
    std::int64_t eosExpense = company.addAccount("5103", "مصروف نهاية الخدمة", "", "expense");
    std::int64_t leaveExpense = company.addAccount("5104", "مصروف الإجازات", "", "expense");
    std::int64_t eosProvision = company.addAccount("2301", "مخصص نهاية الخدمة", "", "liability");
    std::int64_t leaveProvision = company.addAccount("2302", "مخصص الإجازات", "", "liability");
    std::int64_t penalties = company.addAccount("4901", "الجزاءات", "", "revenue");
    std::int64_t centre = company.addCostCenter("CC1", "الإدارة");
    std::int64_t employee = 0;
    std::int64_t loan = 0;

    PostingCompany() {
        for (const auto& [key, code] : std::map<std::string, std::string>{{"acc.salaries", "5101"}, {"acc.eos_expense", "5103"},
                                                                          {"acc.leave_expense", "5104"}, {"acc.eos_provision", "2301"},
                                                                          {"acc.leave_provision", "2302"}, {"acc.hr_penalties", "4901"}})
            company.setHrSetting(key, code);
        employee = company.addStaffMember({.code = "C", .name = "سالم", .join = "2018-03-01"});
        company.addPayLine(employee, "BASIC", 9000, "2018-03-01");
        company.addPayLine(employee, "HOUSING", 2250, "2018-03-01");
        company.addPayLine(employee, "TRANSPORT", 750, "2018-03-01");
        const std::int64_t c = company.addContract(employee, "active", "2018-03-01");
        company.db().execute("UPDATE hr_contracts SET notice_er = 60 WHERE id = ?", {c});
        company.db().execute("UPDATE hr_employees SET cost_center_id = ?, status = 'suspended' WHERE id = ?", {centre, employee});
        company.db().execute("INSERT INTO hr_leaves (employee_id, type_id, from_date, to_date, days, status) VALUES (?, ?, '2020-01-01', '2020-06-30', 161.5, 'approved')",
                             {employee, company.leaveType("ANNUAL")});
        loan = company.addLoanRows(employee, "L-1", {{"2025-09", 1000, false}, {"2025-10", 500, false}, {"2025-08", 300, true}});
        company.db().execute("INSERT INTO hr_custody (employee_id, description, value, given_date) VALUES (?, 'حاسب محمول', 800, '2020-01-01')",
                             {employee});
        provision("2025-07", "eos", 55000);
        provision("2025-07", "leave", 8000);
    }
    void provision(const std::string& period, const std::string& kind, double delta) {
        company.db().execute("INSERT INTO hr_provisions (period, employee_id, kind, liability, delta) VALUES (?, ?, ?, ?, ?)",
                             {period, employee, kind, delta, delta});
    }
    SettlementService service(std::optional<std::set<std::string>> rights = std::nullopt) const {
        return SettlementService(company.context(std::move(rights)));
    }
    std::int64_t saved(bool deductCustody = true, const std::string& reason = "employer") {
        Settlement s;
        s.employee_id = employee;
        s.end_date = "2025-08-31";
        s.reason = reason;
        s.notice_given = false;
        s.custody_deduct = deductCustody;
        service().computeSettlement(s, true);
        return service().saveSettlement(s);
    }
    // (account, debit, credit, note) of the journal's lines, in halalas.
    std::vector<std::tuple<std::int64_t, Halalas, Halalas, std::string>> lines(std::int64_t journal) {
        std::vector<std::tuple<std::int64_t, Halalas, Halalas, std::string>> out;
        for (const Row& r : company.db().query("SELECT account_id, debit, credit, description AS note FROM journal_lines WHERE journal_id = ? ORDER BY line_no", {journal}))
            out.emplace_back(toIntOrZero(r["account_id"]), toHalalas(toDoubleOrZero(r["debit"])), toHalalas(toDoubleOrZero(r["credit"])), r.text("note"));
        return out;
    }
    std::string bytes() const {
        std::ifstream in(company.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

}  // namespace

TEST(SettlementPostingTest, WorkedJournalReleasesProvisionsAndEndsService) {
    PostingCompany f;
    const std::int64_t id = f.saved();
    const std::optional<std::int64_t> journal = f.service().postSettlement(id, "2025-08-31");
    ASSERT_TRUE(journal);
    const std::int64_t own = *f.company.employee(f.employee).account_id;
    const Settlement s = *f.service().findSettlement(id);
    const std::string tag = "سالم — " + s.doc_no;
    using L = std::tuple<std::int64_t, Halalas, Halalas, std::string>;
    const std::vector<L> expected = {
        {f.eosProvision, 5500000, 0, "مكافأة نهاية الخدمة"},
        {f.eosExpense, 511507, 0, "مكافأة نهاية الخدمة"},
        {f.leaveProvision, 800000, 0, "بدل رصيد الإجازة"},
        {f.leaveExpense, 0, 60000, "بدل رصيد الإجازة"},
        {f.salaries, 2400000, 0, "بدل الإشعار"},
        {own, 0, 9151507, "مستحقات نهاية الخدمة — " + tag},
        {own, 80000, 0, "قيمة عهدة لم تُرجع — " + tag},
        {f.penalties, 0, 80000, "قيمة عهدة لم تُرجع"},
    };
    EXPECT_EQ(f.lines(*journal), expected);
    const Row head = f.company.db().query("SELECT total_debit, total_credit, source_type, source_id FROM journals WHERE id = ?", {*journal}).at(0);
    EXPECT_EQ(toHalalas(toDoubleOrZero(head["total_debit"])), 9291507);
    EXPECT_EQ(toHalalas(toDoubleOrZero(head["total_credit"])), 9291507);
    EXPECT_EQ(head.text("source_type"), "hr_settlement");
    EXPECT_EQ(toIntOrZero(head["source_id"]), id);

    EXPECT_EQ(s.status, "posted");
    EXPECT_DOUBLE_EQ(s.net, 89215.07);
    EXPECT_EQ(queryDouble(f.company.db(), "SELECT eos_prov FROM hr_settlements WHERE id = ?", {id}), 55000);
    EXPECT_EQ(queryDouble(f.company.db(), "SELECT leave_prov FROM hr_settlements WHERE id = ?", {id}), 8000);
    EXPECT_EQ(f.service().previousProvision(f.employee, "eos"), 0);
    const Employee ended = f.company.employee(f.employee);
    EXPECT_EQ(ended.status, "ended");
    EXPECT_EQ(ended.end_date, "2025-08-31");
    EXPECT_EQ(ended.end_reason, "employer");
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE settlement_id = ? AND paid = 1", {id}), 2);

    // Unposting restores the draft, the employee's earlier state, the instalments and the provisions.
    f.service().unpostSettlement(id);
    EXPECT_EQ(f.service().findSettlement(id)->status, "draft");
    EXPECT_EQ(f.company.employee(f.employee).status, "suspended");
    EXPECT_FALSE(f.company.employee(f.employee).end_date);
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE paid = 0"), 2);
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals WHERE id = ?", {*journal}), 0);
    EXPECT_EQ(f.service().previousProvision(f.employee, "eos"), 55000);
}

TEST(SettlementPostingTest, PaymentFromOwnCashOnlyAndItsReversal) {
    PostingCompany f;
    const std::int64_t id = f.saved();
    f.service().postSettlement(id, "2025-08-31");
    const std::string before = f.bytes();
    // A cash box outside the user's scope is refused by the service itself.
    HrContext scoped = f.company.context();
    scoped.scopes.allowedCashBoxes = std::set<std::int64_t>{f.company.bank};
    EXPECT_EQ(postingRefusal([&] { SettlementService(scoped).paySettlement(id, f.company.cash, "2025-09-01"); }),
              kPayrollCashAccountNotAllowed);
    EXPECT_EQ(postingRefusal([&] { f.service({{"hr.settlement", "hr.salary"}}).paySettlement(id, f.company.cash, "2025-09-01"); })
                  .rfind("لا تملك صلاحية", 0),
              0u);
    EXPECT_EQ(postingRefusal([&] { f.service().unpaySettlement(id); }), kSettlementUnpayNotPaid);
    EXPECT_TRUE(f.bytes() == before);

    const std::int64_t voucher = SettlementService(scoped).paySettlement(id, f.company.bank, "2025-09-01");
    const std::int64_t own = *f.company.employee(f.employee).account_id;
    const auto lines = f.lines(voucher);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::get<0>(lines[0]), own);
    EXPECT_EQ(std::get<1>(lines[0]), 8921507);
    EXPECT_EQ(std::get<0>(lines[1]), f.company.bank);
    EXPECT_EQ(f.service().findSettlement(id)->status, "paid");
    // The employee's account is left with the loan cleared: credits less debits equal the 1 500 advance.
    EXPECT_DOUBLE_EQ(f.service().employeeAccountBalance(own), 1500);
    EXPECT_EQ(postingRefusal([&] { f.service().unpostSettlement(id); }), kSettlementUnpostNotPosted);

    f.service().unpaySettlement(id);
    EXPECT_EQ(f.service().findSettlement(id)->status, "posted");
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals WHERE id = ?", {voucher}), 0);
}

TEST(SettlementPostingTest, RefusalsLeaveTheFileUnchanged) {
    struct Case {
        const char* name;
        std::function<void(PostingCompany&)> setUp;
        bool deductCustody;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"custody kept", [](PostingCompany&) {}, false, "عند الموظف عهدةٌ لم تُرجَع: حاسب محمول — سجّل إرجاعها أو اختر خصم قيمتها"},
        {"no salaries account", [](PostingCompany& f) { f.company.setHrSetting("acc.salaries", ""); }, true,
         std::string(kSettlementSalariesAccountMissing)},
        {"no provision account", [](PostingCompany& f) { f.company.setHrSetting("acc.eos_provision", ""); }, true,
         "حساب «مكافأة نهاية الخدمة» غير مضبوط — من «إعداد الحسابات»"},
        {"no employee account",
         [](PostingCompany& f) { f.company.db().execute("UPDATE hr_employees SET account_id = NULL WHERE id = ?", {f.employee}); }, true,
         "سالم: بلا حساب"},
        {"locked period", [](PostingCompany& f) { f.company.setHrSetting("system.lock_date", "2025-12-31"); }, true, ""},
        // An instalment settled by a payroll run after the computation is never settled a second time.
        {"instalment settled meanwhile",
         [](PostingCompany& f) {
             f.company.db().execute("CREATE TRIGGER settle_meanwhile AFTER INSERT ON journals BEGIN "
                                    "UPDATE hr_loan_plan SET paid = 1 WHERE period = '2025-10'; END");
         },
         true, std::string(kSettlementInstalmentsChanged)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostingCompany f;
        const std::int64_t id = f.saved(c.deductCustody);
        c.setUp(f);
        const std::string before = f.bytes();
        const std::string refusal = postingRefusal([&] { f.service().postSettlement(id, "2025-08-31"); });
        if (c.message.empty())
            EXPECT_NE(refusal, "accepted");
        else
            EXPECT_EQ(refusal, c.message);
        EXPECT_TRUE(f.bytes() == before);
        EXPECT_EQ(f.service().findSettlement(id)->status, "draft");
    }
}

TEST(SettlementPostingTest, NothingToBookEndsServiceWithoutJournal) {
    PayrollCompany company;
    company.setHrSetting("acc.salaries", "5101");
    company.addAccount("5101", "الرواتب", "", "expense");
    const std::int64_t e = company.addStaffMember({.code = "Z", .join = "2024-01-01"});
    const std::int64_t loan = company.addLoanRows(e, "L-9", {{"2025-01", 0.004, false}});
    (void)loan;
    SettlementService service(company.context());
    Settlement s;
    s.employee_id = e;
    s.end_date = "2024-06-30";
    s.reason = "probation";
    service.computeSettlement(s, true);
    const std::int64_t id = service.saveSettlement(s);
    EXPECT_FALSE(service.postSettlement(id, "2024-06-30"));
    EXPECT_EQ(company.employee(e).status, "ended");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM journals"), 0);
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE settlement_id = ?", {id}), 1);
    EXPECT_EQ(postingRefusal([&] { service.paySettlement(id, company.cash, std::nullopt); }), kSettlementNothingToPay);
    service.unpostSettlement(id);
    EXPECT_EQ(company.employee(e).status, "active");
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM hr_loan_plan WHERE paid = 0"), 1);
}
