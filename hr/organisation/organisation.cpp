/*
 * Reads, checks, saves and deletes the departments and jobs of the company, and hands out their
 * running codes. Rows become records through the FromRow functions and go back through the ToMap
 * functions, with the id passed apart from the map. A save with a blank code goes through
 * saveWithNextCode, which draws the code and calls the ordinary save in one transaction, so
 * numbering, uniqueness check and write succeed or fail together. Each writing method tests
 * hr.settings first and does its checks in the same transaction as the change they guard.
 */
#include "hr/organisation/organisation.h"

#include <set>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/document_numbering.h"
#include "hr/records/employee.h"
#include "hr/repository/hr_repository.h"

namespace tesvar {

namespace {

Value orgFlag(bool on) { return Value(std::int64_t{on ? 1 : 0}); }
// A NULL flag counts as active, unlike saudi_only, where NULL reads as false.
bool orgActiveFlag(const Value& cell) { return cell.isNull() || toBoolOrFalse(cell); }
std::string orgTrimmed(std::string_view text) { return std::string(utf8::trim(text)); }

std::optional<std::string> orgTrimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string t = orgTrimmed(*text);
    if (t.empty()) return std::nullopt;
    return t;
}

// An id of 0 stands for no choice and becomes empty, so that no reference to a record 0 is
// written.
std::optional<std::int64_t> orgIdOrNone(const std::optional<std::int64_t>& id) {
    return id && *id != 0 ? id : std::nullopt;
}

// Columns are read by position: the query must select the id first and the count second.
std::map<std::int64_t, std::int64_t> orgCountsOf(DataGateway& db, std::string_view sql) {
    std::map<std::int64_t, std::int64_t> counts;
    for (const Row& row : db.query(sql)) counts[toIntOrZero(row[std::size_t{0}])] = toIntOrZero(row[std::size_t{1}]);
    return counts;
}

}  // namespace

Job jobFromRow(const Row& row) {
    Job job;
    job.id = optionalId(row["id"]);
    // A NULL code or name becomes an empty text, while the optional fields below keep a missing
    // value as none.
    job.code = row["code"].isNull() ? "" : row.text("code");
    job.name = row["name"].isNull() ? "" : row.text("name");
    job.name_en = optionalTrimmedText(row["name_en"]);
    job.occupation = optionalTrimmedText(row["occupation"]);
    job.department_id = optionalId(row["department_id"]);
    job.headcount = row.integer("headcount");
    job.saudi_only = toBoolOrFalse(row["saudi_only"]);
    job.is_active = orgActiveFlag(row["is_active"]);
    return job;
}

// The id is not in the map; saveJob hands it to saveHrTableRow separately.
ValueMap jobToMap(const Job& job) {
    return {{"code", job.code},
            {"name", job.name},
            {"name_en", job.name_en},
            {"occupation", job.occupation},
            {"department_id", orgIdOrNone(job.department_id)},
            {"headcount", job.headcount},
            {"saudi_only", orgFlag(job.saudi_only)},
            {"is_active", orgFlag(job.is_active)}};
}

Department departmentFromRow(const Row& row) {
    Department d;
    d.id = optionalId(row["id"]);
    d.code = row["code"].isNull() ? "" : row.text("code");
    d.name = row["name"].isNull() ? "" : row.text("name");
    d.name_en = optionalTrimmedText(row["name_en"]);
    d.parent_id = optionalId(row["parent_id"]);
    d.manager_id = optionalId(row["manager_id"]);
    d.cost_center_id = optionalId(row["cost_center_id"]);
    d.branch_id = optionalId(row["branch_id"]);
    d.is_active = orgActiveFlag(row["is_active"]);
    return d;
}

ValueMap departmentToMap(const Department& d) {
    return {{"code", d.code},
            {"name", d.name},
            {"name_en", d.name_en},
            {"parent_id", orgIdOrNone(d.parent_id)},
            {"manager_id", orgIdOrNone(d.manager_id)},
            {"cost_center_id", orgIdOrNone(d.cost_center_id)},
            {"branch_id", orgIdOrNone(d.branch_id)},
            {"is_active", orgFlag(d.is_active)}};
}

// Walks up from the department and puts each parent's name in front: for C under B under A the
// path grows from "C" to "B › C" to "A › B › C". A parent that is not in the list ends the walk,
// and the path starts at the last name found. The map points into the given list, so it is good
// only within this call.
std::string departmentPath(const std::vector<Department>& departments, const Department& department) {
    std::map<std::int64_t, const Department*> byId;
    for (const Department& d : departments)
        if (d.id) byId[*d.id] = &d;
    std::string path = department.name;
    std::set<std::int64_t> visited;
    // With its own id already visited, a department stored as its own parent gives just its name;
    // the set likewise ends the walk on a longer loop.
    if (department.id) visited.insert(*department.id);
    std::optional<std::int64_t> parent = department.parent_id;
    while (parent && !visited.count(*parent)) {
        const auto it = byId.find(*parent);
        if (it == byId.end()) break;
        visited.insert(*parent);
        path = it->second->name + " › " + path;
        parent = it->second->parent_id;
    }
    return path;
}

// A headcount of 0 shows a dash for both the headcount and the vacancy. The vacancy may be
// negative: 5 places with 7 occupied give -2 and mark the job as overstaffed.
JobStaffing jobStaffing(const Job& job, std::int64_t occupied) {
    JobStaffing s;
    s.headcount = job.headcount == 0 ? "—" : std::to_string(job.headcount);
    s.vacancy = job.headcount == 0 ? "—" : std::to_string(job.headcount - occupied);
    s.overstaffed = occupied > job.headcount;
    return s;
}

OrganisationService::OrganisationService(HrContext context) : context_(std::move(context)) {
    if (!context_.gateway) throw DbException(kNoDatabaseMessage);
}

std::vector<Department> OrganisationService::listDepartments() {
    std::vector<Department> out;
    for (const Row& row : db().query("SELECT * FROM hr_departments ORDER BY code")) out.push_back(departmentFromRow(row));
    return out;
}

std::vector<Job> OrganisationService::listJobs() {
    std::vector<Job> out;
    for (const Row& row : db().query("SELECT * FROM hr_jobs ORDER BY code")) out.push_back(jobFromRow(row));
    return out;
}

// A job without active employees has no key in the result, so a caller must read a missing key as
// zero.
std::map<std::int64_t, std::int64_t> OrganisationService::activeHeadcountByJob() {
    return orgCountsOf(db(), "SELECT job_id, COUNT(*) AS n FROM hr_employees WHERE status = 'active' AND job_id IS NOT NULL "
                          "GROUP BY job_id");
}

std::map<std::int64_t, std::int64_t> OrganisationService::activeHeadcountByDepartment() {
    return orgCountsOf(db(), "SELECT department_id, COUNT(*) AS n FROM hr_employees WHERE status = 'active' "
                          "AND department_id IS NOT NULL GROUP BY department_id");
}

// Takes the largest number in use plus one, so gaps are not filled: 01, 05 and a code that is not
// a number give 06. Jobs are padded to three digits and departments to two.
std::string OrganisationService::nextHrCode(bool jobs) {
    const std::string table = jobs ? "hr_jobs" : "hr_departments";
    const std::size_t width = jobs ? 3 : 2;
    // The width is a minimum, not a limit: for departments 7 becomes 07, and 100 stays 100.
    const auto padded = [width](std::int64_t n) {
        std::string code = std::to_string(n);
        if (code.size() < width) code.insert(0, width - code.size(), '0');
        return code;
    };
    std::int64_t largest = 0;
    // A device working apart from the others cannot see the codes they give meanwhile: its codes carry its
    // own part («0002-01») and count among its own, which are all on its copy. Online, inside a save, the
    // codes read are the save's condition: a device that gave the same code meanwhile makes it draw again.
    const std::string apartPart = apartNumberPart(db());
    if (!apartPart.empty()) {
        const auto size = static_cast<std::int64_t>(apartPart.size());
        // substr counts from 1, so for the five characters of "0002-" the number begins at 6: the
        // code 0002-07 yields 07 and the next code is 0002-08. Codes without this device's part
        // are left out.
        for (const Row& row : db().query("SELECT substr(code, ?) AS n FROM " + table + " WHERE substr(code, 1, ?) = ?",
                                         {size + 1, size, apartPart})) {
            const std::optional<std::int64_t> value = parseIntOrNull(row.text("n"));
            if (value && *value > largest) largest = *value;
        }
        return apartPart + padded(largest + 1);
    }
    const OnceOnlyAct act{table, Value(), jobs ? "رمز وظيفة أُعطي مرتين" : "رمز إدارة أُعطي مرتين"};
    for (const Row& row : queryCondition(db(), "SELECT code FROM " + table, {}, act)) {
        // A code that does not read as a number is passed over and does not stop the numbering.
        const std::optional<std::int64_t> value = parseIntOrNull(row[std::size_t{0}].toText());
        if (value && *value > largest) largest = *value;
    }
    return padded(largest + 1);
}

namespace {

// Saves a new record with a blank code under the next code, drawn inside the save; any other record as it is.
// A save whose condition changed runs once more from the record as given: the run before it was not applied.
template <class Record, class Save>
std::int64_t saveWithNextCode(DataGateway& db, Record& record, bool jobs, OrganisationService& org, Save save) {
    // A stored record, or one with a code of its own, skips the drawing and goes straight to the
    // ordinary save.
    if ((record.id && *record.id != 0) || !orgTrimmed(record.code).empty()) return save(record);
    const Record given = record;
    Record drawn = given;
    // A checked commit: the codes read and the uniqueness check rest on one view of the company, so a code
    // another device gave meanwhile makes the whole save run again on fresh data rather than fail its own check.
    const std::int64_t id = db.transaction(
        [&] {
            // Each run must start from the record as given. The save writes the new id and the
            // trimmed fields back into drawn, so without this line a second run would carry an id
            // from a run that was not applied.
            drawn = given;
            drawn.code = org.nextHrCode(jobs);
            return save(drawn);
        },
        [] {});
    // The caller's record changes only once the transaction has succeeded; after an exception it
    // is still as given.
    record = drawn;
    return id;
}

}  // namespace

// The right is tested before the transaction opens, so a refused user draws no code; saveJob tests
// it again inside.
std::int64_t OrganisationService::saveJobWithNextCode(Job& job) {
    context_.requireRight("hr.settings");
    return saveWithNextCode(db(), job, true, *this, [this](Job& j) { return saveJob(j); });
}

std::int64_t OrganisationService::saveDepartmentWithNextCode(Department& department) {
    context_.requireRight("hr.settings");
    return saveWithNextCode(db(), department, false, *this, [this](Department& d) { return saveDepartment(d); });
}

// Works on a copy that is trimmed, checked and stored, and hands it back with its id only at the
// end, so a refusal leaves the caller's job untouched. A code or name made only of spaces counts
// as missing.
std::int64_t OrganisationService::saveJob(Job& job) {
    context_.requireRight("hr.settings");
    Job j = job;
    j.code = orgTrimmed(j.code);
    j.name = orgTrimmed(j.name);
    j.name_en = orgTrimmedOrNone(j.name_en);
    j.occupation = orgTrimmedOrNone(j.occupation);
    if (j.code.empty() || j.name.empty()) throw ValidationError(std::string(kJobCodeAndNameRequired));
    // An id of 0 is taken as a new record, the same as no id.
    const std::optional<std::int64_t> givenId = orgIdOrNone(j.id);
    HrRepository repository(context_);
    const std::int64_t id = db().transaction([&] {
        // Checked in the transaction of the write, so the check and the saved row belong to one
        // unit.
        repository.ensureUniqueCode(HrTable::jobs, j.code, givenId, kJobCodeUsed);
        return saveHrTableRow(db(), HrTable::jobs, jobToMap(j), givenId);
    });
    j.id = id;
    job = j;
    return id;
}

std::int64_t OrganisationService::saveDepartment(Department& department) {
    context_.requireRight("hr.settings");
    Department d = department;
    d.code = orgTrimmed(d.code);
    d.name = orgTrimmed(d.name);
    d.name_en = orgTrimmedOrNone(d.name_en);
    d.parent_id = orgIdOrNone(d.parent_id);
    if (d.code.empty() || d.name.empty()) throw ValidationError(std::string(kDepartmentCodeAndNameRequired));
    const std::optional<std::int64_t> givenId = orgIdOrNone(d.id);
    HrRepository repository(context_);
    const std::int64_t id = db().transaction([&] {
        repository.ensureUniqueCode(HrTable::departments, d.code, givenId, kDepartmentCodeUsed);
        // Only a stored department can close a loop, since nothing can lie below a new one yet.
        if (givenId) {
            std::set<std::int64_t> met;
            std::int64_t at = d.parent_id.value_or(0);
            // Climbs from the chosen parent. To put department 3 under 5 when 5 already lies under
            // 3, it reads 5, then 3, and refuses; choosing the department itself is refused at the
            // first step. The set ends the climb if the stored parents above already form a loop
            // without this department.
            while (at != 0 && met.insert(at).second) {
                if (at == *givenId) throw ValidationError(std::string(kDepartmentLoop));
                at = queryInt(db(), "SELECT COALESCE(parent_id, 0) FROM hr_departments WHERE id = ?", {at});
            }
        }
        return saveHrTableRow(db(), HrTable::departments, departmentToMap(d), givenId);
    });
    d.id = id;
    department = d;
    return id;
}

// Employees of whatever status block the deletion, not just the active ones counted for the
// headcount, so a job shown with 0 occupied can still be refused. An id that is not stored deletes
// nothing and raises no error.
void OrganisationService::deleteJob(std::int64_t id) {
    context_.requireRight("hr.settings");
    db().transaction([&] {
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_employees WHERE job_id = ?", {id}) > 0)
            throw ValidationError(std::string(kJobHasEmployees));
        db().execute("DELETE FROM hr_jobs WHERE id = ?", {id});
    });
}

void OrganisationService::deleteDepartment(std::int64_t id) {
    context_.requireRight("hr.settings");
    db().transaction([&] {
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_employees WHERE department_id = ?", {id}) > 0)
            throw ValidationError(std::string(kDepartmentHasEmployees));
        // Looking at direct children is enough, because any deeper department hangs below one of
        // them. Deleting the parent would leave their parent_id pointing to a missing row.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_departments WHERE parent_id = ?", {id}) > 0)
            throw ValidationError(std::string(kDepartmentHasChildren));
        db().execute("DELETE FROM hr_departments WHERE id = ?", {id});
    });
}

}  // namespace tesvar
