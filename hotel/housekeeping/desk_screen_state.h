#pragma once
// The writes and reads that the room rack, the housekeeping board and their dialogs (out of order, service
// request, staff picker and editor, lost item) start, as plain functions of a context that the screens run
// on a worker, so no desk screen builds a service or reads a table itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/lists/hotel_lists.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

struct DeskScreenActions {
    // The room rack.
    static void setHousekeepingStatus(const HotelContext& context, std::int64_t roomId, const std::string& status);
    static void returnRoomToService(const HotelContext& context, std::int64_t roomId);
    // The alerts the check-in raised (shown, then the rack reloads).
    static std::vector<std::string> checkIn(const HotelContext& context, std::int64_t reservationId);

    // The housekeeping board: the tasks made for the business day, and the tasks shared among the staff.
    static int createTodaysCleaningTasks(const HotelContext& context);
    static int distributeOpenTasks(const HotelContext& context);
    static void assignTask(const HotelContext& context, std::int64_t taskId, std::optional<std::int64_t> staffId);
    // A cleaning task is done when its room is clean, which closes the room's other cleaning tasks too;
    // another task is marked done by itself.
    static void finishTask(const HotelContext& context, std::int64_t taskId, std::int64_t roomId, bool cleaning);
    static void setLostItemStatus(const HotelContext& context, std::int64_t itemId, const std::string& status);

    // The reservations list's check-in (its alerts are read on the stay's page), the staff screen's switch,
    // the night audit of the day shown, and the guest the booking dialogs read.
    static void checkInFromList(const HotelContext& context, std::int64_t reservationId);
    static void setStaffActive(const HotelContext& context, std::int64_t staffId, bool active);
    static NightAuditResult runNightAudit(const HotelContext& context, const std::string& dayShown);
    static std::optional<HotelGuest> guest(const HotelContext& context, std::int64_t guestId);

    // The dialogs.
    static void setRoomOutOfService(const HotelContext& context, std::int64_t roomId, const std::string& from, const std::string& kind,
                                    const std::string& reason, const std::string& to);
    static std::vector<HotelRoom> activeRooms(const HotelContext& context);
    static std::int64_t createServiceRequest(const HotelContext& context, const std::string& kind, const std::string& details,
                                             std::optional<std::int64_t> room, std::optional<std::int64_t> staff);
    static Rows activeStaff(const HotelContext& context);
    // The member's name, empty when the member is gone.
    static std::string staffName(const HotelContext& context, std::int64_t staffId);
    static std::int64_t saveStaff(const HotelContext& context, const Row& fields);
    static std::int64_t addLostItem(const HotelContext& context, const std::optional<std::string>& foundBy, const std::string& item,
                                    std::optional<std::int64_t> room);
};

// The home screen's hotel quick actions, known by their captions.
enum class HotelQuickAction { newBooking, walkIn, groupBooking, serviceRequest };
// The action of "حجز جديد", "حضور مباشر", "حجز جماعي" or "طلب خدمة"; none for any other caption.
std::optional<HotelQuickAction> hotelQuickActionOf(std::string_view caption);
// The right an action needs: hotel.reserve for the three bookings, hotel.housekeeping for the service request.
const char* hotelQuickActionRight(HotelQuickAction action);

}  // namespace tesvar
