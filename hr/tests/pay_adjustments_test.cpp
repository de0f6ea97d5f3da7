// Monthly pay adjustments on a real company file: the refusals, the frozen months of approved, posted and
// paid runs (also for an edit that would move an adjustment out of one), the audit of a deletion, the order of
// the list and the period choices.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/adjustments/pay_adjustments.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

// Returns the refusal's text, or "accepted" when the action passes. Only a ValidationError counts
// as a refusal: another exception, such as a database error, escapes and fails the test.
std::string adjustmentRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const ValidationError& e) {
        return e.what();
    }
    return "accepted";
}

// The company must stay declared before the two employees, because members are initialised in that
// order and the ids come from it. Ali is added first but has the later code, E2, so a list in code
// order differs from one in order of entry.
struct AdjustmentCompany {
    PayrollCompany company;
    std::int64_t ali = company.addStaffMember({.code = "E2", .name = "علي"});
    std::int64_t omar = company.addStaffMember({.code = "E1", .name = "عمر"});
    PayAdjustmentService service() { return PayAdjustmentService(company.context()); }
    // Gives an adjustment that can be saved as it is, so a test that changes one field knows which
    // field was refused.
    MonthlyAdjustment adjustment(std::int64_t employee, const std::string& period = "2026-03", double amount = 250) {
        MonthlyAdjustment a;
        a.employee_id = employee;
        a.period = period;
        a.name = "مكافأة";
        a.amount = amount;
        return a;
    }
};

TEST(PayAdjustments, RefusalsLeaveTheFileAsItWas) {
    AdjustmentCompany c;
    const std::string before = c.company.dump();
    struct Case {
        const char* what;
        std::function<void(MonthlyAdjustment&)> change;
        std::string message;
    };
    // The shape of the month is checked apart from its value: 2026-1 and 26-01 get the message
    // about the form, while 2026-13 has the right form and is refused for its month.
    const std::vector<Case> cases{
        {"a month of one digit", [](MonthlyAdjustment& a) { a.period = "2026-1"; }, "الشهر بصيغة 2026-12"},
        {"a short year", [](MonthlyAdjustment& a) { a.period = "26-01"; }, "الشهر بصيغة 2026-12"},
        {"month 13", [](MonthlyAdjustment& a) { a.period = "2026-13"; }, "الشهر غير صحيح: 2026-13"},
        {"a blank name", [](MonthlyAdjustment& a) { a.name = "   "; }, "البيان مطلوب"},
        {"amount 0", [](MonthlyAdjustment& a) { a.amount = 0; }, "المبلغ أكبر من صفر"},
        {"a negative amount", [](MonthlyAdjustment& a) { a.amount = -5; }, "المبلغ أكبر من صفر"},
    };
    for (const Case& k : cases) {
        MonthlyAdjustment a = c.adjustment(c.ali);
        k.change(a);
        EXPECT_EQ(adjustmentRefusal([&] { c.service().saveMonthlyAdjustment(a); }), k.message) << k.what;
    }
    MonthlyAdjustment a = c.adjustment(c.ali);
    // The adjustment itself is valid, so the refusal can come only from the rights: hr.leaves
    // alone is not enough.
    EXPECT_NE(adjustmentRefusal([&] { PayAdjustmentService(c.company.context(std::set<std::string>{"hr.leaves"})).saveMonthlyAdjustment(a); }),
              "accepted");
    EXPECT_EQ(c.company.dump(), before);
}

TEST(PayAdjustments, SavedTrimmedAndListedByEmployeeCode) {
    AdjustmentCompany c;
    MonthlyAdjustment first = c.adjustment(c.ali);
    first.name = "  مكافأة أداء ";
    first.note = "   ";
    const std::int64_t id = c.service().saveMonthlyAdjustment(first);
    EXPECT_EQ(first.id, id);
    MonthlyAdjustment second = c.adjustment(c.omar);
    second.kind = "deduction";
    second.name = "جزاء";
    c.service().saveMonthlyAdjustment(second);
    // The name loses its outer spaces, and a note of spaces only is stored as NULL, not as empty
    // text.
    const Row stored = c.company.db().query("SELECT name, note FROM hr_adjust WHERE id = ?", {id}).at(0);
    EXPECT_EQ(stored.text("name"), "مكافأة أداء");
    EXPECT_TRUE(stored["note"].isNull());
    std::string listed;
    for (const MonthlyAdjustment& a : c.service().listPayAdjustments("2026-03")) listed += a.employee_name + " " + a.kind + " ";
    // Omar, E1, comes first though he was saved second. Ali's adjustment shows the kind earning,
    // which the test never set.
    EXPECT_EQ(listed, "عمر deduction علي earning ");
    EXPECT_EQ(c.service().listPayAdjustments("2026-03", c.ali).size(), 1u);
    EXPECT_EQ(c.company.count("audit_log", "action = 'hr_adjust' AND entity = 'hr_employee'"), 2);
}

TEST(PayAdjustments, AnApprovedPostedOrPaidRunFreezesTheEmployeesMonth) {
    for (const std::string status : {"draft", "approved", "posted", "paid"}) {
        AdjustmentCompany c;
        MonthlyAdjustment kept = c.adjustment(c.ali);
        // Saved before the run is added, since afterwards the frozen month would refuse it.
        c.service().saveMonthlyAdjustment(kept);
        c.company.addRun("R-7", "2026-03", status, {c.ali});
        MonthlyAdjustment added = c.adjustment(c.ali);
        const std::string refusal = adjustmentRefusal([&] { c.service().saveMonthlyAdjustment(added); });
        if (status == "draft") {
            // A draft run freezes nothing, so the checks below don't apply to it.
            EXPECT_EQ(refusal, "accepted");
            continue;
        }
        // Posted and paid runs share one message, while an approved run has its own, because the
        // way back differs: return it to draft, or cancel the posting.
        EXPECT_EQ(refusal, status == "approved" ? "مسير 2026-03 معتمد للموظف (R-7) — أرجعه للمسودة أولاً"
                                                : "مسير 2026-03 مرحَّل للموظف (R-7) — ألغِ ترحيله أولاً")
            << status;
        const std::string before = c.company.dump();
        // Neither deleted, nor changed, nor moved out to another month or employee.
        EXPECT_NE(adjustmentRefusal([&] { c.service().deleteMonthlyAdjustment(kept); }), "accepted") << status;
        MonthlyAdjustment moved = kept;
        // April has no run, so a check of the new month alone would let this through. The month
        // the adjustment is stored under has to be checked too.
        moved.period = "2026-04";
        EXPECT_NE(adjustmentRefusal([&] { c.service().saveMonthlyAdjustment(moved); }), "accepted") << status;
        moved = kept;
        // The same for the employee: Omar is not in run R-7, but the stored adjustment belongs to
        // Ali, who is.
        moved.employee_id = c.omar;
        EXPECT_NE(adjustmentRefusal([&] { c.service().saveMonthlyAdjustment(moved); }), "accepted") << status;
        EXPECT_EQ(c.company.dump(), before) << status;
        // Another employee's adjustment of the same month stays open.
        MonthlyAdjustment other = c.adjustment(c.omar);
        // This save writes to the file, so it comes after the dumps are compared.
        EXPECT_EQ(adjustmentRefusal([&] { c.service().saveMonthlyAdjustment(other); }), "accepted") << status;
    }
}

TEST(PayAdjustments, ADeletionIsAudited) {
    AdjustmentCompany c;
    MonthlyAdjustment a = c.adjustment(c.ali);
    c.service().saveMonthlyAdjustment(a);
    c.service().deleteMonthlyAdjustment(a);
    EXPECT_EQ(c.company.count("hr_adjust"), 0);
    EXPECT_EQ(c.company.count("audit_log", "action = 'delete' AND entity = 'hr_adjust' AND entity_id = " + std::to_string(a.id)), 1);
    EXPECT_EQ(c.company.count("audit_log", "details LIKE '%250%'"), 0);  // no amount in the audit texts
}

TEST(PayAdjustments, PeriodChoicesRunFromNextMonthBackATwelvemonth) {
    const std::vector<std::string> december = recentPeriodChoices("2026-12-15");
    // Next month, the current one and the twelve before it make 14, here from 2027-01 back to
    // 2025-12.
    ASSERT_EQ(december.size(), 14u);
    EXPECT_EQ(december.front(), "2027-01");
    EXPECT_EQ(december[1], "2026-12");
    EXPECT_EQ(december.back(), "2025-12");
    const std::vector<std::string> march = recentPeriodChoices("2026-03-01");
    EXPECT_EQ(march.front(), "2026-04");
    // Counting back from 2026-04, index 3 is January and index 4 must step into the year before.
    EXPECT_EQ(march[3], "2026-01");
    EXPECT_EQ(march[4], "2025-12");
}

}  // namespace
