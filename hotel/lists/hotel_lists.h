#pragma once
// The listing queries of the front desk, the folios, housekeeping, the night audit and the hotel staff, each
// with its fixed selection, order and limit. The screens read their data through these and nothing else.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/folio/folio_service.h"
#include "hotel/records/hotel_records.h"
#include "hotel/reservations/reservation_service.h"

namespace tesvar {

// The front desk's lists, on the business date read afresh for each.
class FrontDeskService {
public:
    explicit FrontDeskService(HotelContext context);

    std::vector<Reservation> listArrivalsDue();
    std::vector<Reservation> listInHouse();
    std::vector<Reservation> listDeparturesDue();
    // Arriving after the business date, 300 at most.
    std::vector<Reservation> listUpcoming();

    // hotel.require_id and hotel.require_clean: on exactly when the text is "1", and on when the key is missing.
    bool requireGuestId() const;
    bool requireCleanRoom() const;

    ReservationService& reservations() { return reservations_; }

private:
    bool policyOn(std::string_view key) const;

    HotelContext context_;
    ReservationService reservations_;
};

class HousekeepingService {
public:
    explicit HousekeepingService(HotelContext context);

    // Open tasks with their room's room_no, floor and hk_status; by floor, room number.
    Rows listOpenHousekeepingTasks();
    // With the room's number; the latest 300.
    Rows listLostAndFound();
    // The rooms of the stays in house.
    std::set<std::int64_t> inHouseRoomIds();

private:
    HotelContext context_;
    DataGateway& db_;
};

struct AuditPendingSummary {
    std::vector<Reservation> arrivalsDue;
    std::vector<Reservation> departuresDue;  // by arrival, then room
    std::int64_t dirtyOccupiedRooms = 0;
};

class NightAuditService {
public:
    explicit NightAuditService(HotelContext context);

    // The latest 60 closed days.
    Rows listAuditDays();
    AuditPendingSummary auditPendingSummary();

private:
    HotelContext context_;
    DataGateway& db_;
};

class HotelStaffService {
public:
    explicit HotelStaffService(HotelContext context);

    // Staff with open_tasks and done_tasks; active first, then by department and name.
    Rows listHotelStaff(bool activeOnly, std::optional<std::string> department = std::nullopt);

private:
    HotelContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
