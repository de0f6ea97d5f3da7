/*
 * Maps performance cycles, goals and reviews between rows and structs, and carries out the
 * repository calls that write and summarise them. Goals drive the reviews: saveGoal and deleteGoal
 * change a goal and then call refreshReviewScore, which works out the weighted mean again and puts
 * it in the employee's draft. saveReview computes that mean itself and can make the review final,
 * after which neither path changes its score. Writes of goals and reviews pass requireOpenCycle
 * first, so closing a cycle freezes both. The saves that take a struct by reference work on a copy
 * and hand it back only once the write has succeeded.
 */
#include <cmath>
#include <cstdio>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/performance/performance_repository.h"
#include "hr/records/hr_rules.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

std::string perfText(std::string_view text) { return std::string(utf8::trim(text)); }

// Absent and blank text both come back as none, so "  " is stored like a field that was never
// filled in.
std::optional<std::string> perfTextOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = perfText(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// A goal without a score gets a default Value instead of 0, because weightedGoalScore skips
// unscored goals but would count a 0 in the mean.
Value optionalScore(const std::optional<double>& score) { return score ? Value(*score) : Value(); }

// The score in decimal notation, a whole number keeping one decimal (4.0).
std::string scoreText(double score) {
    char buffer[32];
    // Two decimals are printed first and spare zeros then cut: 3.6 gives "3.60" and ends as "3.6",
    // 3.75 stays whole, and 4 gives "4.00" and stops at "4.0" because the last zero follows the
    // point.
    std::snprintf(buffer, sizeof buffer, "%.2f", score);
    std::string text = buffer;
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
    return text;
}

}  // namespace

PerformanceCycle performanceCycleFromRow(const Row& row) {
    PerformanceCycle c;
    c.id = optionalId(row["id"]);
    c.name = row.text("name");
    c.from_date = row.text("from_date");
    c.to_date = row.text("to_date");
    // A null status counts as open, so requireOpenCycle lets such a cycle through.
    c.status = row["status"].isNull() ? std::string("open") : row.text("status");
    return c;
}

PerformanceGoal performanceGoalFromRow(const Row& row) {
    PerformanceGoal g;
    g.id = optionalId(row["id"]);
    g.cycle_id = row.integer("cycle_id");
    g.employee_id = row.integer("employee_id");
    g.title = row.text("title");
    g.measure = row.optionalText("measure");
    g.weight = row.number("weight");
    // The score stays unset on a null column, which keeps "not scored yet" apart from a number.
    if (!row["score"].isNull()) g.score = row.number("score");
    g.note = row.optionalText("note");
    return g;
}

PerformanceReview performanceReviewFromRow(const Row& row) {
    PerformanceReview r;
    r.id = optionalId(row["id"]);
    r.cycle_id = row.integer("cycle_id");
    r.employee_id = row.integer("employee_id");
    r.reviewer_id = optionalId(row["reviewer_id"]);
    r.score = row.number("score");
    r.strengths = row.optionalText("strengths");
    r.improve = row.optionalText("improve");
    r.status = row["status"].isNull() ? std::string("draft") : row.text("status");
    r.reviewed_at = row.optionalText("reviewed_at");
    return r;
}

// The id is left out here and in the two maps below; the saves pass it to saveHrTableRow on its
// own. The dates go in as they stand, since savePerformanceCycle has already put them through
// parseHrDate.
ValueMap performanceCycleToRow(const PerformanceCycle& c) {
    return {{"name", perfText(c.name)}, {"from_date", c.from_date}, {"to_date", c.to_date}, {"status", c.status}};
}

ValueMap performanceGoalToRow(const PerformanceGoal& g) {
    return {{"cycle_id", g.cycle_id},   {"employee_id", g.employee_id},     {"title", perfText(g.title)},
            {"measure", perfTextOrNone(g.measure)}, {"weight", g.weight}, {"score", optionalScore(g.score)},
            {"note", perfTextOrNone(g.note)}};
}

ValueMap performanceReviewToRow(const PerformanceReview& r) {
    return {{"cycle_id", r.cycle_id}, {"employee_id", r.employee_id}, {"reviewer_id", r.reviewer_id},
            {"score", r.score},       {"strengths", r.strengths},     {"improve", r.improve},
            {"status", r.status},     {"reviewed_at", r.reviewed_at}};
}

// Weights need not add up to 100, because the sum is divided by the weight that counted. Scores 4
// at weight 60 and 3 at weight 40 give (240 + 120) / 100 = 3.6; a further unscored goal of weight
// 20 changes nothing.
double weightedGoalScore(const std::vector<PerformanceGoal>& goals) {
    double numerator = 0, denominator = 0;
    for (const PerformanceGoal& g : goals) {
        if (!g.score || g.weight <= 0) continue;
        numerator += *g.score * g.weight;
        denominator += g.weight;
    }
    // Without this test an employee with no counted goal would get 0 / 0, which is not a number.
    // saveGoal accepts scores from 1 to 5 only, so for goals saved there 0 can stand for "nothing
    // scored".
    if (denominator == 0) return 0;
    return roundTo(numerator / denominator, 2);  // money-check: a score out of five, no money
}

// The bounds are tested from the top down and the first one reached decides, so their order
// matters: 4.49 misses 4.5 and gets جيد جداً.
std::string performanceRatingLabel(double score) {
    if (score >= 4.5) return "ممتاز";
    if (score >= 3.5) return "جيد جداً";
    if (score >= 2.5) return "جيد";
    if (score >= 1.5) return "مقبول";
    if (score > 0) return "ضعيف";
    return "—";
}

std::optional<std::string> StandardGoalsResult::notice() const {
    if (skipped.empty()) return std::nullopt;
    std::string names;
    for (const std::string& name : skipped) names += (names.empty() ? "" : "، ") + name;
    return "لم تُضف الأهداف لـ: " + names + " — مجموع أوزانه يتجاوز 100";
}

std::vector<PerformanceCycle> PerformanceRepository::listPerformanceCycles() {
    std::vector<PerformanceCycle> out;
    // The order matters to PerformanceScreenState::fetch, which takes the first cycle as its
    // default.
    for (const Row& row : db().query("SELECT * FROM hr_perf_cycles ORDER BY from_date DESC")) out.push_back(performanceCycleFromRow(row));
    return out;
}

std::vector<PerformanceGoal> PerformanceRepository::listPerformanceGoals(std::int64_t cycleId, std::int64_t employeeId) {
    std::vector<PerformanceGoal> out;
    for (const Row& row : db().query("SELECT * FROM hr_perf_goals WHERE cycle_id = ? AND employee_id = ? ORDER BY id", {cycleId, employeeId}))
        out.push_back(performanceGoalFromRow(row));
    return out;
}

std::optional<PerformanceReview> PerformanceRepository::findPerformanceReview(std::int64_t cycleId, std::int64_t employeeId) {
    const Rows rows = db().query("SELECT * FROM hr_perf_reviews WHERE cycle_id = ? AND employee_id = ?", {cycleId, employeeId});
    // One review per employee and cycle is expected. refreshReviewScore and saveReview both look
    // here before they write, and so update the row found instead of adding a second.
    if (rows.empty()) return std::nullopt;
    return performanceReviewFromRow(rows.front());
}

PerformanceCycle PerformanceRepository::requireOpenCycle(std::int64_t cycleId) {
    const Rows rows = db().query("SELECT * FROM hr_perf_cycles WHERE id = ?", {cycleId});
    if (rows.empty()) throw ValidationError(std::string(kCycleNotFound));
    PerformanceCycle cycle = performanceCycleFromRow(rows.front());
    // Any status other than "open" refuses, not just "closed". The writing calls use this as a
    // guard and ignore the cycle it returns.
    if (cycle.status != "open") throw ValidationError(std::string(kCycleClosed));
    return cycle;
}

std::int64_t PerformanceRepository::savePerformanceCycle(PerformanceCycle& cycle) {
    context_.requireRight("hr.employees");
    PerformanceCycle c = cycle;
    c.name = perfText(c.name);
    if (c.name.empty()) throw ValidationError(std::string(kCycleNameRequired));
    const std::optional<std::string> from = parseHrDate(c.from_date);
    const std::optional<std::string> to = parseHrDate(c.to_date);
    if (!from || !to) throw ValidationError(std::string(kCycleDatesRequired));
    // The dates are compared as strings, which relies on parseHrDate giving a form whose text
    // order is date order. Equal dates pass, so a cycle may last one day.
    if (*to < *from) throw ValidationError(std::string(kCycleEndsBeforeStart));
    c.from_date = *from;
    c.to_date = *to;
    c.id = saveHrTableRow(db(), HrTable::perfCycles, performanceCycleToRow(c), c.id);
    cycle = std::move(c);
    return *cycle.id;
}

void PerformanceRepository::closePerformanceCycle(std::int64_t cycleId) {
    context_.requireRight("hr.employees");
    // One statement on its own, with no check that the cycle exists or is still open: closing it
    // twice leaves it closed, and an unknown id matches no row.
    db().execute("UPDATE hr_perf_cycles SET status = 'closed' WHERE id = ?", {cycleId});
}

StandardGoalsResult PerformanceRepository::addStandardGoals(std::int64_t cycleId, const std::vector<std::int64_t>& employeeIds,
                                                            const std::vector<PerformanceGoal>& goals) {
    context_.requireRight("hr.employees");
    requireOpenCycle(cycleId);
    double added = 0;
    for (const PerformanceGoal& g : goals) added += g.weight;
    // A set that is over the limit by itself is refused as a whole here, before the transaction
    // opens, instead of naming every employee as skipped.
    if (added > kGoalWeightLimit) throw ValidationError(std::string(kGoalWeightsOver));
    StandardGoalsResult result;
    db().transaction([&] {
        // Cleared inside the body so that the count and names come from a single run of it.
        result = {};
        for (const std::int64_t employee : employeeIds) {
            // An employee whose own goals and these would pass 100 is left out and named, never given a plan
            // that no review can weigh.
            const double own = queryDouble(db(), "SELECT COALESCE(SUM(weight), 0) FROM hr_perf_goals WHERE cycle_id = ? AND employee_id = ?",
                                           {cycleId, employee});
            if (own + added > kGoalWeightLimit) {
                const auto name = queryScalar(db(), "SELECT name FROM hr_employees WHERE id = ?", {employee});
                // An employee whose name isn't found is listed by id, so that the notice still
                // accounts for him.
                result.skipped.push_back(name ? name->toText() : std::to_string(employee));
                continue;
            }
            for (const PerformanceGoal& g : goals) {
                // Only title and weight are taken from the standard goal. The new rows carry no
                // score and so can't move a weighted mean, which is why refreshReviewScore isn't
                // called here.
                PerformanceGoal row{.cycle_id = cycleId, .employee_id = employee, .title = perfText(g.title), .weight = g.weight};
                const SqlStatement insert = buildInsertStatement("hr_perf_goals", performanceGoalToRow(row));
                db().execute(insert.sql, insert.args);
                ++result.inserted;
            }
        }
    });
    return result;
}

std::int64_t PerformanceRepository::saveGoal(PerformanceGoal& goal) {
    context_.requireRight("hr.employees");
    PerformanceGoal g = goal;
    requireOpenCycle(g.cycle_id);
    g.title = perfText(g.title);
    if (g.title.empty()) throw ValidationError(std::string(kGoalTitleRequired));
    if (g.weight < 0 || g.weight > 100) throw ValidationError(std::string(kGoalWeightRange));
    // An unset score is allowed, as goals are planned before they are scored; a 0 is not.
    if (g.score && (*g.score < 1 || *g.score > 5)) throw ValidationError(std::string(kGoalScoreRange));
    double total = g.weight;
    // The stored version of an edited goal is left out, since its new weight is already in the
    // total. Raising a goal from 30 to 40 beside others of 60 gives 100 and passes; counting the
    // old row too would give 130. A new goal has no id, so all stored ones count.
    for (const PerformanceGoal& other : listPerformanceGoals(g.cycle_id, g.employee_id))
        if (!(g.id && other.id == g.id)) total += other.weight;
    if (total > kGoalWeightLimit) throw ValidationError(std::string(kGoalWeightsOver) + " (" + formatNumberTrimmed(total) + ")");
    // The goal is written before the refresh because refreshReviewScore reads the goals back from
    // the table. Both share a transaction, so a failure in either leaves the goal and the draft
    // score as they were.
    db().transaction([&] {
        g.id = saveHrTableRow(db(), HrTable::perfGoals, performanceGoalToRow(g), g.id);
        refreshReviewScore(g.cycle_id, g.employee_id);
    });
    goal = std::move(g);
    return *goal.id;
}

void PerformanceRepository::deleteGoal(const PerformanceGoal& goal) {
    context_.requireRight("hr.employees");
    requireOpenCycle(goal.cycle_id);
    db().transaction([&] {
        // The delete goes by id alone, while the open-cycle check and the refresh use the cycle
        // and employee in the goal passed in, so these must match the stored row.
        db().execute("DELETE FROM hr_perf_goals WHERE id = ?", {goal.id.value_or(0)});
        refreshReviewScore(goal.cycle_id, goal.employee_id);
    });
}

// Makes no check of rights or of the cycle; saveGoal and deleteGoal do both before calling it. A
// missing review is created even at score 0, so saving a first unscored goal already starts a
// draft.
void PerformanceRepository::refreshReviewScore(std::int64_t cycleId, std::int64_t employeeId) {
    const double score = weightedGoalScore(listPerformanceGoals(cycleId, employeeId));
    const std::optional<PerformanceReview> review = findPerformanceReview(cycleId, employeeId);
    if (!review) {
        const PerformanceReview draft{.cycle_id = cycleId, .employee_id = employeeId, .score = score};
        const SqlStatement insert = buildInsertStatement("hr_perf_reviews", performanceReviewToRow(draft));
        db().execute(insert.sql, insert.args);
    } else if (review->status != "final") {
        // Only the score column is set, which keeps the reviewer and the texts already written in
        // the draft.
        db().execute("UPDATE hr_perf_reviews SET score = ? WHERE id = ?", {score, *review->id});
    }
}

void PerformanceRepository::saveReview(PerformanceReview& review, std::optional<std::int64_t> reviewerId, bool finalise) {
    context_.requireRight("hr.employees");
    PerformanceReview r = review;
    requireOpenCycle(r.cycle_id);
    const std::optional<PerformanceReview> existing = findPerformanceReview(r.cycle_id, r.employee_id);
    if (existing && existing->status == "final") throw ValidationError(std::string(kReviewFinal));
    // The score held by the caller is replaced, so a review always gets the mean of the goals
    // stored now.
    r.score = weightedGoalScore(listPerformanceGoals(r.cycle_id, r.employee_id));
    if (reviewerId) r.reviewer_id = reviewerId;
    if (finalise) {
        // A draft may be saved at 0, but a final review needs at least one scored goal with
        // weight.
        if (r.score == 0) throw ValidationError(std::string(kReviewNothingScored));
        r.status = "final";
        r.reviewed_at = context_.nowSeconds();
    }
    // The id comes from the stored review and not from the caller, so a review filled in without
    // an id still lands on the draft that refreshReviewScore created.
    r.id = saveHrTableRow(db(), HrTable::perfReviews, performanceReviewToRow(r), existing ? existing->id : std::nullopt);
    // Written after the row, so a failed save leaves no audit entry. The detail reads like "7 3.6
    // final" for cycle 7.
    context_.writeAudit("hr_perf_review", "hr_employee", r.employee_id,
                        std::to_string(r.cycle_id) + " " + scoreText(r.score) + " " + r.status);
    review = std::move(r);
}

// Goals and reviews are each read once for the whole cycle and joined in memory by employee id,
// which keeps it at three queries however many employees there are.
std::vector<CycleEmployeeSummary> PerformanceRepository::loadCycleEmployeeSummary(std::int64_t cycleId) {
    std::unordered_map<std::int64_t, std::pair<std::int64_t, double>> goals;
    for (const Row& row : db().query("SELECT employee_id, COUNT(*) AS n, COALESCE(SUM(weight), 0) AS w FROM hr_perf_goals "
                                     "WHERE cycle_id = ? GROUP BY employee_id", {cycleId}))
        goals[row.integer("employee_id")] = {row.integer("n"), row.number("w")};
    std::unordered_map<std::int64_t, PerformanceReview> reviews;
    for (const Row& row : db().query("SELECT * FROM hr_perf_reviews WHERE cycle_id = ?", {cycleId})) {
        PerformanceReview r = performanceReviewFromRow(row);
        reviews.insert_or_assign(r.employee_id, std::move(r));
    }
    std::vector<CycleEmployeeSummary> out;
    // This query decides who is listed: an employee who isn't active drops out even with goals or
    // a review, and an active one with neither stays, with zeros and an empty status.
    for (const Row& row : db().query("SELECT id, code, name FROM hr_employees WHERE status = 'active' ORDER BY code")) {
        CycleEmployeeSummary e{.employee_id = row.integer("id"), .code = row.text("code"), .name = row.text("name")};
        if (const auto g = goals.find(e.employee_id); g != goals.end()) std::tie(e.goal_count, e.goal_weight) = g->second;
        if (const auto r = reviews.find(e.employee_id); r != reviews.end()) {
            e.review_score = r->second.score;
            e.review_status = r->second.status;
        }
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace tesvar
