/*
 * Gives the desk screens one static function per action, so that they need not build the hotel
 * services themselves. Nearly all of them construct a service from the context passed in, make one
 * call and hand back its result. No state is kept between calls and no exception is caught here,
 * so a service's refusal reaches the caller. The two functions at the end map a quick action's
 * caption to its value, and that value to the right it needs.
 */
#include "hotel/housekeeping/desk_screen_state.h"

#include <utility>

#include "database/gateway/data_gateway.h"
#include "hotel/checkin/check_in_service.h"
#include "hotel/records/business_date.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/reservations/reservation_service.h"
#include "hotel/setup/hotel_setup_service.h"

namespace tesvar {

void DeskScreenActions::checkInFromList(const HotelContext& context, std::int64_t reservationId) {
    // Runs the same service call as checkIn below but drops the list of strings it returns; a
    // caller that has to show them uses checkIn.
    CheckInService(context).checkIn(reservationId);
}

void DeskScreenActions::setStaffActive(const HotelContext& context, std::int64_t staffId, bool active) {
    HotelStaffService(context).setHotelStaffActive(staffId, active);
}

NightAuditResult DeskScreenActions::runNightAudit(const HotelContext& context, const std::string& dayShown) {
    // The day the caller was showing is handed on as it is, not replaced by a business date read
    // here, so the service receives the day the user saw.
    return NightAuditService(context).runNightAudit(dayShown);
}

std::optional<HotelGuest> DeskScreenActions::guest(const HotelContext& context, std::int64_t guestId) {
    return ReservationService(context).loadGuest(guestId);
}

void DeskScreenActions::setHousekeepingStatus(const HotelContext& context, std::int64_t roomId, const std::string& status) {
    HousekeepingService(context).setHousekeepingStatus(roomId, status);
}

void DeskScreenActions::returnRoomToService(const HotelContext& context, std::int64_t roomId) {
    HousekeepingService(context).returnRoomToService(roomId);
}

std::vector<std::string> DeskScreenActions::checkIn(const HotelContext& context, std::int64_t reservationId) {
    return CheckInService(context).checkIn(reservationId);
}

int DeskScreenActions::createTodaysCleaningTasks(const HotelContext& context) {
    // The day comes from hotelBusinessDate at the moment of the call, the same source the room
    // move and the check-out use, and not from a date held by the screen.
    return HousekeepingService(context).createCleaningTasks(hotelBusinessDate(context));
}

int DeskScreenActions::distributeOpenTasks(const HotelContext& context) { return HotelStaffService(context).distributeOpenTasks(); }

void DeskScreenActions::assignTask(const HotelContext& context, std::int64_t taskId, std::optional<std::int64_t> staffId) {
    // An empty staffId takes the task from its holder; it is what
    // HousekeepingBoardState::staffChoice makes of the picker's 0.
    HotelStaffService(context).assignTask(taskId, staffId);
}

// The cleaning flag decides which id is used. For task 7 on room 12, a cleaning task sets room 12
// to clean and 7 is not passed on; any other kind marks task 7 done and room 12 is not passed on.
// A wrong flag therefore changes the wrong record, so it has to match the task's kind.
void DeskScreenActions::finishTask(const HotelContext& context, std::int64_t taskId, std::int64_t roomId, bool cleaning) {
    HousekeepingService board(context);
    if (cleaning) board.setHousekeepingStatus(roomId, "clean");
    else board.markTaskDone(taskId);
}

void DeskScreenActions::setLostItemStatus(const HotelContext& context, std::int64_t itemId, const std::string& status) {
    HousekeepingService(context).setLostItemStatus(itemId, status);
}

void DeskScreenActions::setRoomOutOfService(const HotelContext& context, std::int64_t roomId, const std::string& from,
                                            const std::string& kind, const std::string& reason, const std::string& to) {
    // Four neighbouring arguments are strings, with the end date last, after the kind and the
    // reason. Swapping two of them still compiles, so keep this order when editing a call.
    HousekeepingService(context).setRoomOutOfService(roomId, from, kind, reason, to);
}

std::vector<HotelRoom> DeskScreenActions::activeRooms(const HotelContext& context) { return HotelSetupService(context).listHotelRooms(true); }

std::int64_t DeskScreenActions::createServiceRequest(const HotelContext& context, const std::string& kind, const std::string& details,
                                                     std::optional<std::int64_t> room, std::optional<std::int64_t> staff) {
    // Room and staff have the same optional type, so exchanging them would also compile; either
    // may be left empty by the caller.
    return HousekeepingService(context).createServiceRequest(kind, details, room, staff);
}

Rows DeskScreenActions::activeStaff(const HotelContext& context) { return HotelStaffService(context).listHotelStaff(true); }

std::string DeskScreenActions::staffName(const HotelContext& context, std::int64_t staffId) {
    // The one action here that reads the database directly and not through a service.
    const auto name = queryScalar(requireHotelGateway(context), "SELECT name FROM htl_staff WHERE id = ?", {staffId});
    // A missing member and a member with a null name both give an empty string, so the caller
    // cannot tell the two apart.
    return name && !name->isNull() ? name->toText() : std::string();
}

std::int64_t DeskScreenActions::saveStaff(const HotelContext& context, const Row& fields) {
    return HotelStaffService(context).saveHotelStaff(fields);
}

std::int64_t DeskScreenActions::addLostItem(const HotelContext& context, const std::optional<std::string>& foundBy, const std::string& item,
                                            std::optional<std::int64_t> room) {
    return HousekeepingService(context).addLostItem(foundBy, item, room);
}

std::optional<HotelQuickAction> hotelQuickActionOf(std::string_view caption) {
    // Captions are compared exactly, byte for byte. A caption reworded on a screen has to be
    // reworded here too, or the lookup returns nullopt and no action is found.
    static constexpr std::pair<std::string_view, HotelQuickAction> actions[]{{"حجز جديد", HotelQuickAction::newBooking},
                                                                             {"حضور مباشر", HotelQuickAction::walkIn},
                                                                             {"حجز جماعي", HotelQuickAction::groupBooking},
                                                                             {"طلب خدمة", HotelQuickAction::serviceRequest}};
    for (const auto& [text, action] : actions)
        if (text == caption) return action;
    return std::nullopt;
}

const char* hotelQuickActionRight(HotelQuickAction action) {
    // Everything except a service request falls to the reservation right, the one cancelling and
    // reinstating a stay also require. A new HotelQuickAction value would get that right too
    // unless it is given its own case.
    return action == HotelQuickAction::serviceRequest ? "hotel.housekeeping" : "hotel.reserve";
}

}  // namespace tesvar
