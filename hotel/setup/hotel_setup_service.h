#pragma once
// The hotel's set-up records as the other services read them: rooms, room types, transaction codes, rate
// plans, seasons and plan prices, and the nightly price a plan gives a room type on a night.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"
#include "hotel/common/hotel_context.h"
#include "hotel/records/hotel_records.h"

namespace tesvar {

class HotelSetupService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" when the context has no gateway.
    explicit HotelSetupService(HotelContext context);

    // The room with its type's name, or none.
    std::optional<HotelRoom> loadRoom(std::int64_t id);

    // The price of one night: the plan's row for the type whose season covers the night (the latest-starting
    // season when several do), else its row without season; the weekend price on Thursday and Friday nights
    // when it is above 0. No plan or no row: the type's base rate (0 when the type is gone).
    double nightlyRate(std::string_view night, std::optional<std::int64_t> ratePlanId, std::int64_t roomTypeId);
    // One price per night of the stay, in order.
    std::vector<double> nightlyRates(std::string_view arrival, std::string_view departure,
                                     std::optional<std::int64_t> ratePlanId, std::int64_t roomTypeId);

    // Sorted by sort, id.
    std::vector<RoomType> listRoomTypes(bool activeOnly = false);
    // With the type's name; by floor, sort, room number.
    std::vector<HotelRoom> listHotelRooms(bool activeOnly = true);
    // By sort, id.
    std::vector<TransactionCode> listTrxCodes(bool activeOnly = true);
    // Active plans by id.
    Rows listActiveRatePlans();
    // Every season by its first day.
    Rows listSeasons();
    // The plan's prices with type_name and season_name: by the type's sort, the row without season first.
    Rows listPlanPrices(std::int64_t ratePlanId);

private:
    HotelContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
