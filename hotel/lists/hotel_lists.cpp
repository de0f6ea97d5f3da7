/*
 * Reads the lists of the front desk, housekeeping, the night audit and the staff. Stays come
 * through ReservationService, with the business date passed in where the list depends on it; the
 * other lists query the gateway that each service takes from its context when it is built. Nothing
 * is kept between calls, so each call shows the data as it is then.
 */
#include "hotel/lists/hotel_lists.h"

#include "database/gateway/data_gateway.h"
#include "hotel/records/business_date.h"

namespace tesvar {

// The context is copied into context_ before it is moved into reservations_, because members are
// initialised in the order they are declared. Swapping the two declarations would copy from a
// moved-from context.
FrontDeskService::FrontDeskService(HotelContext context) : context_(context), reservations_(std::move(context)) {}

std::vector<Reservation> FrontDeskService::listArrivalsDue() {
    return reservations_.listReservations(ReservationList::arrivalsDue, {hotelBusinessDate(context_)});
}

std::vector<Reservation> FrontDeskService::listInHouse() {
    return reservations_.listReservations(ReservationList::inHouse, {});
}

std::vector<Reservation> FrontDeskService::listDeparturesDue() {
    return reservations_.listReservations(ReservationList::departuresDue, {hotelBusinessDate(context_)});
}

std::vector<Reservation> FrontDeskService::listUpcoming() {
    return reservations_.listReservations(ReservationList::upcoming, {hotelBusinessDate(context_)});
}

// Without a settings map each policy is on. A key that is present counts as on only for "1", so
// "0", "true" and an empty text all switch it off.
bool FrontDeskService::policyOn(std::string_view key) const {
    if (!context_.settings) return true;
    const auto it = context_.settings->find(key);
    return it == context_.settings->end() || it->second == "1";
}

bool FrontDeskService::requireGuestId() const { return policyOn("hotel.require_id"); }

bool FrontDeskService::requireCleanRoom() const { return policyOn("hotel.require_clean"); }

// db_ is taken from the member context_, not from the parameter, which has been moved from by
// then; context_ therefore has to stay declared before db_.
HousekeepingService::HousekeepingService(HotelContext context)
    : context_(std::move(context)), db_(requireHotelGateway(context_)) {}

Rows HousekeepingService::listOpenHousekeepingTasks() {
    return db_.query(
        "SELECT t.*, r.room_no, r.floor, r.hk_status FROM htl_hk_tasks t JOIN htl_rooms r ON r.id = t.room_id "
        "WHERE t.status = 'open' ORDER BY r.floor, r.room_no, t.id");
}

Rows HousekeepingService::listLostAndFound() {
    // The LEFT JOIN keeps items that were saved without a room; their room_no is NULL.
    return db_.query(
        "SELECT l.*, r.room_no FROM htl_lost_found l LEFT JOIN htl_rooms r ON r.id = l.room_id "
        "ORDER BY l.id DESC LIMIT 300");
}

std::set<std::int64_t> HousekeepingService::inHouseRoomIds() {
    // Stays that share a room give its id once. Stays without a room are left out by the query.
    std::set<std::int64_t> ids;
    for (const Row& row :
         db_.query("SELECT room_id FROM htl_reservations WHERE status = 'in_house' AND room_id IS NOT NULL"))
        ids.insert(row["room_id"].intValue());
    return ids;
}

NightAuditService::NightAuditService(HotelContext context)
    : context_(std::move(context)), db_(requireHotelGateway(context_)) {}

Rows NightAuditService::listAuditDays() {
    return db_.query("SELECT * FROM htl_audit_days ORDER BY biz_date DESC LIMIT 60");
}

AuditPendingSummary NightAuditService::auditPendingSummary() {
    // Read once, so both lists are for the same day.
    const std::string businessDate = hotelBusinessDate(context_);
    ReservationService reservations(context_);
    AuditPendingSummary summary;
    summary.arrivalsDue = reservations.listReservations(ReservationList::arrivalsDue, {businessDate});
    summary.departuresDue = reservations.listReservations(ReservationList::departuresDueByArrival, {businessDate});
    // EXISTS counts a room once even when several stays share it.
    summary.dirtyOccupiedRooms = queryInt(
        db_,
        "SELECT COUNT(*) FROM htl_rooms r WHERE r.hk_status = 'dirty' AND EXISTS (SELECT 1 FROM htl_reservations x "
        "WHERE x.room_id = r.id AND x.status = 'in_house')");
    return summary;
}

HotelStaffService::HotelStaffService(HotelContext context)
    : context_(std::move(context)), db_(requireHotelGateway(context_)) {}

Rows HotelStaffService::listHotelStaff(bool activeOnly, std::optional<std::string> department) {
    // The department is bound twice, for the NULL test and for the comparison; without one the
    // filter lets every department through.
    return db_.query(
        "SELECT s.*, "
        "(SELECT COUNT(*) FROM htl_hk_tasks t WHERE t.staff_id = s.id AND t.status = 'open') AS open_tasks, "
        "(SELECT COUNT(*) FROM htl_hk_tasks t WHERE t.staff_id = s.id AND t.status = 'done') AS done_tasks "
        "FROM htl_staff s WHERE (? IS NULL OR s.department = ?) AND (? = 0 OR s.is_active = 1) "
        "ORDER BY s.is_active DESC, s.department, s.name, s.id",
        {department, department, activeOnly ? 1 : 0});
}

}  // namespace tesvar
