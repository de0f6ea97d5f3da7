// The state of the settlements screen on a real company file, without widgets: the status words and colours,
// the buttons by status and rights, a settlement from the new-settlement choice through saving, the end date,
// posting, undoing and deletion (and one deleted elsewhere closing on reload), and a month of provisions
// posted and cancelled.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/adjustments/pay_adjustments.h"
#include "hr/leave/leave_balance.h"
#include "hr/settlements/settlements_screen_state.h"
#include "hr/testing/payroll_fixture.h"

using namespace tesvar;
using tesvar::testing::PayrollCompany;

namespace {

struct StateCompany {
    PayrollCompany company;
    std::int64_t worker = 0;
    StateCompany() {
        company.addAccount("5101", "الرواتب", "", "expense");
        company.addAccount("5103", "مصروف نهاية الخدمة", "", "expense");
        company.addAccount("2301", "مخصص نهاية الخدمة", "", "liability");
        company.addAccount("5104", "مصروف الإجازات", "", "expense");
        company.addAccount("2302", "مخصص الإجازات", "", "liability");
        for (const auto& [key, code] : std::vector<std::pair<std::string, std::string>>{{"acc.salaries", "5101"}, {"acc.eos_expense", "5103"},
                                                                                        {"acc.eos_provision", "2301"}, {"acc.leave_expense", "5104"},
                                                                                        {"acc.leave_provision", "2302"}})
            company.setHrSetting(key, code);
        worker = company.addStaffMember({.code = "E1", .name = "خالد", .join = "2022-01-01"});
        company.addPayLine(worker, "BASIC", 8000, "2022-01-01");
    }
};

std::string refusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace

TEST(SettlementsScreenState, StatusWordsAndColours) {
    struct Case {
        const char* status;
        const char* label;
        const char* colour;
    };
    for (const Case& c : {Case{"draft", "مسودة", ""}, Case{"posted", "مرحّلة", "#8A6A1F"}, Case{"paid", "مصروفة", "#1B6E4B"},
                          Case{"", "مسودة", ""}}) {
        EXPECT_EQ(SettlementsScreenState::statusLabel(c.status), c.label) << c.status;
        EXPECT_EQ(SettlementsScreenState::statusColour(c.status), c.colour) << c.status;
    }
}

// The strip offers what the status and the rights allow: posting needs the posting right beside the
// settlement right, paying a net above zero, deleting a saved draft.
TEST(SettlementsScreenState, ButtonsByStatusAndRights) {
    StateCompany f;
    const std::set<std::string> edit{"hr.salary", "hr.settlement"};
    const std::set<std::string> both{"hr.salary", "hr.settlement", "hr.payroll_post"};
    struct Case {
        const char* name;
        std::set<std::string> rights;
        std::optional<std::int64_t> id;
        const char* status;
        double net;
        SettlementActions want;
    };
    const Case cases[] = {
        {"new draft", both, std::nullopt, "draft", 100, {.save = true, .recompute = true}},
        {"saved draft", both, 7, "draft", 100, {.save = true, .recompute = true, .post = true, .remove = true}},
        {"saved draft, no posting right", edit, 7, "draft", 100, {.save = true, .recompute = true, .remove = true}},
        {"posted", both, 7, "posted", 100, {.pay = true, .unpost = true}},
        {"posted, nothing to pay", both, 7, "posted", 0, {.unpost = true}},
        {"posted, no posting right", edit, 7, "posted", 100, {}},
        {"paid", both, 7, "paid", 100, {.unpay = true}},
        {"draft, read only", {"hr.salary"}, 7, "draft", 100, {}},
    };
    for (const Case& c : cases) {
        SettlementsScreenState state(f.company.context(c.rights));
        EXPECT_FALSE(state.actions().save) << c.name << ": nothing open";
        Settlement s;
        s.id = c.id;
        s.status = c.status;
        s.net = c.net;
        s.employee_id = f.worker;
        state.openSettlement(s);
        const SettlementActions got = state.actions();
        EXPECT_EQ(got.save, c.want.save) << c.name;
        EXPECT_EQ(got.recompute, c.want.recompute) << c.name;
        EXPECT_EQ(got.post, c.want.post) << c.name;
        EXPECT_EQ(got.pay, c.want.pay) << c.name;
        EXPECT_EQ(got.unpost, c.want.unpost) << c.name;
        EXPECT_EQ(got.unpay, c.want.unpay) << c.name;
        EXPECT_EQ(got.remove, c.want.remove) << c.name;
    }
}

TEST(SettlementsScreenState, ASettlementFromTheChoiceToDeletion) {
    StateCompany f;
    SettlementsScreenState state(f.company.context());
    state.reload();
    EXPECT_TRUE(state.settlements().empty());
    ASSERT_EQ(state.candidates().size(), 1u);
    EXPECT_EQ(refusal([&] { (void)state.newDraft(f.worker, "31/13/2024", "resign", true); }), kSettlementEndDateInvalid);

    // Three whole years by resignation: a third of the award.
    state.openSettlement(state.newDraft(f.worker, "2024-12-31", "resign", true));
    ASSERT_TRUE(state.open());
    EXPECT_FALSE(state.open()->id);
    EXPECT_DOUBLE_EQ(state.open()->eos, 4003.65);
    ASSERT_TRUE(state.employee());
    EXPECT_EQ(state.employee()->code, "E1");
    EXPECT_FALSE(state.checklist().empty());

    // The end date: the same day or an unreadable text is no change; a later day is taken for a computation.
    EXPECT_FALSE(state.takeEndDate("2024-12-31"));
    EXPECT_FALSE(state.takeEndDate("غدا"));
    EXPECT_TRUE(state.takeEndDate("2025-01-31"));
    state.recompute(true);
    EXPECT_GT(state.open()->eos, 4003.65);

    const std::optional<std::int64_t> id = state.save();
    ASSERT_TRUE(id);
    state.reload(id);
    ASSERT_EQ(state.settlements().size(), 1u);
    ASSERT_TRUE(state.open());
    EXPECT_EQ(state.open()->id, id);
    EXPECT_TRUE(state.candidates().empty());

    // An unreadable posting date posts on the end date; a posted settlement keeps its end date.
    EXPECT_EQ(state.post("لا تاريخ"), id);
    state.reload(id);
    EXPECT_EQ(state.open()->status, "posted");
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM journals WHERE doc_date = '2025-01-31'"), 1);
    EXPECT_FALSE(state.takeEndDate("2025-06-30"));
    EXPECT_EQ(state.open()->end_date, "2025-01-31");

    EXPECT_EQ(state.unpost(), id);
    state.reload(id);
    EXPECT_EQ(state.open()->status, "draft");
    state.remove();
    EXPECT_FALSE(state.open());
    state.reload();
    EXPECT_TRUE(state.settlements().empty());
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM hr_settlements"), 0);
}

// A settlement deleted on another computer closes on the next reload, with its checklist.
TEST(SettlementsScreenState, ASettlementDeletedElsewhereCloses) {
    StateCompany f;
    SettlementsScreenState state(f.company.context());
    state.openSettlement(state.newDraft(f.worker, "2024-12-31", "employer", true));
    const std::optional<std::int64_t> id = state.save();
    ASSERT_TRUE(id);
    state.reload(id);
    ASSERT_TRUE(state.open());
    SettlementService(f.company.context()).deleteSettlement(*id);
    state.reload();
    EXPECT_FALSE(state.open());
    EXPECT_FALSE(state.employee());
    EXPECT_TRUE(state.checklist().empty());
}

TEST(SettlementsScreenState, AMonthOfProvisionsPostedAndCancelled) {
    StateCompany f;
    SettlementsScreenState state(f.company.context());
    const std::vector<std::string> periods = recentPeriodChoices(f.company.context().today());
    ASSERT_GT(periods.size(), 1u);
    EXPECT_EQ(state.period(), periods[1]);  // the month before this one

    state.choosePeriod("2024-12");
    state.reload();
    ASSERT_EQ(state.provisionRows().size(), 1u);
    EXPECT_DOUBLE_EQ(state.provisionRows()[0].eosLiability, 12010.96);
    EXPECT_FALSE(state.periodPosted());
    EXPECT_TRUE(state.mayPostProvisions());
    EXPECT_FALSE(state.latestPostedMonth());
    EXPECT_FALSE(state.provisionAccountsMissing());

    state.postProvisions();
    state.reload();
    EXPECT_TRUE(state.periodPosted());
    EXPECT_FALSE(state.mayPostProvisions());
    EXPECT_TRUE(state.provisionRows().empty());  // a posted month is not computed again
    EXPECT_EQ(state.latestPostedMonth(), "2024-12");

    state.cancelLatestProvisions();
    state.reload();
    EXPECT_FALSE(state.periodPosted());
    EXPECT_EQ(queryInt(f.company.db(), "SELECT COUNT(*) FROM hr_provisions"), 0);

    // Without the posting right nothing may be posted.
    SettlementsScreenState readOnly(f.company.context({{"hr.salary", "hr.settlement"}}));
    readOnly.choosePeriod("2024-12");
    readOnly.reload();
    EXPECT_FALSE(readOnly.mayPostProvisions());
}

// An employee who joined before HR was first kept in the program, with no opening leave balance, would be paid
// for every day since joining: the open draft says so (not one who joined after that day, nor one whose
// balance or leave was entered), and a posted settlement says nothing.
TEST(SettlementsScreenState, AnOpeningLeaveBalanceNeverEnteredIsToldBeforeTheSave) {
    StateCompany f;
    f.company.db().execute("INSERT INTO hr_leave_types (code, name, rule) VALUES ('AL2', 'سنوية', 'annual')");
    f.company.db().execute("UPDATE hr_employees SET created_at = '2024-06-01T09:00:00' WHERE id = ?", {f.worker});
    const std::int64_t later = f.company.addStaffMember({.code = "E2", .name = "منى", .join = "2024-07-01"});
    f.company.addPayLine(later, "BASIC", 6000, "2024-07-01");
    f.company.db().execute("UPDATE hr_employees SET created_at = '2024-07-05T09:00:00' WHERE id = ?", {later});

    SettlementsScreenState state(f.company.context());
    state.openSettlement(state.newDraft(f.worker, "2024-12-31", "resign", true));
    ASSERT_TRUE(state.openingLeaveWarning());
    EXPECT_NE(state.openingLeaveWarning()->find("لم يُدخَل رصيد الإجازات الافتتاحي لـ«خالد»"), std::string::npos);
    EXPECT_NE(state.openingLeaveWarning()->find("2022-01-01"), std::string::npos);
    EXPECT_NE(state.openingLeaveWarning()->find("2024-06-01"), std::string::npos);

    state.openSettlement(state.newDraft(later, "2024-12-31", "resign", true));
    EXPECT_FALSE(state.openingLeaveWarning()) << "joined after the program's first day";

    const LeaveBalanceService leave(f.company.context());
    leave.saveLeaveAdjustment(f.worker, *leave.annualTypeId(), "2024-06-01", "رصيد إجازات افتتاحي", -20);
    state.openSettlement(state.newDraft(f.worker, "2024-12-31", "resign", true));
    EXPECT_FALSE(state.openingLeaveWarning()) << "an opening balance entered";

    f.company.db().execute("DELETE FROM hr_leave_adjust");
    state.openSettlement(state.newDraft(f.worker, "2024-12-31", "resign", true));
    EXPECT_TRUE(state.openingLeaveWarning());
    Settlement shown = *state.open();
    shown.id = 9;
    shown.status = "posted";
    state.openSettlement(shown);
    EXPECT_FALSE(state.openingLeaveWarning()) << "a posted settlement is not edited any more";
}
