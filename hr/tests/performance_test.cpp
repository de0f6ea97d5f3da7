// Performance records on a real company file: the weighted score and its ratings, the weight limit of
// 100.001, the cycle's checks and its closing, goal saves and deletes keeping the draft review's score, the
// final review left alone and refused, finalising without a scored goal refused, and standard goals that
// leave out (and name) an employee whose weights would pass 100 while the others get theirs.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

// Returns the text of the refusal, or an empty string when the action went through, so a table of
// cases can mark an accepted one with "". Any std::exception is turned into text, and an
// unexpected error therefore shows up as a wrong message.
std::string perfRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Leaves cycle and employee unset; PerfFile::saved or the test itself fills them in. With no score
// given, the goal counts as not yet scored.
PerformanceGoal goal(double weight, std::optional<double> score = std::nullopt, const char* title = "هدف") {
    return PerformanceGoal{.title = title, .weight = weight, .score = score};
}

struct PerfFile {
    HrCompany s;
    std::int64_t salem = 0, huda = 0, cycle = 0;
    std::unique_ptr<PerformanceRepository> repo;
    PerfFile() {
        s.setNow("2026-06-30 10:00:00");
        salem = s.addEmployee({.code = "1", .name = "سالم"});
        huda = s.addEmployee({.code = "2", .name = "هدى"});
        repo = std::make_unique<PerformanceRepository>(s.context());
        PerformanceCycle c{.name = "2026", .from_date = "2026-01-01", .to_date = "2026-12-31"};
        cycle = repo->savePerformanceCycle(c);
    }
    // Works on its own copy and returns it as saveGoal left it, so that the caller can later hand
    // the stored goal to deleteGoal.
    PerformanceGoal saved(std::int64_t employee, PerformanceGoal g) {
        g.cycle_id = cycle;
        g.employee_id = employee;
        repo->saveGoal(g);
        return g;
    }
};

TEST(PerformanceScores, TheWeightedScoreAndItsRating) {
    // (60 × 4 + 40 × 5) / 100 = 4.4.
    EXPECT_DOUBLE_EQ(weightedGoalScore({goal(60, 4), goal(40, 5)}), 4.4);
    // The unscored goal drops out of the divisor too: 150 / 50 = 3, where dividing by the full 100
    // would give 1.5.
    EXPECT_DOUBLE_EQ(weightedGoalScore({goal(50, 3), goal(50)}), 3);
    // A weight of 0 adds nothing to either side, so the score of 5 has no effect.
    EXPECT_DOUBLE_EQ(weightedGoalScore({goal(50, 3), goal(0, 5)}), 3);
    // (1 × 1 + 2 × 2) / 3 = 1.666…, rounded to two places.
    EXPECT_DOUBLE_EQ(weightedGoalScore({goal(1, 1), goal(2, 2)}), 1.67);
    // With no goals there is no weight to divide by, and the result is 0.
    EXPECT_DOUBLE_EQ(weightedGoalScore({}), 0);
    // Each lower bound belongs to its rating: 1.5 is already "مقبول" while 1.49 is "ضعيف". Exactly
    // 0 means no score and gets a dash, not the weakest rating.
    const std::pair<double, const char*> ratings[] = {{4.5, "ممتاز"}, {3.5, "جيد جداً"}, {2.5, "جيد"}, {1.5, "مقبول"},
                                                      {1.49, "ضعيف"}, {0.01, "ضعيف"}, {0, "—"}};
    for (const auto& [score, label] : ratings) EXPECT_EQ(performanceRatingLabel(score), label) << score;
}

TEST(PerformanceRecords, TheCycleChecks) {
    PerfFile f;
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        std::string message;
    };
    // Each refused row breaks one rule. The last starts and ends on the same day, which is
    // accepted, so only an end before the start is refused.
    const Case cases[] = {
        {" ", "2026-01-01", "2026-02-01", std::string(kCycleNameRequired)},
        {"د", "", "2026-02-01", std::string(kCycleDatesRequired)},
        {"د", "2026-06-30", "2026-06-29", std::string(kCycleEndsBeforeStart)},
        {"د", "أمس", "2026-06-29", "التاريخ غير صحيح: أمس"},
        {"د", "2026-06-30", "2026-06-30", ""},
    };
    for (const Case& c : cases) {
        const std::string before = f.s.dump();
        PerformanceCycle cycle{.name = c.name, .from_date = c.from, .to_date = c.to};
        EXPECT_EQ(perfRefusal([&] { f.repo->savePerformanceCycle(cycle); }), c.message) << c.from << " " << c.to;
        if (!c.message.empty()) EXPECT_EQ(f.s.dump(), before);
    }
}

TEST(PerformanceRecords, GoalsKeepTheDraftReviewScoreWithinTheWeightLimit) {
    PerfFile f;
    PerformanceGoal first = f.saved(f.salem, goal(60, 4));
    // Saving a scored goal is enough to create the draft review; nothing here calls saveReview.
    ASSERT_TRUE(f.repo->findPerformanceReview(f.cycle, f.salem));
    EXPECT_EQ(f.repo->findPerformanceReview(f.cycle, f.salem)->status, "draft");
    EXPECT_DOUBLE_EQ(f.repo->findPerformanceReview(f.cycle, f.salem)->score, 4);
    // The weights now add up to 100.0005, still within the limit of 100.001. The score is 440.0025
    // / 100.0005, about 4.400003, which rounds to 4.4.
    f.saved(f.salem, goal(40.0005, 5));
    EXPECT_DOUBLE_EQ(f.repo->findPerformanceReview(f.cycle, f.salem)->score, 4.4);
    // Refusals write nothing.
    struct Case {
        PerformanceGoal g;
        std::string message;
    };
    // From 100.0005, another 0.002 makes 100.0025 and passes the limit, though the message shows
    // the sum rounded to 100. The blank title and the weight of 101 would pass the limit as well,
    // yet their own messages are expected, so those checks come before the sum. The two score
    // cases weigh 0 to keep the sum out of play.
    const Case cases[] = {
        {goal(0.002), std::string(kGoalWeightsOver) + " (100)"},
        {goal(1, std::nullopt, " "), std::string(kGoalTitleRequired)},
        {goal(101), std::string(kGoalWeightRange)},
        {goal(0, 6), std::string(kGoalScoreRange)},
        {goal(0, 0.5), std::string(kGoalScoreRange)},
    };
    for (const Case& c : cases) {
        const std::string before = f.s.dump();
        PerformanceGoal g = c.g;
        g.cycle_id = f.cycle;
        g.employee_id = f.salem;
        EXPECT_EQ(perfRefusal([&] { f.repo->saveGoal(g); }), c.message) << c.g.weight;
        EXPECT_EQ(f.s.dump(), before);
    }
    // Only the goal scored 5 remains, and the draft follows it without the review being saved.
    f.repo->deleteGoal(first);
    EXPECT_DOUBLE_EQ(f.repo->findPerformanceReview(f.cycle, f.salem)->score, 5);
}

TEST(PerformanceRecords, AFinalReviewStaysAndAClosedCycleRefuses) {
    PerfFile f;
    PerformanceReview empty{.cycle_id = f.cycle, .employee_id = f.huda};
    // The last argument asks for the final review. Huda has no goals, so it is refused, and the
    // count below shows that not even a draft row was left.
    EXPECT_EQ(perfRefusal([&] { f.repo->saveReview(empty, 3, true); }), kReviewNothingScored);
    EXPECT_EQ(f.s.count("hr_perf_reviews"), 0);
    f.saved(f.salem, goal(50, 4));
    PerformanceReview review{.cycle_id = f.cycle, .employee_id = f.salem, .strengths = "دقيق"};
    f.repo->saveReview(review, 3, true);
    EXPECT_EQ(review.status, "final");
    EXPECT_EQ(review.reviewed_at, "2026-06-30T10:00:00");
    // The audit details hold the cycle's id, the score with one decimal and the status.
    EXPECT_EQ(f.s.count("audit_log", "action = 'hr_perf_review' AND entity = 'hr_employee' AND details = '" + std::to_string(f.cycle) +
                                         " 4.0 final'"),
              1);
    // A goal saved afterwards leaves the final score alone; the review itself refuses changes.
    f.saved(f.salem, goal(50, 2));
    // Recomputing would give (50 × 4 + 50 × 2) / 100 = 3; the final review keeps its 4.
    EXPECT_DOUBLE_EQ(f.repo->findPerformanceReview(f.cycle, f.salem)->score, 4);
    EXPECT_EQ(perfRefusal([&] { f.repo->saveReview(review, 3); }), kReviewFinal);
    f.repo->closePerformanceCycle(f.cycle);
    const std::string before = f.s.dump();
    PerformanceGoal late = goal(10);
    late.cycle_id = f.cycle;
    late.employee_id = f.huda;
    EXPECT_EQ(perfRefusal([&] { f.repo->saveGoal(late); }), kCycleClosed);
    EXPECT_EQ(perfRefusal([&] { f.repo->addStandardGoals(f.cycle, {f.huda}, {goal(10)}); }), kCycleClosed);
    // An id that does not exist is told apart from a closed cycle by its own message.
    EXPECT_EQ(perfRefusal([&] { f.repo->addStandardGoals(f.cycle + 9, {f.huda}, {goal(10)}); }), kCycleNotFound);
    EXPECT_EQ(f.s.dump(), before);
}

TEST(PerformanceRecords, StandardGoalsLeaveOutAndNameWhoWouldPassOneHundred) {
    PerfFile f;
    // The batch weighs 110 by itself, so no employee could take it, and the whole call is refused
    // instead of skipping people one by one.
    EXPECT_EQ(perfRefusal([&] { f.repo->addStandardGoals(f.cycle, {f.salem}, {goal(60), goal(50)}); }), kGoalWeightsOver);
    f.saved(f.salem, goal(100, 3));
    // Salem already stands at 100 and would reach 200, so he is skipped whole; Huda gets both
    // goals.
    const StandardGoalsResult result = f.repo->addStandardGoals(f.cycle, {f.salem, f.huda}, {goal(60, std::nullopt, " الجودة "), goal(40)});
    // Counts goals, not employees: two goals for Huda alone.
    EXPECT_EQ(result.inserted, 2);
    EXPECT_EQ(result.skipped, (std::vector<std::string>{"سالم"}));
    EXPECT_EQ(result.notice(), "لم تُضف الأهداف لـ: سالم — مجموع أوزانه يتجاوز 100");
    EXPECT_EQ(f.s.count("hr_perf_goals", "employee_id = " + std::to_string(f.salem)), 1);
    // The title was given with spaces around it and is stored trimmed.
    EXPECT_EQ(f.s.count("hr_perf_goals", "employee_id = " + std::to_string(f.huda) + " AND title IN ('الجودة', 'هدف')"), 2);
    // These goals have no score, and adding them creates no draft review, unlike the scored goal
    // saved in the test above.
    EXPECT_FALSE(f.repo->findPerformanceReview(f.cycle, f.huda));
}

}  // namespace
}  // namespace tesvar
