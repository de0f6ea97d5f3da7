/*
 * Gathers the hotel's figures for the current business date and turns them into the texts, ratios
 * and bars of the dashboard panel. hotelDashboardData does the reading, from the room rack, the
 * reservation lists and a few counting queries, and fills one HotelTodayFigures. The
 * HotelTodayPanelText methods work from those figures without touching the database, so they can
 * be called in any order once the figures exist. Occupancy comes from the stays in house, while
 * the available rooms come from the rack, so the two can disagree and the ratios are clamped.
 */
#include "hotel/dashboard/hotel_today.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/dates/dates.h"
#include "core/format/counted.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

HotelTodayFigures hotelDashboardData(const HotelContext& context) {
    DataGateway& db = requireHotelGateway(context);
    HotelTodayFigures f;
    f.businessDate = hotelBusinessDate(context);
    const std::string& b = f.businessDate;

    // The rack decides each room's state, so the panel counts what the desk sees.
    const std::vector<RoomRackEntry> rack = roomRack(context);
    // Gives each listed state an entry, so a state without rooms reads as zero instead of being
    // absent.
    for (RoomState s : kRoomStates) f.roomsByState[s] = 0;
    for (const RoomRackEntry& e : rack) {
        ++f.roomsByState[e.state];
        if (e.state != RoomState::outOfOrder) ++f.availableRooms;
    }

    ReservationService reservations(context);
    const std::vector<Reservation> inHouse = reservations.listReservations(ReservationList::dashboardInHouse, {});
    // A set, because a main stay and its sharers hold the same room, which must count once as
    // occupied.
    std::set<std::int64_t> rooms;
    std::int64_t mainStays = 0;
    for (const Reservation& r : inHouse) {
        if (r.room_id) rooms.insert(*r.room_id);
        f.inHousePersons += r.adults + r.children;
        // A sharer's rate is not the room's: only the main stay sells the room.
        if (!r.share_of) {
            ++mainStays;
            f.nightRevenue += r.rate;
        }
    }
    f.occupiedRooms = static_cast<std::int64_t>(rooms.size());
    // Main stays at 300 and 500 with a sharer at 100 give a revenue of 800 and an average of 400.
    // With no main stay the average is 0 and the division is skipped.
    f.averageRate = mainStays > 0 ? f.nightRevenue / static_cast<double>(mainStays) : 0;
    f.pendingArrivals = reservations.listReservations(ReservationList::dashboardArrivals, {b});
    f.pendingDepartures = reservations.listReservations(ReservationList::dashboardDepartures, {b});

    // Guests who arrived and already left still count. An early guest counts too, because check-in
    // moves the arrival to the business date; a late one keeps the booked arrival and falls
    // outside this day.
    f.arrivedCount = queryInt(db,
                              "SELECT COUNT(*) FROM htl_reservations WHERE status IN ('in_house', 'checked_out') "
                              "AND arrival = ?",
                              {b});
    // The calendar date, not the business date: before the night audit a check-out of the evening before no
    // longer counts once the clock has passed midnight.
    f.departedCount = queryInt(db,
                               "SELECT COUNT(*) FROM htl_reservations WHERE status = 'checked_out' "
                               "AND substr(COALESCE(checked_out_at, ''), 1, 10) = ?",
                               {context.clock.todayDate()});
    f.openHousekeepingTasks = queryInt(db, "SELECT COUNT(*) FROM htl_hk_tasks WHERE status = 'open'");
    // Seven days starting with the business date. A stay covers its nights and not its departure
    // day: from the 10th to the 12th it counts on the 10th and the 11th. Sharers are left out, as
    // they take no further room.
    for (int k = 0; k < 7; ++k) {
        const std::string day = addDaysIso(b, k);
        f.forecast.emplace_back(day, queryInt(db,
                                              "SELECT COUNT(*) FROM htl_reservations WHERE status IN ('tentative', "
                                              "'confirmed', 'in_house') AND share_of IS NULL AND arrival <= ? "
                                              "AND departure > ?",
                                              {day, day}));
    }
    // Only the newest audited day is kept; lastAuditDay stays empty until a first audit row
    // exists.
    Rows audit = db.query("SELECT * FROM htl_audit_days ORDER BY biz_date DESC LIMIT 1");
    if (!audit.empty()) f.lastAuditDay = std::move(audit.front());
    return f;
}

// Rounds to a whole percent with halves going up: 1 of 8 is 12.5 and reads "13%". A whole of zero
// reads "0%" rather than dividing. Nothing is capped, so 12 of 10 reads "120%".
std::string percentText(std::int64_t part, std::int64_t whole) {
    if (whole == 0) return "0%";
    const double value = static_cast<double>(part) * 100.0 / static_cast<double>(whole);
    return std::to_string(static_cast<std::int64_t>(std::round(value))) + "%";
}

std::string roomStateColour(RoomState state) { return hotelCodeColour(HotelCodeTable::roomState, roomStateCode(state)); }
std::string roomStateLabel(RoomState state) { return hotelCodeArabic(HotelCodeTable::roomState, roomStateCode(state)); }

namespace {
// Uses find because the figures are const and operator[] would insert; a missing state counts as
// zero.
std::int64_t stateCount(const HotelTodayFigures& f, RoomState s) {
    const auto it = f.roomsByState.find(s);
    return it == f.roomsByState.end() ? 0 : it->second;
}
std::string number(std::int64_t n) { return std::to_string(n); }
std::string number(std::size_t n) { return std::to_string(n); }

// Builds both guest lists; the flag picks the title, the icon, the colour and the subtitle's form.
// An arrival shows its room type, followed by the room once one is assigned, while a departure
// shows the room alone.
HotelGuestListText guestList(const std::vector<Reservation>& stays, bool arrivals) {
    HotelGuestListText list;
    list.title = arrivals ? "واصلون اليوم" : "مغادرون اليوم";
    list.icon = std::string(roomStateIcon(arrivals ? RoomState::arrival : RoomState::departure));
    list.colour = roomStateColour(arrivals ? RoomState::arrival : RoomState::departure);
    // The full number of stays, although at most six become rows. With 9 stays the list shows six
    // and the closing text speaks of the other 3.
    list.count = stays.size();
    list.translateSubtitle = !arrivals;
    for (std::size_t i = 0; i < stays.size() && i < 6; ++i) {
        const Reservation& r = stays[i];
        HotelGuestRowText row;
        row.reservationId = r.id.value_or(0);
        row.name = r.guest_name;
        const std::string room = r.room_no.value_or("");
        row.subtitle = arrivals ? r.type_name + (room.empty() ? std::string() : " · " + room) : "غرفة " + room;
        row.confNo = r.conf_no;
        list.rows.push_back(std::move(row));
    }
    static constexpr CountNoun kOtherGuestsNoun{"نزيل آخر", "نزيلان آخران", "نزلاء آخرون", "نزيلاً آخر", "نزيل آخر",
                                                "more guest", "more guests"};
    if (stays.size() > 6) list.more = "و" + countText(static_cast<std::int64_t>(stays.size() - 6), kOtherGuestsNoun, false);
    return list;
}
}  // namespace

// The arrivals and departures cards show done against expected: 3 arrived with 5 still pending
// reads "3 / 8". The text on the last audited day's occupancy stays empty when there has been no
// audit.
std::vector<HotelStatCardText> HotelTodayPanelText::cards(const HotelTodayFigures& f, const std::string& hotelColour) {
    const std::size_t arriving = f.pendingArrivals.size(), leaving = f.pendingDepartures.size();
    std::string yesterday;
    if (f.lastAuditDay)
        yesterday = "إشغال الأمس " + percentText(f.lastAuditDay->integer("rooms_sold"),
                                                  f.lastAuditDay->integer("rooms_available"));
    return {
        {"الواصلون", number(f.arrivedCount) + " / " + number(f.arrivedCount + static_cast<std::int64_t>(arriving)),
         arriving ? "ينتظر " + number(arriving) : "وصل الجميع", roomStateColour(RoomState::arrival), HotelStatKind::arrivals},
        {"المغادرون", number(f.departedCount) + " / " + number(f.departedCount + static_cast<std::int64_t>(leaving)),
         leaving ? "معلّق " + number(leaving) : "لا مغادرة معلّقة", roomStateColour(RoomState::departure), HotelStatKind::departures},
        {"النزلاء المقيمون", number(f.inHousePersons), "في " + number(f.occupiedRooms) + " غرفة",
         roomStateColour(RoomState::occupied), HotelStatKind::inHouse},
        {"متوسط سعر الليلة", formatAmount(f.averageRate), "إيراد الليلة " + formatAmount(f.nightRevenue), hotelColour, HotelStatKind::averageRate},
        {"غرف تحتاج تنظيفاً", number(stateCount(f, RoomState::vacantDirty)),
         "مهام مفتوحة " + number(f.openHousekeepingTasks), roomStateColour(RoomState::vacantDirty), HotelStatKind::toClean},
        {"خارج الخدمة", number(stateCount(f, RoomState::outOfOrder)), yesterday,
         roomStateColour(RoomState::outOfOrder), HotelStatKind::outOfOrder},
    };
}

// Clamped because a room out of order leaves the available count while a stay in it still counts
// as occupied: 9 of 8 gives 1.0. No available room gives 0.
double HotelTodayPanelText::gaugeRatio(const HotelTodayFigures& f) {
    if (f.availableRooms <= 0) return 0;
    return std::clamp(static_cast<double>(f.occupiedRooms) / static_cast<double>(f.availableRooms), 0.0, 1.0);
}

std::string HotelTodayPanelText::gaugeCaption(const HotelTodayFigures& f) {
    return number(f.occupiedRooms) + " مشغولة من " + number(f.availableRooms) + " متاحة";
}

// Follows the order of kRoomStates and drops states without rooms, so no segment has zero width to
// draw.
std::vector<HotelStateSegment> HotelTodayPanelText::stateSegments(const HotelTodayFigures& f) {
    std::vector<HotelStateSegment> segments;
    for (RoomState s : kRoomStates)
        if (const std::int64_t n = stateCount(f, s); n > 0) segments.push_back({s, n});
    return segments;
}

HotelGuestListText HotelTodayPanelText::arrivals(const HotelTodayFigures& f) { return guestList(f.pendingArrivals, true); }
HotelGuestListText HotelTodayPanelText::departures(const HotelTodayFigures& f) {
    return guestList(f.pendingDepartures, false);
}

std::vector<HotelForecastBar> HotelTodayPanelText::forecastBars(const HotelTodayFigures& f) {
    std::vector<HotelForecastBar> bars;
    for (const auto& [day, count] : f.forecast) {
        HotelForecastBar bar;
        // Each day is measured against the rooms available now, since the figures hold no count
        // for later days. The text may pass 100% while the bar's ratio stops at 1.
        bar.percent = percentText(count, f.availableRooms);
        const double ratio = f.availableRooms > 0
                                 ? std::clamp(static_cast<double>(count) / static_cast<double>(f.availableRooms), 0.0, 1.0)
                                 : 0.0;
        // Heights run from 2 to 102, so an empty day still shows a sliver; a half-full day gives
        // 52.
        bar.height = 2 + 100 * ratio;
        bar.businessDate = day == f.businessDate;
        // Takes the day of the month from "yyyy-MM-dd". The length test matters because substr
        // throws when its start lies beyond the end.
        bar.day = day.size() > 8 ? day.substr(8) : std::string();
        bars.push_back(std::move(bar));
    }
    return bars;
}

}  // namespace tesvar
