/*
 * Tests instalment plans from the schedule arithmetic through saving, collecting, listing and
 * printing to the form that creates a plan. Most tests build their own PlanCompany, so no data
 * passes from one to another. Where an operation must be refused or must fail, the test dumps the
 * whole file before and after and expects the same text, which catches a stray row in tables the
 * test does not name. Dates are passed in, so results do not depend on the day of the run.
 */
#include <gtest/gtest.h>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "trade/instalments/instalment_service.h"
#include "trade/instalments/instalment_states.h"
#include "trade/tests/trade_fixture.h"

namespace tesvar {
namespace {

using testing::TradeCompany;

// Reduces a schedule to date and amount pairs so that a whole one can be compared at once. The
// instalment numbers are left out and are checked separately for the six-part schedule.
std::vector<std::pair<std::string, double>> schedule(std::int64_t count, std::int64_t months, const char* first,
                                                     double financed) {
    std::vector<std::pair<std::string, double>> out;
    for (const auto& i : buildInstalmentSchedule(count, months, first, financed)) out.emplace_back(i.due_date, i.amount);
    return out;
}

// Amounts are split in whole halalas: each instalment gets the share rounded down and the last one
// takes what is left. 1000 in three is 100000 / 3 = 33333 halalas twice, then 33334. With 0.03 in
// five the share is 0, so the last instalment carries all 3 halalas.
TEST(InstalmentSchedule, SplitsInHalalasAndCarriesDaysForward) {
    using S = std::vector<std::pair<std::string, double>>;
    struct Case {
        std::int64_t count, months;
        const char* first;
        double financed;
        S expected;
    };
    // Each date is counted from the first one, not from the instalment before, and days past the
    // month's end carry over. From 2027-01-31, one month on is 31 February, which becomes 3 March,
    // yet two months on is 31 March again. In the leap year 2028 the same step gives 2 March. A
    // step of 0 months repeats the date, and a count or amount of zero or less gives an empty
    // schedule.
    const Case cases[] = {
        {3, 1, "2027-01-01", 1000, {{"2027-01-01", 333.33}, {"2027-02-01", 333.33}, {"2027-03-01", 333.34}}},
        {5, 1, "2027-01-01", 0.03, {{"2027-01-01", 0}, {"2027-02-01", 0}, {"2027-03-01", 0}, {"2027-04-01", 0}, {"2027-05-01", 0.03}}},
        // The binary floor of 1,024.08 / 3 × 100 would give 341.35, 341.35, 341.38.
        {3, 1, "2027-01-01", 1024.08, {{"2027-01-01", 341.36}, {"2027-02-01", 341.36}, {"2027-03-01", 341.36}}},
        {2, 1, "2027-01-01", 0.58, {{"2027-01-01", 0.29}, {"2027-02-01", 0.29}}},
        {4, 1, "2027-01-31", 1000, {{"2027-01-31", 250}, {"2027-03-03", 250}, {"2027-03-31", 250}, {"2027-05-01", 250}}},
        {2, 1, "2028-01-31", 10, {{"2028-01-31", 5}, {"2028-03-02", 5}}},
        {3, 2, "2026-11-15", 30, {{"2026-11-15", 10}, {"2027-01-15", 10}, {"2027-03-15", 10}}},
        {2, 0, "2027-06-10", 10, {{"2027-06-10", 5}, {"2027-06-10", 5}}},
        {0, 1, "2027-01-01", 100, {}},
        {-2, 1, "2027-01-01", 100, {}},
        {3, 1, "2027-01-01", 0, {}},
        {3, 1, "2027-01-01", -5, {}},
    };
    // The amounts are compared exactly, with no tolerance, so each must be the very double that
    // its two-decimal literal gives.
    for (const Case& c : cases) EXPECT_EQ(schedule(c.count, c.months, c.first, c.financed), c.expected) << c.financed;
    const auto six = buildInstalmentSchedule(6, 1, "2027-01-01", 100);
    ASSERT_EQ(six.size(), 6u);
    // 10000 halalas in six is 1666 each. Five of them make 8330, which leaves 1670 for the last.
    EXPECT_DOUBLE_EQ(six[0].amount, 16.66);
    EXPECT_DOUBLE_EQ(six[5].amount, 16.70);
    EXPECT_EQ(six[5].number, 6);
}

// Settled is tested first, then partly paid, then late, so a half-paid instalment due in 2020 is
// labelled partial and not late. Being 0.003 short still counts as settled. An instalment due on
// the day itself is not late, nor is one whose date cannot be read.
TEST(InstalmentRecord, RemainingLatenessAndLabels) {
    struct Case {
        double amount, paid;
        const char* due;
        const char* label;
    };
    const Case cases[] = {
        {100, 100, "2020-01-01", "مسدَّد"},    {100, 99.997, "2020-01-01", "مسدَّد"}, {100, 250, "2020-01-01", "مسدَّد"},
        {100, 50, "2020-01-01", "مسدَّد جزئياً"}, {100, 0, "2025-06-09", "متأخر"},   {100, 0, "2025-06-10", "مستحق"},
        {100, 0, "not a date", "مستحق"},
    };
    for (const Case& c : cases) {
        Instalment i;
        i.amount = c.amount;
        i.paid = c.paid;
        i.due_date = c.due;
        EXPECT_EQ(i.statusLabel("2025-06-10"), c.label) << c.paid << " " << c.due;
        // 250 paid on 100 would leave -150, so the remainder has to stop at zero.
        EXPECT_GE(i.remaining(), 0.0);
    }
}

// A company with two customers: one with its own ledger account, and one with none, which
// collection has to refuse.
struct PlanCompany : TradeCompany {
    std::int64_t customer = 0, plain = 0;
    PlanCompany() {
        file.addAccount("121001", "زبون", "121");
        customer = file.addPartner("121001", "customer", "121001");
        plain = file.addPartner("N", "customer", std::nullopt);
    }
    // Builds an unsaved plan with one instalment a month on the 10th, starting in January 2025.
    // The total is the sum of the amounts.
    InstalmentPlan plan(std::optional<std::int64_t> partner, std::vector<double> amounts) {
        InstalmentPlan p;
        p.partner_id = partner;
        p.start_date = "2025-01-10";
        p.count = static_cast<std::int64_t>(amounts.size());
        for (std::size_t i = 0; i < amounts.size(); ++i) {
            Instalment it;
            it.number = static_cast<std::int64_t>(i) + 1;
            // The month is put after a fixed zero, so this gives valid dates for at most nine
            // instalments.
            it.due_date = "2025-0" + std::to_string(i + 1) + "-10";
            it.amount = amounts[i];
            p.total += amounts[i];
            p.instalments.push_back(it);
        }
        return p;
    }
    // Here count returns the single integer the query selects, which is the row's id and not a
    // number of rows.
    std::int64_t firstInstalment(std::int64_t planId) {
        return count("SELECT id FROM installments WHERE plan_id = ? AND no = 1", {planId});
    }
};

// Per-branch numbering is switched on with a branch code, and the plan's number must still come
// out without that code.
TEST(InstalmentPlans, SaveNumbersFromThePlainSequenceAndKeepsCollectedInstalments) {
    PlanCompany c;
    c.file.setSetting("sequences.per_branch", "1");
    c.file.setSetting("branch.code", "B2");
    InstalmentPlanService s(&c.db(), c.context());
    auto plan = c.plan(c.customer, {100, 100});
    const auto id = s.saveInstalmentPlan(plan);
    // saveInstalmentPlan writes the number it assigned into the plan passed to it.
    EXPECT_EQ(plan.doc_no.find("B2"), std::string::npos);
    EXPECT_EQ(c.db().query("SELECT status FROM install_plans WHERE id = ?", {id}).front().text("status"), "open");
    s.collectInstalment("2025-01-10", c.firstInstalment(id), "cash", std::nullopt, 100);
    // Saves the plan again after its first instalment was collected and its second changed from
    // 100 to 80. The save must take the new amount without losing the 100 already paid.
    auto loaded = *s.getInstalmentPlan(id);
    loaded.instalments[1].amount = 80;
    s.saveInstalmentPlan(loaded);
    const Rows rows = c.db().query("SELECT no, amount, paid FROM installments WHERE plan_id = ? ORDER BY no", {id});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[0]["paid"]), 100);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(rows[1]["amount"]), 80);
    EXPECT_EQ(s.findInstalmentPlanForInvoice(12345), std::nullopt);
}

// The first plan gives the number sequence a past, so the dump also shows whether a failed save
// used up a number.
TEST(InstalmentPlans, AFailedSaveWritesNothingAndGivesTheNumberBack) {
    PlanCompany c;
    InstalmentPlanService s(&c.db(), c.context());
    auto first = c.plan(c.customer, {10});
    s.saveInstalmentPlan(first);
    const std::string before = c.file.dump();
    // The trigger makes the database refuse the instalment rows, so the save fails in the middle
    // of its work and not at a check made beforehand.
    c.db().execute("CREATE TRIGGER refuse BEFORE INSERT ON installments BEGIN SELECT RAISE(ABORT, 'no'); END");
    auto failing = c.plan(c.customer, {10, 20});
    EXPECT_THROW(s.saveInstalmentPlan(failing), DbException);
    // The trigger has to go before the dump is compared and before the next save, which it would
    // refuse as well.
    c.db().execute("DROP TRIGGER refuse");
    EXPECT_EQ(c.file.dump(), before);
    // The caller's plan must not keep a number that was never stored, or a later save could take
    // it for an assigned one.
    EXPECT_TRUE(failing.doc_no.empty());
    auto next = c.plan(c.customer, {10});
    s.saveInstalmentPlan(next);
    EXPECT_NE(next.doc_no, first.doc_no);
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM install_plans"), 2);
}

// Three plans are set up for three causes: one that can be collected, one without a customer, and
// one whose customer has no account. Each case has a single fault, so the expected text shows
// which check refused it.
TEST(InstalmentCollection, RefusalsComeFirstAndWriteNothing) {
    PlanCompany c;
    InstalmentPlanService s(&c.db(), c.context());
    auto withCustomer = c.plan(c.customer, {100});
    auto noPartner = c.plan(std::nullopt, {100});
    auto noAccount = c.plan(c.plain, {100});
    const auto ok = c.firstInstalment(s.saveInstalmentPlan(withCustomer));
    const auto orphan = c.firstInstalment(s.saveInstalmentPlan(noPartner));
    const auto bare = c.firstInstalment(s.saveInstalmentPlan(noAccount));
    struct Case {
        std::int64_t id;
        double amount;
        const char* method;
        const char* date;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {ok, 0, "cash", "2025-01-10", "أدخل مبلغاً أكبر من صفر"},
        {ok, -5, "cash", "2025-01-10", "أدخل مبلغاً أكبر من صفر"},
        {ok, 0.002, "cash", "2025-01-10", "أدخل مبلغاً أكبر من صفر"},  // rounds to no halala
        {99999, 10, "cash", "2025-01-10", "القسط غير موجود"},
        {orphan, 10, "cash", "2025-01-10", "الخطة بلا زبون — لا يمكن التحصيل"},
        {bare, 10, "cash", "2025-01-10", "لا حساب للزبون — افتح بطاقته أولاً"},
        {ok, 100.01, "cash", "2025-01-10", "المبلغ أكبر من الباقي على القسط (100.00)"},
        {ok, 10, "cash", "10-01", invalidDateMessage("10-01")},
    };
    // Taken after the three plans are saved, so only what the refused collections write could
    // change it.
    const std::string before = c.file.dump();
    for (const Case& k : cases) {
        try {
            s.collectInstalment(k.date, k.id, k.method, std::nullopt, k.amount);
            // Reached only when the collection was accepted.
            ADD_FAILURE() << k.refusal;
        } catch (const InstalmentError& e) {
            EXPECT_EQ(e.message(), k.refusal);
            // message() is the bare text for the user, while what() puts "Exception: " in front of
            // it.
            EXPECT_EQ(std::string(e.what()), "Exception: " + k.refusal);
        }
    }
    // Renaming account 1321 leaves a bank collection with no account to post to, which must be a
    // refusal too. The code is put back afterwards, or the dump would differ because of the test
    // itself.
    c.db().execute("UPDATE accounts SET code = 'x1321' WHERE code = '1321'");
    EXPECT_THROW(s.collectInstalment("2025-01-10", ok, "bank", std::nullopt, 10), InstalmentError);
    c.db().execute("UPDATE accounts SET code = '1321' WHERE code = 'x1321'");
    EXPECT_EQ(c.file.dump(), before);
}

// Follows one plan of two instalments of 100 from its first part payment to its closing.
TEST(InstalmentCollection, PostsTheReceiptAndSettlesWithinTheTolerance) {
    PlanCompany c;
    InstalmentPlanService s(&c.db(), c.context());
    auto plan = c.plan(c.customer, {100, 100});
    const auto planId = s.saveInstalmentPlan(plan);
    const auto first = c.firstInstalment(planId);
    const auto journal = s.collectInstalment("2025-01-12", first, "cash", std::nullopt, 50);
    const Rows lines = c.db().query("SELECT a.code, jl.debit, jl.credit, jl.partner_id FROM journal_lines jl JOIN accounts a "
                                    "ON a.id = jl.account_id WHERE jl.journal_id = ? ORDER BY jl.line_no", {journal});
    ASSERT_EQ(lines.size(), 2u);
    // A cash receipt debits 1311 and credits the customer's own account. The credit line also
    // names the partner.
    EXPECT_EQ(lines[0].text("code"), "1311");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[0]["debit"]), 50);
    EXPECT_EQ(lines[1].text("code"), "121001");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(lines[1]["credit"]), 50);
    EXPECT_EQ(toIntOrZero(lines[1]["partner_id"]), c.customer);
    const Row j = c.db().query("SELECT source_type, description FROM journals WHERE id = ?", {journal}).front();
    EXPECT_EQ(j.text("source_type"), "receipt");
    EXPECT_EQ(j.text("description"), "تحصيل قسط 1 — خطة " + plan.doc_no);
    EXPECT_EQ(c.db().query("SELECT status FROM installments WHERE id = ?", {first}).front().text("status"), "partial");

    // 50 + 49.997 makes 99.997. The missing 0.003 is less than half a halala, so the instalment
    // counts as paid.
    s.collectInstalment("2025-01-13", first, "bank", std::nullopt, 49.997);
    EXPECT_EQ(c.db().query("SELECT status, paid_date FROM installments WHERE id = ?", {first}).front().text("status"), "paid");
    // The plan stays open as long as its second instalment is unpaid.
    EXPECT_EQ(c.db().query("SELECT status FROM install_plans WHERE id = ?", {planId}).front().text("status"), "open");
    // The 0.003 left over is not collectable, so a further amount on a settled instalment is
    // refused.
    EXPECT_THROW(s.collectInstalment("2025-01-13", first, "cash", std::nullopt, 1), InstalmentError);
    const auto second = c.count("SELECT id FROM installments WHERE plan_id = ? AND no = 2", {planId});
    s.collectInstalment("2025-02-10", second, "cash", std::nullopt, 100);
    EXPECT_EQ(c.db().query("SELECT status FROM install_plans WHERE id = ?", {planId}).front().text("status"), "closed");
}

// The voucher and both updates are one unit: when the plan update fails, no receipt stays behind.
TEST(InstalmentCollection, AFailureAfterTheVoucherLeavesNothing) {
    PlanCompany c;
    InstalmentPlanService s(&c.db(), c.context());
    auto plan = c.plan(c.customer, {100});
    const auto first = c.firstInstalment(s.saveInstalmentPlan(plan));
    const std::string before = c.file.dump();
    // The trigger fires only on a change of the plan's status. Collecting the plan's single
    // instalment in full closes the plan, so the failure comes after the instalment and the
    // voucher have been written.
    c.db().execute("CREATE TRIGGER refuse BEFORE UPDATE OF status ON install_plans BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(s.collectInstalment("2025-01-10", first, "cash", std::nullopt, 100), DbException);
    c.db().execute("DROP TRIGGER refuse");
    EXPECT_EQ(c.file.dump(), before);
}

// The plan is saved with full rights first, so that the viewer has an existing instalment to try.
// The service itself must refuse, with the exact text for each right, whatever a screen may have
// hidden.
TEST(InstalmentRights, SavingAndCollectingRetestTheirRights) {
    PlanCompany c;
    auto plan = c.plan(c.customer, {100});
    const auto first = c.firstInstalment(InstalmentPlanService(&c.db(), c.context()).saveInstalmentPlan(plan));
    const std::string before = c.file.dump();
    InstalmentPlanService viewer(&c.db(), c.contextWith({"installments.view"}));
    auto another = c.plan(c.customer, {5});
    try {
        viewer.saveInstalmentPlan(another);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kNoInstalmentPlanRight);
    }
    try {
        viewer.collectInstalment("2025-01-10", first, "cash", std::nullopt, 10);
        ADD_FAILURE();
    } catch (const ValidationError& e) {
        EXPECT_EQ(std::string(e.what()), kNoInstalmentCollectRight);
    }
    EXPECT_EQ(c.file.dump(), before);
    // The collect right alone is enough to post the receipt it makes.
    InstalmentPlanService collector(&c.db(), c.contextWith({"installments.collect"}));
    // Returns the id of the posted journal, so a positive value means that a receipt was made.
    EXPECT_GT(collector.collectInstalment("2025-01-10", first, "cash", std::nullopt, 10), 0);
}

// Lateness is the local date passed in: due before it is late, due on it is not, in the counts and lists alike.
TEST(InstalmentLists, LatenessUsesTheDatePassedIn) {
    PlanCompany c;
    InstalmentPlanService s(&c.db(), c.context());
    auto plan = c.plan(c.customer, {100, 100, 100});  // due 2025-01-10, 02-10, 03-10
    s.saveInstalmentPlan(plan);
    // On 10 February only the January instalment is late. A day later the February one is late as
    // well.
    EXPECT_EQ(s.countOverdueInstalments("2025-02-10"), 1);
    EXPECT_EQ(s.countOverdueInstalments("2025-02-11"), 2);
    // The flag keeps only late instalments. Without it, the last argument is the latest due date
    // to include, that day counted: 10 February gives two, and an empty text sets no limit and
    // gives all three.
    EXPECT_EQ(s.listDueInstalments("2025-02-10", true).size(), 1u);
    EXPECT_EQ(s.listDueInstalments("2025-02-10", false, "2025-02-10").size(), 2u);
    EXPECT_EQ(s.listDueInstalments("2025-02-10", false, "").size(), 3u);
    // A search text of spaces counts as no search. The plan's row carries its late count for the
    // date given and its total of 300.
    const Rows plans = s.listInstalmentPlans(false, "  ", "2025-02-11");
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(toIntOrZero(plans[0]["late_count"]), 2);
    EXPECT_DOUBLE_EQ(toDoubleOrZero(plans[0]["total_due"]), 300);
    EXPECT_EQ(s.listInstalmentPlans(false, plan.doc_no, "2025-02-11").size(), 1u);
    EXPECT_EQ(s.listInstalmentPlans(false, "لا يوجد", "2025-02-11").size(), 0u);
    EXPECT_EQ(s.listInstalmentPlans(true, "", "2025-02-11").size(), 1u);
}

// The plan's 250 less 50 paid down leaves 200, split into two instalments of 100, of which the
// first is paid.
TEST(InstalmentSchedulePrint, HeaderLinesRowsAndTotals) {
    InstalmentPlan plan;
    plan.doc_no = "IP-4";
    plan.start_date = "2025-01-10";
    plan.count = 2;
    plan.total = 250;
    plan.down_payment = 50;
    plan.instalments = buildInstalmentSchedule(2, 1, "2025-01-10", 200);
    plan.instalments[0].paid = 100;
    // The commercial registration holds only spaces, and the expected header has no line for it.
    const Row partner(std::make_shared<Row::Columns>(Row::Columns{"name", "mobile", "commercial_reg"}),
                      {Value("مؤسسة الريان"), Value("0551"), Value("  ")});
    const auto r = instalmentScheduleReport(plan, partner, "2025-03-01", false);
    EXPECT_EQ(r.title, "جدول أقساط");
    EXPECT_EQ(r.subtitle, "رقم الخطة IP-4");
    const std::vector<std::pair<std::string, std::string>> header = {
        {"التاريخ", "2025-01-10"}, {"العميل", "مؤسسة الريان"}, {"الجوال", "0551"},
        {"عدد الأقساط", "2"},      {"الدفعة المقدَّمة", "50.00"}, {"الإجمالي", "250.00"}};
    EXPECT_EQ(r.header, header);
    // The columns are number, due date, amount, paid, remaining and status. Nothing paid prints as
    // a dash, and on 1 March the unpaid instalment of 10 February is late.
    EXPECT_EQ(r.rows[0], (std::vector<std::string>{"1", "2025-01-10", "100.00", "100.00", "0.00", "مسدَّد"}));
    EXPECT_EQ(r.rows[1], (std::vector<std::string>{"2", "2025-02-10", "100.00", "—", "100.00", "متأخر"}));
    EXPECT_EQ(r.totals, (std::vector<std::string>{"المجموع", "", "200.00", "100.00", "100.00", ""}));
    EXPECT_EQ(r.signatures, (std::vector<std::string>{"المستلم", "المحاسب"}));
    // The last argument switches the report to English. A schedule without a partner still prints
    // its rows.
    EXPECT_EQ(instalmentScheduleReport(plan, std::nullopt, "2025-03-01", true).rows[1][5], "Overdue");
}

// The printed schedule names the plan's partner as the file holds it now; a plan without one names none.
TEST(InstalmentSchedulePrint, ThePartnerIsReadFromTheFile) {
    PlanCompany c;
    c.db().execute("UPDATE partners SET name = 'مؤسسة الريان', mobile = '0551', commercial_reg = '1010' WHERE id = ?",
                   {c.customer});
    InstalmentPlanService s(&c.db(), c.context());
    const auto partner = s.planPartnerForPrint(c.plan(c.customer, {100}));
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->text("name"), "مؤسسة الريان");
    EXPECT_EQ(partner->text("mobile"), "0551");
    EXPECT_EQ(partner->text("commercial_reg"), "1010");
    EXPECT_FALSE(s.planPartnerForPrint(c.plan(std::nullopt, {100})));
    // An id that no partner in the file has gives none, just like a plan without a partner.
    EXPECT_FALSE(s.planPartnerForPrint(c.plan(c.customer + 100, {100})));
}

// Drives the form for a new plan, then collects from the plan it saved.
TEST(NewInstalmentPlan, PreviewAndRefusals) {
    PlanCompany c;
    InstalmentPlanService service(&c.db(), c.context());
    // The form asks for the service through a function and holds a reference to none, so the one
    // service declared above must outlive it.
    auto make = [&](std::optional<std::int64_t> invoice, std::optional<std::int64_t> partner, std::optional<double> amount) {
        return NewInstalmentPlanState([&]() -> InstalmentPlanService& { return service; }, invoice, partner,
                                      std::nullopt, amount, "2025-06-10");
    };
    // A plan made from an invoice takes its total from there, and the total cannot be edited. 1150
    // less 150 down leaves 1000 to finance, and the dates carry over as in the schedule test: one
    // month after 31 January 2027 is 3 March.
    auto fromInvoice = make(7, c.customer, 1150);
    EXPECT_FALSE(fromInvoice.totalEditable());
    EXPECT_EQ(fromInvoice.total, "1150.00");
    fromInvoice.downPayment = "150";
    fromInvoice.count = "4";
    fromInvoice.firstDue = "2027-01-31";
    const auto preview = fromInvoice.previewInstalmentSchedule();
    ASSERT_EQ(preview.size(), 4u);
    EXPECT_EQ(preview[1].due_date, "2027-03-03");
    EXPECT_DOUBLE_EQ(fromInvoice.financedPreview(), 1000);

    // From here each step mends the fault that was just refused, so the next save stops at a later
    // check: first the customer, then the count, the amount and the date.
    auto none = make(std::nullopt, std::nullopt, 100);
    EXPECT_FALSE(none.save());
    EXPECT_EQ(none.toast()->text, "اختر الزبون أولاً");
    none.chosenPartnerId = c.customer;
    // The count must be written as a whole number, so "6.0" is refused and gives no preview.
    none.count = "6.0";
    EXPECT_TRUE(none.previewInstalmentSchedule().empty());
    EXPECT_FALSE(none.save());
    EXPECT_EQ(none.toast()->text, "أدخل مبلغاً وعدد أقساط صحيحين");
    none.count = "2";
    // A down payment equal to the total of 100 leaves nothing to split, so it is refused too.
    none.downPayment = "100";
    EXPECT_FALSE(none.save());
    none.downPayment = "0";
    none.firstDue = "31/13/2025";
    EXPECT_FALSE(none.save());
    EXPECT_EQ(none.toast()->text, invalidDateMessage("31/13/2025"));
    // None of the refused saves may have left a plan behind.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM install_plans"), 0);
    // Slashes and single digits are accepted as typed, and the date is stored as 2025-07-01.
    none.firstDue = "2025/7/1";
    EXPECT_TRUE(none.save());
    // Finding the text at position 0 means that the toast starts with it. What follows is left
    // unchecked.
    EXPECT_EQ(none.toast()->text.rfind("أُنشئت خطة التقسيط ", 0), 0u);
    EXPECT_EQ(c.db().query("SELECT start_date FROM install_plans").front().text("start_date"), "2025-07-01");

    std::optional<InstalmentToast> toast;
    // The saved plan split 100 into two, so its first instalment is the 50 collected below.
    const auto due = c.count("SELECT id FROM installments ORDER BY id LIMIT 1");
    // The form opens with the amount filled in to two decimals.
    auto form = collectInstalmentForm(50, "2025-07-01");
    EXPECT_EQ(form.amount, "50.00");
    form.amount = "";
    // Collecting from the form reports a refusal by returning false with a toast, where the
    // service itself throws.
    EXPECT_FALSE(collectFromForm(service, due, form, std::nullopt, toast));
    EXPECT_EQ(toast->text, "أدخل مبلغاً أكبر من صفر");
    form.amount = "50";
    EXPECT_TRUE(collectFromForm(service, due, form, std::nullopt, toast));
    EXPECT_EQ(toast->text, "حُصّل القسط وسُجّل سند القبض");
}

// The instalments add up to what is financed, worked exactly and rounded once: 2 197.115 less 270.84 is
// exactly 1 926.275, financed and split as 1 926.28 (not the 1 926.27 of the binary difference).
TEST(NewInstalmentPlan, TheInstalmentsAddUpToWhatIsFinancedRoundedOnce) {
    PlanCompany c;
    InstalmentPlanService service(&c.db(), c.context());
    struct Case {
        const char* total;
        const char* down;
        const char* count;
        // Expected in whole halalas, so the comparisons below are between integers and need no
        // tolerance.
        Halalas financed;
    };
    // Halves round up: 12.345 less 2.34 is exactly 10.005, which becomes 1001 halalas, and 0.125
    // is 12.5, which becomes 13. The total is not rounded before the subtraction.
    const Case cases[] = {
        {"2197.115", "270.84", "3", 192628},
        {"2197.115", "270.84", "7", 192628},
        {"12.345", "2.34", "2", 1001},       // exactly 10.005
        {"0.125", "0", "2", 13},
        {"1150", "150", "4", 100000},
        {"100", "250", "2", 0},  // a down payment above the total finances nothing
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.total) + " − " + k.down + " in " + k.count);
        NewInstalmentPlanState form([&]() -> InstalmentPlanService& { return service; }, std::nullopt, c.customer,
                                    std::nullopt, std::nullopt, "2025-06-10");
        form.total = k.total;
        form.downPayment = k.down;
        form.count = k.count;
        form.firstDue = "2025-07-01";
        // The sum must match however the amount is split. 192628 halalas in three is 64209 twice
        // and then 64210, and in seven it is 27518 six times and then 27520.
        Halalas sum = 0;
        for (const Instalment& i : form.previewInstalmentSchedule()) sum += toHalalas(i.amount);
        EXPECT_EQ(sum, k.financed);
        // The schedule's sum, the form's preview and the plan's own financed() must all agree, or
        // the form would promise a different amount from the one the plan reports.
        EXPECT_EQ(toHalalas(form.financedPreview()), k.financed);
        InstalmentPlan plan;
        // The plan holds total and down payment as doubles, so financed() must reach the exact
        // result from them as well, not only from the typed text.
        plan.total = toDoubleOrZero(k.total);
        plan.down_payment = toDoubleOrZero(k.down);
        EXPECT_EQ(toHalalas(plan.financed()), k.financed);
    }
}

}  // namespace
}  // namespace tesvar
