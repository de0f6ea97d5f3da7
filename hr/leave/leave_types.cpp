/*
 * Reads and saves the leave types and counts the days a leave of a given type takes. A save
 * settles the code first, then checks the record, and inserts or updates according to the id. The
 * count works on calendar days for its arithmetic and turns them back into text to compare them
 * with the stored holidays.
 */
#include "hr/leave/leave_types.h"

#include <chrono>
#include <utility>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/leave/leave_balance.h"

namespace tesvar {

namespace {

using namespace std::chrono;

// The zero padding makes text order the same as day order, which the holiday comparisons rely on:
// unpadded, "2024-3-05" would sort after "2024-12-01".
std::string leaveDayText(sys_days day) {
    const year_month_day d{day};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buffer;
}

// Text that cannot be normalised and text that names no calendar day end in the same error, which
// quotes what was typed.
sys_days requireLeaveDay(std::string_view text) {
    const std::optional<std::string> normal = normalizeDateText(text);
    const std::optional<year_month_day> day = normal ? isoCalendarDay(*normal) : std::nullopt;
    if (!day) throw ValidationError(invalidDateMessage(text));
    return sys_days{*day};
}

}  // namespace

LeaveTypeService::LeaveTypeService(HrContext context) : context_(std::move(context)) {}

std::vector<LeaveType> LeaveTypeService::listLeaveTypes() const {
    std::vector<LeaveType> out;
    for (const Row& row : db().query("SELECT * FROM hr_leave_types ORDER BY id")) out.push_back(leaveTypeFromRow(row));
    return out;
}

LeaveType LeaveTypeService::leaveTypeById(std::int64_t id) const {
    const Rows rows = db().query("SELECT * FROM hr_leave_types WHERE id = ?", {id});
    if (rows.empty()) throw ValidationError(std::string(kLeaveTypeMissing));
    return leaveTypeFromRow(rows.front());
}

std::int64_t LeaveTypeService::saveLeaveType(LeaveType& type) const {
    context_.requireRight("hr.leaves");
    const std::int64_t id = type.id;
    std::string code(utf8::trim(type.code));
    const std::string name(utf8::trim(type.name));
    if (id != 0) {
        // The code of a saved type is what requests, balances and the seeds know it by: it stays.
        code = leaveTypeById(id).code;
    }
    if (code.empty() || name.empty()) throw ValidationError(std::string(kLeaveTypeCodeNameRequired));
    // Written as a negated range so that NaN is refused as well, since every comparison with it is
    // false. 0 and 1 themselves pass.
    if (!(type.paid >= 0 && type.paid <= 1)) throw ValidationError(std::string(kLeaveTypePaidRange));
    // Leaving out the type's own id lets an existing type be saved again under its code.
    if (queryInt(db(), "SELECT COUNT(*) FROM hr_leave_types WHERE code = ? AND id <> ?", {code, id}) >= 1)
        throw ValidationError(std::string(kLeaveTypeCodeUsed) + type.code);
    // A type saved without a rule becomes "other", for which countLeaveDays takes off no holidays.
    const std::string rule = type.rule.empty() ? std::string("other") : type.rule;
    const ValueMap values = {{"code", code},         {"name", name},       {"name_en", type.name_en},
                             {"rule", rule},         {"days", type.days},  {"paid", type.paid},
                             {"is_active", static_cast<std::int64_t>(type.is_active ? 1 : 0)}};
    std::int64_t saved = id;
    if (id != 0) {
        const SqlStatement update = buildUpdateStatement("hr_leave_types", values, "id = ?", {id});
        db().execute(update.sql, update.args);
    } else {
        const SqlStatement insert = buildInsertStatement("hr_leave_types", values);
        saved = db().execute(insert.sql, insert.args);
        // With the id set on the record, saving the same record again updates this row instead of
        // inserting another.
        type.id = saved;
    }
    context_.writeAudit("hr_leave_type", "hr_leave_type", saved, code + " " + name);
    return saved;
}

double LeaveTypeService::countLeaveDays(std::int64_t typeId, std::string_view from, std::string_view to) const {
    const LeaveType type = leaveTypeById(typeId);
    const sys_days first = requireLeaveDay(from);
    const sys_days last = requireLeaveDay(to);
    // Both ends count: the 10th to the 12th is 2 + 1 = 3 days, and a single day is 1.
    const std::int64_t n = (last - first).count() + 1;
    if (n <= 0) return 0;
    if (type.rule != "annual" && type.rule != "monthly") return static_cast<double>(n);
    const std::string fromText = leaveDayText(first);
    const std::string toText = leaveDayText(last);
    std::vector<std::pair<std::string, std::string>> holidays;
    // Fetches each holiday that touches the range, even one that begins before it or ends after
    // it; hence the end of the leave is bound first.
    for (const Row& row : db().query("SELECT day_from, day_to FROM hr_holidays WHERE day_from <= ? AND day_to >= ?",
                                     {toText, fromText}))
        holidays.emplace_back(row.text("day_from"), row.text("day_to"));
    std::int64_t off = 0;
    // Goes day by day because holidays may overlap each other or stick out of the range. For the
    // 10th to the 14th with holidays 9–11 and 11–12, the days 10, 11 and 12 are off, so 5 - 3 = 2
    // are counted.
    for (sys_days day = first; day <= last; day += days{1}) {
        const std::string text = leaveDayText(day);
        for (const auto& [start, end] : holidays) {
            if (start <= text && text <= end) {
                ++off;
                break;
            }
        }
    }
    // Each day is taken off at most once, so the result cannot go below 0; a leave wholly inside
    // holidays counts 0.
    return static_cast<double>(n - off);
}

}  // namespace tesvar
