/*
 * Joins rooms, stays, balances, alerts and VIP guests into one entry per room, then answers the
 * rack screen's questions about those entries. roomRack does the reading; rackRoomState picks each
 * room's state, and shownStay the stay that the alerts and the VIP mark belong to.
 * RoomRackState::apply stores the result, after which shown filters it, floors groups what shown
 * gives, and count and occupancy look at the whole rack. shown and floors hand out pointers into
 * the stored entries, so their results must not be used after the next apply.
 */
#include "hotel/rack/room_rack.h"

#include <cmath>
#include <map>
#include <set>

#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/statement_builders.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

// The switch has no default, so a compiler can warn when a new state lacks its case; the return
// after it serves only values outside the enum.
std::string_view roomStateCode(RoomState state) {
    switch (state) {
        case RoomState::vacantClean: return "vacantClean";
        case RoomState::vacantDirty: return "vacantDirty";
        case RoomState::occupied: return "occupied";
        case RoomState::arrival: return "arrival";
        case RoomState::departure: return "departure";
        case RoomState::outOfOrder: return "outOfOrder";
    }
    return "vacantClean";
}

std::string_view roomStateIcon(RoomState state) {
    switch (state) {
        case RoomState::vacantClean: return "home";
        case RoomState::vacantDirty: return "bucket";
        case RoomState::occupied: return "bed";
        case RoomState::arrival: return "package-import";
        case RoomState::departure: return "logout";
        case RoomState::outOfOrder: return "tool";
    }
    return "home";
}

// The pointer leads into this entry and lasts only as long as the entry stays in place. When one
// guest is in house and another is due on the same room, the one in house is shown.
const Reservation* RoomRackEntry::shownStay() const {
    if (inHouse) return &*inHouse;
    if (arriving) return &*arriving;
    return nullptr;
}

RoomState rackRoomState(const HotelRoom& room, const Reservation* inHouse, bool hasArrival,
                        const std::string& businessDate) {
    // Tested before the stay, so an out-of-order room with a guest in house still counts as out of
    // order, and occupancy leaves it out of both sides of its division.
    if (room.oos == "ooo") return RoomState::outOfOrder;
    // The dates are compared as text, which follows the calendar only while both are written year
    // first with padded months and days. A departure on or before the business date counts as due
    // out.
    if (inHouse) return inHouse->departure > businessDate ? RoomState::occupied : RoomState::departure;
    // The housekeeping status decides only for a room nobody is expected in. An arrival hides it
    // from the state, and tileNeedsCleaning brings it back as a mark.
    if (!hasArrival)
        return room.hk_status == "clean" || room.hk_status == "inspected" ? RoomState::vacantClean : RoomState::vacantDirty;
    return RoomState::arrival;
}

std::vector<RoomRackEntry> roomRack(const HotelContext& context) {
    DataGateway& db = requireHotelGateway(context);
    const std::string businessDate = hotelBusinessDate(context);
    const std::vector<HotelRoom> rooms = HotelSetupService(context).listHotelRooms(true);
    ReservationService reservations(context);
    // This list and the arrivals must stay alive and unchanged through the room loop, because the
    // maps by room hold pointers into them.
    const std::vector<Reservation> inHouse = reservations.listReservations(ReservationList::rackInHouse, {});
    const std::vector<Reservation> arrivals =
        reservations.listReservations(ReservationList::rackArrivals, {businessDate});

    // Every sum and count is grouped in the database: one statement each, whatever the number of rooms.
    std::map<std::int64_t, double> balances;
    // Each line by the halalas it shows, as the folio and its invoice count it.
    for (const Row& row : db.query(
             "SELECT l.res_id, SUM(CASE WHEN l.kind = 'charge' THEN " + sqlRoundedAmount("l.total") + " ELSE -" +
             sqlRoundedAmount("l.total") + " END) AS bal "
             "FROM htl_folio_lines l JOIN htl_reservations r ON r.id = l.res_id WHERE r.status = 'in_house' "
             "GROUP BY l.res_id"))
        balances[row.integer("res_id")] = row.number("bal");
    std::map<std::int64_t, std::int64_t> alerts;
    for (const Row& row : db.query(
             "SELECT res_id, COUNT(*) AS n FROM htl_notes WHERE kind = 'alert' AND done = 0 AND res_id IS NOT NULL "
             "GROUP BY res_id"))
        alerts[row.integer("res_id")] = row.integer("n");
    // All VIP guests are read once into a set, so the room loop can test a guest without a
    // statement of its own.
    std::set<std::int64_t> vips;
    for (const Row& row : db.query("SELECT id FROM htl_guests WHERE vip = 1")) vips.insert(row.integer("id"));

    // A later row wins: of several arrivals on one room, the latest arrival stays.
    std::map<std::int64_t, const Reservation*> inHouseByRoom, arrivalByRoom;
    // A stay without a room has no key to be filed under, so it reaches no entry.
    for (const Reservation& r : inHouse)
        if (r.room_id) inHouseByRoom[*r.room_id] = &r;
    for (const Reservation& r : arrivals)
        if (r.room_id) arrivalByRoom[*r.room_id] = &r;

    std::vector<RoomRackEntry> entries;
    entries.reserve(rooms.size());
    for (const HotelRoom& room : rooms) {
        RoomRackEntry entry;
        entry.room = room;
        const std::int64_t roomId = room.id.value_or(0);
        // The stay is copied into the entry, which therefore remains valid after the lists read
        // above are gone.
        if (const auto it = inHouseByRoom.find(roomId); it != inHouseByRoom.end()) entry.inHouse = *it->second;
        if (const auto it = arrivalByRoom.find(roomId); it != arrivalByRoom.end()) entry.arriving = *it->second;
        entry.state = rackRoomState(room, entry.inHouse ? &*entry.inHouse : nullptr, entry.arriving.has_value(),
                                    businessDate);
        if (entry.inHouse) {
            const auto it = balances.find(entry.inHouse->id.value_or(0));
            // A stay without folio lines has no row in the sums and gets 0. The lines were rounded
            // before they were added: two charges of 10.004 count as 10.00 each and give 20.00,
            // where rounding only the total would give 20.01. This last rounding clears what
            // adding binary fractions leaves behind.
            entry.balance = roundToHalalas(it == balances.end() ? 0.0 : it->second);
        }
        // Runs after both stays are set, since shownStay chooses between them; a room with neither
        // keeps no alerts and no VIP mark.
        if (const Reservation* shown = entry.shownStay()) {
            const auto it = alerts.find(shown->id.value_or(0));
            entry.alerts = it == alerts.end() ? 0 : it->second;
            entry.vip = vips.count(shown->guest_id) > 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// ----- the screen's state

void RoomRackState::apply(std::string date, std::vector<RoomRackEntry> newEntries) {
    businessDate = std::move(date);
    entries = std::move(newEntries);
    loading = false;
}

// The text may stand anywhere in the room number, guest name or confirmation number: "12" finds
// rooms 112 and 120. Letter case counts, and blanks around the text do not.
bool RoomRackState::matches(const RoomRackEntry& entry, std::string_view searchText) {
    const std::string text = trimmedOrNull(std::string(searchText)).value_or("");
    if (text.empty()) return true;
    if (entry.room.room_no.find(text) != std::string::npos) return true;
    const Reservation* stay = entry.shownStay();
    return stay && (stay->guest_name.find(text) != std::string::npos || stay->conf_no.find(text) != std::string::npos);
}

std::vector<const RoomRackEntry*> RoomRackState::shown() const {
    std::vector<const RoomRackEntry*> out;
    for (const RoomRackEntry& e : entries)
        if ((!filter || e.state == *filter) && matches(e, searchText)) out.push_back(&e);
    return out;
}

// Rooms of one floor are gathered even when they are not neighbours: floors 1, 2, 1 give two
// groups, the first with two rooms. Floors with no shown room are absent.
std::vector<RackFloor> RoomRackState::floors() const {
    std::vector<RackFloor> out;
    for (const RoomRackEntry* e : shown()) {
        const std::string floor = e->room.floor.empty() ? std::string("—") : e->room.floor;
        auto it = std::find_if(out.begin(), out.end(), [&](const RackFloor& f) { return f.floor == floor; });
        if (it == out.end()) {
            out.push_back({floor, {}});
            // Adding a floor may move the vector's storage, so the iterator is taken anew before
            // it is used.
            it = std::prev(out.end());
        }
        it->entries.push_back(e);
    }
    return out;
}

std::size_t RoomRackState::count(RoomState state) const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [state](const RoomRackEntry& e) { return e.state == state; }));
}

// With 10 rooms, 2 of them out of order, 4 occupied and 1 due out, 5 of 8 is 62.5 percent, which
// gives 63.
std::int64_t RoomRackState::occupancy() const {
    const std::size_t inService = entries.size() - count(RoomState::outOfOrder);
    // Without this, an empty rack or one wholly out of order would divide by zero.
    if (inService == 0) return 0;
    const double percent =
        100.0 * static_cast<double>(count(RoomState::occupied) + count(RoomState::departure)) / static_cast<double>(inService);
    return static_cast<std::int64_t>(std::round(percent));  // halves away from zero
}

std::optional<RoomTileBalance> RoomRackState::tileBalance(const RoomRackEntry& entry) {
    if (!entry.inHouse || isZeroAmount(entry.balance)) return std::nullopt;
    return RoomTileBalance{formatAmount(entry.balance), entry.balance > 0 ? "#D32F2F" : "#388E3C"};
}

std::string RoomRackState::tileDateLine(const RoomRackEntry& entry) {
    if (entry.state == RoomState::outOfOrder) return entry.room.oos_reason.value_or("");
    const Reservation* stay = entry.shownStay();
    if (!stay) return {};
    // An expected guest's tile also shows the departure, not the arrival. The first ten characters
    // are kept, which drops a time after the date.
    return "← " + isolateLeftToRight(stay->departure.substr(0, 10));
}

// A dirty room with an arrival gets the mark, because its state no longer tells that it is dirty;
// so does a dirty room that is out of order.
bool RoomRackState::tileNeedsCleaning(const RoomRackEntry& entry) {
    return entry.room.hk_status != "clean" && entry.room.hk_status != "inspected" &&
           entry.state != RoomState::vacantDirty;
}

// Builds a fixed table of rules and keeps those whose condition holds and whose right is granted.
// The table's order is the order on the sheet.
std::vector<RackActionRow> RoomRackState::actions(const RoomRackEntry& entry,
                                                  const std::function<bool(std::string_view)>& allowed) {
    const bool vacant = entry.state == RoomState::vacantClean || entry.state == RoomState::vacantDirty;
    const Reservation* stay = entry.shownStay();
    const bool ooo = entry.state == RoomState::outOfOrder;
    struct Rule {
        bool when;
        const char* right;  // nullptr: none needed
        RackAction action;
        const char* icon;
        std::string label;
    };
    // The labels of all rules are built even when a rule does not apply, so the name needs a value
    // for a room without a stay.
    const std::string guest = stay ? stay->guest_name : std::string();
    auto statusLabel = [](const char* code) {
        return "تحويلها إلى «" + hotelCodeArabic(HotelCodeTable::housekeepingStatus, code) + "»";
    };
    // Wider than vacant: a room awaiting an arrival can still be marked clean, dirty or inspected.
    // The status it already has is not offered.
    const bool canSetStatus = !ooo && !entry.inHouse;
    const std::string& hk = entry.room.hk_status;
    const Rule rules[] = {
        {vacant, "hotel.reserve", RackAction::reserve, "calendar-event", "حجز لهذه الغرفة"},
        {vacant, "hotel.frontdesk", RackAction::walkIn, "user-plus", "حضور مباشر وتسكين"},
        {entry.state == RoomState::arrival, "hotel.frontdesk", RackAction::checkIn, "user-check", "تسكين " + guest},
        {stay != nullptr, nullptr, RackAction::openFolio, "file-invoice", "ملف الإقامة والحساب"},
        {entry.inHouse.has_value(), "hotel.housekeeping", RackAction::serviceRequest, "bell-ringing", "طلب خدمة"},
        {canSetStatus && hk != "clean", "hotel.housekeeping", RackAction::setClean, "check", statusLabel("clean")},
        {canSetStatus && hk != "dirty", "hotel.housekeeping", RackAction::setDirty, "bucket", statusLabel("dirty")},
        {canSetStatus && hk != "inspected", "hotel.housekeeping", RackAction::setInspected, "clipboard-check",
         statusLabel("inspected")},
        {ooo, "hotel.housekeeping", RackAction::returnToService, "refresh", "إعادتها للخدمة"},
        {vacant, "hotel.housekeeping", RackAction::outOfOrder, "tool", "خارج الخدمة…"},
    };
    std::vector<RackActionRow> out;
    // A rule without a right passes unasked; an empty allowed function grants none of the others.
    for (const Rule& rule : rules)
        if (rule.when && (!rule.right || (allowed && allowed(rule.right))))
            out.push_back({rule.action, rule.icon, rule.label});
    return out;
}

std::string RoomRackState::sheetHeading(const RoomRackEntry& entry) {
    return "غرفة " + entry.room.room_no + " — " + entry.room.type_name;
}

// The text must begin with the untranslated state label, since
// RoomRackScreenState::sheetSubtitleText cuts it off by its length.
std::string RoomRackState::sheetSubtitle(const RoomRackEntry& entry) {
    std::string text = hotelCodeArabic(HotelCodeTable::roomState, roomStateCode(entry.state));
    if (const Reservation* stay = entry.shownStay())
        text += " · " + stay->guest_name + " · " + stay->arrival + " ← " + stay->departure;
    return text;
}

}  // namespace tesvar
