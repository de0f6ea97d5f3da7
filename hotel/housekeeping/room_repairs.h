#pragma once
// The hand-over of a room taken out of order to the property module's maintenance requests. The requests
// (numbers, technicians, closing) belong to property management; housekeeping only says which room and why,
// inside its own write transaction, so a room is never out of order without its repair request.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tesvar {

class DataGateway;
struct HotelContext;

class HotelRoomRepairs {
public:
    virtual ~HotelRoomRepairs() = default;
    // True when a request for the room is still open or assigned.
    virtual bool hasOpenRepair(DataGateway& db, std::int64_t roomId) = 0;
    // Opens a request "غرفة فندقية" for the room with the description, recorded for the user, on `db`, the
    // gateway whose transaction the caller runs. Returns the request's id.
    virtual std::int64_t openRoomRepair(DataGateway& db, std::int64_t roomId, const std::string& description,
                                        std::optional<std::int64_t> userId) = 0;
};

// The repairs the running program lends the hotel (set by app at start-up); none until then.
using HotelRoomRepairsMaker = std::function<std::shared_ptr<HotelRoomRepairs>(const HotelContext&)>;
void setHotelRoomRepairs(HotelRoomRepairsMaker maker);
std::shared_ptr<HotelRoomRepairs> hotelRoomRepairsFor(const HotelContext& context);

inline constexpr const char* kRoomRepairCategory = "غرفة فندقية";

}  // namespace tesvar
