/*
 * Keeps a queue of reports to two government targets in htl_gov_queue and sends it in separate
 * runs. Hotel events and daily figures are stored as JSON payloads first; drainGovQueue later
 * hands each row to its target's sender and records the outcome in that row. A payload is a
 * snapshot: guest corrections reach a queued row through retryGovQueueRow, and new daily figures
 * by queueing the day again. Shomoos gets a row per guest and event, tourism a single row per
 * business date. Runs on one company file exclude each other through a lock inside the process.
 */
#include "tourism/queue/gov_reporting_service.h"

#include <cstdio>
#include <mutex>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "hotel/statistics/tourism_statistics.h"

namespace tesvar {

namespace {

// The run lock of each open company file, by the gateway's description of the file. Entries live as long as
// the program; a company file is opened a handful of times per run.
std::shared_ptr<std::mutex> govRunLockOf(const DataGateway& db) {
    static std::mutex guard;
    static std::map<std::string, std::shared_ptr<std::mutex>> locks;
    // Guards only the map lookup. The caller locks the returned mutex itself, so a long run on one
    // file does not hold up the lookup for another.
    std::lock_guard lock(guard);
    auto& entry = locks[db.describe()];
    if (!entry) entry = std::make_shared<std::mutex>();
    return entry;
}

// Null and numbers keep their JSON type; other kinds become text.
GovPayload govCell(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::null: return nullptr;
    case Value::Kind::integer: return value.intValue();
    case Value::Kind::real: return value.realValue();
    default: return value.toText();
    }
}

// Each entry is both a column of the guest row and a key of the payload. Queueing and retrying
// share this list, so a retry refreshes exactly the personal fields that were first stored.
constexpr const char* kGovGuestKeys[] = {"name",        "name_en",    "id_type", "id_no", "nationality",
                                         "birth_date", "gender",     "mobile",  "border_no"};

// The stamp `minutes` before a "yyyy-MM-ddTHH:mm:ss" stamp, in the same form.
std::string govStampMinus(const std::string& stamp, int minutes) {
    // A stamp that cannot be parsed comes back unchanged.
    const auto moment = parseIsoDateTime(stamp);
    if (!moment) return stamp;
    // Counting in plain seconds carries the borrow over day, month and year: 2025-03-01T00:10:00
    // minus 30 minutes gives 2025-02-28T23:40:00.
    std::int64_t seconds = daysFromCivil(moment->year, moment->month, moment->day) * 86400 + moment->hour * 3600 +
                           moment->minute * 60 + moment->second - std::int64_t{minutes} * 60;
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    // Division truncates towards zero, so a moment before day zero leaves a negative rest. For -60
    // seconds, days 0 and rest -60 become day -1 and 86340, which is 23:59:00.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const DateTime day = civilFromDays(days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", day.year, day.month, day.day,
                  static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}

}  // namespace

// Stay fields come from the reservation's row and personal fields from person. For the main guest
// the caller passes the same joined row as both.
GovPayload shomoosGuestPayload(std::string_view event, const Row& stay, const Row& person, bool primary) {
    GovPayload payload;
    payload["event"] = std::string(event);
    payload["conf_no"] = govCell(stay["conf_no"]);
    payload["room_no"] = govCell(stay["room_no"]);
    payload["arrival"] = govCell(stay["arrival"]);
    payload["departure"] = govCell(stay["departure"]);
    for (const char* key : kGovGuestKeys) payload[key] = govCell(person[key]);
    payload["primary"] = primary;
    return payload;
}

bool isDemoAcceptedRow(std::string_view status, std::string_view ref) {
    return status == "sent" && ref.starts_with("DEMO-");
}

std::string govQueueStatusLabel(std::string_view status, std::string_view ref) {
    if (isDemoAcceptedRow(status, ref)) return tr(kGovDemoAcceptedLabel);
    if (status == "pending") return tr("معلّق");
    if (status == "sent") return tr("أُرسل");
    // A failed row is retried by every run until its attempts run out: it could not be sent, not refused.
    if (status == "failed") return tr("تعذّر");
    return std::string(status);
}

GovReportingService::GovReportingService(std::shared_ptr<DataGateway> gateway, HotelSettings settings,
                                         HotelClock clock, GovEpochMillis epochMillis)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), clock_(std::move(clock)),
      epochMillis_(std::move(epochMillis)) {
    // Checked once here; the other methods dereference the gateway without a test.
    if (!gateway_) throw DbException("لا يوجد اتصال بقاعدة البيانات");
}

bool GovReportingService::isShomoosEnabled() const { return isGovBodyEnabled(settings_, "hotel.shomoos_mode"); }
bool GovReportingService::isTourismEnabled() const { return isGovBodyEnabled(settings_, "hotel.tourism_mode"); }

// Opens a transaction of its own, so the rows of a whole party are stored together or not at all.
// queueShomoosGuests opens none and writes through the gateway it is given, for callers that
// manage the transaction themselves.
void GovReportingService::enqueueShomoosEvent(std::string_view event, std::int64_t reservationId) {
    DataGateway& db = *gateway_;
    db.transaction([&] { enqueueOn(db, event, reservationId); });
}

void GovReportingService::queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) {
    enqueueOn(db, event, reservationId);
}

void GovReportingService::enqueueOn(DataGateway& db, std::string_view event, std::int64_t reservationId) {
    // While the body is disabled nothing is stored, so enabling it later does not send the events
    // of that time.
    if (!isShomoosEnabled()) return;
    // The reservation's id is renamed to res_id so that id means the guest, which the insert below
    // relies on. The left join keeps a reservation without a room, whose room_no is then null in
    // the payload.
    const Rows main = db.query(
        "SELECT r.id AS res_id, r.conf_no, r.arrival, r.departure, rm.room_no, g.* FROM htl_reservations r "
        "JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN htl_rooms rm ON rm.id = r.room_id WHERE r.id = ?",
        {reservationId});
    if (main.empty()) return;
    const Rows companions = db.query(
        "SELECT g.* FROM htl_res_guests x JOIN htl_guests g ON g.id = x.guest_id WHERE x.res_id = ? ORDER BY x.id",
        {reservationId});
    // One stamp for the whole party, cut to "yyyy-MM-ddTHH:mm:ss". govQueueCounts compares
    // created_at as text, so the form has to stay the same.
    const std::string stamp = clock_.nowSeconds().substr(0, 19);
    auto insert = [&](const Row& person, bool primary) {
        db.execute(
            "INSERT INTO htl_gov_queue (target, event, res_id, guest_id, payload, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {"shomoos", std::string(event), reservationId, person.integer("id"),
             shomoosGuestPayload(event, main.front(), person, primary).dump(), stamp});
    };
    // The main guest goes in first, and runs send in id order. A reservation with two companions
    // gives three rows, the first of them with primary true.
    insert(main.front(), true);
    for (const Row& companion : companions) insert(companion, false);
}

void GovReportingService::queueTourismDaily(const std::string& businessDate) {
    DataGateway& db = *gateway_;
    // Lookup and write in one transaction that holds the file's write lock, so two callers of one day never
    // both insert its row.
    db.transaction([&] { queueTourismDailyOn(db, businessDate); });
}

// Must run inside the caller's transaction, since it looks the row up before writing it. A missing
// row is inserted, a sent one is left alone, and another status gets fresh figures, pending status
// and a new set of attempts.
void GovReportingService::queueTourismDailyOn(DataGateway& db, const std::string& businessDate) {
    if (!isTourismEnabled()) return;
    // Both ends of the range are the same date, so the first row is that day's figures.
    const auto rows = TourismStatistics(db).tourismDailyRows(businessDate, businessDate);
    if (rows.empty()) return;
    const std::string payload = rows.front().dump();
    const Rows found = db.query(
        "SELECT id, status FROM htl_gov_queue WHERE target = 'tourism' AND event = 'daily' AND ref_date = ? "
        "ORDER BY id LIMIT 1",
        {businessDate});
    if (found.empty()) {
        db.execute(
            "INSERT INTO htl_gov_queue (target, event, ref_date, payload, created_at) "
            "VALUES ('tourism', 'daily', ?, ?, ?)",
            {businessDate, payload, clock_.nowSeconds().substr(0, 19)});
        return;
    }
    if (found.front().text("status") == "sent") return;
    db.execute("UPDATE htl_gov_queue SET payload = ?, status = 'pending', attempts = 0 WHERE id = ?",
               {payload, found.front().integer("id")});
}

GovDrainResult GovReportingService::drainGovQueue() {
    GovDrainResult result;
    std::string targets;
    if (isShomoosEnabled()) targets = "'shomoos'";
    // The list is joined from fixed literals, with a comma only when Shomoos came first: both
    // enabled gives 'shomoos','tourism'.
    if (isTourismEnabled()) targets += std::string(targets.empty() ? "" : ",") + "'tourism'";
    if (targets.empty()) return result;
    DataGateway& db = *gateway_;
    const auto runLock = govRunLockOf(db);
    // Tries the lock without waiting. A second run would pick up the same unsent rows and send
    // them twice, so it returns busy instead; the lock is held until this function returns.
    std::unique_lock held(*runLock, std::try_to_lock);
    if (!held.owns_lock()) {
        result.busy = true;
        return result;
    }

    const auto shomoos = shomoosSenderFor(settings_, epochMillis_);
    const auto tourism = tourismSenderFor(settings_);
    // Takes pending and failed rows alike, oldest first. A failed row comes back in later runs
    // until its attempts reach kGovMaxAttempts, and kGovRunRows caps one run.
    const Rows rows = db.query("SELECT * FROM htl_gov_queue WHERE target IN (" + targets +
                               ") AND status <> 'sent' AND attempts < ? ORDER BY id LIMIT ?",
                               {kGovMaxAttempts, kGovRunRows});
    for (const Row& row : rows) {
        GovSendResult sent;
        // A broken payload or a throwing sender becomes an ordinary failure of this row: it uses
        // up an attempt, keeps the message in response, and the loop goes on. The updates below
        // are outside the try, so a database error ends the run.
        try {
            const GovPayload payload = GovPayload::parse(row.text("payload"));
            if (!payload.is_object()) throw ValidationError("payload is not an object");
            sent = (row.text("target") == "tourism" ? *tourism : *shomoos).send(payload);
        } catch (const std::exception& e) {
            sent = {false, {}, e.what()};
        }
        if (sent.ok) {
            db.execute(
                "UPDATE htl_gov_queue SET status = 'sent', attempts = attempts + 1, response = NULL, ref = ?, "
                "sent_at = ? WHERE id = ?",
                {sent.ref, clock_.nowSeconds().substr(0, 19), row.integer("id")});
            // Demo acceptances are stored as sent but counted apart, by the same prefix
            // isDemoAcceptedRow tests.
            ++(sent.ref.starts_with("DEMO-") ? result.demo : result.sent);
        } else {
            db.execute(
                "UPDATE htl_gov_queue SET status = 'failed', attempts = attempts + 1, response = ?, ref = NULL, "
                "sent_at = NULL WHERE id = ?",
                {sent.error, row.integer("id")});
            ++result.failed;
        }
    }
    return result;
}

Rows GovReportingService::listGovQueue(std::optional<std::string> status, std::optional<std::string> target) {
    // Left joins, because tourism rows are inserted without a guest or reservation and would
    // otherwise vanish from the list. WHERE 1 = 1 lets each optional filter be appended with AND.
    std::string sql =
        "SELECT q.*, g.name AS guest_name, r.conf_no FROM htl_gov_queue q LEFT JOIN htl_guests g ON g.id = "
        "q.guest_id LEFT JOIN htl_reservations r ON r.id = q.res_id WHERE 1 = 1";
    Args args;
    if (status) {
        sql += " AND q.status = ?";
        args.push_back(*status);
    }
    if (target) {
        sql += " AND q.target = ?";
        args.push_back(*target);
    }
    sql += " ORDER BY q.id DESC LIMIT 300";
    return gateway_->query(sql, args);
}

GovQueueCounts GovReportingService::govQueueCounts() {
    GovQueueCounts counts;
    // Zeros are set first because the grouped query returns no row for an empty combination;
    // readers find the same five keys under both targets.
    for (const char* target : {"shomoos", "tourism"})
        counts[target] = {{"pending", 0}, {"failed", 0}, {"sent", 0}, {"demo", 0}, {"late", 0}};
    // A row a demo sender accepted is stored as sent; it counts apart, since it never left the hotel.
    for (const Row& row : gateway_->query(
             "SELECT target, CASE WHEN status = 'sent' AND ref LIKE 'DEMO-%' THEN 'demo' ELSE status END AS st, "
             "COUNT(*) AS n FROM htl_gov_queue GROUP BY target, st"))
        counts[row.text("target")][row.text("st")] = row.integer("n");
    // Rows created strictly before this moment are late. With a deadline of 60 minutes at
    // 12:00:00, a row of 10:59:59 counts and one of 11:00:00 does not.
    const std::string cutOff =
        govStampMinus(clock_.nowSeconds().substr(0, 19), ShomoosSettings(settings_).shomoosDeadlineMinutes());
    // Late rows are also counted under their own status, so adding late to the other numbers would
    // count them twice. For tourism it stays 0.
    counts["shomoos"]["late"] = queryInt(
        *gateway_,
        "SELECT COUNT(*) FROM htl_gov_queue WHERE target = 'shomoos' AND status <> 'sent' AND created_at < ?",
        {cutOff});
    return counts;
}

void GovReportingService::retryGovQueueRow(std::int64_t rowId) {
    DataGateway& db = *gateway_;
    db.transaction([&] {
        const Rows rows = db.query("SELECT * FROM htl_gov_queue WHERE id = ?", {rowId});
        if (rows.empty()) throw ValidationError(kGovRowNotFound);
        const Row& row = rows.front();
        if (row.text("target") == "tourism") {
            // queueTourismDailyOn leaves a sent row untouched, so the status is changed first to
            // let the figures be rebuilt and queued again.
            db.execute("UPDATE htl_gov_queue SET status = 'failed' WHERE id = ?", {rowId});
            queueTourismDailyOn(db, row.text("ref_date"));
            return;
        }
        GovPayload payload = GovPayload::object();
        try {
            payload = GovPayload::parse(row.text("payload"));
        } catch (const std::exception&) {
        }
        // The key assignments below need an object, so any other JSON value is replaced by an
        // empty one.
        if (!payload.is_object()) payload = GovPayload::object();
        // Personal fields are read anew, so a corrected guest record reaches the payload, while
        // room, dates and event keep their queued values. If the guest no longer exists the stored
        // fields remain.
        const Rows guest = db.query("SELECT * FROM htl_guests WHERE id = ?", {row.integer("guest_id")});
        if (!guest.empty())
            for (const char* key : kGovGuestKeys) payload[key] = govCell(guest.front()[key]);
        // Attempts must return to 0, since drainGovQueue skips rows that have used them up.
        db.execute("UPDATE htl_gov_queue SET status = 'pending', attempts = 0, payload = ? WHERE id = ?",
                   {payload.dump(), rowId});
    });
}

}  // namespace tesvar
