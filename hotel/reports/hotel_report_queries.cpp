/*
 * Turns hotel data into the text cells of tabular reports, in two layers. The
 * HotelStatisticsRepository methods run the SQL for a period or for the present state and, where
 * SQL alone is not enough, fold the rows in C++. The load functions each build a short-lived
 * repository or statistics object over the gateway, format its figures and replace stored codes
 * with Arabic labels. Many of them finish with filterReportRows, so a search matches what is
 * displayed. Cells carry no names, only positions, so their order in a push_back is part of the
 * report's layout. Nothing is kept between calls except constant label maps.
 */
#include "hotel/reports/hotel_report_queries.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reports/hotel_report_catalogue.h"
#include "hotel/statistics/tourism_statistics.h"

namespace tesvar {

namespace {

// Whole days since the epoch of a "yyyy-MM-dd" text (a longer moment counts by its date).
std::int64_t dayNumber(const std::string& date) {
    const DateTime d = dateOnlyFromText(date);
    using namespace std::chrono;
    // Going through sys_days gives a serial day count, so a plain subtraction is right across
    // month ends and leap days: 2024-03-01 minus 2024-02-28 is 2.
    return sys_days(year(d.year) / month(static_cast<unsigned>(d.month)) / day(static_cast<unsigned>(d.day)))
        .time_since_epoch()
        .count();
}

// Formats part as a share of whole: 1 of 3 gives "33.3%". A zero whole gives "0.0%" instead of a
// division by zero, which lets callers pass empty periods unchecked. A figure that is already a
// percentage is printed by passing 100 as the whole.
std::string percentOneDecimal(double part, double whole) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", whole != 0 ? part * 100.0 / whole : 0.0);
    return buffer;
}

// Report cells are text, so whole numbers go through here, without the decimals formatAmount is
// used for.
std::string count(std::int64_t n) { return std::to_string(n); }

// The label of each grouping: a fixed expression chosen here, never text from the caller.
struct GroupingSql {
    const char* grouping;
    const char* label;
};
// The labels use the aliases r, p and t of the query in performanceByGrouping, so the two must
// change together. Empty and null sources or markets share one "unspecified" label, and a stay
// with no partner is grouped as an individual.
constexpr GroupingSql kGroupingLabels[] = {
    {"source", "COALESCE(NULLIF(r.source, ''), 'غير محدّد')"},
    {"market", "COALESCE(NULLIF(r.market, ''), 'غير محدّد')"},
    {"partner", "COALESCE(p.name, 'أفراد')"},
    {"type", "t.name"},
};

// Like the other label maps here, this is a function-local static: built on the first call, then
// shared, so the returned reference stays valid for the rest of the run.
const std::map<std::string, std::string>& targetLabels() {
    static const std::map<std::string, std::string> m{{"shomoos", "شموس"}, {"tourism", "الرصد السياحي"}};
    return m;
}
const std::map<std::string, std::string>& eventLabels() {
    static const std::map<std::string, std::string> m{{"checkin", "تسكين"},   {"move", "نقل غرفة"},
                                                      {"extend", "تمديد"},    {"checkout", "مغادرة"},
                                                      {"companion", "إضافة مرافق"}, {"daily", "إحصاء يومي"}};
    return m;
}
// An unknown code is returned as it stands, so a value added to the data before its label still
// shows in the report instead of leaving a blank cell.
std::string labelOr(const std::map<std::string, std::string>& labels, const std::string& code) {
    const auto it = labels.find(code);
    return it == labels.end() ? code : it->second;
}

// One reservation list: the name callers pass and the WHERE condition it selects.
struct ListSql {
    const char* kind;
    const char* condition;
};
// Each condition holds exactly two placeholders, because reservationsForList binds two dates
// whichever is chosen; a new kind must keep to that. The in_house test leaves out the departure
// day: a stay from the 10th to the 12th is in house as of the 11th but not as of the 12th. It
// accepts checked_out too, since a guest who has left by now was still staying on an earlier date.
constexpr ListSql kReservationLists[] = {
    {"arrivals", "r.arrival BETWEEN ? AND ? AND r.status NOT IN ('cancelled', 'no_show')"},
    {"departures", "r.departure BETWEEN ? AND ? AND r.status IN ('in_house', 'checked_out')"},
    {"in_house", "r.status IN ('in_house', 'checked_out') AND r.arrival <= ? AND r.departure > ?"},
    {"no_show", "r.status = 'no_show' AND r.arrival BETWEEN ? AND ?"},
    {"cancelled", "r.status = 'cancelled' AND r.arrival BETWEEN ? AND ?"},
};

const std::map<std::string, std::string>& lostFoundLabels() {
    static const std::map<std::string, std::string> m{{"stored", "محفوظ"}, {"returned", "سُلّم"}, {"disposed", "أُتلف"}};
    return m;
}

const std::map<std::string, std::string>& cleanlinessLabels() {
    static const std::map<std::string, std::string> m{{"clean", "نظيفة"}, {"dirty", "متسخة"}, {"inspected", "مفحوصة"}};
    return m;
}
const std::map<std::string, std::string>& taskKindLabels() {
    static const std::map<std::string, std::string> m{
        {"clean", "تنظيف"},          {"deep", "تنظيف عميق"},       {"turndown", "تجهيز مسائي"}, {"inspect", "فحص"},
        {"amenities", "مستلزمات للنزيل"}, {"laundry", "استلام غسيل"}, {"luggage", "حمل أمتعة"},  {"transport", "توصيل"},
        {"room_service", "خدمة غرف"}, {"wakeup", "إيقاظ"},          {"other", "خدمة أخرى"}};
    return m;
}
const std::map<std::string, std::string>& taskStatusLabels() {
    static const std::map<std::string, std::string> m{{"open", "مفتوحة"}, {"done", "منجزة"}, {"skipped", "متروكة"}};
    return m;
}
// An empty code means the room is in service. An unknown non-empty code is shown unchanged, as
// labelOr does.
std::string serviceLabel(const std::string& oos) {
    if (oos == "ooo") return "خارج الخدمة";
    if (oos == "oos") return "خارج البيع";
    return oos.empty() ? "عاملة" : oos;
}
// A select expression for the acting user: full name, else user name, else empty text. The query
// that embeds it must join users under the alias u, and with a LEFT JOIN, so that rows without a
// user survive and reach the empty text.
constexpr const char* kUserName = "COALESCE(NULLIF(u.full_name, ''), u.username, '')";

}  // namespace

// Lies outside the unnamed namespace, unlike the label maps above, so it can be called from other
// sources. An unknown status comes back unchanged.
std::string reservationStatusLabel(const std::string& status) {
    static const std::map<std::string, std::string> m{{"tentative", "مبدئي"}, {"confirmed", "مؤكد"},
                                                      {"in_house", "مقيم"},   {"checked_out", "غادر"},
                                                      {"cancelled", "ملغى"},  {"no_show", "لم يحضر"}};
    return labelOr(m, status);
}

std::string paymentMethodLabel(const std::string& method) {
    static const std::map<std::string, std::string> m{{"cash", "نقدي"}, {"card", "شبكة"}, {"bank", "تحويل"}};
    return labelOr(m, method);
}

// Counts the nights of a stay that fall in the period, both period dates included. A night belongs
// to the date it starts on, so the departure date adds none. For a stay from 2024-04-29 to
// 2024-05-02 and the period 2024-04-01 to 2024-04-30, the end is cut to 2024-05-01 and the result
// is 2 nights, those of the 29th and 30th.
std::int64_t nightsInPeriod(const std::string& arrival, const std::string& departure, const std::string& from,
                            const std::string& to) {
    // Text comparison gives the later date only because "yyyy-MM-dd" sorts in calendar order. The
    // stay's dates are cut to ten characters to drop a time; the period's own start must already
    // be a plain date.
    const std::string start = std::max(arrival.substr(0, 10), from);
    // The day after the period is the exclusive end, matching the departure date, which is
    // exclusive as well. Without the added day the last night of the period would be lost.
    const std::string end = std::min(departure.substr(0, 10), addDaysIso(to, 1));
    // A stay wholly outside the period gives a negative difference, which the clamp turns into 0
    // nights.
    return std::clamp<std::int64_t>(dayNumber(end) - dayNumber(start), 0, 100000);
}

// ----- repository

std::vector<HotelStatisticsRepository::PerformanceLine> HotelStatisticsRepository::performanceByGrouping(
    const std::string& grouping, const std::string& from, const std::string& to) {
    const auto it = std::find_if(std::begin(kGroupingLabels), std::end(kGroupingLabels),
                                 [&](const GroupingSql& g) { return grouping == g.grouping; });
    // The lookup is also the guard for the SQL below: an unknown grouping stops here, so only an
    // expression from the fixed table is ever joined into the statement text.
    if (it == std::end(kGroupingLabels)) throw ValidationError("تجميع غير معروف: " + grouping);
    // Revenue comes from a correlated subquery instead of a join, so there is one row per
    // reservation and a stay with many folio lines still counts once. It takes room charges and
    // discounts dated in the period. The outer condition keeps stays that overlap the period,
    // which is why the dates are bound as from, to for the subquery and then to, from for the
    // stay.
    const Rows rows = db_.query(
        std::string("SELECT ") + it->label +
            " AS label, r.id, r.arrival, r.departure, (SELECT COALESCE(SUM(l.amount), 0) FROM htl_folio_lines l "
            "JOIN htl_trx_codes c ON c.id = l.code_id WHERE l.res_id = r.id AND l.kind = 'charge' "
            "AND c.kind IN ('room', 'discount') AND l.biz_date BETWEEN ? AND ?) AS revenue "
            "FROM htl_reservations r LEFT JOIN partners p ON p.id = r.partner_id "
            "JOIN htl_room_types t ON t.id = r.type_id "
            "WHERE r.status IN ('in_house', 'checked_out') AND r.arrival <= ? AND r.departure > ? ORDER BY r.id",
        {from, to, to, from});
    std::vector<PerformanceLine> lines;
    // Maps a label to its index in lines. An index stays valid when push_back moves the vector's
    // storage; a pointer or reference kept here would not.
    std::map<std::string, std::size_t> at;
    for (const Row& row : rows) {
        const std::string label = textOrNull(row["label"]).value_or("");
        // The size read here is the index the new line is about to get, so the push_back must
        // follow at once whenever the label was added.
        auto [pos, added] = at.try_emplace(label, lines.size());
        if (added) lines.push_back({label});
        PerformanceLine& line = lines[pos->second];
        ++line.stays;
        // Only the nights inside the period count, to match the revenue, which is limited to the
        // same dates.
        line.nights += nightsInPeriod(textOrNull(row["arrival"]).value_or(""), textOrNull(row["departure"]).value_or(""),
                                      from, to);
        // The sum is made in whole halalas and converted back, so adding many amounts does not
        // build up binary fractions, as 0.1 + 0.2 does in a double.
        line.revenue = fromHalalas(toHalalas(line.revenue) + toHalalas(row.number("revenue")));
    }
    // Highest revenue first. The stable sort leaves labels with equal revenue in the order they
    // were first met, which is by lowest reservation id, so repeated runs list them alike.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const PerformanceLine& a, const PerformanceLine& b) { return a.revenue > b.revenue; });
    return lines;
}

std::vector<HotelStatisticsRepository::MonthLine> HotelStatisticsRepository::monthlySummary(const std::string& from,
                                                                                              const std::string& to) {
    // Folds the daily figures into one line per month. Available and sold rooms add up to room
    // nights: 50 rooms over 30 days make 1500 available. A period that starts or ends inside a
    // month gives a line for just the days it covers.
    std::vector<MonthLine> months;
    for (const DailyHotelStats& day : dailyHotelStatistics(from, to)) {
        const std::string key = day.date.substr(0, 7);
        // Only the last line is compared, so this relies on the days arriving in date order; a day
        // out of order would open a second line for its month.
        if (months.empty() || months.back().month != key) months.push_back({key});
        MonthLine& m = months.back();
        m.available += day.roomsAvailable;
        m.sold += day.roomsSold;
        // Money is added in halalas here for the same reason as in performanceByGrouping.
        m.roomRevenue = fromHalalas(toHalalas(m.roomRevenue) + toHalalas(day.roomRevenue));
        m.totalRevenue = fromHalalas(toHalalas(m.totalRevenue) + toHalalas(day.totalRevenue));
        m.guests += day.guests;
    }
    return months;
}

std::vector<HotelStatisticsRepository::ForecastLine> HotelStatisticsRepository::occupancyForecast(
    const std::string& from, const std::string& to) {
    // Counted once from the rooms' present state and used for each day of the forecast. Rooms
    // marked 'ooo' are left out, while those marked 'oos' still count as available.
    const std::int64_t available = queryInt(db_, "SELECT COUNT(*) FROM htl_rooms WHERE is_active = 1 AND oos <> 'ooo'");
    // The departure test is >= and not >, because a stay that leaves on the first day must still
    // be read to be counted among that day's departures. It adds nothing to the reserved rooms.
    const Rows stays = db_.query(
        "SELECT arrival, departure FROM htl_reservations WHERE status IN ('tentative', 'confirmed', 'in_house') "
        "AND arrival <= ? AND departure >= ?",
        {to, from});
    // The stays are read once and then scanned for each day, which spares a query per date.
    std::vector<std::pair<std::string, std::string>> spans;
    spans.reserve(stays.size());
    for (const Row& r : stays)
        spans.emplace_back(textOrNull(r["arrival"]).value_or(""), textOrNull(r["departure"]).value_or(""));
    std::vector<ForecastLine> lines;
    for (const std::string& d : isoDatesInclusive(from, to)) {
        ForecastLine line{d, available};
        for (const auto& [arrival, departure] : spans) {
            // Three independent tests, as one stay can meet more than one on the same day. A stay
            // from the 10th to the 12th is reserved on the 10th and 11th, an arrival on the 10th
            // and a departure on the 12th. These are exact text comparisons, so the stored dates
            // must be plain "yyyy-MM-dd".
            if (arrival <= d && departure > d) ++line.reserved;
            if (arrival == d) ++line.arrivals;
            if (departure == d) ++line.departures;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

Rows HotelStatisticsRepository::revenueByCode(const std::string& from, const std::string& to) {
    // Charges whose line has no transaction code are kept by the LEFT JOIN and form one group,
    // with an empty code and a name taken from a line description. A code without a sort value is
    // ordered as 999.
    return db_.query(
        "SELECT COALESCE(c.code, '') AS code, COALESCE(c.name, l.description) AS name, COUNT(*) AS n, "
        "SUM(l.amount) AS net, SUM(l.vat) AS vat, SUM(l.muni) AS muni, SUM(l.total) AS total "
        "FROM htl_folio_lines l LEFT JOIN htl_trx_codes c ON c.id = l.code_id "
        "WHERE l.kind = 'charge' AND l.biz_date BETWEEN ? AND ? GROUP BY l.code_id ORDER BY COALESCE(c.sort, 999), c.code",
        {from, to});
}

Rows HotelStatisticsRepository::roomRevenue(const std::string& from, const std::string& to) {
    // Nights and amounts follow different rules. A night is counted for a room charge that is
    // neither a reversal nor voided, whereas the sums take in every charge line of the period. A
    // line without a code kind goes into the total but into neither of the two partial sums, so
    // total may differ from room_rev plus other_rev. The room is the one on the reservation row,
    // and a reservation without a room is not listed.
    return db_.query(
        "SELECT rm.room_no, t.name AS type_name, "
        "SUM(CASE WHEN c.kind = 'room' AND l.void_of IS NULL AND l.voided = 0 THEN 1 ELSE 0 END) AS nights, "
        "SUM(CASE WHEN c.kind IN ('room', 'discount') THEN l.amount ELSE 0 END) AS room_rev, "
        "SUM(CASE WHEN c.kind IS NOT NULL AND c.kind NOT IN ('room', 'discount') THEN l.amount ELSE 0 END) AS other_rev, "
        "SUM(l.amount) AS total FROM htl_folio_lines l JOIN htl_reservations r ON r.id = l.res_id "
        "JOIN htl_rooms rm ON rm.id = r.room_id JOIN htl_room_types t ON t.id = rm.type_id "
        "LEFT JOIN htl_trx_codes c ON c.id = l.code_id WHERE l.kind = 'charge' AND l.biz_date BETWEEN ? AND ? "
        "GROUP BY rm.id ORDER BY rm.room_no",
        {from, to});
}

Rows HotelStatisticsRepository::auditDays(const std::string& from, const std::string& to) {
    return db_.query("SELECT * FROM htl_audit_days WHERE biz_date BETWEEN ? AND ? ORDER BY biz_date", {from, to});
}

Rows HotelStatisticsRepository::govQueueSummary(const std::string& from, const std::string& to) {
    // created_at is cut to its date before the comparison. A moment such as "2024-03-31 18:20"
    // sorts after "2024-03-31", so without the cut the last day's rows would be missed.
    return db_.query(
        // A row the demo sender accepted ("DEMO-" reference) reached no authority: it counts in the total only.
        "SELECT target, event, SUM(CASE WHEN status = 'sent' AND COALESCE(ref, '') NOT LIKE 'DEMO-%' THEN 1 ELSE 0 END) "
        "AS sent, "
        "SUM(CASE WHEN status = 'pending' THEN 1 ELSE 0 END) AS pending, "
        "SUM(CASE WHEN status = 'failed' THEN 1 ELSE 0 END) AS failed, COUNT(*) AS total "
        "FROM htl_gov_queue WHERE substr(created_at, 1, 10) BETWEEN ? AND ? GROUP BY target, event "
        "ORDER BY target, event",
        {from, to});
}

Rows HotelStatisticsRepository::reservationsForList(const std::string& kind, const std::string& from,
                                                   const std::string& to) {
    const auto it = std::find_if(std::begin(kReservationLists), std::end(kReservationLists),
                                 [&](const ListSql& l) { return kind == l.kind; });
    // As in performanceByGrouping, an unknown kind is refused before any SQL is assembled, and the
    // caller's text never becomes part of the statement.
    if (it == std::end(kReservationLists)) throw ValidationError("قائمة غير معروفة: " + kind);
    // The in-house list is taken as of one date, so the end of the period fills both placeholders
    // and the start is ignored.
    const Args args = kind == "in_house" ? Args{to, to} : Args{from, to};
    // Room, type, partner and group are LEFT JOINs, so a reservation without one of them is still
    // listed; the guest is required. loadReservationList passes the whole row to
    // reservationFromRow, so r.* and the aliases belong together.
    return db_.query(std::string("SELECT r.*, g.name AS guest_name, rm.room_no AS room_no, t.name AS type_name, "
                                 "p.name AS partner_name, gr.name AS group_name FROM htl_reservations r "
                                 "JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN htl_rooms rm ON rm.id = r.room_id "
                                 "LEFT JOIN htl_room_types t ON t.id = r.type_id LEFT JOIN partners p ON p.id = r.partner_id "
                                 "LEFT JOIN htl_groups gr ON gr.id = r.group_id WHERE ") +
                         it->condition + " ORDER BY r.arrival, rm.room_no, r.id",
                     args);
}

// Lists money paid on reservations that are not, or never became, a stay: tentative and confirmed
// bookings, but also cancelled and no-show ones. In-house and departed stays are left out. There
// is no date limit, so it shows the present state.
Rows HotelStatisticsRepository::advanceDeposits() {
    // Each payment as the halalas it shows; a stay whose deposits come to a halala either way is listed.
    const std::string paid = sqlRoundedAmount("SUM(" + sqlRoundedAmount("l.total") + ")");
    // The same rounded expression is selected and tested in HAVING, so a row is dropped exactly
    // when its amount would show as zero. A receipt of 500 with a refund of -500 comes to 0 and
    // disappears.
    return db_.query(
        "SELECT r.conf_no, g.name AS guest_name, p.name AS partner_name, r.arrival, r.departure, r.status, " + paid +
        " AS paid FROM htl_folio_lines l JOIN htl_reservations r ON r.id = l.res_id "
        "JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN partners p ON p.id = r.partner_id "
        "WHERE l.kind = 'payment' AND r.status IN ('tentative', 'confirmed', 'cancelled', 'no_show') "
        "GROUP BY r.id HAVING ABS(" + paid + ") > 0 ORDER BY r.arrival, r.id");
}

Rows HotelStatisticsRepository::inHouseLedger() {
    // Folio lines are LEFT JOINed so that a guest with none yet is still listed. The CASE without
    // ELSE yields null for the other kind, and COALESCE turns a sum made only of nulls into 0.
    return db_.query(
        "SELECT r.conf_no, rm.room_no, g.name AS guest_name, p.name AS partner_name, r.arrival, r.departure, "
        "COALESCE(SUM(CASE WHEN l.kind = 'charge' THEN l.total END), 0) AS charges, "
        "COALESCE(SUM(CASE WHEN l.kind = 'payment' THEN l.total END), 0) AS payments "
        "FROM htl_reservations r JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN htl_rooms rm ON rm.id = r.room_id "
        "LEFT JOIN partners p ON p.id = r.partner_id LEFT JOIN htl_folio_lines l ON l.res_id = r.id "
        "WHERE r.status = 'in_house' GROUP BY r.id ORDER BY rm.room_no, r.id");
}

Rows HotelStatisticsRepository::cashierSummary(const std::string& from, const std::string& to) {
    // The sign of a payment separates receipts from refunds, and refunds are turned positive for
    // their own column. Receipts of 300 and 200 with a refund of -50 give 500 received, 50
    // refunded and 450 net.
    return db_.query(
        "SELECT COALESCE(NULLIF(u.full_name, ''), u.username, '—') AS user_name, COALESCE(l.method, 'cash') AS method, "
        "COUNT(*) AS n, SUM(CASE WHEN l.total > 0 THEN l.total ELSE 0 END) AS received, "
        "SUM(CASE WHEN l.total < 0 THEN -l.total ELSE 0 END) AS refunded, SUM(l.total) AS net "
        "FROM htl_folio_lines l LEFT JOIN users u ON u.id = l.user_id "
        "WHERE l.kind = 'payment' AND l.biz_date BETWEEN ? AND ? GROUP BY l.user_id, l.method "
        "ORDER BY user_name, method",
        {from, to});
}

Rows HotelStatisticsRepository::lostAndFoundItems(const std::string& from, const std::string& to) {
    // An item with no linked room stays in the list through the LEFT JOIN.
    return db_.query(
        "SELECT x.*, rm.room_no FROM htl_lost_found x LEFT JOIN htl_rooms rm ON rm.id = x.room_id "
        "WHERE substr(x.found_at, 1, 10) BETWEEN ? AND ? ORDER BY x.found_at, x.id",
        {from, to});
}

Rows HotelStatisticsRepository::roomStatusRows() {
    // The tests on the stay belong in the ON clause: in WHERE they would remove the vacant rooms,
    // whose joined columns are null. Requiring share_of to be null leaves out reservations that
    // share another's room, which would otherwise repeat the room's row.
    return db_.query(
        "SELECT rm.room_no, rm.floor, t.name AS type_name, rm.hk_status, rm.oos, r.conf_no, g.name AS guest_name, "
        "r.departure FROM htl_rooms rm LEFT JOIN htl_room_types t ON t.id = rm.type_id "
        "LEFT JOIN htl_reservations r ON r.room_id = rm.id AND r.status = 'in_house' AND r.share_of IS NULL "
        "LEFT JOIN htl_guests g ON g.id = r.guest_id WHERE rm.is_active = 1 ORDER BY rm.room_no, rm.id");
}

Rows HotelStatisticsRepository::outOfOrderRooms() {
    // Lists active rooms with a non-empty oos code as they stand now; the planned dates in
    // oos_from and oos_to are shown but do not filter.
    return db_.query(
        "SELECT rm.room_no, t.name AS type_name, rm.oos, rm.oos_reason, rm.oos_from, rm.oos_to FROM htl_rooms rm "
        "LEFT JOIN htl_room_types t ON t.id = rm.type_id WHERE rm.is_active = 1 AND rm.oos <> '' ORDER BY rm.room_no");
}

Rows HotelStatisticsRepository::housekeepingTasks(const std::string& from, const std::string& to) {
    // Tasks without a room are kept, and come back with no room number.
    return db_.query(
        "SELECT k.*, rm.room_no FROM htl_hk_tasks k LEFT JOIN htl_rooms rm ON rm.id = k.room_id "
        "WHERE k.biz_date BETWEEN ? AND ? ORDER BY k.biz_date, rm.room_no, k.id",
        {from, to});
}

Rows HotelStatisticsRepository::roomMoves(const std::string& from, const std::string& to) {
    // The rooms table is joined twice, once for each end of the move. Both are LEFT JOINs, so a
    // move whose earlier room is not recorded is still listed.
    return db_.query(std::string("SELECT m.moved_at, r.conf_no, g.name AS guest_name, fr.room_no AS from_no, "
                                 "tr.room_no AS to_no, m.reason, ") +
                         kUserName +
                         " AS user_name FROM htl_room_moves m JOIN htl_reservations r ON r.id = m.res_id "
                         "JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN htl_rooms fr ON fr.id = m.from_room "
                         "LEFT JOIN htl_rooms tr ON tr.id = m.to_room LEFT JOIN users u ON u.id = m.user_id "
                         "WHERE substr(m.moved_at, 1, 10) BETWEEN ? AND ? ORDER BY m.moved_at, m.id",
                     {from, to});
}

Rows HotelStatisticsRepository::voidsAndDiscounts(const std::string& from, const std::string& to) {
    // Picks lines that reverse another line as well as lines with a discount code. The code is a
    // LEFT JOIN so that a reversal without one is not lost. A reversed discount meets both
    // conditions but is still a single row.
    return db_.query(std::string("SELECT l.biz_date, l.created_at, r.conf_no, rm.room_no, g.name AS guest_name, "
                                 "l.void_of, l.description, l.total, ") +
                         kUserName +
                         " AS user_name FROM htl_folio_lines l JOIN htl_reservations r ON r.id = l.res_id "
                         "JOIN htl_guests g ON g.id = r.guest_id LEFT JOIN htl_rooms rm ON rm.id = r.room_id "
                         "LEFT JOIN htl_trx_codes c ON c.id = l.code_id LEFT JOIN users u ON u.id = l.user_id "
                         "WHERE (l.void_of IS NOT NULL OR c.kind = 'discount') AND l.biz_date BETWEEN ? AND ? "
                         "ORDER BY l.id",
                     {from, to});
}

Rows HotelStatisticsRepository::reservationsCreated(const std::string& from, const std::string& to) {
    // The period applies to the date the booking was entered, not to the stay, and no status is
    // left out, so cancelled bookings appear too.
    return db_.query(
        "SELECT r.*, g.name AS guest_name, rm.room_no AS room_no, t.name AS type_name, p.name AS partner_name, "
        "gr.name AS group_name FROM htl_reservations r JOIN htl_guests g ON g.id = r.guest_id "
        "LEFT JOIN htl_rooms rm ON rm.id = r.room_id LEFT JOIN htl_room_types t ON t.id = r.type_id "
        "LEFT JOIN partners p ON p.id = r.partner_id LEFT JOIN htl_groups gr ON gr.id = r.group_id "
        "WHERE substr(r.created_at, 1, 10) BETWEEN ? AND ? ORDER BY r.created_at, r.id",
        {from, to});
}

Rows HotelStatisticsRepository::groupPickup(const std::string& from, const std::string& to) {
    // Blocks and reservations are counted in separate subqueries, because joining both would
    // multiply them: 2 block rows and 5 reservations would give 10 rows and inflate both figures.
    // Picked leaves out only cancelled and no-show reservations, so it already includes those
    // counted as in_house. A group is listed when its dates touch the period, hence the binding
    // order to, from.
    return db_.query(
        "SELECT gr.code, gr.name, p.name AS partner_name, gr.arrival, gr.departure, gr.cutoff_date, "
        "COALESCE((SELECT SUM(b.rooms) FROM htl_group_blocks b WHERE b.group_id = gr.id), 0) AS blocked, "
        "(SELECT COUNT(*) FROM htl_reservations r WHERE r.group_id = gr.id AND r.status NOT IN ('cancelled', 'no_show')) "
        "AS picked, (SELECT COUNT(*) FROM htl_reservations r WHERE r.group_id = gr.id AND r.status = 'in_house') "
        "AS in_house FROM htl_groups gr LEFT JOIN partners p ON p.id = gr.partner_id "
        "WHERE gr.arrival <= ? AND gr.departure >= ? ORDER BY gr.arrival, gr.id",
        {to, from});
}

Rows HotelStatisticsRepository::companyReceivables(const std::string& asOf) {
    // The balance is debit less credit on the partner's account up to the given date. Unbilled is
    // charges less other lines on folios the company pays that have no invoice yet, so an amount
    // moves out of it once its line is invoiced. Partners are those with at least one reservation,
    // whatever its status.
    return db_.query(
        "SELECT p.name, (SELECT COUNT(*) FROM htl_reservations r WHERE r.partner_id = p.id) AS bookings, "
        "(SELECT COALESCE(SUM(jl.debit - jl.credit), 0) FROM journal_lines jl JOIN journals j ON j.id = jl.journal_id "
        "WHERE jl.account_id = p.account_id AND j.doc_date <= ?) AS balance, "
        "(SELECT COALESCE(SUM(CASE WHEN l.kind = 'charge' THEN l.total ELSE -l.total END), 0) FROM htl_folio_lines l "
        "JOIN htl_folios f ON f.id = l.folio_id WHERE f.payer = 'company' AND f.partner_id = p.id "
        "AND l.invoice_id IS NULL) AS unbilled "
        "FROM partners p WHERE p.id IN (SELECT partner_id FROM htl_reservations WHERE partner_id IS NOT NULL) "
        "ORDER BY p.name, p.id",
        {asOf});
}

Rows HotelStatisticsRepository::hotelInvoices(const std::string& from, const std::string& to) {
    // An invoice belongs to the hotel when some folio line refers to it. IN is used instead of a
    // join, so an invoice with many lines appears once. If its lines come from several
    // reservations, conf_no is that of one of them. The status is that of the newest zatca_docs
    // row, so a later submission replaces an earlier one.
    return db_.query(
        "SELECT i.id, i.doc_no, i.doc_date, p.name AS partner_name, i.total_before, i.tax_value, i.net_total, "
        "(SELECT r.conf_no FROM htl_folio_lines l JOIN htl_reservations r ON r.id = l.res_id WHERE l.invoice_id = i.id "
        "LIMIT 1) AS conf_no, (SELECT z.status FROM zatca_docs z WHERE z.invoice_id = i.id ORDER BY z.id DESC LIMIT 1) "
        "AS zatca_status FROM invoices i LEFT JOIN partners p ON p.id = i.partner_id "
        "WHERE i.id IN (SELECT invoice_id FROM htl_folio_lines WHERE invoice_id IS NOT NULL) "
        "AND i.doc_date BETWEEN ? AND ? ORDER BY i.doc_date, i.id",
        {from, to});
}

// ----- loaders

ReportRows loadCompanyReceivables(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // Only the end of the period is used, as the date the balance is taken on.
    for (const Row& r : HotelStatisticsRepository(gateway).companyReceivables(filter.to)) {
        const double balance = r.number("balance"), unbilled = r.number("unbilled");
        // The last column adds what is posted and what is still to be invoiced: a balance of 600
        // and 130 unbilled give 730.
        rows.push_back({r.text("name"), count(r.integer("bookings")), formatAmount(balance), formatAmount(unbilled),
                        formatAmount(balance + unbilled)});
    }
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadHotelInvoices(DataGateway& gateway, const ReportFilter& filter) {
    static const std::map<std::string, std::string> zatca{{"draft", "مسودة"},    {"pending", "بانتظار الإرسال"},
                                                          {"reported", "مُبلَّغ"}, {"cleared", "معتمد"},
                                                          {"rejected", "مرفوض"}, {"failed", "فشل"}};
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).hotelInvoices(filter.from, filter.to)) {
        const std::string status = r.text("zatca_status");
        // An invoice without a zatca_docs row has an empty status and gets a dash, which sets it
        // apart from one with an unknown status, shown as its raw code.
        rows.push_back({r.text("doc_date"), r.text("doc_no"), r.text("conf_no"), r.text("partner_name"),
                        formatAmount(r.number("total_before")), formatAmount(r.number("tax_value")),
                        formatAmount(r.number("net_total")), status.empty() ? "—" : labelOr(zatca, status)});
    }
    return filterReportRows(std::move(rows), filter.search);
}


ReportRows loadReservationsCreated(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& row : HotelStatisticsRepository(gateway).reservationsCreated(filter.from, filter.to)) {
        const Reservation r = reservationFromRow(row);
        const std::int64_t nights = stayNights(r.arrival, r.departure);
        // The value column is the rate times the nights of the whole stay, even those outside the
        // period: 350 for 3 nights gives 1050. It is worked out from the booking, not from posted
        // charges.
        rows.push_back({r.conf_no, r.guest_name, r.type_name, r.partner_name.value_or(""), r.source.value_or(""),
                        r.arrival, r.departure, count(nights), formatAmount(r.rate),
                        formatAmount(r.rate * static_cast<double>(nights)), reservationStatusLabel(r.status)});
    }
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadGroupPickup(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).groupPickup(filter.from, filter.to)) {
        const std::int64_t blocked = r.integer("blocked"), picked = r.integer("picked");
        // The pickup share can pass 100: 12 reservations against a block of 10 show "120.0%". A
        // group with no block shows "0.0%".
        rows.push_back({r.text("code"), r.text("name"), r.text("partner_name"), r.text("arrival"),
                        r.text("departure"), r.text("cutoff_date"), count(blocked), count(picked),
                        count(r.integer("in_house")),
                        percentOneDecimal(static_cast<double>(picked), static_cast<double>(blocked))});
    }
    return filterReportRows(std::move(rows), filter.search);
}


ReportRows loadRoomStatus(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // A room counts as occupied when the query found an in-house stay for it, which is seen by a
    // non-empty conf_no. This is separate from its cleanliness and service states, so all three
    // have their own column.
    for (const Row& r : HotelStatisticsRepository(gateway).roomStatusRows())
        rows.push_back({r.text("room_no"), r.text("floor"), r.text("type_name"),
                        r.text("conf_no").empty() ? "شاغرة" : "مشغولة", labelOr(cleanlinessLabels(), r.text("hk_status")),
                        serviceLabel(r.text("oos")), r.text("conf_no"), r.text("guest_name"), r.text("departure")});
    return filterReportRows(std::move(rows), filter.search);
}

// The filter is left unnamed because nothing in it is used: the query takes no dates, and the rows
// are returned without a search.
ReportRows loadOutOfOrder(DataGateway& gateway, const ReportFilter&) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).outOfOrderRooms())
        rows.push_back({r.text("room_no"), r.text("type_name"), r.text("oos") == "ooo" ? "خارج الخدمة" : "خارج البيع",
                        r.text("oos_reason"), r.text("oos_from"), r.text("oos_to")});
    return rows;
}

ReportRows loadHousekeepingTasks(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).housekeepingTasks(filter.from, filter.to))
        rows.push_back({r.text("biz_date"), r.text("room_no"), labelOr(taskKindLabels(), r.text("kind")),
                        r.text("assigned_to"), labelOr(taskStatusLabels(), r.text("status")), shortDateTime(r.text("done_at")),
                        r.text("notes")});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadRoomMoves(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).roomMoves(filter.from, filter.to)) {
        // The move's earlier room may be absent, and then shows as a dash.
        const std::string fromRoom = r.text("from_no");
        rows.push_back({shortDateTime(r.text("moved_at")), r.text("conf_no"), r.text("guest_name"), fromRoom.empty() ? "—" : fromRoom,
                        r.text("to_no"), r.text("reason"), r.text("user_name")});
    }
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadVoidsAndDiscounts(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // void_of is tested first and decides the label, so the reversal of a discount reads as a
    // correction, not as a discount.
    for (const Row& r : HotelStatisticsRepository(gateway).voidsAndDiscounts(filter.from, filter.to))
        rows.push_back({r.text("biz_date"), shortDateTime(r.text("created_at")), r.text("conf_no"), r.text("room_no"),
                        r.text("guest_name"), r["void_of"].isNull() ? "خصم" : "تصحيح", r.text("description"),
                        formatAmount(r.number("total")), r.text("user_name")});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadNationality(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // Guests with no recorded nationality are shown under a dash, so their row still has a
    // readable name.
    for (const NationalityFigure& n : HotelStatisticsRepository(gateway).guestsByNationality(filter.from, filter.to))
        rows.push_back({n.nationality.empty() ? "—" : n.nationality, count(n.guests), count(n.nights)});
    return filterReportRows(std::move(rows), filter.search);
}


// Serves all the reservation lists; the kind selects the condition in reservationsForList, which
// throws ValidationError for an unknown one. For "in_house" only the end of the period matters.
// Nights are those of the whole stay, not just the part inside the period.
ReportRows loadReservationList(DataGateway& gateway, const std::string& kind, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& row : HotelStatisticsRepository(gateway).reservationsForList(kind, filter.from, filter.to)) {
        const Reservation r = reservationFromRow(row);
        rows.push_back({r.conf_no, r.room_no.value_or("—"), r.guest_name, r.type_name, r.partner_name.value_or(""),
                        r.arrival, r.departure, count(stayNights(r.arrival, r.departure)), formatAmount(r.rate),
                        reservationStatusLabel(r.status)});
    }
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadAdvanceDeposits(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // A payment line's total is the money received: receipts positive, refunds negative.
    for (const Row& r : HotelStatisticsRepository(gateway).advanceDeposits())
        rows.push_back({r.text("conf_no"), r.text("guest_name"), r.text("partner_name"), r.text("arrival"),
                        r.text("departure"), reservationStatusLabel(r.text("status")),
                        formatAmount(r.number("paid"))});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadGuestLedger(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).inHouseLedger()) {
        const double charges = r.number("charges"), payments = r.number("payments");
        // The last column is what the guest still owes: charges of 1150 and payments of 500 leave
        // 650. A negative figure means the guest has paid ahead.
        rows.push_back({r.text("conf_no"), r.text("room_no"), r.text("guest_name"), r.text("partner_name"),
                        r.text("arrival"), r.text("departure"), formatAmount(charges), formatAmount(payments),
                        formatAmount(charges - payments)});
    }
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadCashier(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // One row per user and payment method within the period, so a cashier who took both cash and
    // cards has two rows.
    for (const Row& r : HotelStatisticsRepository(gateway).cashierSummary(filter.from, filter.to))
        rows.push_back({r.text("user_name"), paymentMethodLabel(r.text("method")), count(r.integer("n")),
                        formatAmount(r.number("received")), formatAmount(r.number("refunded")),
                        formatAmount(r.number("net"))});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadLostAndFound(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // Only the date part of found_at is shown, the same ten characters the query filters on.
    for (const Row& r : HotelStatisticsRepository(gateway).lostAndFoundItems(filter.from, filter.to))
        rows.push_back({r.text("found_at").substr(0, 10), r.text("room_no"), r.text("item"), r.text("found_by"),
                        labelOr(lostFoundLabels(), r.text("status")), r.text("notes")});
    return filterReportRows(std::move(rows), filter.search);
}


ReportRows loadDailyOccupancy(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const DailyHotelStats& d : HotelStatisticsRepository(gateway).dailyHotelStatistics(filter.from, filter.to)) {
        // Multiplying by 100.0 first makes this a floating-point division, and a day without rooms
        // gives 0. The result is already a percentage, so it is printed below against a whole of
        // 100: 37 sold of 50 give 74 and show as "74.0%".
        const double occupancy = d.roomsAvailable ? roundTo(d.roomsSold * 100.0 / d.roomsAvailable, 1) : 0.0;
        // Revenue per room sold and per room available, divided once in halalas (no rooms: 0).
        const double adr = fromHalalas(mulDivHalalas(toHalalas(d.roomRevenue), std::int64_t{1}, d.roomsSold));
        const double revpar = fromHalalas(mulDivHalalas(toHalalas(d.roomRevenue), std::int64_t{1}, d.roomsAvailable));
        // With room revenue of 9250.00, 37 rooms sold and 50 available, the two averages are
        // 250.00 per room sold and 185.00 per room available.
        rows.push_back({d.date, count(d.roomsAvailable), count(d.roomsSold), percentOneDecimal(occupancy, 100),
                        formatAmount(d.roomRevenue), formatAmount(adr), formatAmount(revpar), count(d.guests),
                        count(d.arrivals), count(d.departures)});
    }
    return rows;
}

ReportRows loadMonthlySummary(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const auto& m : HotelStatisticsRepository(gateway).monthlySummary(filter.from, filter.to)) {
        // As a day's: divided once in halalas.
        const double adr = fromHalalas(mulDivHalalas(toHalalas(m.roomRevenue), std::int64_t{1}, m.sold));
        // Both averages divide the month's totals and do not average the daily averages, which
        // would give quiet days too much weight. 10 rooms for 1000 on one day and 30 for 6000 on
        // the next give 7000 / 40 = 175, not 150.
        const double revpar = fromHalalas(mulDivHalalas(toHalalas(m.roomRevenue), std::int64_t{1}, m.available));
        rows.push_back({m.month, count(m.available), count(m.sold),
                        percentOneDecimal(static_cast<double>(m.sold), static_cast<double>(m.available)),
                        formatAmount(m.roomRevenue), formatAmount(adr), formatAmount(revpar), formatAmount(m.totalRevenue),
                        count(m.guests)});
    }
    return rows;
}

ReportRows loadRevenueByCode(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // Null codes and names become empty cells, so charges without a transaction code still produce
    // a row.
    for (const Row& r : HotelStatisticsRepository(gateway).revenueByCode(filter.from, filter.to))
        rows.push_back({textOrNull(r["code"]).value_or(""), textOrNull(r["name"]).value_or(""), count(r.integer("n")),
                        formatAmount(r.number("net")), formatAmount(r.number("vat")),
                        formatAmount(r.number("muni")), formatAmount(r.number("total"))});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadRoomRevenue(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).roomRevenue(filter.from, filter.to))
        rows.push_back({textOrNull(r["room_no"]).value_or(""), textOrNull(r["type_name"]).value_or(""),
                        count(r.integer("nights")), formatAmount(r.number("room_rev")),
                        formatAmount(r.number("other_rev")), formatAmount(r.number("total"))});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadOccupancyForecast(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // The last column, rooms left to sell, turns negative when a day is overbooked: 53 reserved of
    // 50 shows -3, with an occupancy of "106.0%".
    for (const auto& f : HotelStatisticsRepository(gateway).occupancyForecast(filter.from, filter.to))
        rows.push_back({f.date, count(f.available), count(f.reserved),
                        percentOneDecimal(static_cast<double>(f.reserved), static_cast<double>(f.available)),
                        count(f.arrivals), count(f.departures), count(f.available - f.reserved)});
    return rows;
}

ReportRows loadAuditDays(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    for (const Row& r : HotelStatisticsRepository(gateway).auditDays(filter.from, filter.to)) {
        // These figures are read from the stored audit rows and not worked out again from
        // reservations, so a day without an audit row does not appear. Only the occupancy is
        // derived here.
        const std::int64_t available = r.integer("rooms_available"), sold = r.integer("rooms_sold");
        rows.push_back({textOrNull(r["biz_date"]).value_or(""), count(available), count(sold),
                        percentOneDecimal(static_cast<double>(sold), static_cast<double>(available)),
                        formatAmount(r.number("room_revenue")), formatAmount(r.number("total_revenue")),
                        count(r.integer("no_shows")), textOrNull(r["run_at"]).value_or("")});
    }
    return rows;
}

ReportRows loadPerformance(DataGateway& gateway, const std::string& grouping, const ReportFilter& filter) {
    ReportRows rows;
    // The last column is the revenue per night, divided in halalas and formatted from them
    // directly: 1000.00 over 3 nights shows 333.33.
    for (const auto& l : HotelStatisticsRepository(gateway).performanceByGrouping(grouping, filter.from, filter.to))
        rows.push_back({l.label, count(l.stays), count(l.nights), formatAmount(l.revenue),
                        formatHalalas(mulDivHalalas(toHalalas(l.revenue), std::int64_t{1}, l.nights))});
    return filterReportRows(std::move(rows), filter.search);
}

ReportRows loadGovQueueSummary(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // The sent, pending and failed columns need not add up to the total, since the query counts
    // some rows in the total alone.
    for (const Row& r : HotelStatisticsRepository(gateway).govQueueSummary(filter.from, filter.to))
        rows.push_back({labelOr(targetLabels(), textOrNull(r["target"]).value_or("")),
                        labelOr(eventLabels(), textOrNull(r["event"]).value_or("")), count(r.integer("sent")),
                        count(r.integer("pending")), count(r.integer("failed")), count(r.integer("total"))});
    return rows;
}

ReportRows loadTourismStatistics(DataGateway& gateway, const ReportFilter& filter) {
    ReportRows rows;
    // The rows arrive as finished cells and belong to a temporary list used nowhere else, so they
    // can be changed in place and moved out.
    for (std::vector<std::string>& row :
         hotelStatisticsRows(TourismStatistics(gateway).tourismDailyRows(filter.from, filter.to))) {
        // The fourth cell gets its percent sign here; the size test keeps a shorter row from being
        // indexed past its end.
        if (row.size() > 3) row[3] += "%";
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace tesvar
