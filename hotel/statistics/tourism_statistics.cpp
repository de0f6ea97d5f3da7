/*
 * Turns reservations, rooms, audit days and folio charges into one set of figures per day, then
 * into JSON payloads and display rows. The repository loads a whole period with a few queries and
 * combines the results in memory day by day. tourismDailyRows builds on it, asking in addition for
 * the nationality split of each single day. Payloads then go to validateTourismDaily, which names
 * the first reason for refusal, or to hotelStatisticsRows, which formats them as cells. The key
 * names written into the payload are what ties these later steps to it.
 */
#include "hotel/statistics/tourism_statistics.h"

#include <algorithm>
#include <set>

#include "core/dates/dates.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// Spliced into the SQL text as it stands, parentheses included, so each query that uses it must
// end in "IN " just before it.
constexpr const char* kStatsStayStatuses = "('in_house','checked_out')";

// Days since the epoch of a date text's first 10 characters; none when they are not a date.
std::optional<std::int64_t> statsDayNumber(const std::string& text) {
    // Cutting to the date part makes "2024-05-01 14:30" and "2024-05-01" the same day number, so a
    // difference of two results counts calendar days and not hours.
    const auto moment = parseIsoDateTime(text.substr(0, std::min<std::size_t>(10, text.size())));
    if (!moment) return std::nullopt;
    return daysFromCivil(moment->year, moment->month, moment->day);
}

double statsAmount(const Value& value) { return roundToHalalas(toDoubleOrZero(value)); }

}  // namespace

// The LEFT JOIN keeps charge lines that have no matching code: they count in the total but not in
// the room figure. Discount lines are summed with the room lines, so a 500 room charge and a -50
// discount give 450. A date without charges has no entry in the map.
std::map<std::string, std::pair<double, double>> HotelStatisticsRepository::revenueByDate(const std::string& from,
                                                                                          const std::string& to) {
    const Rows rows = db_.query(
        "SELECT l.biz_date AS d, SUM(CASE WHEN c.kind IN ('room','discount') THEN l.amount ELSE 0 END) AS room, "
        "SUM(l.amount) AS total FROM htl_folio_lines l LEFT JOIN htl_trx_codes c ON c.id = l.code_id "
        "WHERE l.kind = 'charge' AND l.biz_date BETWEEN ? AND ? GROUP BY l.biz_date",
        {from, to});
    std::map<std::string, std::pair<double, double>> revenue;
    for (const Row& row : rows) revenue[row.text("d")] = {statsAmount(row["room"]), statsAmount(row["total"])};
    return revenue;
}

// Counts by the stored arrival or departure date alone, whether or not a room is assigned. Dates
// with no such stay are absent from the map, and the caller keeps its own zero for them.
std::map<std::string, std::int64_t> HotelStatisticsRepository::countReservationsByDate(StayDateColumn column,
                                                                                       const std::string& from,
                                                                                       const std::string& to) {
    // The column is one of two fixed names, never text from outside.
    const std::string name = column == StayDateColumn::arrival ? "arrival" : "departure";
    const Rows rows = db_.query("SELECT " + name + " AS d, COUNT(*) AS n FROM htl_reservations WHERE status IN " +
                                    kStatsStayStatuses + " AND " + name + " BETWEEN ? AND ? GROUP BY " + name,
                                {from, to});
    std::map<std::string, std::int64_t> counts;
    for (const Row& row : rows) counts[row.text("d")] = row.integer("n");
    return counts;
}

std::vector<DailyHotelStats> HotelStatisticsRepository::dailyHotelStatistics(const std::string& from,
                                                                             const std::string& to) {
    std::vector<DailyHotelStats> days;
    // ISO date texts sort in calendar order, so a plain text comparison finds a reversed period,
    // which gives an empty list before any query runs.
    if (from > to) return days;
    std::map<std::string, std::int64_t> audited;
    for (const Row& row :
         db_.query("SELECT biz_date, rooms_available FROM htl_audit_days WHERE biz_date BETWEEN ? AND ?", {from, to}))
        audited[row.text("biz_date")] = row.integer("rooms_available");
    const std::int64_t activeRooms =
        queryInt(db_, "SELECT COUNT(*) FROM htl_rooms WHERE is_active = 1 AND oos <> 'ooo'");
    struct CoveringStay {
        std::string arrival, departure;
        std::int64_t id, persons, roomId;
    };
    std::vector<CoveringStay> stays;
    // The bound values are swapped on purpose: a stay overlaps the period when it arrives by the
    // last day and leaves after the first. Stays without a room are left out, since they could not
    // count as a sold room.
    for (const Row& row : db_.query(std::string("SELECT id, arrival, departure, adults, children, room_id FROM "
                                                "htl_reservations WHERE status IN ") +
                                        kStatsStayStatuses +
                                        " AND room_id IS NOT NULL AND arrival <= ? AND departure > ?",
                                    {to, from}))
        stays.push_back({row.text("arrival"), row.text("departure"), row.integer("id"),
                         row.integer("adults") + row.integer("children"), row.integer("room_id")});
    // Persons registered on each stay besides the main guest, whom the reservation itself holds in
    // guest_id. The count is keyed by stay id and looked up below only for covering stays.
    std::map<std::int64_t, std::int64_t> registered;
    for (const Row& row : db_.query("SELECT x.res_id, COUNT(*) AS n FROM htl_res_guests x GROUP BY x.res_id"))
        registered[row.integer("res_id")] = row.integer("n");
    const auto revenue = revenueByDate(from, to);
    const auto arrivals = countReservationsByDate(StayDateColumn::arrival, from, to);
    const auto departures = countReservationsByDate(StayDateColumn::departure, from, to);

    for (const std::string& day : isoDatesInclusive(from, to)) {
        DailyHotelStats stats;
        stats.date = day;
        const auto audit = audited.find(day);
        // An audited figure wins even when it is 0; the present count of active rooms stands in
        // only for days that have no audit row.
        stats.roomsAvailable = audit != audited.end() ? audit->second : activeRooms;
        // A set, so two stays that share a room on the same night count as one room sold.
        std::set<std::int64_t> rooms;
        for (const CoveringStay& stay : stays) {
            // The departure day is not a night: a stay from the 10th to the 12th counts on the
            // 10th and 11th. One that arrives and leaves on the same day covers no night.
            if (stay.arrival > day || stay.departure <= day) continue;
            rooms.insert(stay.roomId);
            const auto persons = registered.find(stay.id);
            // The 1 added is the main guest. With 2 adults, no children and 3 registered persons
            // the stay counts max(2, 3 + 1) = 4.
            stats.guests += std::max(stay.persons, (persons == registered.end() ? 0 : persons->second) + 1);
        }
        stats.roomsSold = static_cast<std::int64_t>(rooms.size());
        if (const auto it = revenue.find(day); it != revenue.end()) {
            stats.roomRevenue = it->second.first;
            stats.totalRevenue = it->second.second;
        }
        if (const auto it = arrivals.find(day); it != arrivals.end()) stats.arrivals = it->second;
        if (const auto it = departures.find(day); it != departures.end()) stats.departures = it->second;
        days.push_back(std::move(stats));
    }
    return days;
}

// The first SELECT gives the main guest of each stay, the second its registered persons. UNION ALL
// matters: two persons of one nationality on the same stay are identical rows, and a plain UNION
// would merge them into one. The period is bound twice, once for each half.
std::vector<NationalityFigure> HotelStatisticsRepository::guestsByNationality(const std::string& from,
                                                                              const std::string& to) {
    const std::string statuses = kStatsStayStatuses;
    const Rows rows = db_.query(
        "SELECT r.id, r.arrival, r.departure, g.nationality FROM htl_reservations r JOIN htl_guests g ON g.id = "
        "r.guest_id WHERE r.status IN " + statuses + " AND r.arrival <= ? AND r.departure > ? UNION ALL "
        "SELECT r.id, r.arrival, r.departure, g.nationality FROM htl_res_guests x JOIN htl_reservations r ON "
        "r.id = x.res_id JOIN htl_guests g ON g.id = x.guest_id WHERE r.status IN " + statuses +
            " AND r.arrival <= ? AND r.departure > ?",
        {to, from, to, from});
    // The day after the period is the exclusive end for counting nights. For May 1 to 31, a stay
    // from May 30 to June 3 is cut to May 30 up to June 1, which is 2 nights.
    const std::string periodEnd = addDaysIso(to, 1);
    std::map<std::string, NationalityFigure> figures;
    for (const Row& row : rows) {
        std::string nationality = row.text("nationality");
        if (nationality.empty()) nationality = "—";
        const std::string start = std::max(row.text("arrival").substr(0, 10), from);
        const std::string end = std::min(row.text("departure").substr(0, 10), periodEnd);
        const auto a = statsDayNumber(start), b = statsDayNumber(end);
        // A date that cannot be read gives 0 nights, but the person is still counted as a guest.
        const std::int64_t nights = a && b ? std::clamp<std::int64_t>(*b - *a, 0, 100000) : 0;
        NationalityFigure& figure = figures[nationality];
        figure.nationality = nationality;
        figure.guests += 1;
        figure.nights += nights;
    }
    std::vector<NationalityFigure> result;
    for (auto& [code, figure] : figures) result.push_back(std::move(figure));
    // Nationalities are unique here, so the tie-break by text makes the order fully determined.
    std::sort(result.begin(), result.end(), [](const NationalityFigure& x, const NationalityFigure& y) {
        return x.guests != y.guests ? x.guests > y.guests : x.nationality < y.nationality;
    });
    return result;
}

std::vector<TourismDailyPayload> TourismStatistics::tourismDailyRows(const std::string& from, const std::string& to) {
    HotelStatisticsRepository repository(db_);
    std::vector<TourismDailyPayload> payloads;
    for (const DailyHotelStats& day : repository.dailyHotelStatistics(from, to)) {
        std::int64_t saudi = 0, gulf = 0, other = 0;
        // Asking for a period of one day gives the persons staying that night. The "—" entry for a
        // missing nationality falls into the last group.
        for (const NationalityFigure& figure : repository.guestsByNationality(day.date, day.date)) {
            const std::string& n = figure.nationality;
            if (n == "SA")
                saudi += figure.guests;
            else if (n == "AE" || n == "KW" || n == "QA" || n == "BH" || n == "OM")
                gulf += figure.guests;
            else
                other += figure.guests;
        }
        const double available = static_cast<double>(day.roomsAvailable), sold = static_cast<double>(day.roomsSold);
        TourismDailyPayload payload;
        // The JSON type keeps insertion order, so the order of these assignments is the key order
        // of the payload.
        payload["date"] = day.date;
        payload["rooms_available"] = day.roomsAvailable;
        payload["rooms_sold"] = day.roomsSold;
        // 17 rooms sold of 40 give 42.5; with no rooms available the rate is 0 and no division
        // takes place.
        payload["occupancy_pct"] = available > 0 ? roundTo(sold * 100.0 / available, 1) : 0.0;
        // Worked out in whole halalas, so the average is an exact amount of money: 1000.00 over 3
        // rooms is 100000 / 3, giving 333.33.
        payload["adr"] = fromHalalas(mulDivHalalas(toHalalas(day.roomRevenue), std::int64_t{1}, day.roomsSold));
        payload["revpar"] = fromHalalas(mulDivHalalas(toHalalas(day.roomRevenue), std::int64_t{1}, day.roomsAvailable));
        // Adding 0.0 turns a negative zero into plain zero, so the payload never shows "-0.0".
        payload["room_revenue"] = day.roomRevenue + 0.0;
        // The sum of the three groups, so the parts always add up to the total. It counts guest
        // records, unlike day.guests, which also takes the adults and children of the stay into
        // account.
        payload["guests"] = saudi + gulf + other;
        payload["guests_saudi"] = saudi;
        payload["guests_gcc"] = gulf;
        payload["guests_other"] = other;
        payload["arrivals"] = day.arrivals;
        payload["departures"] = day.departures;
        payloads.push_back(std::move(payload));
    }
    return payloads;
}

namespace {

// Strings are taken directly because dump would put them in quotes; numbers come out as their JSON
// text, such as 42.5. A missing or null key gives empty text.
std::string statsPayloadText(const TourismDailyPayload& payload, const char* key) {
    const auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

}  // namespace

std::optional<std::string> validateTourismDaily(const TourismDailyPayload& payload) {
    if (statsPayloadText(payload, "date").empty()) return std::string("التاريخ مطلوب");
    const std::int64_t available = toIntOrZero(statsPayloadText(payload, "rooms_available"));
    const std::int64_t sold = toIntOrZero(statsPayloadText(payload, "rooms_sold"));
    // Tested before the comparison below, so a day without rooms gets this message even when rooms
    // were sold. A full house, 40 of 40, passes; 41 of 40 is refused.
    if (available < 1) return std::string("لا غرف متاحة — أضف الغرف في إعداد الفندق");
    if (sold > available)
        return "الغرف المباعة (" + std::to_string(sold) + ") أكثر من المتاحة (" + std::to_string(available) + ")";
    return std::nullopt;
}

// Matched by position to the keys in hotelStatisticsRows, so a column added, removed or moved here
// needs the same change there.
const std::vector<std::string>& hotelStatisticsTitles() {
    static const std::vector<std::string> titles = {
        "التاريخ",  "الغرف المتاحة", "الغرف المباعة", "الإشغال %", "متوسط السعر ADR", "الإيراد لكل غرفة متاحة RevPAR",
        "إيراد الغرف", "النزلاء", "سعوديون", "خليجيون", "آخرون", "الواصلون", "المغادرون"};
    return titles;
}

std::vector<std::vector<std::string>> hotelStatisticsRows(const std::vector<TourismDailyPayload>& payloads) {
    static const char* const keys[] = {"date",         "rooms_available", "rooms_sold", "occupancy_pct", "adr",
                                       "revpar",       "room_revenue",    "guests",     "guests_saudi",  "guests_gcc",
                                       "guests_other", "arrivals",        "departures"};
    std::vector<std::vector<std::string>> rows;
    for (const TourismDailyPayload& payload : payloads) {
        std::vector<std::string> cells;
        for (const char* key : keys) {
            const std::string text = statsPayloadText(payload, key);
            // Wrapped in a string_view so that == compares the characters; on bare pointers it
            // would compare addresses.
            const std::string_view k(key);
            cells.push_back(k == "adr" || k == "revpar" || k == "room_revenue" ? formatAmount(toDoubleOrZero(text))
                                                                               : text);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace tesvar
