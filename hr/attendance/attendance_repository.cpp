/*
 * Turns raw clock punches into stored attendance days, and keeps the shifts, schedules, holidays,
 * assignments and day exceptions that decide what each day should have been. Punches enter through
 * insertPunches, which matches PINs to employees; computeAttendanceDays later reads them back,
 * asks buildAttendancePlan what was planned, evaluates each day and upserts the rows that changed.
 * All database work goes through the one gateway taken from the HR context. Days are compared as
 * "yyyy-MM-dd" text, which sorts by date, and as local seconds where times matter. The methods
 * that edit shifts, schedules, holidays, assignments and exceptions check the attendance right
 * first, then write and audit inside one transaction.
 */
#include "hr/attendance/attendance_repository.h"

#include <algorithm>
#include <chrono>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hr/attendance/shift_rules.h"

namespace tesvar {

namespace {

// Punches stored per transaction in insertPunches. A failure in a later chunk leaves the chunks
// committed before it in place.
constexpr std::size_t kPunchChunk = 500;
// Attendance upserts sent to the gateway in one batch by computeAttendanceDays.
constexpr std::size_t kDayChunk = 300;
// listPunches sorts newest first, so when a range holds more punches than this the oldest ones are
// left out.
constexpr std::size_t kPunchListLimit = 3000;
// Up to this many employees a run reads only their own punches and rows (through the employee index).
constexpr std::size_t kNamedEmployeeReadLimit = 500;

std::string trimText(std::string_view text) { return std::string(utf8::trim(text)); }

// Runs while the repository is being constructed, so a context without a gateway fails there and
// the methods can use db() without testing for it.
std::shared_ptr<DataGateway> attendanceGateway(const HrContext& context) {
    if (!context.gateway) throw DbException(kNoDatabaseMessage);
    return context.gateway;
}

void requireAttendanceRight(const HrContext& context) { context.requireRight("hr.attendance"); }

// "yyyy-MM-dd" of a typed date, or none.
std::optional<std::string> dateOrNone(std::string_view typed) {
    // A normalised text shorter than ten characters cannot hold a full date and counts as invalid.
    // Anything after the tenth character, such as a time, is dropped.
    const std::optional<std::string> normal = normalizeDateText(typed);
    if (!normal || normal->size() < 10) return std::nullopt;
    return normal->substr(0, 10);
}

// The text must already be known to parse, because the result is dereferenced without a test. The
// division is exact since the value is the start of a day, so two consecutive dates give
// consecutive numbers.
std::int64_t dayNumber(std::string_view day) { return *parseDayStart(day) / 86400; }

// Used for the comparison key in computeAttendanceDays, where a missing time has to differ from an
// empty text.
std::string textOrNull(const std::optional<std::string>& text) { return text ? *text : std::string("null"); }

// Gives "?, ?, ?" for 3 and an empty text for 0. The callers use it inside IN (...) and pass at
// least one value.
std::string placeholders(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

// With 700 statements and a chunk of 300 the gateway gets batches of 300, 300 and 100; with no
// statements it is not called. No transaction spans the batches here, so one that throws leaves
// the later ones unsent.
void runInChunks(DataGateway& db, const std::vector<SqlStatement>& statements, std::size_t chunk) {
    for (std::size_t at = 0; at < statements.size(); at += chunk) {
        const std::size_t end = std::min(statements.size(), at + chunk);
        db.batch(std::vector<SqlStatement>(statements.begin() + static_cast<std::ptrdiff_t>(at),
                                           statements.begin() + static_cast<std::ptrdiff_t>(end)));
    }
}

// A null shift_id leaves shiftId empty, which means the exception makes the day a rest day. It
// does not mean that the shift is unknown.
RosterEntry rosterFromRow(const Row& row) {
    RosterEntry r;
    r.id = row.integer("id");
    r.employeeId = row.integer("employee_id");
    r.day = row.text("day");
    if (!row["shift_id"].isNull()) r.shiftId = row.integer("shift_id");
    r.note = row.optionalText("note");
    return r;
}

// The device secret itself is not selected; readers learn from has_secret whether one is stored.
// Both device queries share this list so that deviceFromRow finds the same columns in each.
const char* const kDeviceColumns =
    "id, name, brand, host, port, user_name, serial_no, branch_id, move_branch, is_active, last_seen, last_error, "
    "CASE WHEN COALESCE(secret, '') <> '' THEN 1 ELSE 0 END AS has_secret";

}  // namespace

// Brings PINs typed or reported in different ways to one form for matching. Arabic-Indic and
// Persian digits become ASCII, a PIN of digits loses its leading zeros, and any other PIN keeps
// them and has its ASCII letters upper-cased: "0042" gives "42", "ab07" gives "AB07", and an empty
// text stays empty.
std::string normalizePin(std::string_view text) {
    const std::string t = trimText(text);
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        // The cast matters: where char is signed, the byte D9 would be negative and would not
        // equal 0xD9.
        const auto c = static_cast<unsigned char>(t[i]);
        // U+0660..U+0669 are D9 A0..D9 A9; U+06F0..U+06F9 are DB B0..DB B9.
        if (i + 1 < t.size()) {
            const auto n = static_cast<unsigned char>(t[i + 1]);
            // Both bytes are consumed together. D9 A3 gives A3 - A0 = 3 and so the character '3';
            // advancing by one would copy the second byte as a stray character.
            if (c == 0xD9 && n >= 0xA0 && n <= 0xA9) {
                out.push_back(static_cast<char>('0' + (n - 0xA0)));
                i += 2;
                continue;
            }
            if (c == 0xDB && n >= 0xB0 && n <= 0xB9) {
                out.push_back(static_cast<char>('0' + (n - 0xB0)));
                i += 2;
                continue;
            }
        }
        // Other bytes are copied one at a time, so a longer UTF-8 sequence passes through
        // unchanged.
        out.push_back(t[i]);
        ++i;
    }
    // all_of is true for an empty range, hence the separate test: without it an empty PIN would
    // turn into "0" below.
    const bool allDigits = !out.empty() && std::all_of(out.begin(), out.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (allDigits) {
        // For "0042" the first other digit is at index 2 and "42" remains. For "000" there is
        // none, and a single "0" is kept so that the PIN does not become empty.
        const std::size_t first = out.find_first_not_of('0');
        return first == std::string::npos ? "0" : out.substr(first);
    }
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// gateway_ is initialised from context_, not from the parameter, which has been moved from by
// then. Members are initialised in the order of their declaration, so context_ must stay declared
// before gateway_.
AttendanceRepository::AttendanceRepository(HrContext context)
    : context_(std::move(context)), gateway_(attendanceGateway(context_)) {}

LocalSeconds AttendanceRepository::now() const {
    // A clock in the context replaces the system time, so a run can be computed as of a chosen
    // moment. The result is local wall-clock time on the same scale as the day starts and window
    // ends it is compared with.
    const DateTime t = context_.clock ? localDateTime(context_.clock()) : localNow();
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// ---- punches and days ----------------------------------------------------------------------------------

std::map<std::string, std::int64_t> AttendanceRepository::punchPinMap() {
    // The key is the normalised device PIN, or the normalised employee code when no device PIN is
    // set. Employees with neither are left out, as are those marked deleted.
    std::map<std::string, std::int64_t> map;
    std::set<std::string> ambiguous;
    for (const Row& row : db().query("SELECT id, code, device_pin FROM hr_employees WHERE status <> 'deleted'")) {
        std::string key = trimText(row.text("device_pin"));
        if (key.empty()) key = trimText(row.text("code"));
        if (key.empty()) continue;
        const std::string pin = normalizePin(key);
        // "007" and "7" normalise to the same key, so two employees holding them cannot be told
        // apart by a punch.
        if (map.count(pin)) ambiguous.insert(pin);
        map[pin] = row.integer("id");
    }
    // Shared PINs are removed after the loop, not when the clash is found; otherwise a third
    // employee with the same PIN would put the key back. Their punches are then stored without an
    // employee instead of being credited to the wrong one.
    for (const std::string& pin : ambiguous) map.erase(pin);
    return map;
}

// Stores the punches and reports how many were read, how many were new and which days they touch.
// Repeated imports of the same punches are expected: the insert ignores rows already stored, so
// they add nothing to the count.
PunchInsertResult AttendanceRepository::insertPunches(const std::vector<RawPunch>& punches,
                                                      std::optional<std::int64_t> deviceId, std::string_view serial,
                                                      std::string_view source, std::optional<std::int64_t> userId) {
    PunchInsertResult result;
    // Counts the whole input, including punches skipped below for a blank PIN, so it can exceed
    // the number added even when nothing was stored before.
    result.read = static_cast<std::int64_t>(punches.size());
    if (punches.empty()) return result;
    const std::map<std::string, std::int64_t> pins = punchPinMap();
    std::vector<SqlStatement> statements;
    statements.reserve(punches.size());
    for (const RawPunch& punch : punches) {
        const std::string pin = trimText(punch.pin);
        if (pin.empty()) continue;
        const std::string time = formatPunchTime(punch.time);
        const std::string day = time.substr(0, 10);
        // The day span also covers punches that turn out to be stored already, because it is taken
        // before the insert. A caller that uses it as a range to compute gets those days too.
        if (!result.firstDay || day < *result.firstDay) result.firstDay = day;
        if (!result.lastDay || day > *result.lastDay) result.lastDay = day;
        // Matching uses the normalised PIN, while the row keeps the trimmed PIN as the device gave
        // it. Without a match employee_id is null, and the punch then shows up in
        // unmatchedPunchPins.
        const auto match = pins.find(normalizePin(pin));
        // The serial carried by the punch itself goes before the one passed for the whole call, so
        // one import can hold punches of several devices.
        const std::string sn = trimText(punch.deviceSn.empty() ? serial : std::string_view(punch.deviceSn));
        // The order of the first four columns is relied on further down, where serial, PIN and
        // time are read back from the arguments by position. Moving or inserting a column there
        // would break the count of new punches.
        SqlStatement s = buildInsertStatement("hr_punches", {{"device_id", deviceId},
                                                             {"device_sn", sn},
                                                             {"pin", pin},
                                                             {"punch_time", time},
                                                             {"state", punch.state},
                                                             {"raw", punch.raw},
                                                             {"source", std::string(source)},
                                                             {"user_id", userId},
                                                             {"employee_id", match == pins.end() ? Value() : Value(match->second)},
                                                             {"reason", Value()}});
        // Overwrites the leading "INSERT INTO" in place, so the built statement has to begin with
        // exactly those words. With OR IGNORE a row that breaks a uniqueness rule is skipped and
        // does not abort the transaction.
        s.sql.replace(0, std::string_view("INSERT INTO").size(), "INSERT OR IGNORE INTO");
        statements.push_back(std::move(s));
    }
    // Each chunk is one transaction, and what it counts is what its own statements added, never a difference of
    // two table counts that would take in punches another machine stored meanwhile. On a file an ignored insert
    // gives 0. Through the data server the writes of a transaction travel together after its body, so the
    // statements cannot tell; there the chunk reads which of its keys are already stored, a read the server
    // checks again when it commits the chunk.
    const bool changesAreReported = !db().isRemote();
    for (std::size_t at = 0; at < statements.size(); at += kPunchChunk) {
        const std::size_t end = std::min(statements.size(), at + kPunchChunk);
        result.added += db().transaction([&] {
            std::int64_t added = 0;
            if (changesAreReported) {
                // Each statement reports for itself here, so a duplicate inside the same chunk
                // counts once: its first copy is inserted and its second gives 0.
                for (std::size_t i = at; i < end; ++i)
                    if (db().execute(statements[i].sql, statements[i].args) != 0) ++added;
                return added;
            }
            // Columns 1, 2 and 3 of the statement are the serial, the PIN and the time.
            std::set<std::string> keys, serials;
            // The earliest and latest time of the chunk narrow the read below to the stretch of
            // stored punches that could match.
            std::string first, last;
            for (std::size_t i = at; i < end; ++i) {
                const Args& a = statements[i].args;
                // The set holds a key once however often it occurs in the chunk, just as the
                // ignoring insert stores it once. The tab keeps the three parts apart, so "1" with
                // "23" does not look like "12" with "3".
                keys.insert(a[1].toText() + '\t' + a[2].toText() + '\t' + a[3].toText());
                serials.insert(a[1].toText());
                const std::string t = a[3].toText();
                if (first.empty() || t < first) first = t;
                if (last.empty() || t > last) last = t;
            }
            Args args{first, last};
            for (const std::string& sn : serials) args.emplace_back(sn);
            // The range can also return punches of other PINs; erasing a key that is not in the
            // set does nothing.
            for (const Row& row : db().query("SELECT device_sn, pin, punch_time FROM hr_punches WHERE punch_time >= ? AND "
                                             "punch_time <= ? AND device_sn IN (" + placeholders(serials.size()) + ")",
                                             args))
                keys.erase(row.text("device_sn") + '\t' + row.text("pin") + '\t' + row.text("punch_time"));
            // Every statement is sent, stored already or not, since the insert skips the
            // duplicates itself. The read above serves the count and does not choose what is
            // written.
            for (std::size_t i = at; i < end; ++i) db().execute(statements[i].sql, statements[i].args);
            // What is left was not stored before. Five punches of which two are identical make 4
            // keys; if one of those is already stored, 3 were added.
            return static_cast<std::int64_t>(keys.size());
        });
    }
    return result;
}

std::vector<Punch> AttendanceRepository::listPunches(std::string_view from, std::string_view to,
                                                     std::optional<std::int64_t> employeeId) {
    // The last day is meant in full. A punch time has the day as its beginning and a time after
    // it, so as text it sorts after the bare day; comparing with "<= to" would lose the punches of
    // that day, and "< the day after" keeps them.
    const std::string dayAfter = addDaysIso(to.substr(0, std::min<std::size_t>(10, to.size())), 1);
    // The left join keeps punches that no employee was matched to; their employee name is null.
    std::string sql =
        "SELECT p.*, e.name AS employee_name FROM hr_punches p LEFT JOIN hr_employees e ON e.id = p.employee_id WHERE "
        "p.punch_time >= ? AND p.punch_time < ?";
    Args args{std::string(from), dayAfter};
    if (employeeId) {
        sql += " AND p.employee_id = ?";
        args.emplace_back(*employeeId);
    }
    sql += " ORDER BY p.punch_time DESC LIMIT " + std::to_string(kPunchListLimit);
    std::vector<Punch> out;
    for (const Row& row : db().query(sql, args)) out.push_back(punchFromRow(row));
    return out;
}

// One entry for each PIN and device pair, with the count and the first and last time seen. PINs
// are grouped as stored, not normalised, so "07" and "7" from one device are two entries. Punches
// marked ignored are left out.
std::vector<UnmatchedPin> AttendanceRepository::unmatchedPunchPins() {
    std::vector<UnmatchedPin> out;
    for (const Row& row : db().query(
             "SELECT pin, device_sn, COUNT(*) AS n, MIN(punch_time) AS a, MAX(punch_time) AS b FROM hr_punches WHERE "
             "employee_id IS NULL AND ignored = 0 GROUP BY pin, device_sn ORDER BY pin"))
        out.push_back({row.integer("n"), row.text("a"), row.text("b"), row.text("pin"), row.text("device_sn")});
    return out;
}

std::optional<LocalSeconds> AttendanceRepository::lastDevicePunchTime(std::int64_t deviceId) {
    // MAX without GROUP BY returns one row even when the device has no punches, with a null in it.
    // The null test is therefore what detects that case. Taking the maximum of the text works
    // because the stored times sort by time.
    const Rows rows = db().query("SELECT MAX(punch_time) AS t FROM hr_punches WHERE device_id = ?", {deviceId});
    if (rows.empty() || rows[0]["t"].isNull()) return std::nullopt;
    return parsePunchTime(rows[0].text("t"));
}

std::vector<AttendanceDevice> AttendanceRepository::listAttendanceDevices(bool activeOnly) {
    std::string sql = std::string("SELECT ") + kDeviceColumns + " FROM hr_devices";
    if (activeOnly) sql += " WHERE is_active = 1";
    sql += " ORDER BY name";
    std::vector<AttendanceDevice> out;
    for (const Row& row : db().query(sql)) out.push_back(deviceFromRow(row));
    return out;
}

std::optional<AttendanceDevice> AttendanceRepository::findDevice(std::int64_t deviceId) {
    const Rows rows = db().query(std::string("SELECT ") + kDeviceColumns + " FROM hr_devices WHERE id = ?", {deviceId});
    if (rows.empty()) return std::nullopt;
    return deviceFromRow(rows[0]);
}

std::vector<AttendanceDay> AttendanceRepository::listAttendanceDays(std::string_view from, std::string_view to,
                                                                    std::optional<std::int64_t> employeeId,
                                                                    std::string_view status) {
    // Both ends are inclusive, as the day column holds a bare date. The inner join leaves out rows
    // whose employee record no longer exists.
    std::string sql =
        "SELECT a.*, e.code AS employee_code, e.name AS employee_name FROM hr_attendance a JOIN hr_employees e ON e.id = "
        "a.employee_id WHERE a.day >= ? AND a.day <= ?";
    Args args{std::string(from), std::string(to)};
    if (employeeId) {
        sql += " AND a.employee_id = ?";
        args.emplace_back(*employeeId);
    }
    // An empty status means no filter, so rows stored with an empty status cannot be asked for
    // separately.
    if (!status.empty()) {
        sql += " AND a.status = ?";
        args.emplace_back(std::string(status));
    }
    sql += " ORDER BY a.day, e.code";
    std::vector<AttendanceDay> out;
    for (const Row& row : db().query(sql, args)) out.push_back(attendanceDayFromRow(row));
    return out;
}

// ---- shifts --------------------------------------------------------------------------------------------

std::vector<WorkShift> AttendanceRepository::listShifts() {
    std::vector<WorkShift> out;
    for (const Row& row : db().query("SELECT * FROM hr_shifts ORDER BY code")) out.push_back(shiftFromRow(row));
    return out;
}

// Checks the values first and touches the database only for a shift that passed. The shift is
// taken by value because codes and names are trimmed and the break may be reset before it is
// stored. Returns the id under which it was saved.
std::int64_t AttendanceRepository::saveShift(WorkShift shift) {
    requireAttendanceRight(context_);
    shift.code = trimText(shift.code);
    shift.name = trimText(shift.name);
    if (shift.code.empty() || shift.name.empty()) throw ValidationError(std::string(kShiftCodeNameRequired));
    for (std::int64_t minutes : {shift.break_min, shift.grace_in, shift.grace_out, shift.window_before, shift.window_after,
                                 shift.min_minutes, shift.ot_after})
        if (minutes < 0) throw ValidationError(std::string(kNegativeMinutes));
    const bool split = shift.kind == "split";
    if (split && (!shift.start2_min || !shift.end2_min)) throw ValidationError(std::string(kSplitNeedsSecondPeriod));
    // Such a shift must demand at least one minute of work.
    if (shift.kind == "flexible" && shift.min_minutes < 1) throw ValidationError(std::string(kFlexibleNeedsHours));
    if (shift.kind == "fixed" || split) {
        // Equal times are refused because the span formula further down would read them as a full
        // 24 hours.
        if (shift.start_min == shift.end_min) throw ValidationError(std::string(kShiftStartEqualsEnd));
        // Two periods deduct no break (their gap is the break), so a split shift is not measured against one and
        // keeps none: its first period may be as short as the user needs.
        if (split) {
            shift.break_min = 0;
        } else {
            // An end before the start lies on the next day. From 22:00 (1320) to 06:00 (360) the
            // span is 360 + 1440 - 1320 = 480 minutes, so a break of 479 passes and one of 480 is
            // refused.
            const std::int64_t span =
                shift.end_min > shift.start_min ? shift.end_min - shift.start_min : shift.end_min + 1440 - shift.start_min;
            if (shift.break_min >= span) throw ValidationError(std::string(kBreakTooLong));
        }
    }
    // Both a missing id and 0 stand for a shift not stored yet.
    const bool isNew = !shift.id || *shift.id == 0;
    return db().transaction([&] {
        // Excluding the shift's own id lets an existing one be saved again under its code. The
        // check sits in the transaction with the write, so both belong to one unit of work.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_shifts WHERE code = ? AND id <> ?", {shift.code, shift.id.value_or(0)}) > 0)
            throw ValidationError(std::string(kShiftCodeUsed) + shift.code);
        const std::int64_t id = saveRowById(db(), "hr_shifts", shift.id, shiftToRow(shift));
        // Written after the save because a new shift has its id only then. If the save throws,
        // this is not reached and no entry is made.
        context_.writeAudit(isNew ? "create" : "update", "hr_shift", id, shift.code + " " + shiftSummaryText(shift));
        return id;
    });
}

void AttendanceRepository::deleteShift(std::int64_t id) {
    requireAttendanceRight(context_);
    db().transaction([&] {
        // Computed attendance rows count as a use too, so a shift that appears in past days cannot
        // be deleted even after it has left all schedules and exceptions.
        const std::int64_t uses = queryInt(db(), "SELECT COUNT(*) FROM hr_schedule_days WHERE shift_id = ?", {id}) +
                                  queryInt(db(), "SELECT COUNT(*) FROM hr_roster WHERE shift_id = ?", {id}) +
                                  queryInt(db(), "SELECT COUNT(*) FROM hr_attendance WHERE shift_id = ?", {id});
        if (uses >= 1) throw ValidationError(std::string(kShiftInUse));
        db().execute("DELETE FROM hr_shifts WHERE id = ?", {id});
        context_.writeAudit("delete", "hr_shift", id, "");
    });
}

// ---- schedules -----------------------------------------------------------------------------------------

std::vector<WorkSchedule> AttendanceRepository::listWorkSchedules() {
    // Reads the schedules and their days with two queries and joins them in memory, instead of one
    // query for each schedule.
    std::vector<WorkSchedule> out;
    for (const Row& row : db().query("SELECT * FROM hr_schedules ORDER BY code")) out.push_back(workScheduleFromRow(row));
    if (out.empty()) return out;
    // The pointers refer to elements of out, which must not grow or be reordered while they are in
    // use.
    std::map<std::int64_t, WorkSchedule*> byId;
    for (WorkSchedule& s : out)
        if (s.id) byId[*s.id] = &s;
    for (const Row& row : db().query("SELECT schedule_id, day_no, shift_id FROM hr_schedule_days")) {
        const auto it = byId.find(row.integer("schedule_id"));
        // Day rows whose schedule was not read are skipped.
        if (it == byId.end()) continue;
        // A rest day gets an entry with no shift, which differs from a day number that has no
        // entry at all. buildAttendancePlan treats both as rest.
        std::optional<std::int64_t> shift;
        if (!row["shift_id"].isNull()) shift = row.integer("shift_id");
        it->second->days[row.integer("day_no")] = shift;
    }
    return out;
}

// Stores the schedule and rewrites its whole set of cycle days. The days map is keyed from 0, so a
// seven-day cycle uses 0 to 6.
std::int64_t AttendanceRepository::saveWorkSchedule(WorkSchedule schedule) {
    requireAttendanceRight(context_);
    schedule.code = trimText(schedule.code);
    schedule.name = trimText(schedule.name);
    if (schedule.code.empty() || schedule.name.empty()) throw ValidationError(std::string(kScheduleCodeNameRequired));
    if (schedule.cycle_days < 1 || schedule.cycle_days > 62) throw ValidationError(std::string(kCycleDaysRange));
    const std::string start = trimText(schedule.start_date.value_or(""));
    // A cycle of another length than a week needs a first day to count from, since its days do not
    // fall on fixed weekdays.
    if (start.empty() && schedule.cycle_days != 7) throw ValidationError(std::string(kRotatingNeedsStart));
    if (!start.empty()) {
        const std::optional<std::string> normal = dateOrNone(start);
        if (!normal) throw ValidationError(std::string(kCycleStartInvalid));
        schedule.start_date = *normal;
    } else {
        // A blank start is stored as no date, the form buildAttendancePlan recognises for a weekly
        // schedule without a start.
        schedule.start_date.reset();
    }
    if (schedule.monthly_rest < 0 || schedule.monthly_rest > 15) throw ValidationError(std::string(kMonthlyRestRange));
    const bool isNew = !schedule.id || *schedule.id == 0;
    return db().transaction([&] {
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_schedules WHERE code = ? AND id <> ?",
                     {schedule.code, schedule.id.value_or(0)}) > 0)
            throw ValidationError(std::string(kScheduleCodeUsed) + schedule.code);
        std::int64_t id;
        if (isNew) {
            const SqlStatement insert = buildInsertStatement("hr_schedules", workScheduleToRow(schedule));
            // The value returned by execute for this insert is taken as the id of the new row, and
            // the day rows below are linked to it.
            id = db().execute(insert.sql, insert.args);
        } else {
            id = *schedule.id;
            const SqlStatement update = buildUpdateStatement("hr_schedules", workScheduleToRow(schedule), "id = ?", {id});
            db().execute(update.sql, update.args);
            // The old days go first. If a cycle were shortened from 14 days to 7, the rows
            // numbered 7 to 13 would otherwise remain and the remaining numbers would be inserted
            // a second time.
            db().execute("DELETE FROM hr_schedule_days WHERE schedule_id = ?", {id});
        }
        // Exactly one row per day of the cycle, rest days included, so the rows always match the cycle's length.
        for (std::int64_t day = 0; day < schedule.cycle_days; ++day) {
            // Days missing from the map become rest days, and entries numbered at or beyond the
            // cycle's length are not stored.
            const auto it = schedule.days.find(day);
            const std::optional<std::int64_t> shift = it == schedule.days.end() ? std::nullopt : it->second;
            const SqlStatement row =
                buildInsertStatement("hr_schedule_days", {{"schedule_id", id}, {"day_no", day}, {"shift_id", shift}});
            db().execute(row.sql, row.args);
        }
        context_.writeAudit(isNew ? "create" : "update", "hr_schedule", id,
                            schedule.code + " " + std::to_string(schedule.cycle_days));
        return id;
    });
}

void AttendanceRepository::deleteWorkSchedule(std::int64_t id) {
    requireAttendanceRight(context_);
    db().transaction([&] {
        // Assignments that have already ended count as well, because past days are still planned
        // from them.
        if (queryInt(db(), "SELECT COUNT(*) FROM hr_emp_schedule WHERE schedule_id = ?", {id}) > 0)
            throw ValidationError(std::string(kScheduleAssigned));
        // The day rows go before the schedule they refer to, so no moment exists at which they
        // point to a missing one.
        db().execute("DELETE FROM hr_schedule_days WHERE schedule_id = ?", {id});
        db().execute("DELETE FROM hr_schedules WHERE id = ?", {id});
        context_.writeAudit("delete", "hr_schedule", id, "");
    });
}

// ---- holidays ------------------------------------------------------------------------------------------

std::vector<Holiday> AttendanceRepository::listHolidays(std::optional<int> year) {
    Rows rows;
    if (year) {
        const std::string y = std::to_string(*year);
        // This is an overlap test, not a test of the start day: a holiday from 30 December to 2
        // January is listed for both years.
        rows = db().query("SELECT * FROM hr_holidays WHERE day_to >= ? AND day_from <= ? ORDER BY day_from",
                          {y + "-01-01", y + "-12-31"});
    } else {
        rows = db().query("SELECT * FROM hr_holidays ORDER BY day_from");
    }
    std::vector<Holiday> out;
    for (const Row& row : rows) out.push_back(holidayFromRow(row));
    return out;
}

std::optional<Holiday> AttendanceRepository::findHoliday(std::int64_t id) {
    const Rows rows = db().query("SELECT * FROM hr_holidays WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return holidayFromRow(rows[0]);
}

std::int64_t AttendanceRepository::saveHoliday(Holiday holiday) {
    requireAttendanceRight(context_);
    const std::optional<std::string> from = dateOrNone(holiday.day_from);
    // A blank end makes a holiday of one day. A text that is not blank but cannot be read as a
    // date is still an error.
    const std::optional<std::string> to = dateOrNone(trimText(holiday.day_to).empty() ? holiday.day_from : holiday.day_to);
    if (!from || !to) throw ValidationError(std::string(kHolidayDateInvalid));
    // Both texts are normalised by now, so comparing them as text compares the dates.
    if (*to < *from) throw ValidationError(std::string(kHolidayEndsBeforeStart));
    holiday.name = trimText(holiday.name);
    if (holiday.name.empty()) throw ValidationError(std::string(kHolidayNameRequired));
    holiday.day_from = *from;
    holiday.day_to = *to;
    if (holiday.kind.empty()) holiday.kind = "national";
    const bool isNew = !holiday.id || *holiday.id == 0;
    return db().transaction([&] {
        const std::int64_t id = saveRowById(db(), "hr_holidays", holiday.id, holidayToRow(holiday));
        context_.writeAudit(isNew ? "create" : "update", "hr_holiday", id,
                            holiday.name + " " + holiday.day_from + ".." + holiday.day_to);
        return id;
    });
}

void AttendanceRepository::deleteHoliday(std::int64_t id) {
    requireAttendanceRight(context_);
    db().transaction([&] {
        db().execute("DELETE FROM hr_holidays WHERE id = ?", {id});
        context_.writeAudit("delete", "hr_holiday", id, "");
    });
}

// Adds the fixed holidays of a year whose start days are still free and returns the days added.
// One transaction surrounds the reading and all the saves, so the year is filled as a whole.
std::vector<std::string> AttendanceRepository::addFixedHolidays(int year) {
    requireAttendanceRight(context_);
    return db().transaction([&] {
        std::set<std::string> starts;
        for (const Holiday& h : listHolidays(year)) starts.insert(h.day_from);
        std::vector<std::string> added;
        for (const Holiday& h : fixedHolidaysOfYear(year)) {
            // The start day alone decides, not the name. A holiday entered by hand on that day
            // stays as it is, and calling this again for the year does not store the same holiday
            // twice.
            if (starts.count(h.day_from)) continue;
            // Passes through the same checks and audit entry as a holiday typed by a user.
            saveHoliday(h);
            added.push_back(h.day_from);
        }
        return added;
    });
}

// ---- assignments and exceptions ------------------------------------------------------------------------

std::string AttendanceRepository::assignSchedule(const std::vector<std::int64_t>& employees,
                                                 std::optional<std::int64_t> scheduleId, std::string_view validFrom,
                                                 bool pastDaysAbsent) {
    // Gives every listed employee the schedule from one start day on. Assignments with other start
    // days stay untouched; buildAttendancePlan lets the latest start reached by a day win. Returns
    // the normalised start day.
    requireAttendanceRight(context_);
    const std::optional<std::string> date = dateOrNone(validFrom);
    if (!date) throw ValidationError(std::string(kValidFromInvalid));
    if (!scheduleId || *scheduleId == 0) throw ValidationError(std::string(kChooseSchedule));
    if (employees.empty()) return *date;
    const std::string today = context_.today();
    // Set when the start lies in the past and earlier days should not turn into absences. With a
    // start on the 1st and today the 10th, it holds the 10th, and the plan marks the 1st to the
    // 9th so that absences do not count. Null means that they count from the start.
    const Value absencesFrom = !pastDaysAbsent && *date < today ? Value(today) : Value();
    db().transaction([&] {
        // Maps employees to the assignment they already have with this very start day, which is
        // updated below instead of being doubled.
        std::map<std::int64_t, std::int64_t> existing;
        for (const Row& row : db().query("SELECT id, employee_id FROM hr_emp_schedule WHERE valid_from = ?", {*date}))
            existing[row.integer("employee_id")] = row.integer("id");
        for (std::int64_t employee : employees) {
            const auto it = existing.find(employee);
            if (it != existing.end()) {
                // Clearing valid_to matters: an assignment that had been ended would otherwise
                // keep its old end and leave the days after it unscheduled.
                db().execute("UPDATE hr_emp_schedule SET schedule_id = ?, absences_from = ?, valid_to = NULL WHERE id = ?",
                             {*scheduleId, absencesFrom, it->second});
            } else {
                const SqlStatement insert = buildInsertStatement(
                    "hr_emp_schedule", {{"employee_id", employee}, {"schedule_id", *scheduleId}, {"valid_from", *date},
                                        {"absences_from", absencesFrom}});
                db().execute(insert.sql, insert.args);
            }
        }
        context_.writeAudit("hr_schedule_assign", "hr_schedule", *scheduleId,
                            std::to_string(employees.size()) + " @ " + *date);
    });
    return *date;
}

std::string AttendanceRepository::saveRosterExceptions(const std::vector<std::int64_t>& employees, std::string_view day,
                                                       std::optional<std::int64_t> shiftId, std::optional<std::string> note) {
    // Sets one day for many employees, replacing the exception each may already have on it.
    // Without a shift the day becomes a rest day. In buildAttendancePlan such an exception goes
    // before a holiday and the schedule, but approved leave on a day that is no holiday goes
    // before it.
    requireAttendanceRight(context_);
    const std::optional<std::string> date = dateOrNone(day);
    if (!date) throw ValidationError(std::string(kDayInvalid));
    if (employees.empty()) return *date;
    db().transaction([&] {
        std::map<std::int64_t, std::int64_t> existing;
        for (const Row& row : db().query("SELECT id, employee_id FROM hr_roster WHERE day = ?", {*date}))
            existing[row.integer("employee_id")] = row.integer("id");
        for (std::int64_t employee : employees) {
            const auto it = existing.find(employee);
            if (it != existing.end()) {
                db().execute("UPDATE hr_roster SET shift_id = ?, note = ? WHERE id = ?", {shiftId, note, it->second});
            } else {
                const SqlStatement insert = buildInsertStatement(
                    "hr_roster", {{"employee_id", employee}, {"day", *date}, {"shift_id", shiftId}, {"note", note}});
                db().execute(insert.sql, insert.args);
            }
        }
        // A day exception changes what the day pays, so it leaves a trace like every other such change.
        context_.writeAudit("hr_roster", "hr_roster", std::nullopt,
                            std::to_string(employees.size()) + " @ " + *date + " " +
                                (shiftId ? "shift " + std::to_string(*shiftId) : std::string("rest")));
    });
    return *date;
}

// Returns the removed entry, so the caller knows which employee and day are affected. An unknown
// id gives none and leaves no audit entry.
std::optional<RosterEntry> AttendanceRepository::deleteRosterException(std::int64_t id) {
    requireAttendanceRight(context_);
    // The return type is spelled out because the two return statements have different types, from
    // which the lambda could not deduce one.
    return db().transaction([&]() -> std::optional<RosterEntry> {
        const Rows rows = db().query("SELECT * FROM hr_roster WHERE id = ?", {id});
        if (rows.empty()) return std::nullopt;
        // Copied out before the delete, as both the audit text and the result need the employee
        // and the day.
        RosterEntry entry = rosterFromRow(rows[0]);
        db().execute("DELETE FROM hr_roster WHERE id = ?", {id});
        context_.writeAudit("hr_roster", "hr_roster", id,
                            "delete " + std::to_string(entry.employeeId) + " @ " + entry.day);
        return entry;
    });
}

std::vector<RosterEntry> AttendanceRepository::listRosterExceptions(std::string_view from, std::string_view to) {
    std::vector<RosterEntry> out;
    for (const Row& row : db().query("SELECT * FROM hr_roster WHERE day >= ? AND day <= ? ORDER BY day",
                                     {std::string(from), std::string(to)}))
        out.push_back(rosterFromRow(row));
    return out;
}

std::map<std::int64_t, std::string> AttendanceRepository::currentScheduleNames() {
    std::map<std::int64_t, std::pair<std::string, std::string>> latest;  // employee → (valid_from, name)
    for (const Row& row : db().query(
             "SELECT e.employee_id, e.valid_from, s.name FROM hr_emp_schedule e JOIN hr_schedules s ON s.id = "
             "e.schedule_id WHERE e.valid_from <= ?",
             {context_.today()})) {
        const std::int64_t employee = row.integer("employee_id");
        const std::string from = row.text("valid_from");
        const auto it = latest.find(employee);
        // Rows arrive in no set order, so the latest start is kept by comparison. Starts after
        // today are already excluded by the query: with starts in January and March, a day in
        // February shows the January schedule.
        if (it == latest.end() || from > it->second.first) latest[employee] = {from, row.text("name")};
    }
    std::map<std::int64_t, std::string> out;
    for (const auto& [employee, entry] : latest) out[employee] = entry.second;
    return out;
}

// Gives for each employee the earliest day on which this schedule was assigned, even if other
// schedules came in between.
std::map<std::int64_t, std::string> AttendanceRepository::scheduleAssignmentStarts(std::int64_t scheduleId) {
    std::map<std::int64_t, std::string> out;
    for (const Row& row : db().query(
             "SELECT employee_id, MIN(valid_from) AS f FROM hr_emp_schedule WHERE schedule_id = ? GROUP BY employee_id",
             {scheduleId}))
        out[row.integer("employee_id")] = row.text("f");
    return out;
}

// ---- the computation run -------------------------------------------------------------------------------

AttendancePlan AttendanceRepository::buildAttendancePlan(const std::vector<std::int64_t>& employees,
                                                         std::string_view fromText, std::string_view toText) {
    // Decides for each employee and day what was planned, in this order: approved leave unless the
    // day is a holiday, a day exception, a holiday, the assigned schedule. All tables are read up
    // front into maps, so the loops over employees and days make no queries. Both ends of the
    // range are included.
    AttendancePlan plan;
    if (employees.empty()) return plan;
    const std::string from(fromText), to(toText);

    std::map<std::int64_t, WorkShift> shifts;
    for (const WorkShift& s : listShifts())
        if (s.id) shifts[*s.id] = s;
    std::map<std::int64_t, WorkSchedule> schedules;
    for (const WorkSchedule& s : listWorkSchedules())
        if (s.id) schedules[*s.id] = s;
    // Holds the first and last day of employment. An empty text sets no limit on that side.
    std::map<std::int64_t, std::pair<std::string, std::string>> employment;
    for (const Row& row : db().query("SELECT id, join_date, end_date FROM hr_employees"))
        employment[row.integer("id")] = {row.text("join_date"), row.text("end_date")};
    // One stretch of a schedule for an employee, as stored by assignSchedule.
    struct Assignment {
        std::string first;
        std::int64_t schedule = 0;
        // Days before this one do not count as absences; empty when they count from the first day
        // on.
        std::string absencesFrom;
        std::string last;  // the day it was ended on, empty while it holds until the next one
    };
    // The order by valid_from is needed: the choice for a day below takes the last entry that has
    // started.
    std::map<std::int64_t, std::vector<Assignment>> assignments;
    for (const Row& row : db().query("SELECT employee_id, schedule_id, valid_from, absences_from, valid_to FROM hr_emp_schedule "
                                     "ORDER BY valid_from"))
        assignments[row.integer("employee_id")].push_back(
            {row.text("valid_from"), row.integer("schedule_id"), row.text("absences_from"), row.text("valid_to")});
    // An entry without a shift is an explicit rest day, while a missing entry means that no
    // exception exists and the day is decided by the later rules.
    std::map<std::pair<std::int64_t, std::string>, std::optional<std::int64_t>> roster;
    for (const Row& row : db().query("SELECT employee_id, day, shift_id FROM hr_roster WHERE day >= ? AND day <= ?", {from, to})) {
        std::optional<std::int64_t> shift;
        if (!row["shift_id"].isNull()) shift = row.integer("shift_id");
        roster[{row.integer("employee_id"), row.text("day")}] = shift;
    }
    std::vector<Holiday> holidays;
    // Selects whatever overlaps the range, so a holiday that began before it is included. The
    // range end is compared with the start and the range start with the end.
    for (const Row& row : db().query("SELECT * FROM hr_holidays WHERE day_to >= ? AND day_from <= ?", {from, to}))
        holidays.push_back(holidayFromRow(row));
    std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> leaves;
    // The parameters are in reverse order here because the start of the leave is compared with the
    // end of the range first.
    for (const Row& row : db().query(
             "SELECT l.employee_id, l.from_date, l.to_date, t.name FROM hr_leaves l JOIN hr_leave_types t ON t.id = "
             "l.type_id WHERE l.status = 'approved' AND l.from_date <= ? AND l.to_date >= ?",
             {to, from}))
        leaves[row.integer("employee_id")].emplace_back(row.text("from_date"), row.text("to_date"));

    // The start day of each schedule's cycle, read once.
    std::map<std::int64_t, std::optional<std::int64_t>> cycleStarts;
    for (const auto& [id, s] : schedules) {
        // Stays empty for a weekly schedule without a start day and for a start that cannot be
        // parsed; cycleDayIndex receives it as it is.
        std::optional<std::int64_t> start;
        if (!(s.cycle_days == 7 && (!s.start_date || s.start_date->empty())) && s.start_date)
            if (const std::optional<LocalSeconds> day = parseDayStart(*s.start_date)) start = *day / 86400;
        cycleStarts[id] = start;
    }

    // Both texts must be valid dates at this point. computeAttendanceDays checks its range before
    // it derives the one passed here.
    const std::int64_t first = dayNumber(from), last = dayNumber(to);
    for (std::int64_t employee : employees) {
        const auto job = employment.find(employee);
        if (job == employment.end()) continue;
        // Creates the employee's entry even if no day falls within the employment, so a caller can
        // find an employee with an empty plan.
        auto& days = plan[employee];
        const auto& [joinDate, endDate] = job->second;
        const auto leaveList = leaves.find(employee);
        const auto assignmentList = assignments.find(employee);
        for (std::int64_t d = first; d <= last; ++d) {
            const std::string t = formatPunchTime(d * 86400).substr(0, 10);
            // The joining day and the last day are both planned; days outside them get no entry at
            // all, which is not the same as "unscheduled".
            if (!joinDate.empty() && t < joinDate) continue;
            if (!endDate.empty() && t > endDate) continue;
            PlannedDay day;
            day.day = d * 86400;
            const Holiday* holiday = nullptr;
            // Overlapping holidays make no difference: what matters below is whether there is one.
            for (const Holiday& h : holidays)
                if (h.day_from <= t && t <= h.day_to) {
                    holiday = &h;
                    break;
                }
            bool onLeave = false;
            if (leaveList != leaves.end())
                for (const auto& [lf, lt] : leaveList->second)
                    if (lf <= t && t <= lt) {
                        onLeave = true;
                        break;
                    }
            const auto rosterEntry = roster.find({employee, t});
            // A holiday within a leave is not planned as leave. It goes on to the next branches
            // and becomes a holiday, or whatever a day exception says.
            if (onLeave && !holiday) {
                day.kind = "leave";
            } else if (rosterEntry != roster.end()) {
                // An exception without a shift and one naming a shift that no longer exists both
                // end as a rest day.
                const auto shift = rosterEntry->second ? shifts.find(*rosterEntry->second) : shifts.end();
                if (shift != shifts.end()) {
                    day.kind = "work";
                    day.shift = shift->second;
                } else {
                    day.kind = "rest";
                }
            } else if (holiday) {
                day.kind = "holiday";
            } else {
                // There is no break on purpose of the order: the list is sorted by start, so the
                // last match is the latest one. With starts on the 1st and the 15th, the 20th
                // takes the second. The end day is tested after the choice, so a later assignment
                // that has ended does not bring the earlier one back.
                const Assignment* assignment = nullptr;
                if (assignmentList != assignments.end())
                    for (const auto& a : assignmentList->second)
                        if (a.first <= t) assignment = &a;
                // An ended assignment leaves the days after its last one without a schedule: no absences.
                if (assignment && !assignment->last.empty() && t > assignment->last) assignment = nullptr;
                const auto schedule = assignment ? schedules.find(assignment->schedule) : schedules.end();
                // The day keeps its planned shift; the flag just tells the evaluation that a
                // missing punch should not count as an absence.
                if (assignment && !assignment->absencesFrom.empty() && t < assignment->absencesFrom) day.absenceCounts = false;
                if (schedule == schedules.end()) {
                    day.kind = "unscheduled";
                } else {
                    // The day number d and the cycle start are both counted in whole days, so the
                    // position in the cycle follows from them and the length.
                    const std::int64_t index =
                        cycleDayIndex(d, cycleStarts[schedule->first], schedule->second.cycle_days);
                    const auto entry = schedule->second.days.find(index);
                    const auto shift =
                        entry != schedule->second.days.end() && entry->second ? shifts.find(*entry->second) : shifts.end();
                    if (shift != shifts.end()) {
                        day.kind = "work";
                        day.shift = shift->second;
                    } else {
                        day.kind = "rest";
                    }
                }
            }
            days.emplace(t, std::move(day));
        }
    }
    return plan;
}

// Computes the stored attendance of a range and returns how many rows it set out to write. Without
// a list it takes the employees whose employment overlaps the range. Locked rows and days in
// posted or paid payroll runs are left alone, and rows whose result has not changed are not
// written again.
std::int64_t AttendanceRepository::computeAttendanceDays(std::string_view fromText, std::string_view toText,
                                                         std::optional<std::vector<std::int64_t>> employeeIds) {
    if (!parseDayStart(fromText) || !parseDayStart(toText)) throw ValidationError(std::string(kDayInvalid));
    const std::string from(fromText.substr(0, 10)), to(toText.substr(0, 10));
    // The time is read once, so every employee and day of the run is judged against the same
    // moment.
    const LocalSeconds current = now();

    std::vector<std::int64_t> employees;
    if (employeeIds) {
        employees = *employeeIds;
    } else {
        for (const Row& row : db().query(
                 "SELECT id FROM hr_employees WHERE status <> 'deleted' AND (join_date IS NULL OR join_date <= ?) AND "
                 "(end_date IS NULL OR end_date = '' OR end_date >= ?)",
                 {to, from}))
            employees.push_back(row.integer("id"));
    }
    if (employees.empty()) return 0;

    // One day more on each side is planned because a night shift at the edge can share punches
    // with its neighbour. For the 1st to the 30th the plan covers the day before the 1st to the
    // day after the 30th. The extra days serve the bounds and are not written.
    const std::string planFrom = addDaysIso(from, -1), planTo = addDaysIso(to, 1);
    const AttendancePlan plan = buildAttendancePlan(employees, planFrom, planTo);

    const std::set<std::int64_t> wanted(employees.begin(), employees.end());
    // A longer list reads the whole date range and is filtered through wanted, which also avoids
    // statements with very many parameters.
    const bool named = employeeIds && employees.size() <= kNamedEmployeeReadLimit;
    std::string punchSql =
        "SELECT employee_id, punch_time FROM hr_punches WHERE ignored = 0 AND employee_id IS NOT NULL AND punch_time >= ? "
        "AND punch_time < ?";
    std::string rowSql = "SELECT * FROM hr_attendance WHERE day >= ? AND day <= ?";
    // The punch range ends before the day after the last planned one, so that planned day is read
    // in full. The existing rows are needed just for the days that will be written.
    Args punchArgs{planFrom, addDaysIso(planTo, 1)}, rowArgs{from, to};
    if (named) {
        const std::string in = " AND employee_id IN (" + placeholders(employees.size()) + ")";
        punchSql += in;
        rowSql += in;
        // The ids follow the two dates in both lists, in the order in which the placeholders were
        // appended.
        for (std::int64_t e : employees) {
            punchArgs.emplace_back(e);
            rowArgs.emplace_back(e);
        }
    }
    std::map<std::int64_t, std::vector<LocalSeconds>> punches;
    for (const Row& row : db().query(punchSql, punchArgs)) {
        const std::int64_t employee = row.integer("employee_id");
        if (!wanted.count(employee)) continue;
        // A punch time that cannot be parsed is left out of the computation.
        if (const std::optional<LocalSeconds> t = parsePunchTime(row.text("punch_time"))) punches[employee].push_back(*t);
    }
    // The query has no order, so the times are sorted here before the evaluation receives them.
    for (auto& [employee, times] : punches) std::sort(times.begin(), times.end());
    std::map<std::pair<std::int64_t, std::string>, AttendanceDay> existing;
    for (const Row& row : db().query(rowSql, rowArgs)) {
        AttendanceDay day = attendanceDayFromRow(row);
        // make_pair copies the id and the day into the key, and std::move by itself moves nothing;
        // the row is moved when emplace builds the entry, after the key exists.
        if (wanted.count(day.employee_id)) existing.emplace(std::make_pair(day.employee_id, day.day), std::move(day));
    }

    // The months of posted payroll runs are closed for their employees: a day of such a month that had no row
    // when the run was posted (a punch that came later) is not written either, as a locked one is not.
    std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> closed;
    for (const Row& row : db().query("SELECT e.employee_id, r.from_date, r.to_date FROM hr_runs r JOIN hr_run_emps e ON e.run_id = r.id "
                                     "WHERE r.status IN ('posted', 'paid') AND r.from_date <= ? AND r.to_date >= ?",
                                     {to, from}))
        closed[row.integer("employee_id")].emplace_back(row.text("from_date"), row.text("to_date"));
    // Both ends of a run are closed. A run up to the 31st protects the 31st but not the 1st after
    // it, even when one computation covers both.
    const auto inPostedRun = [&closed](std::int64_t employee, const std::string& day) {
        const auto it = closed.find(employee);
        if (it == closed.end()) return false;
        for (const auto& [first, last] : it->second)
            if (day >= first && day <= last) return true;
        return false;
    };

    std::vector<SqlStatement> statements;
    for (std::int64_t employee : employees) {
        const auto planned = plan.find(employee);
        if (planned == plan.end() || planned->second.empty()) continue;
        const auto& days = planned->second;
        const auto punchList = punches.find(employee);
        // A view of the vector in punches, which must not change while the employee's days are
        // evaluated. An employee without punches gets an empty view and is still evaluated, since
        // absences come from exactly that case.
        const std::span<const LocalSeconds> times =
            punchList == punches.end() ? std::span<const LocalSeconds>() : std::span<const LocalSeconds>(punchList->second);

        // The bounds belong to this employee alone: one employee's night shift must never cut into another's day.
        std::map<std::string, std::pair<std::optional<LocalSeconds>, std::optional<LocalSeconds>>> bounds;
        const PlannedDay* previous = nullptr;
        const std::string* previousDay = nullptr;
        for (const auto& [dayText, day] : days) {
            // Only days that follow each other directly can compete for the same punches here.
            if (previous && day.day - previous->day == 86400) {
                const std::optional<TimeSpan> p = dayWindow(*previous), c = dayWindow(day);
                // Windows that merely touch need no cut. Where they overlap, a punch in the shared
                // stretch could otherwise be claimed by both days.
                if (p && c && p->to > c->from) {
                    const std::optional<TimeSpan> ps = shiftSpan(*previous), cs = shiftSpan(day);
                    if (ps && cs) {
                        // If one shift ends at 06:00 and the next begins at 14:00, the cut is at
                        // 10:00. If the shifts themselves overlap, there is no gap to halve, and
                        // the cut falls two hours after the first one ends, though not beyond the
                        // end of its window.
                        const LocalSeconds b = ps->to, a = cs->from;
                        // The midpoint in whole seconds, rounded toward zero like the millisecond rule.
                        const LocalSeconds cut = b > a ? std::min(b + 7200, p->to) : b + (a - b) / 2;
                        // The earlier day ends one second before the cut and the later one begins
                        // at it, so no second belongs to both. A day can receive a lower bound
                        // from the day before it and an upper bound from the day after.
                        bounds[*previousDay].second = cut - 1;
                        bounds[dayText].first = cut;
                    }
                }
            }
            previous = &day;
            previousDay = &dayText;
        }

        for (const auto& [dayText, day] : days) {
            // Drops the two extra days that were planned for the bounds.
            if (dayText < from || dayText > to) continue;
            const auto old = existing.find({employee, dayText});
            // A locked row is skipped before any evaluation. The upsert tests the lock once more,
            // for a row locked after this read.
            if (old != existing.end() && old->second.locked != 0) continue;
            if (inPostedRun(employee, dayText)) continue;
            const auto bound = bounds.find(dayText);
            const std::optional<LocalSeconds> lower = bound == bounds.end() ? std::nullopt : bound->second.first;
            const std::optional<LocalSeconds> upper = bound == bounds.end() ? std::nullopt : bound->second.second;
            const DayEvaluation result = evaluateAttendanceDay(day, times, lower, upper);
            // The end is the cut if the next day limits this one, otherwise the window's own end.
            // A work day that already has a first punch is written while it is still running, and
            // a later run updates it when the last punch has come.
            if (const std::optional<TimeSpan> window = dayWindow(day)) {
                const LocalSeconds end = upper.value_or(window->to);
                // No "absent" before the day's window has closed.
                if (current < end && day.kind == "work" && day.shift && !result.firstIn) continue;
            }
            // Days that have not begun yet are not written, whatever their kind, so a planned
            // holiday or leave gets its row once its day starts.
            if (day.day > current) continue;

            const std::optional<std::int64_t> shiftId = day.kind == "work" && day.shift ? day.shift->id : std::nullopt;
            const std::optional<std::string> firstIn =
                result.firstIn ? std::optional<std::string>(formatPunchTime(*result.firstIn)) : std::nullopt;
            const std::optional<std::string> lastOut =
                result.lastOut ? std::optional<std::string>(formatPunchTime(*result.lastOut)) : std::nullopt;
            if (old != existing.end()) {
                const AttendanceDay& row = old->second;
                // Approved overtime cannot exceed the overtime found now: 60 approved minutes with
                // 45 computed become 45, while 30 approved stay 30.
                const std::int64_t approved = std::min(row.ot_approved_min, result.overtime);
                // Joins the computed fields into one text so that the stored row and the new
                // result can be compared at once. The note and the lock are not part of it, as
                // they do not come from the evaluation.
                const auto key = [](std::optional<std::int64_t> shift, const std::string& status,
                                    const std::optional<std::string>& in, const std::optional<std::string>& out,
                                    std::int64_t w, std::int64_t l, std::int64_t e, std::int64_t o) {
                    return (shift ? std::to_string(*shift) : std::string("null")) + "|" + status + "|" + textOrNull(in) +
                           "|" + textOrNull(out) + "|" + std::to_string(w) + "|" + std::to_string(l) + "|" +
                           std::to_string(e) + "|" + std::to_string(o);
                };
                // The approved minutes are tested separately. If the row holds 30 minutes of
                // overtime but 60 approved, the keys can be equal and the row still has to be
                // written to lower the approval to 30.
                if (key(row.shift_id, row.status, row.first_in, row.last_out, row.worked_min, row.late_min, row.early_min,
                        row.ot_min) == key(shiftId, result.status, firstIn, lastOut, result.worked, result.late,
                                           result.early, result.overtime) &&
                    approved == row.ot_approved_min)
                    continue;
            }
            // One upsert for a new row and a changed one alike: a row another run inserted meanwhile is updated, not
            // collided with, the approved overtime is capped against what the row holds at that moment, the note
            // stays, and a row locked meanwhile is left as it is.
            statements.emplace_back(
                "INSERT INTO hr_attendance (employee_id, day, shift_id, status, first_in, last_out, worked_min, late_min, "
                "early_min, ot_min, ot_approved_min, locked, note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, NULL) "
                "ON CONFLICT(employee_id, day) DO UPDATE SET employee_id = excluded.employee_id, day = excluded.day, "
                "shift_id = excluded.shift_id, status = excluded.status, first_in = excluded.first_in, last_out = "
                "excluded.last_out, worked_min = excluded.worked_min, late_min = excluded.late_min, early_min = "
                "excluded.early_min, ot_min = excluded.ot_min, ot_approved_min = MIN(hr_attendance.ot_approved_min, "
                "excluded.ot_min), locked = 0 WHERE hr_attendance.locked = 0",
                Args{employee, dayText, shiftId, result.status, firstIn, lastOut, result.worked, result.late, result.early,
                     result.overtime});
        }
    }
    // Sent after all employees were evaluated, so an error during the evaluation leaves the stored
    // days as they were.
    runInChunks(db(), statements, kDayChunk);
    // Counts the statements prepared, not the rows changed: a row that was locked in the meantime
    // is included although its upsert does nothing.
    return static_cast<std::int64_t>(statements.size());
}

}  // namespace tesvar
