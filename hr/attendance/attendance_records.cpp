/*
 * Turns gateway rows into the attendance, leave, loan and payroll records and holds the
 * code-to-label tables that go with their coded fields. Each builder passes its cells through a
 * few small helpers that settle what a NULL means, so a record comes out filled without its caller
 * testing cells. Shifts, schedules and holidays also travel back, as column maps without the id.
 * Punch times take a path of their own: text becomes seconds of the local wall clock through
 * parsePunchTime, and formatPunchTime turns them back into text. The functions share no changing
 * state and may be called in any order; the label tables are built once and then only read.
 */
#include "hr/attendance/attendance_records.h"

#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/money.h"
#include "core/format/numbers.h"

namespace tesvar {

namespace {

// The fallback replaces NULL only: a stored empty text comes back empty. A builder that wants a
// default for empty text as well, such as the kind of a shift or a holiday, has to test for it
// itself.
std::string cellTextOr(const Value& cell, std::string_view fallback) {
    if (cell.isNull()) return std::string(fallback);
    return cell.toText();
}

// An empty text counts as present, so a reader that treats empty and absent alike must test both,
// as isWeeklySchedule does for start_date.
std::optional<std::string> optionalText(const Value& cell) {
    if (cell.isNull()) return std::nullopt;
    return cell.toText();
}

// The NULL test has to come first, because toIntOrZero would turn NULL into 0 and an absent
// reference could no longer be told from a stored 0.
std::optional<std::int64_t> optionalInt(const Value& cell) {
    if (cell.isNull()) return std::nullopt;
    return toIntOrZero(cell);
}

// Strict on purpose of the reading rule: 2 or -1 is false, just as 0 and NULL are.
bool isOne(const Value& cell) { return !cell.isNull() && toIntOrZero(cell) == 1; }

// A NULL cell reads as the column's default; any other value as the boolean rule (1 only).
bool flagOrDefault(const Value& cell, bool fallback) { return cell.isNull() ? fallback : isOne(cell); }

// Reads exactly n decimal digits starting at the given position. A position past the end reads as
// a zero character and so fails like any other non-digit, which means short text needs no check
// here. The flag is only ever cleared, never set, so one flag can serve several calls and be
// tested once after the last; the caller must start it as true.
int digits(std::string_view t, std::size_t at, std::size_t n, bool& ok) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = at + i < t.size() ? t[at + i] : '\0';
        if (c < '0' || c > '9') {
            ok = false;
            return 0;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

// Four digits can spell the year 0000, which the lower bound turns away before the calendar check.
bool validDate(int y, int m, int d) {
    return y >= 1 && isCalendarDay(y, m, d);
}

}  // namespace

std::string formatPunchTime(LocalSeconds moment) {
    // Division in C++ rounds toward zero, so moments before 1970 need this form to round down to
    // the day they fall in. For -1 it gives -((1 + 86399) / 86400) = -1, and the rest is -1 +
    // 86400 = 86399, which prints as 23:59:59 of 1969-12-31. The rest therefore stays within 0 to
    // 86399 on both sides of 1970.
    const std::int64_t days = moment >= 0 ? moment / 86400 : -((-moment + 86399) / 86400);
    const std::int64_t rest = moment - days * 86400;
    const DateTime d = civilFromDays(days);
    char buffer[40];
    // The year is printed without padding while the other parts take two digits, so the text has
    // its fixed 19 characters for years 1000 to 9999.
    std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return buffer;
}

// The cut at ten characters relies on the four-digit year that formatPunchTime prints for years
// 1000 to 9999.
std::string dayTextOf(LocalSeconds moment) { return formatPunchTime(moment).substr(0, 10); }

std::optional<LocalSeconds> parseDayStart(std::string_view text) {
    // The length test must stay first, since the two separator tests index into the text. Whatever
    // follows the tenth character is ignored, which lets parsePunchTime hand over its whole text.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    bool ok = true;
    const int y = digits(text, 0, 4, ok), m = digits(text, 5, 2, ok), d = digits(text, 8, 2, ok);
    if (!ok || !validDate(y, m, d)) return std::nullopt;
    // Whole days since 1970-01-01 times 86400: "1970-01-02" gives 86400. Adding minutes times 60
    // to this value gives a clock time of that day.
    return daysFromCivil(y, m, d) * 86400;
}

std::optional<LocalSeconds> parsePunchTime(std::string_view text) {
    // The stored form is read directly; it is by far the most common and the run reads every punch of a month.
    if (text.size() >= 16 && (text[10] == ' ' || text[10] == 'T') && text[13] == ':') {
        const std::optional<LocalSeconds> day = parseDayStart(text);
        bool ok = true;
        const int h = digits(text, 11, 2, ok), mi = digits(text, 14, 2, ok);
        // Seconds stay 0 when the text stops at the minutes, so "08:30" and "08:30:00" on one day
        // give the same moment.
        int s = 0;
        if (text.size() >= 19 && text[16] == ':') s = digits(text, 17, 2, ok);
        const bool plainEnd = text.size() == 16 || text.size() == 19;
        // A text that fails one of these tests is not refused yet; it falls through to the general
        // parser, which has the last word. For "2024-05-03 08:30" the result is the start of that
        // day plus 8 * 3600 + 30 * 60 = 30600 seconds.
        if (day && ok && plainEnd && h < 24 && mi < 60 && s < 60) return *day + h * 3600 + mi * 60 + s;
    }
    const std::optional<DateTime> parsed = parseIsoDateTime(text);
    if (!parsed) return std::nullopt;
    return daysFromCivil(parsed->year, parsed->month, parsed->day) * 86400 + parsed->hour * 3600 + parsed->minute * 60 +
           parsed->second;
}

// A NULL in is_active makes the device inactive, unlike a shift, where it counts as active. Only
// the flag has_secret is carried, not a secret itself, so the record can go to a screen without
// one.
AttendanceDevice deviceFromRow(const Row& row) {
    AttendanceDevice d;
    d.id = row.integer("id");
    d.name = cellTextOr(row["name"], "");
    d.brand = cellTextOr(row["brand"], "zk");
    d.host = optionalText(row["host"]);
    d.port = optionalInt(row["port"]);
    d.user_name = optionalText(row["user_name"]);
    d.has_secret = isOne(row["has_secret"]);
    d.serial_no = optionalText(row["serial_no"]);
    d.branch_id = optionalInt(row["branch_id"]);
    d.move_branch = isOne(row["move_branch"]);
    d.is_active = isOne(row["is_active"]);
    d.last_seen = optionalText(row["last_seen"]);
    d.last_error = optionalText(row["last_error"]);
    return d;
}

Punch punchFromRow(const Row& row) {
    Punch p;
    p.id = row.integer("id");
    p.pin = cellTextOr(row["pin"], "");
    const std::optional<LocalSeconds> time = parsePunchTime(row.text("punch_time"));
    // Throwing keeps an unreadable time from passing as moment 0, which is a real moment,
    // 1970-01-01 00:00. A caller that builds a list gets the exception from the first bad row.
    if (!time) throw ValidationError("وقت البصمة غير صحيح: " + row.text("punch_time"));
    p.punch_time = *time;
    p.device_sn = cellTextOr(row["device_sn"], "");
    p.source = cellTextOr(row["source"], "file");
    p.employee_id = optionalInt(row["employee_id"]);
    p.employee_name = cellTextOr(row["employee_name"], "");
    p.ignored = isOne(row["ignored"]);
    p.reason = optionalText(row["reason"]);
    return p;
}

// The table is created on the first call and lives until the program ends, so callers may keep the
// reference. The other label functions below work the same way.
const CodeTable& punchSourceLabels() {
    static const CodeTable labels = {
        {"zk", "ZKTeco"}, {"hik", "Hikvision"}, {"push", "إرسال الجهاز"}, {"file", "ملف"}, {"manual", "يدوي"}};
    return labels;
}

// The times first_in and last_out stay as stored text and are not parsed, so a malformed one does
// not throw here as a punch time would.
AttendanceDay attendanceDayFromRow(const Row& row) {
    AttendanceDay a;
    a.id = row.integer("id");
    a.employee_id = row.integer("employee_id");
    a.day = cellTextOr(row["day"], "");
    a.shift_id = optionalInt(row["shift_id"]);
    a.status = cellTextOr(row["status"], "absent");
    a.first_in = optionalText(row["first_in"]);
    a.last_out = optionalText(row["last_out"]);
    a.worked_min = row.integer("worked_min");
    a.late_min = row.integer("late_min");
    a.early_min = row.integer("early_min");
    a.ot_min = row.integer("ot_min");
    a.ot_approved_min = row.integer("ot_approved_min");
    // Kept as a number rather than read as a flag, because 1 (corrected by hand), 2 (posted) and 3
    // (corrected, then posted) must stay distinct; the boolean rule would turn 2 and 3 into
    // unlocked.
    a.locked = row.integer("locked");
    a.note = optionalText(row["note"]);
    a.employee_code = cellTextOr(row["employee_code"], "");
    a.employee_name = cellTextOr(row["employee_name"], "");
    return a;
}

const CodeTable& attendanceStatusLabels() {
    static const CodeTable labels = {{"present", "حاضر"}, {"absent", "غائب"},       {"missing", "بصمة ناقصة"},
                                     {"rest", "راحة"},    {"holiday", "عطلة رسمية"}, {"leave", "إجازة"},
                                     {"unscheduled", "بلا جدول"}};
    return labels;
}

// Every field is assigned, so the defaults of WorkShift do not survive a NULL: a NULL start_min
// gives 0, midnight, and not the 480 a new shift begins with.
WorkShift shiftFromRow(const Row& row) {
    WorkShift s;
    s.id = optionalInt(row["id"]);
    s.code = cellTextOr(row["code"], "");
    s.name = cellTextOr(row["name"], "");
    // An empty kind reads as "fixed", so the record holds a code that shiftKinds can label.
    s.kind = row.text("kind").empty() ? "fixed" : row.text("kind");
    s.start_min = row.integer("start_min");
    s.end_min = row.integer("end_min");
    s.start2_min = optionalInt(row["start2_min"]);
    s.end2_min = optionalInt(row["end2_min"]);
    s.break_min = row.integer("break_min");
    s.grace_in = row.integer("grace_in");
    s.grace_out = row.integer("grace_out");
    s.window_before = row.integer("window_before");
    s.window_after = row.integer("window_after");
    s.min_minutes = row.integer("min_minutes");
    s.ot_after = row.integer("ot_after");
    s.is_active = flagOrDefault(row["is_active"], true);
    return s;
}

ValueMap shiftToRow(const WorkShift& shift) {
    // A record may still hold a second period from the time its kind was split. Both keys stay in
    // the map with an empty value instead of being left out, so that old period is not written
    // along with another kind.
    const bool split = shift.kind == "split";
    return {{"code", shift.code},
            {"name", shift.name},
            {"kind", shift.kind},
            {"start_min", shift.start_min},
            {"end_min", shift.end_min},
            {"start2_min", split ? Value(shift.start2_min) : Value()},
            {"end2_min", split ? Value(shift.end2_min) : Value()},
            {"break_min", shift.break_min},
            {"grace_in", shift.grace_in},
            {"grace_out", shift.grace_out},
            {"window_before", shift.window_before},
            {"window_after", shift.window_after},
            {"min_minutes", shift.min_minutes},
            {"ot_after", shift.ot_after},
            {"is_active", shift.is_active ? 1 : 0}};
}

// The codes are compared as plain text elsewhere: "split" decides in shiftToRow whether the second
// period is written, and "fixed" is the fallback of shiftFromRow. Changing a code here means
// changing it there too.
const CodeTable& shiftKinds() {
    static const CodeTable kinds = {{"fixed", "ثابت"},
                                    {"split", "مقسم على فترتين"},
                                    {"flexible", "مرن بساعات"},
                                    {"open", "مفتوح بلا وقت"},
                                    {"remote", "عن بعد أو ميداني"}};
    return kinds;
}

// Defaults fill absent fields only. A cycle_days given as 0 would be kept as 0, which is why
// workScheduleFromRow replaces it before calling.
WorkSchedule initWorkSchedule(const WorkScheduleInit& init) {
    WorkSchedule s;
    s.id = init.id;
    s.code = init.code.value_or("");
    s.name = init.name.value_or("");
    s.cycle_days = init.cycle_days.value_or(7);
    s.start_date = init.start_date;
    s.monthly_rest = init.monthly_rest.value_or(0);
    s.is_active = init.is_active.value_or(true);
    if (init.days) s.days = *init.days;
    return s;
}

WorkSchedule workScheduleFromRow(const Row& row) {
    const std::int64_t cycle = row.integer("cycle_days");
    // Designated initializers must follow the declaration order of WorkScheduleInit. Since
    // is_active is passed in every case, the default of true does not apply here, and a NULL cell
    // gives an inactive schedule.
    return initWorkSchedule({.id = optionalInt(row["id"]),
                             .code = cellTextOr(row["code"], ""),
                             .name = cellTextOr(row["name"], ""),
                             .cycle_days = cycle == 0 ? 7 : cycle,
                             .start_date = optionalText(row["start_date"]),
                             .monthly_rest = row.integer("monthly_rest"),
                             .is_active = isOne(row["is_active"])});
}

// The day map is not part of the result, so a caller that saves a schedule has to store its days
// separately. An empty start_date is written as NULL, which keeps the stored row in line with how
// isWeeklySchedule reads it.
ValueMap workScheduleToRow(const WorkSchedule& schedule) {
    const bool noStart = !schedule.start_date || schedule.start_date->empty();
    return {{"code", schedule.code},
            {"name", schedule.name},
            {"cycle_days", schedule.cycle_days},
            {"start_date", noStart ? Value() : Value(*schedule.start_date)},
            {"monthly_rest", schedule.monthly_rest},
            {"is_active", schedule.is_active ? 1 : 0}};
}

// Length alone does not decide: a 7-day cycle with the start date "2024-01-01" counts as rotating,
// and so does a 14-day cycle without one.
bool isWeeklySchedule(const WorkSchedule& schedule) {
    return schedule.cycle_days == 7 && (!schedule.start_date || schedule.start_date->empty());
}

Holiday holidayFromRow(const Row& row) {
    Holiday h;
    h.id = optionalInt(row["id"]);
    h.day_from = cellTextOr(row["day_from"], "");
    h.day_to = cellTextOr(row["day_to"], "");
    h.name = cellTextOr(row["name"], "");
    h.kind = row.text("kind").empty() ? "national" : row.text("kind");
    return h;
}

ValueMap holidayToRow(const Holiday& holiday) {
    return {{"day_from", holiday.day_from}, {"day_to", holiday.day_to}, {"name", holiday.name}, {"kind", holiday.kind}};
}

const CodeTable& holidayKinds() {
    static const CodeTable kinds = {{"national", "وطنية"}, {"eid", "عيد"}, {"other", "أخرى"}};
    return kinds;
}

// The amount is taken as stored, with no sign applied; whether it adds to or reduces the pay is
// told by kind alone, and a NULL kind reads as an earning.
MonthlyAdjustment monthlyAdjustmentFromRow(const Row& row) {
    MonthlyAdjustment a;
    a.id = row.integer("id");
    a.employee_id = row.integer("employee_id");
    a.period = cellTextOr(row["period"], "");
    a.kind = cellTextOr(row["kind"], "earning");
    a.name = cellTextOr(row["name"], "");
    a.amount = row.number("amount");
    a.note = optionalText(row["note"]);
    a.employee_name = cellTextOr(row["employee_name"], "");
    return a;
}

const CodeTable& adjustmentKindLabels() {
    static const CodeTable labels = {{"earning", "استحقاق: مكافأة أو عمولة أو بدل"}, {"deduction", "استقطاع: جزاء أو خصم"}};
    return labels;
}

// The instalments stay empty and are for the caller to fill. A NULL paid_sum reads as 0, so a loan
// without repayments counts as wholly outstanding.
Loan loanFromRow(const Row& row) {
    Loan l;
    l.id = row.integer("id");
    l.doc_no = cellTextOr(row["doc_no"], "");
    l.employee_id = row.integer("employee_id");
    l.day = cellTextOr(row["day"], "");
    l.amount = row.number("amount");
    l.cash_account_id = optionalInt(row["cash_account_id"]);
    l.journal_id = optionalInt(row["journal_id"]);
    l.note = optionalText(row["note"]);
    l.paid_sum = row.number("paid_sum");
    l.employee_name = cellTextOr(row["employee_name"], "");
    return l;
}

// Comparing whole halalas keeps tiny remainders of floating-point sums from deciding the answer.
// With 1000.00 lent and 999.99 repaid the difference is 100000 - 99999 = 1, still outstanding; an
// exact or excess repayment gives 0 or less and is not.
bool loanIsOutstanding(const Loan& loan) { return toHalalas(loan.amount) - toHalalas(loan.paid_sum) > 0; }

// The number of days is the stored value, not one worked out from the two dates, and it is a real
// number, so a fraction of a day survives.
LeaveRequest leaveRequestFromRow(const Row& row) {
    LeaveRequest l;
    l.id = row.integer("id");
    l.doc_no = cellTextOr(row["doc_no"], "");
    l.employee_id = row.integer("employee_id");
    l.type_id = row.integer("type_id");
    l.from_date = cellTextOr(row["from_date"], "");
    l.to_date = cellTextOr(row["to_date"], "");
    l.days = row.number("days");
    l.status = cellTextOr(row["status"], "draft");
    l.approved_by = optionalInt(row["approved_by"]);
    l.note = optionalText(row["note"]);
    l.created_at = optionalText(row["created_at"]);
    l.employee_name = cellTextOr(row["employee_name"], "");
    l.type_name = cellTextOr(row["type_name"], "");
    return l;
}

const CodeTable& leaveStatusLabels() {
    static const CodeTable labels = {
        {"draft", "مسودة"}, {"approved", "معتمدة"}, {"rejected", "مرفوضة"}, {"cancelled", "ملغاة"}};
    return labels;
}

LeaveType leaveTypeFromRow(const Row& row) {
    LeaveType t;
    t.id = row.integer("id");
    t.code = cellTextOr(row["code"], "");
    t.name = cellTextOr(row["name"], "");
    t.name_en = optionalText(row["name_en"]);
    t.rule = cellTextOr(row["rule"], "other");
    t.days = row.number("days");
    // Only NULL becomes full pay; a stored 0 stays 0, so leave that is really unpaid is not
    // affected.
    t.paid = row["paid"].isNull() ? 1.0 : row.number("paid");
    t.is_active = isOne(row["is_active"]);
    return t;
}

const CodeTable& leaveRuleLabels() {
    static const CodeTable labels = {{"annual", "سنوية برصيد"},       {"sick", "مرضية بشرائحها"},
                                     {"monthly", "راحة شهرية للورديات"}, {"unpaid", "بدون أجر"},
                                     {"fixed", "بعدد أيام محدد"},     {"other", "أخرى"}};
    return labels;
}

PayrollRun payrollRunFromRow(const Row& row) {
    PayrollRun r;
    r.id = row.integer("id");
    r.doc_no = cellTextOr(row["doc_no"], "");
    r.period = cellTextOr(row["period"], "");
    r.from_date = cellTextOr(row["from_date"], "");
    r.to_date = cellTextOr(row["to_date"], "");
    r.branch_id = optionalInt(row["branch_id"]);
    r.status = cellTextOr(row["status"], "draft");
    r.journal_id = optionalInt(row["journal_id"]);
    r.pay_journal_id = optionalInt(row["pay_journal_id"]);
    r.n = row.integer("n");
    r.net_sum = row.number("net_sum");
    return r;
}

const CodeTable& payrollRunStatusLabels() {
    static const CodeTable labels = {{"draft", "مسودة"}, {"approved", "معتمد"}, {"posted", "مرحّل"}, {"paid", "مصروف"}};
    return labels;
}

PayrollLine payrollLineFromRow(const Row& row) {
    PayrollLine l;
    l.code = cellTextOr(row["code"], "");
    l.name = cellTextOr(row["name"], "");
    l.kind = cellTextOr(row["kind"], "earning");
    l.qty = row.number("qty");
    l.amount = row.number("amount");
    l.mudad_field = optionalText(row["mudad_field"]);
    l.ref_id = optionalInt(row["ref_id"]);
    return l;
}

// The braces fill PayrollEmployee by position, so their order must match the declaration order of
// its fields. Seven doubles stand side by side, from days to gosi_er, and two of them swapped
// would still compile and put amounts in the wrong fields. The texts and lines are taken by value
// and moved into the record.
PayrollEmployee initPayrollEmployee(std::int64_t employeeId, std::string code, std::string name, double days, double gross,
                                    double deductions, double net, double gosiWage, double gosiEe, double gosiEr,
                                    std::optional<std::string> iban, bool inMudad, std::optional<std::string> idNumber,
                                    std::vector<PayrollLine> lines) {
    return {employeeId, std::move(code), std::move(name), days,  gross,           deductions, net,
            gosiWage,   gosiEe,          gosiEr,          std::move(iban), inMudad, std::move(idNumber), std::move(lines)};
}

// No lines are passed, so the record starts with an empty list for the caller to fill from
// payrollLineFromRow.
PayrollEmployee payrollEmployeeFromRow(const Row& row) {
    return initPayrollEmployee(row.integer("employee_id"), cellTextOr(row["code"], ""), cellTextOr(row["name"], ""),
                               row.number("days"), row.number("gross"), row.number("deductions"),
                               row.number("net"), row.number("gosi_wage"), row.number("gosi_ee"),
                               row.number("gosi_er"), optionalText(row["iban"]), isOne(row["in_mudad"]),
                               optionalText(row["id_number"]));
}

// Ids and texts go through optionalId and optionalTrimmedText instead of the local optionalInt and
// optionalText, so a change to the local helpers does not reach them.
CompanyDocument companyDocFromRow(const Row& row) {
    CompanyDocument d;
    d.id = optionalId(row["id"]);
    d.kind = cellTextOr(row["kind"], "other");
    d.name = optionalTrimmedText(row["name"]);
    d.number = optionalTrimmedText(row["number"]);
    d.issuer = optionalTrimmedText(row["issuer"]);
    d.branch_id = optionalId(row["branch_id"]);
    d.issue_date = optionalTrimmedText(row["issue_date"]);
    d.expiry_date = optionalTrimmedText(row["expiry_date"]);
    d.notes = optionalTrimmedText(row["notes"]);
    d.files = row.integer("files");
    return d;
}

// The code "other" is also what companyDocFromRow puts in for a NULL kind, so it has to stay in
// the table for such a document to have a label.
const CodeTable& companyDocumentKinds() {
    static const CodeTable kinds = {{"cr", "السجل التجاري"},
                                    {"municipal", "رخصة البلدية"},
                                    {"chamber", "اشتراك الغرفة التجارية"},
                                    {"gosi_cert", "شهادة التأمينات الاجتماعية"},
                                    {"zakat_cert", "شهادة الزكاة"},
                                    {"saudization", "شهادة السعودة"},
                                    {"wps_cert", "شهادة حماية الأجور"},
                                    {"civil_defense", "رخصة الدفاع المدني"},
                                    {"professional", "ترخيص مهني"},
                                    {"other", "أخرى"}};
    return kinds;
}

}  // namespace tesvar
