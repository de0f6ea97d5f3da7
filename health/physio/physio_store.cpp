/*
 * Keeps physiotherapy plans and their sessions in the database, from the dates a new plan is
 * spread over to its completion or cancellation. Creating a plan also opens a visit, and the
 * charges go to that visit as orders: once at creation for a package, or at each recording when
 * sessions are paid singly. Writes run inside a transaction whose body may be repeated, so each
 * body reads the rows it decides on itself, and audit entries are written after it. The shared
 * steps completeWhenNoneLeft and appendSession open no transaction and count on the caller's. A
 * plan completes when no scheduled session is left, and an added session makes it active again.
 */
#include "health/physio/physio_store.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/loose_value.h"
#include "core/format/numbers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_statement.h"
#include "database/schema/document_numbering.h"
#include "health/visits/visit_service.h"

namespace tesvar {

namespace {

constexpr int kPhysioFriday = 5;  // isoWeekday: 1 = Monday

// Shared by the plans list and the single plan, so both give the same columns. The service is a
// left join, so a plan whose service row is gone is still found, while one without its patient or
// therapist row drops out. next_date is null once no session is scheduled.
constexpr std::string_view kPhysioPlanSelect =
    "SELECT pl.*, p.name AS patient_name, p.file_no, p.mobile, d.name AS therapist_name, s.name AS service_name, "
    "(SELECT COUNT(*) FROM physio_sessions x WHERE x.plan_id = pl.id AND x.status = 'done') AS done_count, "
    "(SELECT COUNT(*) FROM physio_sessions x WHERE x.plan_id = pl.id AND x.status = 'scheduled') AS left_count, "
    "(SELECT MIN(x.date) FROM physio_sessions x WHERE x.plan_id = pl.id AND x.status = 'scheduled') AS next_date "
    "FROM physio_plans pl JOIN patients p ON p.id = pl.patient_id JOIN doctors d ON d.id = pl.therapist_id "
    "LEFT JOIN service_catalog s ON s.id = pl.service_id";

// Only the first ten characters are read, so a text with a time after the date gives the same day.
// A shorter or unreadable date falls back to the given today, and if that cannot be read either,
// to the local clock, so a day number always comes out.
std::int64_t physioDayNumber(std::string_view date, std::string_view fallbackToday) {
    std::optional<DateTime> parsed = parseIsoDateTime(date.substr(0, std::min<std::size_t>(date.size(), 10)));
    if (!parsed || date.size() < 10) parsed = parseIsoDateTime(fallbackToday.substr(0, std::min<std::size_t>(fallbackToday.size(), 10)));
    if (!parsed) parsed = localNow();
    return daysFromCivil(parsed->year, parsed->month, parsed->day);
}

bool physioIsFriday(std::int64_t day) { return isoWeekday(civilFromDays(day)) == kPhysioFriday; }

std::string physioDateText(std::int64_t day) { return formatIsoDate(civilFromDays(day)); }

// Six is the ceiling because a week has six days that are not Friday. It also keeps the divisions
// by this rate away from zero.
int physioWeekRate(int perWeek) { return std::clamp(perWeek, 1, 6); }

// Empty after trimming stores nothing.
Value physioTextOrNull(const std::optional<std::string>& text) {
    if (!text) return {};
    const auto first = text->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text->find_last_not_of(" \t\r\n");
    return text->substr(first, last - first + 1);
}

// No reading stays null, which keeps it apart from a pain of 0. A reading outside the scale is
// pulled to its nearest end: 12 is stored as 10 and -1 as 0.
Value physioPain(const std::optional<int>& pain) {
    if (!pain) return {};
    return static_cast<std::int64_t>(std::clamp(*pain, 0, 10));
}

std::string physioLabelOf(const std::vector<std::pair<std::string_view, std::string_view>>& table, std::string_view code) {
    for (const auto& [c, label] : table)
        if (c == code) return std::string(label);
    // An unknown code is shown as it stands rather than as an empty label.
    return std::string(code);
}

// A save body runs again on fresh data when a synced device meets another device's change.
const std::function<void()> kPhysioRetry = [] {};

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& physioSessionStatusLabels() {
    static const std::vector<std::pair<std::string_view, std::string_view>> labels{
        {"scheduled", "مجدولة"}, {"done", "تمت"}, {"no_show", "لم يحضر"}, {"cancelled", "ملغاة"}};
    return labels;
}

const std::vector<std::pair<std::string_view, std::string_view>>& physioPlanStatusLabels() {
    static const std::vector<std::pair<std::string_view, std::string_view>> labels{
        {"active", "جارية"}, {"completed", "مكتملة"}, {"cancelled", "ملغاة"}};
    return labels;
}

const std::vector<std::pair<std::string_view, std::string_view>>& physioPriceModeLabels() {
    static const std::vector<std::pair<std::string_view, std::string_view>> labels{
        {"package", "باقة جلسات"}, {"per_session", "دفع لكل جلسة"}};
    return labels;
}

std::string physioSessionStatusLabel(std::string_view code) { return physioLabelOf(physioSessionStatusLabels(), code); }
std::string physioPlanStatusLabel(std::string_view code) { return physioLabelOf(physioPlanStatusLabels(), code); }

// Spreads the sessions evenly over weeks counted from the start day, not from a calendar Monday,
// and moves any that meet a Friday. Four sessions at three a week from Wednesday 2024-05-01 have
// offsets 0, 2 and 4: 1 May, then Friday 3 May moved to 4 May, then 5 May, and the next week opens
// with 8 May. A count of zero or less gives no dates.
std::vector<std::string> physioSessionDates(std::string_view startDate, int count, int perWeek, std::string_view fallbackToday) {
    std::vector<std::int64_t> days;
    if (count <= 0) return {};
    const std::int64_t start = physioDayNumber(startDate, fallbackToday);
    const int k = physioWeekRate(perWeek);
    std::vector<int> offsets;
    // Whole-number division spaces the days within seven: a rate of 2 gives 0 and 3, a rate of 4
    // gives 0, 1, 3 and 5. The offsets are distinct because the rate never exceeds six.
    for (int j = 0; j < k; ++j) offsets.push_back(j * 7 / k);
    std::set<std::int64_t> taken;
    for (int week = 0; static_cast<int>(days.size()) < count; ++week) {
        for (const int offset : offsets) {
            // The last week may be cut short: the loop stops as soon as the count is met, even
            // with offsets left.
            if (static_cast<int>(days.size()) >= count) break;
            // A shifted session can land on the day of the next one, so taken days are skipped
            // along with Fridays. At six a week from a Tuesday, offset 3 is Friday and moves to
            // Saturday, which pushes offset 4 to Sunday and offset 5 to Monday, and the next
            // Tuesday is still free.
            std::int64_t candidate = start + 7 * week + offset;
            while (physioIsFriday(candidate) || taken.count(candidate)) ++candidate;
            taken.insert(candidate);
            days.push_back(candidate);
        }
    }
    // createPhysioPlan numbers the sessions by their place in this list, so the list has to run in
    // date order.
    std::sort(days.begin(), days.end());
    std::vector<std::string> dates;
    dates.reserve(days.size());
    for (const std::int64_t d : days) dates.push_back(physioDateText(d));
    return dates;
}

// Days between the last session and an added one, rounded down: once a week gives 7, twice 3,
// three times 2, and four to six times 1.
int physioAppendGapDays(int perWeek) { return std::clamp(7 / physioWeekRate(perWeek), 1, 7); }

// With no earlier session the gap is counted from today. At three a week after a Wednesday, two
// days on is a Friday, so the session goes to Saturday. One step is enough, as the day after a
// Friday is never a Friday.
std::string physioAppendedSessionDate(const std::optional<std::string>& latestDate, int perWeek, std::string_view fallbackToday) {
    std::int64_t day = physioDayNumber(latestDate.value_or(std::string()), fallbackToday) + physioAppendGapDays(perWeek);
    if (physioIsFriday(day)) ++day;
    return physioDateText(day);
}

// Carries the same PT number that createPhysioPlan stores as plan_no, so the order on the visit
// can be traced back to its plan.
std::string physioPackageOrderNotes(int sessions, std::int64_t planId) {
    return "باقة " + std::to_string(sessions) + " جلسة — PT" + std::to_string(planId);
}

PhysioStore::PhysioStore(HealthContext context) : context_(std::move(context)) { context_.db(); }

Rows PhysioStore::listPhysioPlans(const std::optional<std::string>& status) {
    std::string sql(kPhysioPlanSelect);
    Args args;
    // The status is bound as an argument, not written into the SQL. Without one, plans of every
    // status are listed, newest first by id.
    if (status) {
        sql += " WHERE pl.status = ?";
        args.push_back(*status);
    }
    sql += " ORDER BY pl.id DESC";
    return db().query(sql, args);
}

std::optional<Row> PhysioStore::physioPlanById(std::int64_t planId) {
    const Rows rows = db().query(std::string(kPhysioPlanSelect) + " WHERE pl.id = ?", {planId});
    if (rows.empty()) return std::nullopt;
    return rows.front();
}

// Sessions of cancelled plans are left out, even those done before the cancellation. IS NOT NULL
// sorts as 0 before 1, so sessions without a time come first, followed by the timed ones in order.
// The date is matched as text and must have the stored year-month-day form.
Rows PhysioStore::physioSessionsOfDay(std::string_view date) {
    return db().query(
        "SELECT x.*, pl.plan_no, pl.sessions_total, pl.patient_id, pl.visit_id, p.name AS patient_name, p.file_no, "
        "d.name AS therapist_name FROM physio_sessions x JOIN physio_plans pl ON pl.id = x.plan_id "
        "JOIN patients p ON p.id = pl.patient_id LEFT JOIN doctors d ON d.id = x.therapist_id "
        "WHERE x.date = ? AND pl.status <> 'cancelled' ORDER BY x.start_time IS NOT NULL, x.start_time, x.id",
        {std::string(date)});
}

// Cancelled and missed sessions are included. Those numbered from kPhysioApartSessionBase upwards
// come after the plan's own series, and the id settles equal numbers.
Rows PhysioStore::physioSessionsOfPlan(std::int64_t planId) {
    return db().query(
        "SELECT x.*, d.name AS therapist_name FROM physio_sessions x LEFT JOIN doctors d ON d.id = x.therapist_id "
        "WHERE x.plan_id = ? ORDER BY x.session_no, x.id",
        {planId});
}

// Checks the request, works out price and dates, then writes visit, plan, sessions and any package
// order as one unit. The visit goes in first because the plan row stores its id, and the order
// last because its note needs the plan's id.
std::int64_t PhysioStore::createPhysioPlan(const PhysioPlanRequest& request) {
    context_.requirePermission(kPhysioPlansRight);
    if (request.sessions < 1) throw BusinessRuleError(std::string(kPhysioNoSessions));
    const bool package = request.priceMode == "package";
    if (!package && request.priceMode != "per_session") throw BusinessRuleError(std::string(kPhysioUnknownPriceMode));
    // A plan without its therapist row would never be listed, and an order needs its service.
    if (!request.therapist.id) throw BusinessRuleError(std::string(kPhysioTherapistMissing));
    if (request.service.id == 0) throw BusinessRuleError(std::string(kPhysioPickService));
    // The price given wins, even when it is 0; without one, the service price is multiplied by the
    // sessions, so 12 sessions at 100 cost 1200. A plan paid by session stores 0 here, since each
    // recording brings its own charge.
    const double price = package ? request.packagePrice.value_or(request.service.price * request.sessions) : 0.0;
    const std::vector<std::string> dates =
        physioSessionDates(request.startDate, request.sessions, request.perWeek, context_.today());
    // Read once, so that the visit and the plan carry the same moment even if the body below is
    // run again.
    const std::string now = context_.nowText();

    const std::int64_t planId = db().transaction(
        [&] {
            // The visit number is made of the row's id, which exists only after the insert, so the
            // row starts with an empty number and the next statement fills it. The plan does the
            // same with plan_no.
            const std::int64_t visitId = db().execute(
                "INSERT INTO visits (visit_no, patient_id, doctor_id, clinic_id, coverage_id, visit_date, queue_no, status, "
                "visit_type, started_at, created_at, user_id) VALUES ('', ?, ?, ?, ?, ?, 0, 'in_progress', 'physio', ?, ?, ?)",
                {request.patientId, *request.therapist.id, Value(request.therapist.clinicId), Value(request.coverageId),
                 request.startDate, now, now, Value(context_.userId)});
            db().execute("UPDATE visits SET visit_no = ? WHERE id = ?", {"V" + std::to_string(visitId), visitId});
            // per_week is stored as requested; the limit of one to six is applied where the rate
            // is used, so a later added session passes through it as well.
            const std::int64_t id = db().execute(
                "INSERT INTO physio_plans (plan_no, patient_id, therapist_id, visit_id, referral, diagnosis, goals, service_id, "
                "sessions_total, price_mode, package_price, start_date, per_week, coverage_id, status, notes, created_at, user_id) "
                "VALUES ('', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?)",
                {request.patientId, *request.therapist.id, visitId, physioTextOrNull(request.referral),
                 physioTextOrNull(request.diagnosis), physioTextOrNull(request.goals), request.service.id,
                 static_cast<std::int64_t>(request.sessions), request.priceMode, price, request.startDate,
                 static_cast<std::int64_t>(request.perWeek), Value(request.coverageId), physioTextOrNull(request.notes), now,
                 Value(context_.userId)});
            std::vector<SqlStatement> numbering;
            numbering.push_back({"UPDATE physio_plans SET plan_no = ? WHERE id = ?", {"PT" + std::to_string(id), id}});
            for (std::size_t i = 0; i < dates.size(); ++i)
                numbering.push_back({"INSERT INTO physio_sessions (plan_id, session_no, date, start_time, therapist_id, status) "
                                     "VALUES (?, ?, ?, ?, ?, 'scheduled')",
                                     {id, static_cast<std::int64_t>(i + 1), dates[i], physioTextOrNull(request.startTime),
                                      *request.therapist.id}});
            db().batch(numbering);
            // A package is charged here in full, and recordPhysioSession then adds no order for
            // it.
            if (package)
                VisitService(context_).addVisitOrder(visitId, request.service, std::nullopt,
                                                     physioPackageOrderNotes(request.sessions, id), 1, price);
            return id;
        },
        kPhysioRetry);
    // Written after the transaction has returned, so a refused plan leaves no entry and a repeated
    // body does not log twice.
    context_.writeAudit("create", "physio_plans", planId, "PT" + std::to_string(planId));
    return planId;
}

// Marks a session done, charges it if the plan is paid by session, and completes the plan when it
// was the last one scheduled. The order matters: the session is claimed before the charge, and the
// remaining sessions are counted after both.
void PhysioStore::recordPhysioSession(const PhysioSessionRecord& record) {
    context_.requirePermission(kPhysioSessionsRight);
    const std::string now = context_.nowText();
    // Filled inside the body and read by the audit entry after it; a repeated body simply sets
    // them again.
    std::int64_t sessionNo = 0, planId = 0;
    db().transaction(
        [&] {
            const Rows rows = db().query(
                "SELECT x.status, x.session_no, x.plan_id, pl.price_mode, pl.service_id, pl.visit_id, pl.status AS plan_status "
                "FROM physio_sessions x JOIN physio_plans pl ON pl.id = x.plan_id WHERE x.id = ?",
                {record.sessionId});
            if (rows.empty()) throw BusinessRuleError(std::string(kPhysioSessionMissing));
            const Row& row = rows.front();
            // Comes before the session's own status check, so any session of a completed or
            // cancelled plan is refused as closed.
            if (row.text("plan_status") != "active") throw BusinessRuleError(std::string(kPhysioPlanClosed));
            const std::string status = row.text("status");
            if (status == "done") throw BusinessRuleError(std::string(kPhysioSessionAlreadyDone));
            sessionNo = row.integer("session_no");
            planId = row.integer("plan_id");
            // The session is taken first and only in the status it was read in: a second desk recording it at
            // the same time changes no row and is refused before it charges anything.
            const std::int64_t taken = db().execute(
                "UPDATE physio_sessions SET status = 'done', pain_before = ?, pain_after = ?, rom = ?, modalities = ?, "
                "exercises = ?, notes = ?, therapist_id = COALESCE(?, therapist_id), done_at = ?, user_id = ? "
                "WHERE id = ? AND status = ?",
                {physioPain(record.painBefore), physioPain(record.painAfter), physioTextOrNull(record.rom),
                 physioTextOrNull(record.modalities), physioTextOrNull(record.exercises), physioTextOrNull(record.notes),
                 Value(record.therapistId), now, Value(context_.userId), record.sessionId, status});
            if (taken != 1) throw BusinessRuleError(std::string(kPhysioSessionAlreadyDone));
            // A plan without a service, or whose service has left the catalog, still has its
            // session recorded, but no order is made and order_id is not set. The price is the
            // catalog's at the time of recording, not the one at the plan's creation.
            if (row.text("price_mode") == "per_session" && !row["service_id"].isNull()) {
                const Rows services = db().query("SELECT * FROM service_catalog WHERE id = ?", {row["service_id"]});
                if (!services.empty()) {
                    const ServiceCatalogEntry service = serviceFromRow(services.front());
                    const std::int64_t order = VisitService(context_).addVisitOrder(
                        row.integer("visit_id"), service, std::nullopt, "جلسة " + std::to_string(sessionNo), 1, service.price);
                    // Ties the session to its charge. This needs a second update, as the order
                    // exists only after the session was claimed.
                    db().execute("UPDATE physio_sessions SET order_id = ? WHERE id = ?", {order, record.sessionId});
                }
            }
            completeWhenNoneLeft(planId, queryInt(db(),
                                                  "SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ? AND status = 'scheduled' "
                                                  "AND id <> ?",
                                                  {planId, record.sessionId}));
        },
        kPhysioRetry);
    context_.writeAudit("record", "physio_sessions", record.sessionId,
                        "PT" + std::to_string(planId) + " session " + std::to_string(sessionNo));
}

// The count comes from the caller, who knows how the session just changed affects it. It must run
// in the caller's transaction, so that the count and the status it leads to belong together.
void PhysioStore::completeWhenNoneLeft(std::int64_t planId, std::int64_t scheduledLeft) {
    if (scheduledLeft > 0) return;
    // Only an active plan completes; a cancelled plan's visit keeps the status its cancellation gave it.
    if (db().execute("UPDATE physio_plans SET status = 'completed' WHERE id = ? AND status = 'active'", {planId}) == 0) return;
    // Reached only when the update above really closed the plan, so the end time is not moved by a
    // later call. A billed visit keeps its status but gets its end time too.
    db().execute(
        "UPDATE visits SET status = CASE WHEN status = 'billed' THEN status ELSE 'done' END, ended_at = ? "
        "WHERE id = (SELECT visit_id FROM physio_plans WHERE id = ?)",
        {context_.nowText(), planId});
}

// Checks a plan without changing a session. A plan that is missing or not active is left alone,
// and an active one without a single scheduled session is completed.
void PhysioStore::completePlanIfFinished(std::int64_t planId) {
    db().transaction(
        [&] {
            if (queryInt(db(), "SELECT COUNT(*) FROM physio_plans WHERE id = ? AND status = 'active'", {planId}) == 0) return;
            completeWhenNoneLeft(
                planId, queryInt(db(), "SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ? AND status = 'scheduled'", {planId}));
        },
        kPhysioRetry);
}

void PhysioStore::setPhysioSessionStatus(std::int64_t sessionId, std::string_view status, bool addReplacement) {
    // "done" is not accepted here, because a session becomes done only through
    // recordPhysioSession, which also stores its readings and makes the charge.
    if (status != "no_show" && status != "cancelled" && status != "scheduled") throw BusinessRuleError(std::string(kPhysioBadStatus));
    context_.requirePermission(kPhysioSessionsRight);
    const std::string next(status);
    std::int64_t planId = 0;
    db().transaction(
        [&] {
            const Rows rows = db().query(
                "SELECT x.plan_id, x.status, pl.status AS plan_status FROM physio_sessions x "
                "JOIN physio_plans pl ON pl.id = x.plan_id WHERE x.id = ?",
                {sessionId});
            if (rows.empty()) throw BusinessRuleError(std::string(kPhysioSessionMissing));
            if (rows.front().text("status") == "done") throw BusinessRuleError(std::string(kPhysioSessionDoneNoStatus));
            planId = rows.front().integer("plan_id");
            // Recorded on another desk meanwhile: a done session keeps its status.
            if (db().execute("UPDATE physio_sessions SET status = ? WHERE id = ? AND status <> 'done'", {next, sessionId}) != 1)
                throw BusinessRuleError(std::string(kPhysioSessionDoneNoStatus));
            // The replacement is itself scheduled, so the plan cannot be finished and the
            // completion check is skipped. Restoring a session never adds one, whatever the flag
            // says.
            if (addReplacement && next != "scheduled") {
                appendSession(planId);
                return;
            }
            // In a plan that is not active the session's status still changes, but the plan and
            // its visit stay as they are.
            if (rows.front().text("plan_status") != "active") return;
            const std::int64_t others = queryInt(
                db(), "SELECT COUNT(*) FROM physio_sessions WHERE plan_id = ? AND status = 'scheduled' AND id <> ?", {planId, sessionId});
            // The count leaves this session out, so it is added back when it was restored. With no
            // others scheduled, a no-show gives 0 and completes the plan, while a restored session
            // gives 1 and keeps it open.
            completeWhenNoneLeft(planId, others + (next == "scheduled" ? 1 : 0));
        },
        kPhysioRetry);
    context_.writeAudit("status", "physio_sessions", sessionId, "PT" + std::to_string(planId) + " " + next);
}

// Adds one scheduled session after the plan's latest date, whatever the status of the session
// holding that date. It checks no permission and writes no audit entry; both are up to the
// callers, which also provide the transaction.
std::int64_t PhysioStore::appendSession(std::int64_t planId) {
    const Rows rows = db().query(
        "SELECT pl.therapist_id, pl.per_week, pl.status, (SELECT MAX(date) FROM physio_sessions WHERE plan_id = pl.id) "
        "AS last_date FROM physio_plans pl WHERE pl.id = ?",
        {planId});
    if (rows.empty()) throw BusinessRuleError(std::string(kPhysioPlanMissing));
    const Row& plan = rows.front();
    // Only a cancelled plan is refused; a completed one may take another session and is reopened
    // below.
    if (plan.text("status") == "cancelled") throw BusinessRuleError(std::string(kPhysioPlanCancelled));
    const std::string date =
        physioAppendedSessionDate(plan.optionalText("last_date"), static_cast<int>(plan.integer("per_week")), context_.today());
    // A device cut off from the others cannot see the sessions they add to the plan meanwhile: its session
    // takes a number above the plan's own series, made of its id, which no other device can draw. Online
    // the number read is the save's condition: two desks adding at once get two numbers.
    const bool apart = !offlineTerminalCodeOf(db()).empty();
    // Stays 0 on a device cut off from the others until the insert has given the id its number is
    // made of.
    std::int64_t sessionNo = 0;
    // Numbers from kPhysioApartSessionBase upwards are left out of the maximum, or one of them
    // would lift the whole series. A plan with sessions 1 to 10 gets 11, and one without any gets
    // 1.
    if (!apart) {
        const Rows top = queryCondition(
            db(), "SELECT COALESCE(MAX(session_no), 0) AS n FROM physio_sessions WHERE plan_id = ? AND session_no < ?",
            {planId, kPhysioApartSessionBase},
            OnceOnlyAct{"physio_plans", planId, "رقم جلسة في الخطة PT" + std::to_string(planId) + " أُعطي مرتين"});
        sessionNo = (top.empty() ? 0 : valueToIntOrZero(top.front()["n"])) + 1;
    }
    const std::int64_t id = db().execute(
        "INSERT INTO physio_sessions (plan_id, session_no, date, start_time, therapist_id, status) VALUES (?, ?, ?, NULL, ?, 'scheduled')",
        {planId, sessionNo, date, plan["therapist_id"]});
    if (apart) db().execute("UPDATE physio_sessions SET session_no = ? WHERE id = ?", {kPhysioApartSessionBase + id, id});
    // The total grows with each added session, replacements included, and a completed plan turns
    // active again so that the new session can be recorded.
    db().execute(
        "UPDATE physio_plans SET sessions_total = sessions_total + 1, status = 'active' WHERE id = ? AND status <> 'cancelled'",
        {planId});
    return id;
}

// Adding a session by hand needs the right to plans, whereas a replacement made through
// setPhysioSessionStatus needs only the right to sessions.
std::int64_t PhysioStore::addPhysioSession(std::int64_t planId) {
    context_.requirePermission(kPhysioPlansRight);
    const std::int64_t id = db().transaction([&] { return appendSession(planId); }, kPhysioRetry);
    context_.writeAudit("add", "physio_sessions", id, "PT" + std::to_string(planId));
    return id;
}

// Moves a session to another day and makes it scheduled again, so a missed or cancelled one
// returns to the plan by the same step. The time of day is left as it was.
void PhysioStore::reschedulePhysioSession(std::int64_t sessionId, std::string_view date) {
    context_.requirePermission(kPhysioSessionsRight);
    const std::optional<std::string> day = normalizeDateText(date);
    if (!day) throw ValidationError(invalidDateMessage(date));
    // Keeps the date part alone, as the day's list compares this column with a plain date.
    const std::string newDate = day->substr(0, 10);
    const bool moved = db().transaction(
        [&] {
            const std::optional<Value> status = queryScalar(db(), "SELECT status FROM physio_sessions WHERE id = ?", {sessionId});
            // An unknown session is no error here: nothing changes, and moved stays false so that
            // no audit entry is written.
            if (!status) return false;
            if (status->toText() == "done") throw BusinessRuleError(std::string(kPhysioSessionDoneNoMove));
            // The status is tested again in the update itself, so a session recorded since the
            // read is not moved.
            if (db().execute("UPDATE physio_sessions SET date = ?, status = 'scheduled' WHERE id = ? AND status <> 'done'",
                             {newDate, sessionId}) != 1)
                throw BusinessRuleError(std::string(kPhysioSessionDoneNoMove));
            return true;
        },
        kPhysioRetry);
    if (moved) context_.writeAudit("reschedule", "physio_sessions", sessionId, newDate);
}

// Closes the plan with its scheduled sessions and unbilled orders. Sessions already done or missed
// keep their status, and billed orders stay.
void PhysioStore::cancelPhysioPlan(std::int64_t planId) {
    context_.requirePermission(kPhysioPlansRight);
    // The billed count decides the visit's status, so it is read inside the same unit as the writes: a bill
    // made between the two can no longer leave a billed visit marked cancelled.
    db().transaction(
        [&] {
            const std::optional<Value> visit = queryScalar(db(), "SELECT visit_id FROM physio_plans WHERE id = ?", {planId});
            if (!visit) throw BusinessRuleError(std::string(kPhysioPlanMissing));
            const std::int64_t visitId = valueToIntOrZero(visit);
            // One billed order is enough to end the visit as done instead of cancelled, as part of
            // it was paid for. A visit that is itself billed is left alone by the last statement
            // of the batch.
            const bool billed =
                queryInt(db(), "SELECT COUNT(*) FROM visit_orders WHERE visit_id = ? AND status = 'billed'", {visitId}) > 0;
            db().batch({
                {"UPDATE physio_plans SET status = 'cancelled' WHERE id = ?", {planId}},
                {"UPDATE physio_sessions SET status = 'cancelled' WHERE plan_id = ? AND status = 'scheduled'", {planId}},
                {"UPDATE visit_orders SET status = 'cancelled' WHERE visit_id = ? AND status <> 'billed'", {visitId}},
                {"UPDATE visits SET status = ? WHERE id = ? AND status <> 'billed'", {billed ? "done" : "cancelled", visitId}},
            });
        },
        kPhysioRetry);
    context_.writeAudit("cancel", "physio_plans", planId, "PT" + std::to_string(planId));
}

}  // namespace tesvar
