#pragma once
// Check-in: a confirmed or tentative stay becomes a stay in house. The desk's rules (business date, assigned
// room in service, clean and free for a main stay, the guest's identity number) are tested before anything
// is written; then the save of the stay, its in-house mark, the "checkin" log row and the guests' reports are
// one transaction, so a failure leaves neither a stay half checked in nor a guest in house unreported.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hotel/common/hotel_context.h"

namespace tesvar {

class DataGateway;
class HotelGuestReporting;

class CheckInService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway; without `reporting` the one app lent
    // (hotelGuestReportingFor), std::logic_error when there is none.
    explicit CheckInService(HotelContext context, std::shared_ptr<HotelGuestReporting> reporting = nullptr);

    // Needs hotel.frontdesk. Returns the stay's open alert notes for "checkin"; ValidationError on a refusal,
    // with nothing written.
    std::vector<std::string> checkIn(std::int64_t reservationId);

private:
    HotelContext context_;
    std::shared_ptr<HotelGuestReporting> reporting_;
};

// The body of every open alert note of the stay or of its main guest shown at the event (its show_on is the
// event or empty), in the order the database gives them.
std::vector<std::string> hotelRoomAlerts(DataGateway& db, std::int64_t reservationId, std::string_view event);

// "الحجز {} — لا يُسكَّن" with the status's label.
std::string checkInRefusedStatusMessage(std::string_view status);

inline constexpr const char* kCheckInAlreadyInHouse = "النزيل مقيم أصلاً";
inline constexpr const char* kCheckInDeparturePassed = "تاريخ المغادرة مضى — عدّله قبل التسكين";
inline constexpr const char* kCheckInNoRoom = "أسند غرفةً قبل التسكين";
inline constexpr const char* kCheckInRoomNotFound = "الغرفة غير موجودة";

}  // namespace tesvar
