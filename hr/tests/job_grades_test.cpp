// Job grades on a real company file: the proposed level, the range and code checks (each refusal leaving the
// file as it was), the range kept for a user without the pay right, the delete refused while anyone (ended
// too) holds the grade, the assignment batch with its audit, and the ladder's order and holders counted by
// grade id, so two grades of one name keep their own counts.
#include <gtest/gtest.h>

#include <functional>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_repository.h"
#include "hr/testing/hr_fixture.h"

namespace tesvar {
namespace {

using testing::HrCompany;

std::string gradeRefusal(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

JobGrade grade(const char* code, const char* name, std::int64_t level, double min = 0, double max = 0) {
    return JobGrade{.code = code, .name = name, .level = level, .min_salary = min, .max_salary = max};
}

TEST(JobGrades, TheProposedLevel) {
    EXPECT_EQ(proposedGradeLevel({}), 1);
    EXPECT_EQ(proposedGradeLevel({grade("A", "أ", 3), grade("B", "ب", 7)}), 8);
}

TEST(JobGrades, TheChecksRefuseWithoutWriting) {
    HrCompany s;
    PerformanceRepository repo(s.context());
    JobGrade stored = grade("G5", "أخصائي", 5, 4000, 9000);
    repo.saveGrade(stored);
    struct Case {
        JobGrade grade;
        std::string message;
    };
    const Case cases[] = {
        {grade(" ", "اسم", 1), std::string(kGradeCodeNameRequired)},
        {grade("G1", "  ", 1), std::string(kGradeCodeNameRequired)},
        {grade("G1", "أولى", 0), std::string(kGradeLevelTooLow)},
        {grade("G1", "أولى", 1, -1), std::string(kGradeNegativePay)},
        {grade("G1", "أولى", 1, 5000, 4000), std::string(kGradeMinAboveMax)},
        {grade(" G5 ", "أخرى", 2), std::string(kGradeCodeUsed) + "G5"},
    };
    for (const Case& c : cases) {
        const std::string before = s.dump();
        JobGrade g = c.grade;
        EXPECT_EQ(gradeRefusal([&] { repo.saveGrade(g); }), c.message) << c.grade.code;
        EXPECT_EQ(s.dump(), before) << c.grade.code;
    }
    // No upper bound takes any minimum; a grade saved under its own code is accepted.
    JobGrade open = grade("G6", "أول", 6, 5000, 0);
    EXPECT_NO_THROW(repo.saveGrade(open));
    stored.name = "أخصائي أول";
    EXPECT_EQ(repo.saveGrade(stored), *stored.id);
    EXPECT_EQ(s.count("audit_log", "entity = 'hr_grade' AND action = 'update' AND details = 'G5 أخصائي أول'"), 1);
    // Without the pay right the stored range stays.
    PerformanceRepository clerk(s.context(std::set<std::string>{"hr.view", "hr.employees"}));
    JobGrade seen = stored;
    seen.min_salary = seen.max_salary = 0;
    clerk.saveGrade(seen);
    EXPECT_EQ(seen.max_salary, 9000);
    EXPECT_EQ(s.count("hr_grades", "code = 'G5' AND min_salary = 4000 AND max_salary = 9000"), 1);
    PerformanceRepository viewer(s.context(std::set<std::string>{"hr.view"}));
    EXPECT_FALSE(gradeRefusal([&] { viewer.saveGrade(seen); }).empty());
}

TEST(JobGrades, DeleteAssignAndTheLadder) {
    HrCompany s;
    PerformanceRepository repo(s.context());
    const std::int64_t a = s.addEmployee({.code = "1", .name = "سالم"});
    const std::int64_t b = s.addEmployee({.code = "2", .name = "هدى"});
    const std::int64_t c = s.addEmployee({.code = "3", .name = "ماجد"});
    const std::int64_t gone = s.addEmployee({.code = "4", .name = "فهد", .status = "ended"});
    JobGrade high = grade("G3", "أخصائي", 3), low = grade("G1", "أخصائي", 1), spare = grade("G9", "احتياط", 9);
    repo.saveGrade(high);
    repo.saveGrade(low);
    repo.saveGrade(spare);
    repo.assignGrade({a, b}, high.id);
    repo.assignGrade({c}, low.id);
    repo.assignGrade({gone}, spare.id);
    EXPECT_EQ(s.count("audit_log", "action = 'hr_grade_set' AND details = '2 → " + std::to_string(*high.id) + "'"), 1);
    const std::vector<GradeLadderRow> ladder = repo.listGradeLadder();
    std::vector<std::string> order;
    for (const GradeLadderRow& r : ladder) order.push_back(r.employee_code + ":" + std::to_string(r.grade_level));
    EXPECT_EQ(order, (std::vector<std::string>{"1:3", "2:3", "3:1"}));
    EXPECT_EQ(gradeHolders(ladder, *high.id), 2);
    EXPECT_EQ(gradeHolders(ladder, *low.id), 1);
    // Held by an ended employee only: still refused.
    std::string before = s.dump();
    EXPECT_EQ(gradeRefusal([&] { repo.deleteGrade(*spare.id); }), kGradeHeld);
    EXPECT_EQ(s.dump(), before);
    // The empty choice clears the grade: the employee goes last with no grade.
    repo.assignGrade({a}, std::nullopt);
    EXPECT_EQ(s.count("audit_log", "action = 'hr_grade_set' AND details = '1 → null'"), 1);
    const std::vector<GradeLadderRow> after = repo.listGradeLadder();
    EXPECT_EQ(after.back().employee_code, "1");
    EXPECT_FALSE(after.back().grade_id);
    repo.assignGrade({gone}, std::nullopt);
    repo.deleteGrade(*spare.id);
    EXPECT_EQ(s.count("hr_grades"), 2);
    std::vector<std::string> codes;
    for (const JobGrade& g : repo.listGrades()) codes.push_back(g.code);
    EXPECT_EQ(codes, (std::vector<std::string>{"G1", "G3"}));
}

}  // namespace
}  // namespace tesvar
