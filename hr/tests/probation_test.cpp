// Probation reviews: the last day of the period, the 180-day ceiling, the refusals (no running contract of the
// employee, days missing, a change of the contract without the contract right, a date outside the period,
// an unreadable start), the termination that ends contract and employee in one transaction, and the state
// texts of the tab.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/file/file_tab_states.h"
#include "hr/file/probation.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Catches std::exception rather than one error class, because the tests here meet several kinds of
// failure: a validation message, a missing right and the database error raised by a trigger. The
// text is returned so a test can compare it, and an action that does not throw falls through to
// the last return.
std::string probationRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// One company with one employee and one active contract, built anew for each case so that no case
// sees another's writes. Probation days and extension go straight into the contract row, which
// lets a test start from a state such as 150 + 30 without recording an extension first. The clock
// stands at 2026-02-01, the same day review() uses by default.
struct ProbationFile {
    HrCompany s;
    std::int64_t employee = 0;
    std::int64_t contract = 0;
    explicit ProbationFile(std::int64_t days = 90, std::int64_t ext = 0, const char* start = "2026-01-01") {
        employee = s.addEmployee({.code = "1", .name = "سالم"});
        contract = s.addContract(employee, "active", start);
        s.db().execute("UPDATE hr_contracts SET probation_days = ?, probation_ext = ?, doc_no = '7' WHERE id = ?", {days, ext, contract});
        s.setNow("2026-02-01 09:00:00");
    }
    // Leaves contract_id unset, so the service has to find the running contract itself. A test
    // that wants a particular contract sets the field afterwards.
    ProbationReview review(const char* decision, const char* date = "2026-02-01", std::int64_t days = 0) const {
        ProbationReview r;
        r.employee_id = employee;
        r.review_date = date;
        r.decision = decision;
        r.extend_days = days;
        return r;
    }
};

// The start counts as day one, so the last day is start + days + extension - 1. 90 days from
// 2024-01-01 are 31 + 29 + 30 and end on 2024-03-30; in 2026, without the leap day, they end on
// 2026-03-31. One day ends on the start itself. Zero days and an unreadable start both give no
// date at all.
TEST(Probation, TheLastDayOfThePeriod) {
    struct Case {
        const char* start;
        std::int64_t days, ext;
        std::optional<std::string> last;
    };
    const Case cases[] = {
        {"2024-01-01", 90, 0, "2024-03-30"}, {"2026-01-01", 90, 0, "2026-03-31"}, {"2026-01-01", 90, 30, "2026-04-30"},
        {"2025-02-01", 180, 0, "2025-07-30"}, {"2026-01-01", 1, 0, "2026-01-01"}, {"2026-01-01", 0, 0, std::nullopt},
        {"غير تاريخ", 90, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(probationLastDay(c.start, c.days, c.ext), c.last) << c.start << " " << c.days;
}

TEST(Probation, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::int64_t days, ext;
        const char* decision;
        const char* date;
        std::int64_t extend;
        std::optional<std::set<std::string>> rights;
        std::string message;
    };
    const std::set<std::string> employeesOnly{"hr.employees"};
    // The room for an extension is 180 - days - ext: 90 + 0 leaves 90, so 91 is one too many, and
    // 150 + 30 leaves 0, so even one day is refused. A 30-day period from 2026-01-01 ends on
    // 2026-01-30, which puts a review of 2026-02-01 outside it. The escapes in the messages are
    // the direction isolates around the date and must match exactly.
    const Case cases[] = {
        {"bad date", 90, 0, "confirm", "2026-02-30", 0, std::nullopt, "تاريخ التقييم غير صحيح"},
        {"no days", 90, 0, "extend", "2026-02-01", 0, std::nullopt, "أدخل أيام التمديد"},
        {"over the ceiling", 90, 0, "extend", "2026-02-01", 91, std::nullopt, "التمديد يتجاوز 180 يوماً (المادة 53) — المتاح 90 يوماً"},
        {"nothing left", 150, 30, "extend", "2026-02-01", 1, std::nullopt, "التمديد يتجاوز 180 يوماً (المادة 53) — المتاح 0 يوماً"},
        {"terminate after the period", 30, 0, "terminate", "2026-02-01", 0, std::nullopt,
         "انقضت الفترة التجريبية في \u20662026-01-30\u2069 — الإنهاء الآن ليس خلال التجربة"},
        {"extend after the period", 30, 0, "extend", "2026-02-01", 10, std::nullopt,
         "انقضت الفترة التجريبية في \u20662026-01-30\u2069 — الإنهاء الآن ليس خلال التجربة"},
        {"before the start", 90, 0, "terminate", "2025-12-31", 0, std::nullopt, "تاريخ التقييم قبل بداية العقد"},
        {"terminate without hr.contracts", 90, 0, "terminate", "2026-02-01", 0, employeesOnly, "لا تملك صلاحية: "},
        {"extend without hr.contracts", 90, 0, "extend", "2026-02-01", 5, employeesOnly, "لا تملك صلاحية: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbationFile f(c.days, c.ext);
        // Taken after the fixture has written its own rows and before the attempt, so any
        // difference at the end comes from the refused review.
        const std::string before = f.s.dump();
        ProbationReview r = f.review(c.decision, c.date, c.extend);
        const std::string message = probationRefusal([&] { ProbationService(f.s.context(c.rights)).recordProbationReview(r); });
        // Only the length of the expected text is compared: the rights messages in the table stop
        // after the colon, and what follows it is left open.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(f.s.dump(), before);
    }
}

TEST(Probation, TheContractMustBeTheEmployeesRunningOne) {
    ProbationFile f;
    const std::int64_t stranger = f.s.addEmployee({.code = "2"});
    const std::int64_t strangers = f.s.addContract(stranger, "active", "2026-01-01");
    const std::int64_t ended = f.s.addContract(f.employee, "ended", "2025-01-01");
    const std::string before = f.s.dump();
    // Each id fails for a different reason: the first contract is active but belongs to another
    // employee, the second is the employee's own but ended, and 999 was never created here. All
    // get the same answer, so the message does not tell which condition failed.
    for (std::int64_t contract : {strangers, ended, std::int64_t{999}}) {
        ProbationReview r = f.review("terminate");
        r.contract_id = contract;
        EXPECT_EQ(probationRefusal([&] { ProbationService(f.s.context()).recordProbationReview(r); }), "لا عقد سارٍ للموظف");
    }
    ProbationReview none = f.review("confirm");
    none.employee_id = f.s.addEmployee({.code = "3"});
    // Adding the third employee changes the data by itself, so the state to compare with is taken
    // again here. The last check shows that the dump does notice a new employee, which gives the
    // equality above it its meaning.
    const std::string withThird = f.s.dump();
    EXPECT_EQ(probationRefusal([&] { ProbationService(f.s.context()).recordProbationReview(none); }), "لا عقد سارٍ للموظف");
    EXPECT_EQ(f.s.dump(), withThird);
    EXPECT_NE(before, withThird);
}

TEST(Probation, AnUnreadableStartRefusesAChangeAndShowsInTheState) {
    ProbationFile f(90, 0, "غير تاريخ");
    ProbationReview r = f.review("terminate");
    EXPECT_EQ(probationRefusal([&] { ProbationService(f.s.context()).recordProbationReview(r); }), "تاريخ بداية العقد غير صحيح");
    // The state is filled in two steps, fetch() reading the data and apply() taking it in. Its
    // text must be the same message the service refuses with, and the review is not offered.
    ProbationTabState state(f.s.context(), f.employee);
    state.apply(ProbationTabState::fetch(f.s.context(), f.employee));
    EXPECT_EQ(state.stateText(), "تاريخ بداية العقد غير صحيح");
    EXPECT_FALSE(state.canReview());
}

TEST(Probation, ConfirmExtendAndTerminate) {
    ProbationFile f;
    ProbationService service(f.s.context());
    // 90 days plus an extension of 90 reach the ceiling exactly, and the limit is inclusive.
    ProbationReview ext = f.review("extend", "2026-02-01", 90);  // to 180 in all
    ext.score = 71.5;
    service.recordProbationReview(ext);
    // The service writes the contract it found back into the review passed to it.
    EXPECT_EQ(ext.contract_id, f.contract);
    EXPECT_EQ(f.s.count("hr_contracts", "probation_ext = 90"), 1);
    EXPECT_EQ(f.s.count("audit_log", "action = 'probation_extend' AND entity = 'hr_employee'"), 1);
    ProbationReview confirm = f.review("confirm", "2026-06-01");  // after the period: a confirmation is still taken
    service.recordProbationReview(confirm);
    EXPECT_EQ(f.s.count("hr_contracts", "status = 'active'"), 1);

    ProbationFile g;
    // The period includes its last day, so 2026-03-31 is still accepted for 90 days from
    // 2026-01-01. The clock is at 2026-02-01, so a review date later than today is accepted too.
    // That date becomes the end date of both contract and employee.
    ProbationReview end = g.review("terminate", "2026-03-31");  // the last day itself
    ProbationService(g.s.context()).recordProbationReview(end);
    EXPECT_EQ(g.s.count("hr_contracts", "status = 'ended' AND end_date = '2026-03-31'"), 1);
    EXPECT_EQ(g.s.count("hr_employees", "status = 'ended' AND end_date = '2026-03-31' AND end_reason = 'probation'"), 1);
    EXPECT_EQ(g.s.count("hr_probation_reviews", "decision = 'terminate' AND score IS NULL"), 1);
    EXPECT_EQ(g.s.count("audit_log", "action = 'probation_terminate'"), 1);

    // A failing employee update takes the review and the contract's end back with it.
    ProbationFile h;
    // RAISE(ABORT) undoes only the statement that fired the trigger; earlier statements of the
    // same transaction stay until it is rolled back. An unchanged dump therefore shows that the
    // service rolls the whole transaction back.
    h.s.db().execute("CREATE TRIGGER no_end BEFORE UPDATE ON hr_employees BEGIN SELECT RAISE(ABORT, 'locked'); END");
    const std::string before = h.s.dump();
    ProbationReview fails = h.review("terminate");
    EXPECT_NE(probationRefusal([&] { ProbationService(h.s.context()).recordProbationReview(fails); }), "");
    EXPECT_EQ(h.s.dump(), before);
}

TEST(ProbationTab, StateTextsAndColour) {
    struct Case {
        const char* what;
        std::int64_t days;
        const char* today;
        bool confirmedEarlierContract;
        bool confirmedThis;
        std::string text;
        bool amber;
    };
    // Days left are the last day minus today, with the time of day ignored: from 2026-03-15 to
    // 2026-03-31 is 16 and not yet amber, 15 is amber, and the last day itself shows 0. From the
    // next day on the period has elapsed, which stays amber until a confirmation.
    const Case cases[] = {
        {"no probation", 0, "2026-02-01 10:00:00", false, false, "بلا فترة تجريبية", false},
        {"last day", 90, "2026-03-31 10:00:00", false, false, "باقٍ 0 يوماً", true},
        {"16 days before", 90, "2026-03-15 10:00:00", false, false, "باقٍ 16 يوماً", false},
        {"15 days before", 90, "2026-03-16 10:00:00", false, false, "باقٍ 15 يوماً", true},
        {"elapsed", 90, "2026-04-01 10:00:00", false, false, "انقضت دون تقييم", true},
        {"confirmed", 90, "2026-03-31 10:00:00", false, true, "ثُبِّت", false},
        {"earlier contract confirmed", 90, "2026-03-31 10:00:00", true, false, "باقٍ 0 يوماً", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbationFile f(c.days);
        f.s.setNow(c.today);
        // The confirmation belongs to the same employee but to an ended contract. It must not
        // settle the running one, so reviews have to be matched by contract and not by employee
        // alone.
        if (c.confirmedEarlierContract) {
            const std::int64_t old = f.s.addContract(f.employee, "ended", "2025-01-01");
            f.s.db().execute("INSERT INTO hr_probation_reviews (employee_id, contract_id, review_date, decision) VALUES (?, ?, '2025-02-01', 'confirm')",
                             {f.employee, old});
        }
        if (c.confirmedThis)
            f.s.db().execute("INSERT INTO hr_probation_reviews (employee_id, contract_id, review_date, decision) VALUES (?, ?, '2026-02-01', 'confirm')",
                             {f.employee, f.contract});
        ProbationTabState state(f.s.context(), f.employee);
        EXPECT_FALSE(state.loaded());
        state.apply(ProbationTabState::fetch(f.s.context(), f.employee));
        EXPECT_EQ(state.stateText(), c.text);
        EXPECT_EQ(state.stateAmber(), c.amber);
        // Reviewing depends on there being a probation period, so it stays possible in the elapsed
        // and confirmed rows. The next check reads the last day by its position in facts(); a fact
        // inserted before it would shift the index.
        EXPECT_EQ(state.canReview(), c.days > 0);
        EXPECT_EQ(state.facts()[4].value, c.days > 0 ? "2026-03-31" : "—");
    }
}

TEST(ProbationTab, TheDialogOffersChangesOnlyWithTheContractRight) {
    ProbationFile f(150, 30);
    const auto contract = ContractService(f.s.context()).activeContractOf(f.employee);
    ASSERT_TRUE(contract);
    ProbationReviewState full(f.s.context(), f.employee, *contract);
    EXPECT_EQ(full.decisions().size(), 3u);
    EXPECT_EQ(full.extendHelp(), "المتاح 0 يوماً — والتمديد باتفاقٍ مكتوب");
    full.setDecision(std::string("terminate"));
    EXPECT_TRUE(full.asksConfirmation());
    EXPECT_EQ(ProbationReviewState::confirmQuestion("سالم"), "إنهاء خدمة «سالم» خلال التجربة؟");
    // With hr.employees alone the only decision is to confirm. Asking for another one is ignored
    // rather than refused, so the decision stays at confirm and no change of the contract can be
    // saved from this dialog.
    ProbationReviewState clerk(f.s.context(std::set<std::string>{"hr.employees"}), f.employee, *contract);
    ASSERT_EQ(clerk.decisions().size(), 1u);
    clerk.setDecision(std::string("terminate"));
    EXPECT_EQ(clerk.decision(), "confirm");
    // A days field holding only a space is read as 0 extension days. The review date was never
    // typed and comes from the company's clock.
    clerk.typed.days = " ";
    clerk.typed.score = "";
    const ProbationReview r = clerk.reviewToSave();
    EXPECT_EQ(r.review_date, "2026-02-01");
    EXPECT_EQ(r.extend_days, 0);
    EXPECT_FALSE(r.score);
    EXPECT_EQ(r.user_id, 1);
    EXPECT_EQ(r.contract_id, f.contract);
}

}  // namespace
}  // namespace tesvar
