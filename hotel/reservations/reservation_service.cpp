/*
 * Prices, checks and stores hotel stays, and answers which rooms and room types are free for a
 * period. A save passes through two stages: prepareSave completes the reservation and gathers its
 * findings in a SavePlan, then one transaction repeats the availability checks and writes the
 * stay, its folio windows and its change log. Availability is counted by night, with the departure
 * day left free for the next arrival and sharers left out because they use the main stay's room.
 * The lists come from one table of conditions, run by listReservations.
 */
#include "hotel/reservations/reservation_service.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/errors/errors.h"
#include "core/format/counted.h"
#include "core/format/money.h"
#include "core/format/numbers.h"
#include "core/format/text_helpers.h"
#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "hotel/availability/stay_dates.h"
#include "hotel/folio/folio_service.h"
#include "hotel/records/business_date.h"
#include "hotel/records/hotel_codes.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

namespace {

// The statuses that hold a room. The text is spliced into the availability conditions of
// isRoomFree, freeCountOfType and recheckInside, so a status left out of it frees the room in each
// of them at once.
constexpr const char* kHotelActiveStatuses = "('tentative', 'confirmed', 'in_house')";

// The guest is joined strictly and the rest loosely: a stay without room, company or group still
// appears, while one whose guest row is gone does not. The conditions and orders of the list table
// rely on the aliases r, g, rm, t, p and gr set here.
constexpr const char* kHotelReservationSelect =
    "SELECT r.*, g.name AS guest_name, rm.room_no AS room_no, t.name AS type_name, p.name AS partner_name, "
    "gr.name AS group_name FROM htl_reservations r JOIN htl_guests g ON g.id = r.guest_id "
    "LEFT JOIN htl_rooms rm ON rm.id = r.room_id LEFT JOIN htl_room_types t ON t.id = r.type_id "
    "LEFT JOIN partners p ON p.id = r.partner_id LEFT JOIN htl_groups gr ON gr.id = r.group_id";

// One list as data: listReservations puts condition, order and limit behind the shared SELECT.
struct HotelReservationListSql {
    ReservationList kind;
    const char* condition;
    const char* order;
    int limit;  // 0: the whole list
    // How many question marks the condition holds; a call with another number of values is refused
    // before the query runs.
    std::size_t arguments;
};

// The two lists of departures due share one condition; the front desk walks them by room, the night audit
// by arrival.
#define TESVAR_HOTEL_DEPARTURES_DUE "r.status = 'in_house' AND r.departure <= ?"

// The audit lists and the group's stays have limit 0, since a list cut at 500 would leave stays
// out of the work done on it. The night condition takes the same date twice: a stay from the 10th
// to the 12th belongs to the nights of the 10th and 11th, not the 12th. In groupStays the order
// starts with "share_of IS NOT NULL", which is 0 for main stays and 1 for sharers, so main stays
// come first.
constexpr HotelReservationListSql kHotelReservationLists[] = {
    {ReservationList::arrivalsDue, "r.status IN ('confirmed', 'tentative') AND r.arrival <= ?",
     "r.arrival, rm.room_no, r.id", 500, 1},
    {ReservationList::inHouse, "r.status = 'in_house'", "rm.room_no, r.id", 500, 0},
    {ReservationList::departuresDue, TESVAR_HOTEL_DEPARTURES_DUE, "rm.room_no, r.id", 500, 1},
    {ReservationList::departuresDueByArrival, TESVAR_HOTEL_DEPARTURES_DUE, "r.arrival, rm.room_no, r.id", 500, 1},
    {ReservationList::upcoming, "r.arrival > ? AND r.status IN ('confirmed', 'tentative')", "r.arrival, r.id", 300,
     1},
    {ReservationList::search,
     "(g.name LIKE ? ESCAPE '\\' OR r.conf_no LIKE ? ESCAPE '\\' OR g.mobile LIKE ? ESCAPE '\\' "
     "OR g.id_no LIKE ? ESCAPE '\\')",
     "r.arrival DESC, r.id DESC", 300, 4},
    {ReservationList::auditArrivalsDue, "r.status IN ('confirmed', 'tentative') AND r.arrival <= ?",
     "r.arrival, rm.room_no, r.id", 0, 1},
    {ReservationList::auditDeparturesDue, TESVAR_HOTEL_DEPARTURES_DUE, "r.arrival, rm.room_no, r.id", 0, 1},
    {ReservationList::auditInHouseOfNight, "r.status = 'in_house' AND r.arrival <= ? AND r.departure > ?",
     "r.arrival, rm.room_no, r.id", 0, 2},
    {ReservationList::rackInHouse, "r.status = 'in_house' AND r.share_of IS NULL", "r.arrival, rm.room_no, r.id", 500,
     0},
    {ReservationList::rackArrivals,
     "r.status IN ('confirmed', 'tentative') AND r.arrival <= ? AND r.room_id IS NOT NULL AND r.share_of IS NULL",
     "r.arrival, rm.room_no, r.id", 500, 1},
    {ReservationList::dashboardInHouse, "r.status = 'in_house'", "r.arrival, rm.room_no, r.id", 500, 0},
    {ReservationList::dashboardArrivals, "r.status IN ('confirmed', 'tentative') AND r.arrival = ?",
     "r.arrival, rm.room_no, r.id", 500, 1},
    {ReservationList::dashboardDepartures, "r.status = 'in_house' AND r.departure <= ? AND r.share_of IS NULL",
     "r.arrival, rm.room_no, r.id", 500, 1},
    {ReservationList::groupStays, "r.group_id = ? AND r.status <> 'cancelled'", "r.share_of IS NOT NULL, r.id", 0, 1},
};

#undef TESVAR_HOTEL_DEPARTURES_DUE

// "%text%" with the wildcards of the text itself taken literally: a search finds the text, not a pattern.
std::string hotelContainsPattern(std::string_view text) {
    // The search "R_1" becomes "%R\_1%" and finds only that text, not "RA1". The conditions that
    // receive this pattern must name the backslash in their ESCAPE clause.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    return pattern;
}

// The company's name; the empty text when its row is gone.
std::string hotelCompanyName(DataGateway& db, std::int64_t partnerId) {
    return queryScalar(db, "SELECT name FROM partners WHERE id = ?", {partnerId}).value_or(Value("")).toText();
}

// Keeps the change log readable when a stay had no room before or has none after the edit.
std::string hotelRoomNoOrDash(const std::optional<std::string>& roomNo) {
    return roomNo && !roomNo->empty() ? *roomNo : std::string("—");
}

}  // namespace

// What the checks before the write found, for the write and for the checks repeated inside it.
struct ReservationService::SavePlan {
    // Its name goes onto the guest's folio window of a new reservation.
    HotelGuest guest;
    // The row as it was before an edit, which writeChange compares against; empty for a new
    // reservation. An edit always has it, because prepareSave refuses one whose row is not found.
    std::optional<Reservation> stored;
    // True for a new stay and for an edit that moves the dates or the type, the cases in which the
    // stay needs rooms it did not hold before.
    bool changed = true;
    // Tells recheckInside whether the type count was tested, so that the transaction repeats that
    // test exactly when it was made.
    bool typeChecked = false;
    std::optional<HotelRoom> room;       // the assigned room of a main stay
    std::optional<Reservation> mainStay;  // a sharer's main stay
};

// The gateway is taken from context_ because the parameter has already been moved from. Members
// are initialised in the order of their declaration, so context_ has to be declared before db_.
ReservationService::ReservationService(HotelContext context)
    : context_(std::move(context)), db_(requireHotelGateway(context_)) {}

std::string reservationLockedMessage(std::string_view status) {
    return "الحجز " + hotelCodeArabic(HotelCodeTable::reservationStatus, status) + " — لا يُعدَّل";
}

// ----- records

std::optional<Reservation> ReservationService::loadReservation(std::int64_t id) {
    const Rows rows = db_.query(std::string(kHotelReservationSelect) + " WHERE r.id = ?", {id});
    // Empty also when the reservation exists but its guest row does not, because of the strict
    // join; loadStored is the read that still finds it.
    if (rows.empty()) return std::nullopt;
    return reservationFromRow(rows.front());
}

std::optional<Reservation> ReservationService::loadStored(std::int64_t id) {
    // The stored row even when its guest row has gone: a save must not take a vanished guest for a vanished
    // reservation.
    const Rows rows = db_.query(
        "SELECT r.*, rm.room_no AS room_no FROM htl_reservations r LEFT JOIN htl_rooms rm ON rm.id = r.room_id "
        "WHERE r.id = ?",
        {id});
    // Of the joined names only the room number is filled in here, which is what the change log
    // needs.
    if (rows.empty()) return std::nullopt;
    return reservationFromRow(rows.front());
}

std::optional<HotelGuest> ReservationService::loadGuest(std::int64_t id) {
    const Rows rows = db_.query("SELECT * FROM htl_guests WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return guestFromRow(rows.front());
}

// ----- availability

std::int64_t ReservationService::countRoomsOfType(std::int64_t roomTypeId) {
    // Rooms that can be sold at all. A room marked 'ooo' is left out whatever its dates, which
    // this count does not read; isRoomFree does weigh them against the period.
    return queryInt(db_, "SELECT COUNT(*) FROM htl_rooms WHERE type_id = ? AND is_active = 1 AND oos <> 'ooo'",
                    {roomTypeId});
}

bool ReservationService::isRoomFree(std::int64_t roomId, std::string_view from, std::string_view to,
                                    std::optional<std::int64_t> excludedReservationId) {
    // Two stays clash when each starts before the other ends, so the later date is bound first. A
    // stay from the 10th to the 12th does not block one from the 12th to the 14th, since its
    // departure is not after the 12th. The excluded id keeps an edited reservation from blocking
    // its own room.
    const std::int64_t stays = queryInt(
        db_,
        std::string("SELECT COUNT(*) FROM htl_reservations WHERE room_id = ? AND status IN ") + kHotelActiveStatuses +
            " AND arrival < ? AND departure > ? AND id <> ? AND share_of IS NULL",
        {roomId, std::string(to), std::string(from), excludedReservationId.value_or(0)});
    if (stays > 0) return false;
    const auto room = HotelSetupService(context_).loadRoom(roomId);
    if (!room || !room->is_active) return false;
    if (isOutOfOrder(*room)) {
        // The first day of the period blocks like an arrival; its last day is included.
        const std::string start = room->oos_from.value_or("");
        // A missing end date reaches to the year 9999 and a missing start sorts before every date,
        // so an open-ended closure blocks on that side without limit.
        const std::string end = room->oos_to.value_or("9999-12-31");
        // With a closure from the 10th to the 12th, a stay leaving on the 10th passes and one
        // arriving on the 12th is refused; the 13th is the first possible arrival after it.
        if (start < to && end >= from) return false;
    }
    return true;
}

std::int64_t ReservationService::freeCountOfType(std::string_view from, std::string_view to,
                                                 std::int64_t roomTypeId,
                                                 std::optional<std::int64_t> excludedReservationId) {
    // The result is the number of rooms free on the tightest night of the period, before
    // overbooking. It can be negative when a type is already oversold, and callers depend on that:
    // adding the allowance to a negative count shows how much of it has been used up.
    const std::int64_t rooms = countRoomsOfType(roomTypeId);
    // Cutoffs are compared with the hotel's business date and not the calendar date; a block is
    // still held on its cutoff day itself.
    const std::string businessDate = hotelBusinessDate(db_, context_.clock);
    const Rows stays = db_.query(
        std::string("SELECT arrival, departure FROM htl_reservations WHERE type_id = ? AND status IN ") +
            kHotelActiveStatuses + " AND arrival < ? AND departure > ? AND id <> ? AND share_of IS NULL",
        {roomTypeId, std::string(to), std::string(from), excludedReservationId.value_or(0)});
    // A group past its cutoff has released the rooms nobody picked.
    const Rows blocks = db_.query(
        std::string("SELECT g.arrival, g.departure, b.rooms, "
                    "(SELECT COUNT(*) FROM htl_reservations x WHERE x.group_id = g.id AND x.type_id = b.type_id "
                    "AND x.status IN ") +
            kHotelActiveStatuses +
            ") AS picked FROM htl_group_blocks b JOIN htl_groups g ON g.id = b.group_id "
            "WHERE b.type_id = ? AND g.status = 'open' AND g.arrival < ? AND g.departure > ? "
            "AND (g.cutoff_date IS NULL OR g.cutoff_date >= ?)",
        {roomTypeId, std::string(to), std::string(from), businessDate});

    // Something that occupies rooms over a span of nights: a stay counts as 1 room, a group block
    // as the rooms not yet picked from it.
    struct HotelHeld {
        std::string arrival, departure;
        std::int64_t rooms;
    };
    std::vector<HotelHeld> held;
    held.reserve(stays.size() + blocks.size());
    for (const Row& s : stays) held.push_back({s.text("arrival"), s.text("departure"), 1});
    for (const Row& b : blocks) {
        // Picked rooms already count as stays, so only the remainder is added: a block of 10 with
        // 4 active stays holds 6 more. When more were picked than blocked, the negative remainder
        // is dropped, as it would otherwise make rooms appear free.
        const std::int64_t unpicked = b.integer("rooms") - b.integer("picked");
        if (unpicked > 0) held.push_back({b.text("arrival"), b.text("departure"), unpicked});
    }
    // Starting from the full count means a period without nights reports the type's rooms as they
    // are.
    std::int64_t fewest = rooms;
    // Counting by night lets back-to-back stays share a room: one from the 10th to the 11th and
    // one from the 11th to the 12th take 1 room each night, not 2. The minimum is kept because the
    // new stay needs a room on every night: with 10 rooms and 7 then 9 taken, 3 and 1 are left and
    // the answer is 1.
    for (const std::string& night : isoDatesUntil(from, to)) {
        std::int64_t taken = 0;
        for (const HotelHeld& h : held)
            if (h.arrival <= night && h.departure > night) taken += h.rooms;
        fewest = std::min(fewest, rooms - taken);
    }
    return fewest;
}

std::map<std::int64_t, std::int64_t> ReservationService::freeCountsByType(std::string_view from,
                                                                         std::string_view to) {
    // Each type is counted by its own call, with fresh reads, so the cost grows with the number of
    // types. The counts are without the overbooking allowance and can be negative.
    std::map<std::int64_t, std::int64_t> counts;
    for (const RoomType& type : HotelSetupService(context_).listRoomTypes(true))
        counts[*type.id] = freeCountOfType(from, to, *type.id);
    return counts;
}

std::vector<HotelRoom> ReservationService::freeRoomsOfType(std::string_view from, std::string_view to,
                                                           std::optional<std::int64_t> excludedReservationId,
                                                           std::int64_t roomTypeId) {
    // Tests the type's rooms one at a time, so this list can be shorter than freeCountOfType
    // suggests or longer: stays without a room number reduce the count but block no particular
    // room.
    std::vector<HotelRoom> free;
    for (HotelRoom& room : HotelSetupService(context_).listHotelRooms(true))
        if (room.type_id == roomTypeId && isRoomFree(*room.id, from, to, excludedReservationId))
            free.push_back(std::move(room));
    return free;
}

double ReservationService::overbookPercent() const {
    // A setting that does not read as a number counts as 0, which turns overbooking off.
    return parseAmountText(context_.settingOr("hotel.overbook_pct")).value_or(0.0);
}

std::int64_t ReservationService::overbookAllowance(std::int64_t roomTypeId) {
    const double percent = overbookPercent();
    if (percent <= 0) return 0;
    // Rounded down, so a part of a room is never sold: 25 rooms at 10 percent allow 2 extra, 9
    // rooms at 10 percent allow none.
    return static_cast<std::int64_t>(std::floor(static_cast<double>(countRoomsOfType(roomTypeId)) * percent / 100.0));
}

void ReservationService::checkMinimumStay(std::optional<std::int64_t> ratePlanId, std::string_view arrival,
                                          std::string_view departure) {
    if (!ratePlanId) return;
    const std::int64_t minimum = queryInt(db_, "SELECT min_nights FROM htl_rate_plans WHERE id = ?", {*ratePlanId});
    // A minimum of 0 or 1 asks nothing, because validateReservation has already made sure of at
    // least one night.
    if (minimum > 1 && stayNights(arrival, departure) < minimum)
        throw ValidationError("أقل إقامة لهذا السعر " + arabicCount(minimum, kNightsNoun));
}

// ----- saving

void ReservationService::validateReservation(const Reservation& reservation) {
    // ISO dates compare as text in calendar order. The pricing and night counts that follow rely
    // on the departure being later, so this runs before them.
    if (!(reservation.departure > reservation.arrival))
        throw ValidationError("تاريخ المغادرة يجب أن يكون بعد الوصول");
    if (reservation.adults < 1) throw ValidationError("عدد البالغين واحدٌ على الأقل");
}

// Besides checking, this fills in r: room and type of a sharer, type of an assigned room, and the
// looked-up rate. The reservation is therefore altered even when a later check refuses it, and
// saveReservation puts it back.
ReservationService::SavePlan ReservationService::prepareSave(Reservation& r, const SaveReservationOptions& options) {
    SavePlan plan;
    validateReservation(r);
    auto guest = loadGuest(r.guest_id);
    if (!guest) throw ValidationError("النزيل غير موجود");
    if (guest->blacklisted) throw ValidationError("النزيل " + guest->name + " في القائمة السوداء");
    plan.guest = *guest;
    checkMinimumStay(r.rate_plan_id, r.arrival, r.departure);

    // The stay is priced and counted as the type it will be saved with: the assigned room's type, or for a
    // sharer its main stay's. A missing room or main stay is refused below, in its own place.
    HotelSetupService setup(context_);
    // A sharer has no room choice of its own: whatever room or type the caller set is replaced by
    // the main stay's. For a main stay the assigned room overrides the type the caller sent. This
    // must come before pricing and counting, which both go by type_id.
    if (r.share_of) {
        plan.mainStay = loadStored(*r.share_of);
        if (plan.mainStay) {
            r.room_id = plan.mainStay->room_id;
            r.type_id = plan.mainStay->type_id;
        }
    } else if (r.room_id) {
        plan.room = setup.loadRoom(*r.room_id);
        if (plan.room) r.type_id = plan.room->type_id;
    }

    // An open price is looked up again at each save, so changed dates or another type reprice the
    // stay. The reservation keeps the first night's price: nights at 300, 300 and 350 store 300.
    // No rates at all gives 0.
    if (!r.rate_fixed) {
        const std::vector<double> rates = setup.nightlyRates(r.arrival, r.departure, r.rate_plan_id, r.type_id);
        r.rate = rates.empty() ? 0.0 : rates.front();
    }

    if (r.id) {
        plan.stored = loadStored(*r.id);
        if (!plan.stored) throw ValidationError(kReservationNotFound);
        // A stay that has left the active statuses can no longer be edited; the status tested is
        // the stored one, not the one the caller sent.
        if (!isActiveStatus(plan.stored->status)) throw ValidationError(reservationLockedMessage(plan.stored->status));
    }
    // A price typed by hand is a rates decision: a desk without hotel.rates keeps the looked-up price, and only a
    // rates holder may give nights away at 0. A stored hand price saved again unchanged needs no right.
    if (r.rate_fixed && options.actor == HotelActor::user && !context_.allowed("hotel.rates")) {
        if (r.rate <= 0) throw ValidationError(kRateRequired);
        // The stored price must itself have been fixed by hand. Fixing a looked-up price at the
        // same amount is a new decision and needs the right.
        const bool sameAsStored =
            plan.stored && plan.stored->rate_fixed && sameAmount(plan.stored->rate, r.rate);
        if (!sameAsStored) throw ValidationError(hotelRightRefusal("hotel.rates"));
    }
    // The first test must stay first: a new reservation has no stored row to compare with.
    plan.changed = !plan.stored || plan.stored->arrival != r.arrival || plan.stored->departure != r.departure ||
                   plan.stored->type_id != r.type_id;

    // An edit that keeps dates and type skips the count, so a note can still be saved on a stay of
    // an oversold type. Sharers skip it because they take no room of their own.
    plan.typeChecked = options.checkTypeAvailability && !r.share_of && plan.changed;
    // The stay itself is excluded by its id, and the allowance is added to what is left. With an
    // allowance of 2, a free count of 0 or -1 still sells, while -2 leaves 0 and is refused.
    if (plan.typeChecked &&
        freeCountOfType(r.arrival, r.departure, r.type_id, r.id) + overbookAllowance(r.type_id) < 1)
        throw ValidationError(kNoRoomsOfType);

    // Overbooking applies to a type and not to a numbered room, so an assigned room must really be
    // free. This is tested even when the dates did not change.
    if (r.room_id && !r.share_of) {
        if (!plan.room) throw ValidationError("الغرفة غير موجودة");
        if (!isRoomFree(*r.room_id, r.arrival, r.departure, r.id))
            throw ValidationError("الغرفة " + plan.room->room_no + " محجوزة أو خارج الخدمة في هذه الفترة");
    }
    if (r.share_of && !plan.mainStay) throw ValidationError("الحجز المشارَك غير موجود");

    // A changed company takes over the company window only while nothing has been paid or invoiced on it.
    if (r.id && r.partner_id) {
        // A payment or an invoiced line on the first company window ties it to its company.
        // Testing here refuses the change before anything is written; ensureCompanyWindow tests
        // again inside the transaction.
        const Rows window = db_.query(
            "SELECT f.partner_id, (SELECT COUNT(*) FROM htl_folio_lines l WHERE l.folio_id = f.id "
            "AND (l.kind = 'payment' OR l.invoice_id IS NOT NULL)) AS used FROM htl_folios f "
            "WHERE f.res_id = ? AND f.payer = 'company' ORDER BY f.win LIMIT 1",
            {*r.id});
        if (!window.empty() && window.front().optionalInteger("partner_id") != r.partner_id &&
            window.front().integer("used") > 0)
            throw ValidationError(kCompanyWindowInUse);
    }
    return plan;
}

void ReservationService::recheckInside(const Reservation& r, const SavePlan& plan) {
    // Another desk may have saved since the checks above: what they found must still hold now that this
    // transaction holds the write lock (or the server checks these reads at its commit).
    if (r.id) {
        // The status is read anew, since a cancellation or check-out may have happened after
        // prepareSave loaded the row.
        const Rows rows = db_.query("SELECT status FROM htl_reservations WHERE id = ?", {*r.id});
        if (rows.empty()) throw ValidationError(kReservationNotFound);
        const std::string status = rows.front().text("status");
        if (!isActiveStatus(status)) throw ValidationError(reservationLockedMessage(status));
    }
    if (plan.typeChecked) {
        // The same test as in prepareSave, which gives the ordinary refusal when the rooms are
        // gone by now.
        const std::int64_t free = freeCountOfType(r.arrival, r.departure, r.type_id, r.id) + overbookAllowance(r.type_id);
        if (free < 1) throw ValidationError(kNoRoomsOfType);
        // Each night of the stay takes one room of the type: the rooms left that night are the condition, so
        // the stays other devices sold meanwhile (the last room, or the second-to-last while another device
        // sells the last) refuse this one once no room is left for it, and leave it be while one is.
        const std::string leftOnNight =
            std::string("SELECT (SELECT COUNT(*) FROM htl_rooms WHERE type_id = ? AND is_active = 1 AND oos <> 'ooo') + ? - "
                        "(SELECT COUNT(*) FROM htl_reservations WHERE type_id = ? AND status IN ") +
            kHotelActiveStatuses +
            " AND arrival <= ? AND departure > ? AND id <> ? AND share_of IS NULL) - "
            "COALESCE((SELECT SUM(MAX(b.rooms - (SELECT COUNT(*) FROM htl_reservations x WHERE x.group_id = g.id "
            "AND x.type_id = b.type_id AND x.status IN " +
            kHotelActiveStatuses +
            "), 0)) FROM htl_group_blocks b JOIN htl_groups g ON g.id = b.group_id WHERE b.type_id = ? AND g.status = 'open' "
            "AND g.arrival <= ? AND g.departure > ? AND (g.cutoff_date IS NULL OR g.cutoff_date >= ?)), 0)";
        // The statement above computes one night the way freeCountOfType does: sellable rooms plus
        // this allowance, less stays, less unpicked group rooms, with MAX against 0 dropping
        // overpicked blocks.
        const std::int64_t allowance = overbookAllowance(r.type_id);
        const std::string businessDate = hotelBusinessDate(db_, context_.clock);
        const OnceOnlyAct lastRoom{"htl_room_types", Value(r.type_id),
                                   "آخر غرفة من نوعها في " + r.arrival + " ← " + r.departure + " بيعت مرتين"};
        // One room is asked for on each night separately, as different nights can run out through
        // different stays. The ten values follow the question marks in order, with the night given
        // twice for stays and twice for blocks; a change to the statement must be matched here.
        for (const std::string& night : isoDatesUntil(r.arrival, r.departure))
            (void)takeCapacity(db_, leftOnNight,
                               {r.type_id, allowance, r.type_id, night, night, r.id.value_or(0), r.type_id, night, night, businessDate},
                               1, lastRoom);
    }
    if (r.room_id && !r.share_of) {
        // plan.room is set at this point, because prepareSave refuses a main stay whose assigned
        // room was not found. The query after the test reads the clashing stays under the same
        // condition as isRoomFree; its rows are dropped, as the decision has already been made.
        if (!isRoomFree(*r.room_id, r.arrival, r.departure, r.id))
            throw ValidationError("الغرفة " + plan.room->room_no + " محجوزة أو خارج الخدمة في هذه الفترة");
        (void)queryCondition(db_,
                             std::string("SELECT id, status, arrival, departure FROM htl_reservations WHERE room_id = ? AND status IN ") +
                                 kHotelActiveStatuses + " AND arrival < ? AND departure > ? AND id <> ? AND share_of IS NULL ORDER BY id",
                             {*r.room_id, r.departure, r.arrival, r.id.value_or(0)},
                             {"htl_rooms", Value(*r.room_id), "الغرفة " + plan.room->room_no + " بيعت مرتين"});
    }
}

namespace {

// The 21 columns a save writes, in the order of its statements.
Args hotelReservationColumns(const Reservation& r) {
    // Values are bound by position, so the order here must match both the insert and the update.
    // The insert appends the creation time and user for 23 values, the update appends the id for
    // 22.
    return {r.conf_no,   r.status,        r.guest_id,   r.partner_id, r.group_id, r.share_of, r.type_id,
            r.room_id,   r.rate_plan_id,  r.rate,       r.rate_fixed ? 1 : 0,     r.arrival,  r.departure,
            r.adults,    r.children,      r.source,     r.market,     r.purpose,  r.walk_in ? 1 : 0,
            r.notes,     r.cancel_reason};
}

}  // namespace

void ReservationService::writeNew(Reservation& r, const SavePlan& plan, std::optional<std::int64_t> userId) {
    // The number column is first written as the caller sent it and replaced below, as the
    // confirmation number is built from the new row's id: 340 gives "R340".
    Args insert = hotelReservationColumns(r);
    insert.push_back(context_.clock.nowSeconds());
    insert.push_back(userId);
    const std::int64_t id = db_.execute(
        "INSERT INTO htl_reservations (conf_no, status, guest_id, partner_id, group_id, share_of, type_id, "
        "room_id, rate_plan_id, rate, rate_fixed, arrival, departure, adults, children, source, market, "
        "purpose, walk_in, notes, cancel_reason, created_at, user_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        insert);
    r.id = id;
    r.conf_no = "R" + std::to_string(id);
    db_.execute("UPDATE htl_reservations SET conf_no = ? WHERE id = ?", {r.conf_no, id});
    // A new stay starts with window 1 in the guest's name; a stay with a company also gets window
    // 2 for it.
    db_.execute("INSERT INTO htl_folios (res_id, win, payer, name) VALUES (?, 1, 'guest', ?)", {id, plan.guest.name});
    logReservationChange(id, "create", r.arrival + " ← " + r.departure + " · " + formatAmount(r.rate), userId);
    // Window 2 without reading back window 1: on the data server a transaction's reads do not see its
    // own writes until it commits.
    if (r.partner_id)
        db_.execute("INSERT INTO htl_folios (res_id, win, payer, partner_id, name) VALUES (?, 2, 'company', ?, ?)",
                    {id, *r.partner_id, hotelCompanyName(db_, *r.partner_id)});
}

void ReservationService::writeChange(Reservation& r, const SavePlan& plan, std::optional<std::int64_t> userId) {
    // Every one of the 21 columns is overwritten from r, so the caller has to pass a fully loaded
    // reservation: a field left at its default erases the stored value.
    Args update = hotelReservationColumns(r);
    update.push_back(*r.id);
    db_.execute(
        "UPDATE htl_reservations SET conf_no = ?, status = ?, guest_id = ?, partner_id = ?, group_id = ?, "
        "share_of = ?, type_id = ?, room_id = ?, rate_plan_id = ?, rate = ?, rate_fixed = ?, arrival = ?, "
        "departure = ?, adults = ?, children = ?, source = ?, market = ?, purpose = ?, walk_in = ?, notes = ?, "
        "cancel_reason = ? WHERE id = ?",
        update);
    const Reservation& before = *plan.stored;
    std::vector<std::string> details;
    if (before.arrival != r.arrival || before.departure != r.departure)
        details.push_back(before.arrival + "→" + before.departure + " ⇐ " + r.arrival + "→" + r.departure);
    if (before.room_id != r.room_id) {
        // The plan holds no room for a sharer, so the new number comes from the main stay instead.
        const std::optional<std::string> newRoom =
            r.share_of ? plan.mainStay->room_no : (plan.room ? std::optional(plan.room->room_no) : std::nullopt);
        // The outer test covers an edit that takes the room away: the log then shows the old
        // number and a dash.
        details.push_back("الغرفة " + hotelRoomNoOrDash(before.room_no) + " ⇐ " + hotelRoomNoOrDash(r.room_id ? newRoom : std::nullopt));
    }
    if (!sameAmount(r.rate, before.rate))
        details.push_back("السعر " + formatAmount(before.rate) + " ⇐ " + formatAmount(r.rate));
    std::optional<std::string> detail;
    // The parts are joined into one text. If dates, room and rate are unchanged, the detail stays
    // NULL, but the edit is logged all the same.
    for (const std::string& d : details) detail = detail ? *detail + " · " + d : d;
    logReservationChange(*r.id, "edit", detail, userId);
    // This can still refuse the save when the company window has been used meanwhile; the
    // exception then leaves the transaction body.
    ensureCompanyWindow(r);
}

std::int64_t ReservationService::saveReservation(Reservation& reservation, std::optional<std::int64_t> userId,
                                                 SaveReservationOptions options) {
    context_.requireRight("hotel.reserve", options.actor);
    // Two copies serve two purposes: this one is what the caller passed and comes back on failure,
    // while the later one holds the completed values that the write starts from.
    const Reservation original = reservation;
    try {
        // Runs before the transaction, so most refusals come without opening one.
        const SavePlan plan = prepareSave(reservation, options);
        // The transaction's second function restores this copy. Without it, the id set by writeNew
        // would stay behind, and another run of the body would take the branch for edits, with no
        // stored row to compare with.
        const Reservation checked = reservation;
        db_.transaction(
            [&] {
                // Must come before the writes: it tests the state left by other desks, not one
                // that already includes this stay.
                recheckInside(reservation, plan);
                if (reservation.id)
                    writeChange(reservation, plan, userId);
                else
                    writeNew(reservation, plan, userId);
            },
            [&] { reservation = checked; });
    } catch (...) {
        reservation = original;
        throw;
    }
    return *reservation.id;
}

void ReservationService::logReservationChange(std::int64_t reservationId, std::string_view action,
                                              std::optional<std::string> detail, std::optional<std::int64_t> userId) {
    // saveReservation reaches this inside its transaction, through the same gateway, so the entry
    // belongs to the same unit of work as the change it describes.
    db_.execute("INSERT INTO htl_changes (res_id, action, detail, at, user_id) VALUES (?, ?, ?, ?, ?)",
                {reservationId, std::string(action), detail, context_.clock.nowSeconds(), userId});
}

void ReservationService::ensureCompanyWindow(const Reservation& r) {
    // Removing the company from a stay changes no window: one opened for it earlier remains.
    if (!r.partner_id || !r.id) return;
    const std::string company = hotelCompanyName(db_, *r.partner_id);
    const Rows window = db_.query(
        "SELECT f.id, f.partner_id, (SELECT COUNT(*) FROM htl_folio_lines l WHERE l.folio_id = f.id "
        "AND (l.kind = 'payment' OR l.invoice_id IS NOT NULL)) AS used FROM htl_folios f "
        "WHERE f.res_id = ? AND f.payer = 'company' ORDER BY f.win LIMIT 1",
        {*r.id});
    // A stay that gains its company by a later edit has no company window yet and may already have
    // further windows, so the next number is used and not a fixed 2.
    if (window.empty()) {
        addNextFolioWindow(db_, *r.id, "company", *r.partner_id, company);
        return;
    }
    // With the company unchanged the window is left alone, including the name written on it.
    if (window.front().optionalInteger("partner_id") == r.partner_id) return;
    // An unused window is handed to the new company below; one with a payment or an invoiced line
    // must keep the company those were made for.
    if (window.front().integer("used") > 0) throw ValidationError(kCompanyWindowInUse);
    db_.execute("UPDATE htl_folios SET partner_id = ?, name = ? WHERE id = ?",
                {*r.partner_id, company, window.front().integer("id")});
}

// ----- lists

std::vector<Reservation> ReservationService::listReservations(ReservationList kind, const Args& args) {
    const auto it = std::find_if(std::begin(kHotelReservationLists), std::end(kHotelReservationLists),
                                 [kind](const HotelReservationListSql& l) { return l.kind == kind; });
    // An unknown list or a wrong argument count is a mistake in the calling code, not in what the
    // user typed, hence not a ValidationError.
    if (it == std::end(kHotelReservationLists)) throw std::invalid_argument("unknown reservation list");
    if (args.size() != it->arguments) throw std::invalid_argument("wrong number of list arguments");
    // Only fixed texts from the table are joined into the statement; the caller's values are
    // bound. A limit of 0 adds no LIMIT clause.
    const Rows rows = db_.query(std::string(kHotelReservationSelect) + " WHERE " + it->condition + " ORDER BY " +
                                    it->order + (it->limit > 0 ? " LIMIT " + std::to_string(it->limit) : std::string()),
                                args);
    std::vector<Reservation> list;
    list.reserve(rows.size());
    for (const Row& row : rows) list.push_back(reservationFromRow(row));
    return list;
}

std::vector<Reservation> ReservationService::searchReservations(std::string_view text) {
    const std::string trimmed = trimmedOrNull(std::string(text)).value_or("");
    // Blank text finds nothing here; the pattern "%%" would otherwise bring up the list's 300
    // latest stays.
    if (trimmed.empty()) return {};
    const std::string pattern = hotelContainsPattern(trimmed);
    // The same pattern is bound once for each column searched: guest name, confirmation number,
    // mobile and identity number.
    return listReservations(ReservationList::search, {pattern, pattern, pattern, pattern});
}

Rows ReservationService::listOpenGroups() {
    // The reservation count leaves out only cancelled stays, so it can exceed the picked count of
    // freeCountOfType, which takes active ones. The block total is NULL, not 0, for a group
    // without blocks.
    return db_.query(
        "SELECT g.*, p.name AS partner_name, "
        "(SELECT COUNT(*) FROM htl_reservations r WHERE r.group_id = g.id AND r.status <> 'cancelled') AS res_count, "
        "(SELECT SUM(b.rooms) FROM htl_group_blocks b WHERE b.group_id = g.id) AS block_rooms "
        "FROM htl_groups g LEFT JOIN partners p ON p.id = g.partner_id WHERE g.status = 'open' "
        "ORDER BY g.arrival DESC, g.id DESC");
}

Rows ReservationService::listStayCompanies() {
    return db_.query(
        "SELECT id, name FROM partners WHERE kind IN ('customer', 'both') AND is_active = 1 AND code <> 'HTL-GUESTS' "
        "ORDER BY name LIMIT 500");
}

std::vector<HotelGuest> ReservationService::listReservationGuests(std::int64_t reservationId) {
    // Reads only the guests linked to the stay, in the order they were linked; the reservation's
    // own guest_id is not added.
    const Rows rows = db_.query(
        "SELECT g.* FROM htl_res_guests rg JOIN htl_guests g ON g.id = rg.guest_id WHERE rg.res_id = ? ORDER BY rg.id",
        {reservationId});
    std::vector<HotelGuest> guests;
    for (const Row& row : rows) guests.push_back(guestFromRow(row));
    return guests;
}

Rows ReservationService::listReservationNotes(std::int64_t reservationId) {
    // Notes on the guest are included as well as those on the stay, so a remark kept on a
    // returning guest shows up at each visit. Ordering by done puts open notes first, the newest
    // of them on top.
    return db_.query(
        "SELECT * FROM htl_notes WHERE res_id = ? "
        "OR guest_id = (SELECT guest_id FROM htl_reservations WHERE id = ?) ORDER BY done, id DESC",
        {reservationId, reservationId});
}

}  // namespace tesvar
