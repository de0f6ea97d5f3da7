/*
 * Works out annual leave balances from the database and records the manual corrections to them.
 * Accrued days come from pure date arithmetic over the join date, while adjustments and taken days
 * are SQL sums for the single leave type that annualTypeId picks. The single-employee and
 * whole-staff balances follow the same path: settle the as-of date as text, accrue from join date
 * and contract, then add the two sums. Opening balances are stored as ordinary adjustments holding
 * the gap between the typed days and the accrued ones, so both writing and shifting them reuse the
 * accrual function. Dates are compared as "yyyy-MM-dd" text in SQL, which works because that form
 * sorts in calendar order.
 */
#include "hr/leave/leave_balance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"

namespace tesvar {

namespace {

using namespace std::chrono;

// If several types carry the annual rule, the lowest id wins, so balances, adjustments and opening
// balances here all settle on the same type.
constexpr std::string_view kAnnualTypeSql = "SELECT id FROM hr_leave_types WHERE rule = 'annual' ORDER BY id LIMIT 1";

double roundBalance(double value) { return roundTo(value, 2); }

}  // namespace

// Anything after the tenth character is ignored, so a timestamp such as "2024-03-05 14:00" reads
// as 5 March 2024. The digits are checked one by one, which rejects signs and spaces that a number
// parser might let through.
std::optional<year_month_day> isoCalendarDay(std::string_view text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) {
            const char c = text[starts[p] + i];
            if (c < '0' || c > '9') return std::nullopt;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    // The digits alone do not make a date: "2023-02-29" gets this far and is turned away by ok(),
    // which knows month lengths and leap years.
    const year_month_day day{year{parts[0]}, month{static_cast<unsigned>(parts[1])}, std::chrono::day{static_cast<unsigned>(parts[2])}};
    if (!day.ok()) return std::nullopt;
    return day;
}

namespace {

std::optional<year_month_day> balanceIsoDay(std::string_view text) { return isoCalendarDay(text); }

// A stored or typed date in any form the system reads, as a calendar date; none when it is not one.
std::optional<year_month_day> readBalanceDay(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::optional<std::string> normal = normalizeDateText(std::string_view(*text));
    if (!normal) return std::nullopt;
    return balanceIsoDay(*normal);
}

// The zero padding matters: the result is bound into SQL and compared as text, where "2024-6-5"
// would sort after "2024-12-01".
std::string balanceDayText(year_month_day day) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

// The as-of date of a balance: today when none; ValidationError when the text is not a date.
std::string balanceAsOf(const HrContext& context, const std::optional<std::string>& date) {
    // Today's text is passed on without parsing, and the balance methods dereference the day
    // parsed from it, so it has to begin with a real "yyyy-MM-dd" date.
    if (!date) return context.today();
    const std::optional<year_month_day> day = readBalanceDay(date);
    if (!day) throw ValidationError(invalidDateMessage(*date));
    return balanceDayText(*day);
}

double yearlyEntitlement(const LooseValue& contractDays) { return yearlyLeaveEntitlement(toIntOrZero(contractDays)); }

// The approved days of the annual type as SQL over hr_leaves: every approved leave, or each clipped to the days
// from its first day up to the date, never more than its counted days. The date is bound three times, first.
std::string takenExpression(LeaveTakenCount taken) {
    // Example for the clipped form: a leave from 28 June to 5 July with 8 counted days, seen on 30
    // June, has not ended, so it gives MIN(8, 2 + 1) = 3. From 5 July on it gives the full 8, and
    // before 28 June it gives 0. The + 1 counts the first day itself.
    if (taken == LeaveTakenCount::AllApproved) return "SUM(days)";
    return "SUM(CASE WHEN substr(to_date, 1, 10) <= ? THEN days WHEN substr(from_date, 1, 10) > ? THEN 0 "
           "ELSE MIN(days, julianday(?) - julianday(substr(from_date, 1, 10)) + 1) END)";
}

// The clipped expression stands in the SELECT list, ahead of the WHERE placeholders, so its three
// dates must come before the caller's arguments. The unclipped sum has no placeholder and takes
// the arguments unchanged.
Args takenArgs(LeaveTakenCount taken, const std::string& asOf, Args rest) {
    if (taken == LeaveTakenCount::UpToDate) rest.insert(rest.begin(), {Value(asOf), Value(asOf), Value(asOf)});
    return rest;
}

}  // namespace

// The result is not held at zero: more leave taken than earned shows as a negative balance.
double annualLeaveBalanceRemaining(const AnnualLeaveBalance& balance) {
    return roundBalance(balance.accrued + balance.adjustments - balance.taken);
}

// Example: joined 15 January 2024 at 21 days a year. On 13 February nothing is earned yet; on 14
// February the first month is complete and gives 21 / 12 = 1.75.
double accruedAnnualLeaveDays(year_month_day join, year_month_day asOf, double yearlyDays) {
    const sys_days start{join};
    // The as-of day counts as served, so a month ending on the following day is already complete.
    const sys_days limit = sys_days{asOf} + days{1};
    if (sys_days{asOf} < start) return 0;
    const double early = std::max(yearlyDays, 21.0) / 12.0;
    const double later = std::max(yearlyDays, 30.0) / 12.0;
    const year_month joinMonth = join.year() / join.month();
    double sum = 0;
    for (int k = 1;; ++k) {
        // The same day of the month k months on; sys_days of a day the month lacks counts on into the next.
        const year_month endMonth = joinMonth + months{k};
        // Each end is counted from the join month rather than from the previous end, so a roll
        // forward does not carry over: from 31 January 2023 the ends are 3 March, 31 March, 1 May.
        // They keep increasing, which is why the loop may stop at the first one past the limit.
        const sys_days end{year_month_day{endMonth.year(), endMonth.month(), join.day()}};
        if (end > limit) break;
        // At 21 yearly days, 60 months give 60 × 1.75 = 105, and month 61 adds 30 / 12 = 2.5. The
        // higher rate applies from that month on and does not reach back.
        sum += k <= 60 ? early : later;
    }
    // Rounding each month instead would drift: at 22 days a year three months earn 5.5, but three
    // rounded months of 1.83 would give 5.49.
    return roundBalance(sum);
}

LeaveBalanceService::LeaveBalanceService(HrContext context) : context_(std::move(context)) {}

// An empty result is not an error here; the balance methods then leave adjustments and taken days
// at zero, while saveOpeningBalance refuses to go on.
std::optional<std::int64_t> LeaveBalanceService::annualTypeId() const {
    const Rows rows = db().query(std::string(kAnnualTypeSql));
    if (rows.empty()) return std::nullopt;
    return rows.front().integer("id");
}

// The counting choice affects approved leave alone: adjustments are cut off at the date in both
// modes, and accrual stops there too.
AnnualLeaveBalance LeaveBalanceService::annualLeaveEntitlement(std::int64_t employeeId,
                                                               const std::optional<std::string>& date,
                                                               LeaveTakenCount taken) const {
    const std::string asOf = balanceAsOf(context_, date);
    AnnualLeaveBalance balance;

    const Rows join = db().query("SELECT join_date FROM hr_employees WHERE id = ?", {employeeId});
    const std::optional<year_month_day> joinDay = join.empty() ? std::nullopt : readBalanceDay(join.front().optionalText("join_date"));
    if (joinDay) {
        const Rows contract = db().query(
            "SELECT leave_days FROM hr_contracts WHERE employee_id = ? AND status = 'active' ORDER BY start_date DESC LIMIT 1",
            {employeeId});
        // One yearly figure, from the active contract with the latest start, is applied to all
        // months since joining; earlier contracts do not split the accrual.
        const double yearly = contract.empty() ? 21.0 : yearlyEntitlement(contract.front()["leave_days"]);
        balance.accrued = accruedAnnualLeaveDays(*joinDay, *balanceIsoDay(asOf), yearly);
    }

    const std::optional<std::int64_t> type = annualTypeId();
    // The accrued days are already set and are returned even without an annual type.
    if (!type) return balance;
    const Rows adjust = db().query(
        "SELECT SUM(days) AS d FROM hr_leave_adjust WHERE employee_id = ? AND type_id = ? AND day <= ?",
        {employeeId, *type, asOf});
    balance.adjustments = adjust.empty() ? 0 : adjust.front().number("d");
    const Rows takenRows = db().query(
        "SELECT " + takenExpression(taken) +
            " AS d FROM hr_leaves WHERE employee_id = ? AND type_id = ? AND status = 'approved'",
        takenArgs(taken, asOf, {employeeId, *type}));
    balance.taken = takenRows.empty() ? 0 : takenRows.front().number("d");
    return balance;
}

// Gathers the same figures as annualLeaveEntitlement, but reads each table once and matches the
// rows in memory. The vectors out and joins run in step by index, and the map leads from employee
// id to that index.
std::vector<EmployeeLeaveBalance> LeaveBalanceService::activeEmployeesBrief(const std::optional<std::string>& date) const {
    const std::string asOf = balanceAsOf(context_, date);
    const year_month_day asOfDay = *balanceIsoDay(asOf);
    std::vector<EmployeeLeaveBalance> out;
    std::vector<std::optional<year_month_day>> joins;
    std::map<std::int64_t, std::size_t> at;
    for (const Row& row : db().query("SELECT id, code, name, join_date FROM hr_employees WHERE status = 'active' ORDER BY code")) {
        EmployeeLeaveBalance e;
        e.id = row.integer("id");
        e.code = row.text("code");
        e.name = row.text("name");
        // Taken before the push, the current size is the index this employee is about to get.
        at[e.id] = out.size();
        out.push_back(std::move(e));
        joins.push_back(readBalanceDay(row.optionalText("join_date")));
    }
    if (out.empty()) return out;

    // The newest active contract of each employee comes first in this order.
    std::map<std::int64_t, double> yearly;
    for (const Row& row : db().query("SELECT employee_id, leave_days FROM hr_contracts WHERE status = 'active' "
                                     "ORDER BY employee_id, start_date DESC")) {
        // try_emplace keeps the first value for an employee and ignores later ones, so with active
        // contracts from 2024 at 30 days and 2022 at 21 the 30 stands. Plain assignment would
        // leave the oldest contract in force.
        yearly.try_emplace(row.integer("employee_id"), yearlyEntitlement(row["leave_days"]));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!joins[i]) continue;
        const auto contract = yearly.find(out[i].id);
        out[i].balance.accrued = accruedAnnualLeaveDays(*joins[i], asOfDay, contract == yearly.end() ? 21.0 : contract->second);
    }

    const std::optional<std::int64_t> type = annualTypeId();
    if (!type) return out;
    for (const Row& row : db().query("SELECT employee_id, SUM(days) AS d FROM hr_leave_adjust WHERE type_id = ? AND day <= ? "
                                     "GROUP BY employee_id",
                                     {*type, asOf})) {
        // The grouped query is not restricted to active employees, so sums for ids absent from the
        // map are skipped. The same holds for the leave query below.
        const auto it = at.find(row.integer("employee_id"));
        if (it != at.end()) out[it->second].balance.adjustments = row.number("d");
    }
    for (const Row& row : db().query("SELECT employee_id, " + takenExpression(LeaveTakenCount::UpToDate) +
                                         " AS d FROM hr_leaves WHERE type_id = ? AND status = 'approved' GROUP BY employee_id",
                                     takenArgs(LeaveTakenCount::UpToDate, asOf, {*type}))) {
        const auto it = at.find(row.integer("employee_id"));
        if (it != at.end()) out[it->second].balance.taken = row.number("d");
    }
    return out;
}

std::vector<LeaveAdjustment> LeaveBalanceService::listLeaveAdjustments(std::int64_t employeeId) const {
    std::vector<LeaveAdjustment> out;
    // The id settles the order of adjustments on the same day, the later entry first.
    for (const Row& row : db().query("SELECT a.*, t.name AS type_name FROM hr_leave_adjust a JOIN hr_leave_types t ON "
                                     "t.id = a.type_id WHERE a.employee_id = ? ORDER BY a.day DESC, a.id DESC",
                                     {employeeId})) {
        LeaveAdjustment a;
        a.day = row.text("day");
        std::string days = row.text("days");
        // Grouping commas are removed before parsing, so "1,250.5" reads as 1250.5.
        days.erase(std::remove(days.begin(), days.end(), ','), days.end());
        a.days = toDoubleOrZero(days);
        a.id = row.integer("id");
        a.note = row.optionalText("note");
        a.typeName = row.text("type_name");
        out.push_back(std::move(a));
    }
    return out;
}

std::int64_t LeaveBalanceService::saveLeaveAdjustment(std::int64_t employeeId, std::int64_t typeId, std::string_view date,
                                                      std::string_view reason, double days) const {
    context_.requireRight("hr.leaves");
    const std::string note(utf8::trim(reason));
    if (note.empty()) throw ValidationError(std::string(kAdjustmentReasonRequired));
    const std::optional<std::string> normal = normalizeDateText(date);
    if (!normal || normal->size() < 10) throw ValidationError("التاريخ غير صحيح: " + std::string(date));
    // A time of day must not be stored: "2024-06-30 08:00" sorts after "2024-06-30" as text, and
    // the balance of that very day would miss the adjustment.
    const std::string day = normal->substr(0, 10);
    const SqlStatement insert = buildInsertStatement(
        "hr_leave_adjust",
        {{"employee_id", employeeId}, {"type_id", typeId}, {"day", day}, {"days", days}, {"note", note}});
    const std::int64_t id = db().execute(insert.sql, insert.args);
    context_.writeAudit("hr_leave_adjust", "hr_employee", employeeId, formatNumberTrimmed(days) + " " + note);
    return id;
}

double yearlyLeaveEntitlement(std::int64_t contractDays) { return static_cast<double>(std::max<std::int64_t>(contractDays, 21)); }

// Example: 10 days were typed when 17.5 had been earned at 21 a year, so the stored adjustment is
// −7.5. A contract of 30 days raises the earned figure to 25, the shift is 17.5 − 25 = −7.5, the
// adjustment becomes −15, and 25 − 15 is 10 again.
void LeaveBalanceService::keepOpeningBalance(std::int64_t employeeId, const std::optional<std::string>& joinBefore,
                                             double yearlyBefore, const std::optional<std::string>& joinAfter,
                                             double yearlyAfter) const {
    const std::optional<std::int64_t> type = annualTypeId();
    if (!type) return;
    // The opening adjustment is recognised by its note alone, compared exactly. Changing the text
    // of kOpeningLeaveNote would leave rows already stored under the old wording unfound.
    const Rows rows = db().query("SELECT id, day FROM hr_leave_adjust WHERE employee_id = ? AND type_id = ? AND note = ? "
                                 "ORDER BY id LIMIT 1",
                                 {employeeId, *type, std::string(kOpeningLeaveNote)});
    if (rows.empty()) return;
    const std::optional<year_month_day> day = isoCalendarDay(rows.front().text("day"));
    if (!day) return;
    // Both sides are measured on the adjustment's own day, not today. A missing join date earns 0,
    // so setting one for the first time shifts the adjustment down by all that it has earned by
    // that day.
    const auto earned = [&](const std::optional<std::string>& join, double yearly) {
        const std::optional<year_month_day> from = join ? isoCalendarDay(*join) : std::nullopt;
        return from ? accruedAnnualLeaveDays(*from, *day, yearly) : 0.0;
    };
    const double shift = roundBalance(earned(joinBefore, yearlyBefore) - earned(joinAfter, yearlyAfter));
    if (shift == 0) return;
    db().execute("UPDATE hr_leave_adjust SET days = days + ? WHERE id = ?", {shift, rows.front().integer("id")});
}

// Example: 10 days typed for someone who joined ten full months ago, with 10 × 1.75 = 17.5 earned,
// stores −7.5. Without a readable join date nothing is earned, and the typed days become the
// adjustment as they are.
void LeaveBalanceService::saveOpeningBalance(std::int64_t employeeId, const std::optional<std::string>& joinDate,
                                             double days) const {
    context_.requireRight("hr.leaves");
    const std::optional<std::int64_t> type = annualTypeId();
    if (!type) throw ValidationError(std::string(kNoAnnualLeaveType));
    const std::string today = context_.today();
    double earned = 0;
    const auto join = isoCalendarDay(joinDate.value_or("")), asOf = isoCalendarDay(today);
    // The rate here must match the earlier yearly figure later handed to keepOpeningBalance;
    // otherwise its shift would start from a different earned amount.
    if (join && asOf) earned = accruedAnnualLeaveDays(*join, *asOf, 21.0);
    const double adjustment = roundTo(days - earned, 2);
    // Going through saveLeaveAdjustment gives the opening balance the same checks and audit row as
    // a manual adjustment.
    if (adjustment != 0) saveLeaveAdjustment(employeeId, *type, today, std::string(kOpeningLeaveNote), adjustment);
}

std::optional<std::string> LeaveBalanceService::programFirstDay() const {
    const std::optional<Value> first =
        queryScalar(db(), "SELECT MIN(substr(created_at, 1, 10)) FROM hr_employees WHERE created_at IS NOT NULL AND created_at <> ''");
    // MIN over no matching rows still returns one row holding null, so both the missing and the
    // null value are tested.
    if (!first || first->isNull()) return std::nullopt;
    const std::string day = first->toText();
    if (!isoCalendarDay(day)) return std::nullopt;
    return day.substr(0, 10);
}

std::optional<std::string> LeaveBalanceService::openingBalanceMissing(std::int64_t employeeId) const {
    return openingBalanceMissing(employeeId, programFirstDay());
}

std::optional<std::string> LeaveBalanceService::openingBalanceMissing(std::int64_t employeeId,
                                                                      const std::optional<std::string>& first) const {
    const Rows rows = db().query("SELECT name, join_date FROM hr_employees WHERE id = ?", {employeeId});
    if (rows.empty()) return std::nullopt;
    const std::string join = rows.front()["join_date"].isNull() ? std::string() : rows.front().text("join_date").substr(0, 10);
    // Both texts are ten-character dates, so comparing them as strings compares the days. Someone
    // who joined on the first day itself gets no warning.
    if (!isoCalendarDay(join) || !first || join >= *first) return std::nullopt;
    const std::optional<std::int64_t> type = annualTypeId();
    // One annual adjustment of whatever date or reason, or one approved annual leave, is enough to
    // silence the warning. Without an annual type there is nothing to count and the warning is
    // still given.
    if (type && queryInt(db(), "SELECT (SELECT COUNT(*) FROM hr_leave_adjust WHERE employee_id = ? AND type_id = ?) + "
                               "(SELECT COUNT(*) FROM hr_leaves WHERE employee_id = ? AND type_id = ? AND status = 'approved')",
                         {employeeId, *type, employeeId, *type}) > 0)
        return std::nullopt;
    // The dates keep their own order inside the Arabic sentence.
    return "لم يُدخَل رصيد الإجازات الافتتاحي لـ«" + rows.front().text("name") + "»: باشر في " + isolateLeftToRight(join) +
           " قبل أول يومٍ للموارد البشرية في البرنامج (" + isolateLeftToRight(*first) +
           ")، فتُعدّ كلُّ أيام إجازته منذ المباشرة غيرَ مأخوذة — أدخله من «تسوية» في «أرصدة الإجازة السنوية».";
}

void LeaveBalanceService::deleteLeaveAdjustment(std::int64_t adjustmentId) const {
    context_.requireRight("hr.leaves");
    // The row is read first because the audit entry needs its employee, day and days, which are
    // gone after the delete.
    const Rows rows = db().query("SELECT employee_id, day, days FROM hr_leave_adjust WHERE id = ?", {adjustmentId});
    if (rows.empty()) return;
    // If the row vanished between the read and the delete, nothing was removed here, so no audit
    // entry is written.
    if (db().execute("DELETE FROM hr_leave_adjust WHERE id = ?", {adjustmentId}) == 0) return;
    context_.writeAudit("hr_leave_adjust_delete", "hr_employee", rows.front().integer("employee_id"),
                        rows.front().text("day") + " " + formatNumberTrimmed(rows.front()["days"]));
}

}  // namespace tesvar
