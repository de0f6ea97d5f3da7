/*
 * Stores the job grades and hands them out to employees. The repository methods that write test
 * hr.employees before they touch the database, and the pay range also depends on hr.salary. A save
 * works on a trimmed copy and checks it field by field. It then writes it through jobGradeToRow,
 * and the caller's grade changes only once all of that has succeeded. The ladder is a separate
 * read of active employees joined to their grade, which gradeHolders can count without another
 * query.
 */
#include <algorithm>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "hr/performance/performance_repository.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

std::string gradeText(std::string_view text) { return std::string(utf8::trim(text)); }

}  // namespace

JobGrade jobGradeFromRow(const Row& row) {
    JobGrade g;
    g.id = optionalId(row["id"]);
    g.code = row.text("code");
    g.name = row.text("name");
    g.level = row.integer("level");
    g.min_salary = row.number("min_salary");
    g.max_salary = row.number("max_salary");
    g.notes = row.optionalText("notes");
    // Exactly 1 counts as active; any other stored number reads as inactive.
    g.is_active = row.integer("is_active") == 1;
    return g;
}

// The id is left out because saveHrTableRow takes it separately. Notes made of blanks alone are
// stored as no notes.
ValueMap jobGradeToRow(const JobGrade& g) {
    std::optional<std::string> notes;
    if (g.notes && !utf8::trim(*g.notes).empty()) notes = gradeText(*g.notes);
    return {{"code", gradeText(g.code)},     {"name", gradeText(g.name)},         {"level", g.level},
            {"min_salary", g.min_salary},    {"max_salary", g.max_salary},        {"notes", notes},
            {"is_active", std::int64_t{g.is_active ? 1 : 0}}};
}

// Starting from 0 gives the first grade level 1. Gaps are not filled: levels 1, 2 and 5 propose 6.
std::int64_t proposedGradeLevel(const std::vector<JobGrade>& grades) {
    std::int64_t top = 0;
    for (const JobGrade& g : grades) top = std::max(top, g.level);
    return top + 1;
}

// Counts within the ladder it is given. A ladder from listGradeLadder holds active employees only,
// so a grade counted as 0 here can still be refused by deleteGrade, which looks at employees of
// every status.
std::int64_t gradeHolders(const std::vector<GradeLadderRow>& ladder, std::int64_t gradeId) {
    return std::count_if(ladder.begin(), ladder.end(), [&](const GradeLadderRow& r) { return r.grade_id == gradeId; });
}

std::vector<JobGrade> PerformanceRepository::listGrades() {
    std::vector<JobGrade> out;
    for (const Row& row : db().query("SELECT * FROM hr_grades ORDER BY level, code")) out.push_back(jobGradeFromRow(row));
    return out;
}

std::int64_t PerformanceRepository::saveGrade(JobGrade& grade) {
    context_.requireRight("hr.employees");
    JobGrade g = grade;
    g.code = gradeText(g.code);
    g.name = gradeText(g.name);
    // An id of 0 means a new grade, just like no id. This is fixed before the save, because g.id
    // is filled by the time the audit entry is written.
    const bool isNew = !g.id || *g.id == 0;
    if (!context_.allowed("hr.salary")) {
        // A user who may not see pay cannot change a range he was never shown.
        g.min_salary = g.max_salary = 0;
        // The range comes from the stored row, so whatever the caller passed in has no effect; a
        // new grade starts at 0 to 0.
        if (!isNew)
            for (const Row& row : db().query("SELECT min_salary, max_salary FROM hr_grades WHERE id = ?", {*g.id})) {
                g.min_salary = row.number("min_salary");
                g.max_salary = row.number("max_salary");
            }
    }
    if (g.code.empty() || g.name.empty()) throw ValidationError(std::string(kGradeCodeNameRequired));
    if (g.level < 1) throw ValidationError(std::string(kGradeLevelTooLow));
    if (g.min_salary < 0 || g.max_salary < 0) throw ValidationError(std::string(kGradeNegativePay));
    // A maximum of 0 means no upper limit: 5000 to 0 passes, while 5000 to 4000 is refused.
    if (g.max_salary > 0 && g.min_salary > g.max_salary) throw ValidationError(std::string(kGradeMinAboveMax));
    // The grade's own id is excluded, so saving it again under an unchanged code is not a
    // duplicate. The compared code is already trimmed.
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_grades WHERE code = ? AND id <> ?", {g.code, g.id.value_or(0)}) > 0)
        throw ValidationError(std::string(kGradeCodeUsed) + g.code);
    g.id = saveHrTableRow(db(), HrTable::grades, jobGradeToRow(g), g.id);
    context_.writeAudit(isNew ? "create" : "update", "hr_grade", g.id, g.code + " " + g.name);
    grade = std::move(g);
    return *grade.id;
}

void PerformanceRepository::deleteGrade(std::int64_t id) {
    context_.requireRight("hr.employees");
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_employees WHERE grade_id = ?", {id}) > 0) throw ValidationError(std::string(kGradeHeld));
    db().execute("DELETE FROM hr_grades WHERE id = ?", {id});
}

// An empty list ends after the right check, with nothing written and no audit entry. Without a
// grade id the employees are taken off their grade. The audit text gives the count and the target,
// such as "3 → 7" or "3 → null".
void PerformanceRepository::assignGrade(const std::vector<std::int64_t>& employeeIds, std::optional<std::int64_t> gradeId) {
    context_.requireRight("hr.employees");
    if (employeeIds.empty()) return;
    std::vector<SqlStatement> statements;
    statements.reserve(employeeIds.size());
    const Value grade = gradeId ? Value(*gradeId) : Value();
    for (const std::int64_t id : employeeIds) statements.emplace_back("UPDATE hr_employees SET grade_id = ? WHERE id = ?", Args{grade, id});
    db().batch(statements);
    context_.writeAudit("hr_grade_set", "", std::nullopt,
                        std::to_string(employeeIds.size()) + " → " + (gradeId ? std::to_string(*gradeId) : std::string("null")));
}

// The left joins keep employees who have no grade, job or department. The CASE puts those without
// a grade last; the others run from the highest level down, then by code.
std::vector<GradeLadderRow> PerformanceRepository::listGradeLadder() {
    std::vector<GradeLadderRow> out;
    for (const Row& row : db().query(
             "SELECT e.id, e.code, e.name, e.grade_id, g.name AS grade_name, COALESCE(g.level, 0) AS grade_level, "
             "j.name AS job_name, d.name AS department_name FROM hr_employees e "
             "LEFT JOIN hr_grades g ON g.id = e.grade_id LEFT JOIN hr_jobs j ON j.id = e.job_id "
             "LEFT JOIN hr_departments d ON d.id = e.department_id WHERE e.status = 'active' "
             "ORDER BY CASE WHEN g.id IS NULL THEN 1 ELSE 0 END, COALESCE(g.level, 0) DESC, e.code")) {
        GradeLadderRow r;
        r.employee_id = row.integer("id");
        r.employee_code = row.text("code");
        r.employee_name = row.text("name");
        // An id whose grade row does not exist brings no name from the join. Such an employee is
        // treated as having no grade, which matches his place at the end of the order.
        if (!row["grade_name"].isNull()) r.grade_id = optionalId(row["grade_id"]);
        r.grade_name = row.optionalText("grade_name");
        r.grade_level = row.integer("grade_level");
        r.job_name = row.optionalText("job_name");
        r.department_name = row.optionalText("department_name");
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace tesvar
