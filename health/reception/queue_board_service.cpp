/*
 * Reads the queue calls and the day's visits into boards for the hall, and keeps the display's
 * memory between polls. A poll runs from beginPoll through runQueuePoll to finishPoll, or to
 * failPoll when it fails. The start id travels inside the result, so the display learns where the
 * first poll began even when there were no calls.
 */
#include "health/reception/queue_board_service.h"

#include <algorithm>
#include <map>

#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

int looseInt(const Value& value) { return static_cast<int>(toIntOrZero(value)); }

// Empty text counts as absent, so a call with a blank room does not hide the clinic's name on the
// board or the doctor's name in the banner.
std::optional<std::string> presentText(const Value& value) {
    if (value.isNull()) return std::nullopt;
    std::string text = value.toText();
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// Calls context_.db() only so that a closed database is reported here, before the private db()
// dereferences the gateway.
QueueBoardService::QueueBoardService(HealthContext context) : context_(std::move(context)) { context_.db(); }

std::int64_t QueueBoardService::highestQueueCallId() {
    // MAX over an empty table is null; COALESCE makes it 0, a valid start id, so the next poll
    // does not count as a first one again.
    return queryInt(db(), "SELECT COALESCE(MAX(id), 0) FROM queue_calls");
}

// Ascending order together with the limit means a backlog is delivered in parts and not lost. With
// lastId 100 and calls 101 to 125, one poll returns 101 to 120 and the next, starting from 120,
// returns the other five.
std::vector<QueueCall> QueueBoardService::listQueueCallsSince(std::int64_t lastId) {
    std::vector<QueueCall> out;
    for (const Row& row : db().query("SELECT q.id, q.queue_no, q.doctor_id, q.room, d.name AS doctor_name FROM queue_calls q "
                                     "JOIN doctors d ON d.id = q.doctor_id WHERE q.id > ? ORDER BY q.id LIMIT 20",
                                     {lastId})) {
        out.push_back({row.integer("id"), looseInt(row["queue_no"]), row.integer("doctor_id"),
                       row.text("doctor_name"), presentText(row["room"])});
    }
    return out;
}

// Three statements whatever the number of doctors: the doctors of the day, the latest call of each (a visit
// of that date), and the waiting numbers of all of them.
std::vector<DoctorQueueBoard> QueueBoardService::listDoctorQueueBoards(std::string_view date) {
    const std::string day(date);
    const Rows doctors = db().query(
        "SELECT d.id, d.name, c.name AS clinic_name FROM doctors d LEFT JOIN clinics c ON c.id = d.clinic_id "
        "WHERE d.id IN (SELECT doctor_id FROM visits WHERE visit_date = ? AND status <> 'cancelled') ORDER BY d.name, d.id",
        {day});
    if (doctors.empty()) return {};
    // The inner query yields one call id per doctor, the highest, so each doctor has at most one
    // row here.
    const Rows calls = db().query(
        "SELECT q.doctor_id, q.queue_no, q.room FROM queue_calls q WHERE q.id IN (SELECT MAX(q2.id) FROM queue_calls q2 "
        "JOIN visits v ON v.id = q2.visit_id WHERE v.visit_date = ? GROUP BY q2.doctor_id)",
        {day});
    const Rows waiting = db().query(
        "SELECT doctor_id, queue_no FROM visits WHERE visit_date = ? AND status = 'waiting' ORDER BY doctor_id, queue_no",
        {day});
    // Holds pointers into calls, which must stay alive and unchanged until the boards are built.
    std::map<std::int64_t, const Row*> latest;
    for (const Row& row : calls) latest[row.integer("doctor_id")] = &row;
    std::map<std::int64_t, std::vector<int>> numbers;
    // The query sorts by queue_no within each doctor, so appending keeps every list ascending.
    for (const Row& row : waiting) numbers[row.integer("doctor_id")].push_back(looseInt(row["queue_no"]));

    std::vector<DoctorQueueBoard> out;
    out.reserve(doctors.size());
    for (const Row& row : doctors) {
        DoctorQueueBoard board;
        board.doctorId = row.integer("id");
        board.doctorName = row.text("name");
        // The clinic is only the starting value; the room of the doctor's latest call replaces it
        // when there is one.
        board.room = presentText(row["clinic_name"]);
        if (const auto it = latest.find(board.doctorId); it != latest.end()) {
            board.currentNo = looseInt((*it->second)["queue_no"]);
            if (auto room = presentText((*it->second)["room"])) board.room = std::move(room);
        }
        if (const auto it = numbers.find(board.doctorId); it != numbers.end()) {
            board.waitingCount = static_cast<int>(it->second.size());
            // The minimum keeps the end iterator inside a shorter list. Waiting numbers 8, 9, 10
            // and 12 give a count of 4 and the next numbers 8, 9, 10.
            board.nextNumbers.assign(it->second.begin(), it->second.begin() + std::min<std::size_t>(3, it->second.size()));
        }
        out.push_back(std::move(board));
    }
    return out;
}

// The strict comparison leaves the visit itself out: with 3, 5 and 8 waiting, the visit numbered 8
// has 2 ahead.
int QueueBoardService::countWaitingAhead(std::int64_t visitId) {
    const Rows visit = db().query("SELECT doctor_id, visit_date, queue_no FROM visits WHERE id = ?", {visitId});
    if (visit.empty()) return 0;
    return static_cast<int>(queryInt(db(),
                                     "SELECT COUNT(*) FROM visits WHERE doctor_id = ? AND visit_date = ? AND status = 'waiting' "
                                     "AND queue_no < ?",
                                     {visit.front()["doctor_id"], visit.front()["visit_date"], visit.front()["queue_no"]}));
}

QueuePollResult runQueuePoll(const HealthContext& context, std::int64_t lastSeenId) {
    QueueBoardService service(context);
    return runQueuePoll(service, lastSeenId, context.today());
}

QueuePollResult runQueuePoll(QueueBoardService& service, std::int64_t lastSeenId, std::string_view date) {
    QueuePollResult result;
    result.startId = lastSeenId < 0 ? service.highestQueueCallId() : lastSeenId;
    result.calls = service.listQueueCallsSince(result.startId);
    result.boards = service.listDoctorQueueBoards(date);
    return result;
}

// Every id handed out must be followed by finishPoll or failPoll; otherwise polling_ stays true
// and all later ticks are skipped.
std::optional<std::int64_t> QueueDisplayState::beginPoll() {
    if (polling_) return std::nullopt;
    polling_ = true;
    return lastSeenId_;
}

bool QueueDisplayState::finishPoll(const QueuePollResult& result) {
    polling_ = false;
    boards_ = result.boards;
    // The start id is taken over before the calls are looked at. After a first poll that started
    // at 57 and found nothing, the next one starts from 57 and not from -1.
    lastSeenId_ = std::max(lastSeenId_, result.startId);
    if (result.calls.empty()) return false;
    // The list is oldest first, so the last entry is the newest. If 58 and 59 arrive together,
    // only 59 reaches the banner, and 58 counts as seen.
    const QueueCall& newest = result.calls.back();
    if (newest.id <= lastSeenId_) return false;
    lastSeenId_ = newest.id;
    current_ = newest;
    return true;
}

void QueueDisplayState::failPoll() { polling_ = false; }

// The index refers to the current boards and must be asked for again after finishPoll replaces
// them.
std::optional<std::size_t> QueueDisplayState::highlightedBoard() const {
    if (!current_) return std::nullopt;
    for (std::size_t i = 0; i < boards_.size(); ++i)
        if (boards_[i].doctorId == current_->doctorId) return i;
    return std::nullopt;
}

std::string queueBannerText(const QueueCall& call) {
    return "الرقم " + std::to_string(call.queueNo) + " — " + (call.room ? *call.room : call.doctorName);
}

std::string queueWaitingLine(const DoctorQueueBoard& board) {
    std::string next;
    for (int n : board.nextNumbers) {
        if (!next.empty()) next += "، ";
        next += std::to_string(n);
    }
    return "في الانتظار " + std::to_string(board.waitingCount) + " · التالي " + (next.empty() ? "—" : next);
}

}  // namespace tesvar
