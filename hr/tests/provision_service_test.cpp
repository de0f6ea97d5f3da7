// Monthly provisions on a real company file: the two worked months, a pay cut's negative delta, who is
// provided for, months posted strictly in order and cancelled latest first, zero deltas stored without a
// journal, and a settlement's release shared with the provisions. Every refusal leaves the file unchanged.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hr/settlements/provision_service.h"
#include "hr/settlements/settlement_service.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

// Catches only ValidationError, so any other exception leaves the helper and fails the test
// instead of passing for a refusal.
std::string provisionRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

// The worked employee: joined 2022-01-01 on an award wage of 8 000, no leave wage (so no leave balance value).
struct ProvisionCompany {
    // Must stay the first member: the initialisers below call it to create the accounts, and
    // members are initialised in the order of their declaration, all before the constructor's body
    // runs.
    PayrollCompany company;
    std::int64_t eosExpense = company.addAccount("5103", "مصروف نهاية الخدمة", "", "expense");
    std::int64_t eosProvision = company.addAccount("2301", "مخصص نهاية الخدمة", "", "liability");
    std::int64_t leaveExpense = company.addAccount("5104", "مصروف الإجازات", "", "expense");
    std::int64_t leaveProvision = company.addAccount("2302", "مخصص الإجازات", "", "liability");
    std::int64_t centre = company.addCostCenter("CC1", "الإدارة");
    std::int64_t worker = 0;

    ProvisionCompany() {
        // The settings hold account codes, not ids, and must match the codes created above.
        // Salaries share 5103 with the end-of-service expense, so a sum on that account could mix
        // the two once a settlement is posted.
        company.setHrSetting("acc.eos_expense", "5103");
        company.setHrSetting("acc.eos_provision", "2301");
        company.setHrSetting("acc.leave_expense", "5104");
        company.setHrSetting("acc.leave_provision", "2302");
        company.setHrSetting("acc.salaries", "5103");
        worker = company.addStaffMember({.code = "P1", .name = "خالد", .join = "2022-01-01"});
        company.db().execute("UPDATE hr_pay_items SET in_leave_pay = 0 WHERE code = 'BASIC'");
        company.addPayLine(worker, "BASIC", 8000, "2022-01-01");
        company.db().execute("UPDATE hr_employees SET cost_center_id = ? WHERE id = ?", {centre, worker});
    }
    ProvisionService service() const { return ProvisionService(company.context()); }
    // Reads the company file as raw bytes, so a refusal is held to leaving the file itself
    // unchanged, not just the rows a query would look at.
    std::string bytes() const {
        std::ifstream in(company.path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The side is joined into the SQL because a column name cannot be bound as a parameter; pass
    // only debit or credit. SUM over no lines is NULL, which COALESCE turns into 0.
    double sumOn(std::int64_t account, const char* side) {
        return queryDouble(company.db(), std::string("SELECT COALESCE(SUM(") + side + "), 0) FROM journal_lines WHERE account_id = ?", {account});
    }
};

}  // namespace

TEST(ProvisionServiceTest, WorkedMonthsPostOnlyTheChange) {
    ProvisionCompany f;
    const auto december = f.service().computeProvisions("2024-12");
    ASSERT_EQ(december.size(), 1u);
    // The liability is half a month's wage for each year of 365 days. From 2022-01-01 to
    // 2024-12-31, both included, are 1096 days: 8000 × 1096 / 365 / 2 = 12010.96. Nothing was
    // booked before, so the first month posts the whole amount.
    EXPECT_DOUBLE_EQ(december[0].eosLiability, 12010.96);
    EXPECT_DOUBLE_EQ(december[0].eosPrevious, 0);
    EXPECT_EQ(f.service().postProvisions("2024-12"), 1);
    // The expense line carries the employee's cost centre, so the charge lands on the department.
    const Row line = f.company.db().query("SELECT debit, cost_center_id FROM journal_lines WHERE account_id = ?", {f.eosExpense}).at(0);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(line["debit"]), 12010.96);
    EXPECT_EQ(toIntOrZero(line["cost_center_id"]), f.centre);
    EXPECT_EQ(f.company.db().query("SELECT description FROM journal_lines WHERE account_id = ?", {f.eosProvision}).at(0).text("description"),
              "مخصص مكافأة نهاية الخدمة خالد");
    const Row journal = f.company.db().query("SELECT doc_date, source_type FROM journals").at(0);
    EXPECT_EQ(journal.text("doc_date").substr(0, 10), "2024-12-31");
    EXPECT_EQ(journal.text("source_type"), "hr_provision");

    const auto january = f.service().computeProvisions("2025-01");
    // January adds 31 days: 8000 × 1127 / 365 / 2 = 12350.68. The change is 12350.68 - 12010.96 =
    // 339.72, and the credits of both months together equal the new liability, which would not
    // hold if January posted its full amount.
    EXPECT_DOUBLE_EQ(january[0].eosLiability, 12350.68);
    EXPECT_DOUBLE_EQ(january[0].eosPrevious, 12010.96);
    f.service().postProvisions("2025-01");
    EXPECT_DOUBLE_EQ(f.sumOn(f.eosProvision, "credit"), 12350.68);
    const auto months = f.service().listProvisionMonths();
    // The list runs from the latest month to the earliest, so January comes first.
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].period, "2025-01");
    EXPECT_DOUBLE_EQ(months[0].eosDelta, 339.72);
    EXPECT_FALSE(months[0].docNo.empty());

    // A pay cut lowers the liability: the provision is debited and the expense credited.
    f.company.addPayLine(f.worker, "BASIC", 4000, "2025-02-01");
    // The new wage revalues the whole service, not just the days since the cut: 4000 × 1155 / 365
    // / 2 = 6328.77, a change of -6021.91. Credits minus debits on the provision account must
    // still equal the liability.
    f.service().postProvisions("2025-02");
    const Row cut = f.company.db().query("SELECT delta FROM hr_provisions WHERE period = '2025-02' AND kind = 'eos'").at(0);
    EXPECT_LT(toDoubleOrZero(cut["delta"]), 0);
    EXPECT_NEAR(f.sumOn(f.eosProvision, "credit") - f.sumOn(f.eosProvision, "debit"), 4000 * (1155.0 / 365) / 2, 0.005);
}

TEST(ProvisionServiceTest, OrderCancellationAndRefusals) {
    ProvisionCompany f;
    f.service().postProvisions("2025-05");
    const std::string before = f.bytes();
    EXPECT_EQ(provisionRefusal([&] { f.service().postProvisions("2025-03"); }), "رُحّلت مخصّصات \u20682025-05\u2069 — لا يُرحَّل شهرٌ قبله");
    EXPECT_EQ(provisionRefusal([&] { f.service().postProvisions("2025-05"); }), "مخصّصات \u20682025-05\u2069 مرحّلةٌ من قبل");
    EXPECT_EQ(provisionRefusal([&] { f.service().postProvisions("2025-5"); }), kProvisionPeriodFormat);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both file images when they differ.
    EXPECT_TRUE(f.bytes() == before);
    f.service().postProvisions("2025-07");  // skipping months is allowed
    // Each month's change builds on what was booked before it, so May cannot go while July stands.
    // Cancelling July removes its journal instead of adding a reversing one: a single journal is
    // left.
    EXPECT_EQ(provisionRefusal([&] { f.service().cancelProvisions("2025-05"); }), "يُلغى آخرُ شهرٍ رُحّلت مخصّصاته (\u20682025-07\u2069) أوّلاً");
    f.service().cancelProvisions("2025-07");
    EXPECT_EQ(f.service().listProvisionMonths().size(), 1u);
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals"), 1);

    // Without the accounts, a kind with a change is refused; nothing is written.
    f.company.setHrSetting("acc.eos_provision", "");
    // Changing the setting writes to the file, so the bytes are taken again before the refusal.
    const std::string unset = f.bytes();
    EXPECT_EQ(provisionRefusal([&] { f.service().postProvisions("2025-08"); }),
              "حسابا «مخصص مكافأة نهاية الخدمة» (المصروف والمخصّص) غير مضبوطين — من «إعداد الحسابات»");
    EXPECT_TRUE(f.bytes() == unset);
}

TEST(ProvisionServiceTest, WhoIsProvidedFor) {
    ProvisionCompany f;
    const std::int64_t endedBefore = f.company.addStaffMember({.code = "P2", .join = "2020-01-01", .end = "2025-05-15"});
    const std::int64_t endedAfter = f.company.addStaffMember({.code = "P3", .join = "2020-01-01", .end = "2025-06-15"});
    const std::int64_t notYet = f.company.addStaffMember({.code = "P4", .join = "2025-06-01"});
    f.company.addStaffMember({.code = "P5", .join = std::nullopt});
    // P2, P3 and P4 all get a wage from 2020 on, so a missing row is due to their dates and not to
    // a liability of zero.
    for (std::int64_t e : {endedBefore, endedAfter, notYet}) f.company.addPayLine(e, "BASIC", 5000, "2020-01-01");
    f.company.db().execute("UPDATE hr_employees SET status = 'ended' WHERE id IN (?, ?)", {endedBefore, endedAfter});
    std::vector<std::string> codes;
    for (const ProvisionRow& r : f.service().computeProvisions("2025-05")) codes.push_back(r.code);
    // What counts is the last day of the month, 2025-05-31. P2 left before it and P4 joins after
    // it, while P3 leaves in June and is still provided for although the status already says
    // ended. P5 has no join date and is passed over without a refusal.
    EXPECT_EQ(codes, (std::vector<std::string>{"P1", "P3"}));

    // A join date filled in but unreadable is refused by name, never provided for as no service.
    f.company.db().execute("UPDATE hr_employees SET join_date = '2020-02-31' WHERE id = ?", {notYet});
    const std::string refusal = provisionRefusal([&] { f.service().computeProvisions("2025-05"); });
    EXPECT_NE(refusal.find("P4"), std::string::npos) << refusal;
}

TEST(ProvisionServiceTest, ZeroDeltasAndSettlementRelease) {
    ProvisionCompany f;
    f.company.addAccount("4901", "الجزاءات", "", "revenue");
    // An earlier month already booked exactly the liability of 2025-05: the month stores a zero delta and
    // needs no journal.
    const double liability = roundToHalalas(8000 * (1247.0 / 365) / 2);
    f.company.db().execute("INSERT INTO hr_provisions (period, employee_id, kind, liability, delta) VALUES ('2025-04', ?, 'eos', ?, ?)",
                           {f.worker, liability, liability});
    const std::int64_t journals = queryInt(f.company.db(), "SELECT COUNT(*) FROM journals");
    f.service().postProvisions("2025-05");
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals"), journals);
    const Row zero = f.company.db().query("SELECT delta, journal_id FROM hr_provisions WHERE period = '2025-05' AND kind = 'eos'").at(0);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(zero["delta"]), 0);
    EXPECT_TRUE(zero["journal_id"].isNull());

    // A posted settlement releases the provision and takes the employee out of later months.
    SettlementService settlements(f.company.context());
    Settlement s;
    s.employee_id = f.worker;
    s.end_date = "2025-06-30";
    s.reason = "contract_end";
    // The order matters: the figures are computed into the settlement, then it is saved, and
    // posting needs the id that must be set by then.
    settlements.computeSettlement(s, true);
    settlements.saveSettlement(s);
    settlements.postSettlement(*s.id, "2025-06-30");
    EXPECT_DOUBLE_EQ(settlements.previousProvision(f.worker, "eos"), 0);
    EXPECT_TRUE(f.service().computeProvisions("2025-06").empty());
    // The settlement has used up what May booked, so cancelling May is refused, with the
    // settlement's number in the message. Unposting the settlement brings the employee back into
    // June.
    EXPECT_EQ(provisionRefusal([&] { f.service().cancelProvisions("2025-05"); }),
              "استعملت المخالصة " + s.doc_no + " مخصّصات هذا الشهر — ألغِ ترحيلها أوّلاً");
    settlements.unpostSettlement(*s.id);
    EXPECT_EQ(f.service().computeProvisions("2025-06").size(), 1u);
}
