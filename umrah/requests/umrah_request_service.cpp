/*
 * Stores service requests and moves them through open, assigned, in_progress and done, or to
 * cancelled. Each change tests the right first, then reads the status and updates the row in one
 * transaction; a status that does not allow the step throws before anything is written. The
 * listing feeds the board function, which sorts rows into columns by status without touching the
 * database.
 */
#include "umrah/requests/umrah_request_service.h"

#include "core/dates/dates.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "umrah/common/umrah_codes.h"
#include "umrah/requests/request_codes.h"

namespace tesvar {

namespace {

// Blank or whitespace-only text becomes an empty Value, so an optional column does not receive a
// string of spaces.
Value requestTextOrNone(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    return t.empty() ? Value() : Value(std::string(t));
}

}  // namespace

// The gateway is taken from the member context_, not from the parameter, which has been moved from
// by then. This relies on context_ being declared before db_ in the class.
UmrahRequestService::UmrahRequestService(UmrahContext context)
    : context_(std::move(context)), db_(requireUmrahGateway(context_)) {}

Rows UmrahRequestService::listUmrahRequests(std::optional<std::int64_t> departureId, bool openOnly,
                                            std::optional<std::int64_t> assignee) {
    // Left joins keep requests that have no pilgrim, departure or assignee. WHERE 1 = 1 lets each
    // filter below be appended with AND, and each argument must be added in the same order as its
    // placeholder.
    std::string sql =
        "SELECT r.*, p.name AS pilgrim_name, p.mobile AS pilgrim_mobile, d.code AS departure_code, "
        "COALESCE(NULLIF(u.full_name, ''), u.username) AS staff_name FROM umr_requests r "
        "LEFT JOIN umr_pilgrims p ON p.id = r.pilgrim_id LEFT JOIN umr_departures d ON d.id = r.departure_id "
        "LEFT JOIN users u ON u.id = r.assigned_to WHERE 1 = 1";
    Args args;
    if (departureId) {
        sql += " AND r.departure_id = ?";
        args.emplace_back(*departureId);
    }
    if (openOnly) sql += " AND r.status IN ('open', 'assigned', 'in_progress')";
    if (assignee) {
        sql += " AND r.assigned_to = ?";
        args.emplace_back(*assignee);
    }
    // Closed requests sort last, so when more than 500 match, the limit drops those first. Within
    // each group priority 1 precedes 3, and the newest comes first among equals.
    sql += " ORDER BY CASE WHEN r.status IN ('done', 'cancelled') THEN 1 ELSE 0 END, r.priority, r.opened_at DESC LIMIT 500";
    return db_.query(sql, args);
}

// The changing methods call this inside their transaction, so a missing request throws there
// before any update.
std::string UmrahRequestService::requestStatus(std::int64_t requestId) {
    const auto status = queryScalar(db_, "SELECT status FROM umr_requests WHERE id = ?", {requestId});
    if (!status) throw UmrahError("الطلب غير موجود");
    return status->toText();
}

Rows UmrahRequestService::listAssignees() {
    return db_.query("SELECT id, COALESCE(NULLIF(full_name, ''), username) AS name FROM users WHERE is_active = 1 "
                     "ORDER BY name");
}

// Kind, details and priority are checked before the transaction opens, so refused input writes
// nothing.
std::int64_t UmrahRequestService::createUmrahRequest(const UmrahRequestInput& in) {
    context_.requireRight("umrah.requests");
    if (!umrahHasCode(umrahRequestKinds(), in.kind)) throw UmrahError("نوع طلب غير معروف");
    const std::string details(utf8::trim(in.details));
    if (details.empty()) throw UmrahError("اكتب تفاصيل الطلب");
    if (in.priority < 1 || in.priority > 3) throw UmrahError("أولوية غير معروفة");
    // The row and its number are written together: a request is never left without its "RQ-" number.
    const std::int64_t id = db_.transaction([&] {
        // A departure given by the caller wins; otherwise it is taken from the booking. If the
        // booking is not found or has no departure, the request is stored without one.
        std::optional<std::int64_t> departure = in.departureId;
        if (!departure && in.bookingId)
            if (const auto d = queryScalar(db_, "SELECT departure_id FROM umr_bookings WHERE id = ?", {*in.bookingId});
                d && !d->isNull())
                departure = toIntOrZero(*d);
        const std::int64_t newId = saveUmrahRow(
            db_, "umr_requests", std::nullopt,
            {{"departure_id", Value(departure)},
             {"booking_id", Value(in.bookingId)},
             {"pilgrim_id", Value(in.pilgrimId)},
             {"kind", in.kind},
             {"priority", in.priority},
             {"details", details},
             {"location", requestTextOrNone(in.location)},
             {"status", "open"},
             {"opened_at", context_.clock.nowSeconds()},
             {"user_id", Value(context_.userId)}});
        // The number is derived from the row's own id, which exists only after the insert, hence a
        // second statement.
        db_.execute("UPDATE umr_requests SET request_no = ? WHERE id = ?", {requestNumber(newId), newId});
        return newId;
    });
    // Runs after the transaction has returned, so a creation that threw leaves no audit entry.
    context_.writeAudit("create", "umr_requests", id);
    return id;
}

void UmrahRequestService::assignUmrahRequest(std::int64_t requestId, std::int64_t userId) {
    context_.requireRight("umrah.requests");
    db_.transaction([&] {
        const std::string status = requestStatus(requestId);
        if (status == "done" || status == "cancelled") throw UmrahError("الطلب مغلق");
        // Only an open request changes status here. Reassigning one in progress keeps it
        // in_progress, while the assignee and assigned_at are replaced.
        db_.execute("UPDATE umr_requests SET assigned_to = ?, assigned_at = ?, status = ? WHERE id = ?",
                    {userId, context_.clock.nowSeconds(), status == "open" ? std::string("assigned") : status, requestId});
    });
}

void UmrahRequestService::startUmrahRequest(std::int64_t requestId) {
    context_.requireRight("umrah.requests");
    db_.transaction([&] {
        // Accepting only assigned also means a second start is refused, so started_at keeps its
        // first value.
        if (requestStatus(requestId) != "assigned") throw UmrahError("أسند الطلب إلى موظف أولاً");
        db_.execute("UPDATE umr_requests SET status = 'in_progress', started_at = ? WHERE id = ?",
                    {context_.clock.nowSeconds(), requestId});
    });
}

void UmrahRequestService::completeUmrahRequest(std::int64_t requestId, std::string_view done) {
    context_.requireRight("umrah.requests");
    db_.transaction([&] {
        const std::string status = requestStatus(requestId);
        if (status != "in_progress" && status != "assigned") throw UmrahError("الطلب لم يُسند بعد");
        const std::string text(utf8::trim(done));
        // Thrown before the update, so a request without a description of the work keeps its
        // status.
        if (text.empty()) throw UmrahError("اكتب ما تمّ");
        // One reading of the clock serves both columns: a request completed straight from assigned
        // gets a started_at equal to its done_at. A start time already stored is kept, and an
        // empty string counts as missing.
        const std::string now = context_.clock.nowSeconds();
        db_.execute("UPDATE umr_requests SET status = 'done', done_at = ?, resolution = ?, "
                    "started_at = COALESCE(NULLIF(started_at, ''), ?) WHERE id = ?",
                    {now, text, now, requestId});
    });
}

void UmrahRequestService::cancelUmrahRequest(std::int64_t requestId, std::string_view reason) {
    context_.requireRight("umrah.requests");
    db_.transaction([&] {
        const std::string status = requestStatus(requestId);
        if (status == "done") throw UmrahError("الطلب منجز");
        // A cancelled request stays as it was cancelled: its reason and time are not overwritten.
        if (status == "cancelled") throw UmrahError("الطلب مغلق");
        // The reason may be blank, and done_at holds the time of cancelling, so a filled done_at
        // alone does not mean the work was done.
        db_.execute("UPDATE umr_requests SET status = 'cancelled', resolution = ?, done_at = ? WHERE id = ?",
                    {requestTextOrNone(reason), context_.clock.nowSeconds(), requestId});
    });
}

// The columns hold positions in the given rows, not copies, so they are valid only with that same
// list in the same order. The code below picks columns by number, so reordering this list would
// misplace requests.
std::vector<UmrahBoardColumn> umrahRequestBoard(const Rows& requests, const std::string& now) {
    std::vector<UmrahBoardColumn> columns = {{"instant_support", "دعم فوري", {}},
                                             {"service_requests", "طلبات الخدمة", {}},
                                             {"task_assignment", "إسناد المهام", {}},
                                             {"staff_execution", "تنفيذ الموظفين", {}},
                                             {"completion", "الإتمام", {}}};
    // Only the date part is shifted and the time is put back: the 10th at 14:30 gives the 7th at
    // 14:30. The min keeps substr from throwing when now is shorter than a date.
    const std::string cutoff = addDaysIso(now.substr(0, 10), -3) + now.substr(std::min<std::size_t>(10, now.size()));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Row& r = requests[i];
        const std::string status = r.text("status");
        if (status == "cancelled") continue;
        // An open request goes to column 0 with priority 1 and to column 1 otherwise; once
        // assigned, priority no longer matters. Done requests are compared with the cutoff as
        // text, which needs done_at and now in the same format; one done exactly at the cutoff
        // stays, one with an empty done_at drops out. An unknown status lands in the last column
        // rather than vanishing.
        if (status == "open") columns[r.integer("priority") == 1 ? 0 : 1].rows.push_back(i);
        else if (status == "assigned") columns[2].rows.push_back(i);
        else if (status == "in_progress") columns[3].rows.push_back(i);
        else if (status != "done" || r.text("done_at") >= cutoff) columns[4].rows.push_back(i);
    }
    return columns;
}

}  // namespace tesvar
