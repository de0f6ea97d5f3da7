/*
 * Bridges the hotel to the property module, so that a room's repair becomes a maintenance request
 * there. Once the installer has run, the registered factory builds an adapter around a copy of the
 * hotel context it is given. The adapter looks for a pending repair or opens a new one, working on
 * the database its caller passes in with each call.
 */
#include "app/start/hotel_room_repairs.h"

#include "database/gateway/data_gateway.h"
#include "hotel/common/hotel_context.h"
#include "hotel/housekeeping/room_repairs.h"
#include "property/common/property_context.h"
#include "property/leases/lease_service.h"

namespace tesvar {

namespace {

class PropertyRoomRepairs : public HotelRoomRepairs {
public:
    explicit PropertyRoomRepairs(HotelContext context) : context_(std::move(context)) {}

    bool hasOpenRepair(DataGateway& db, std::int64_t roomId) override {
        // Requests in any other status are not counted, so a room with only such requests gives 0
        // and false.
        return queryInt(db,
                        "SELECT COUNT(*) FROM prop_maint_requests WHERE room_id = ? AND status IN ('open', 'assigned')",
                        {roomId}) > 0;
    }

    std::int64_t openRoomRepair(DataGateway& db, std::int64_t roomId, const std::string& description,
                                std::optional<std::int64_t> userId) override {
        // The housekeeping right was tested by the hotel before it took the room out of order; the request is
        // that action's consequence, so it is made for the same user without asking for the property right.
        PropertyContext property;
        // Aliasing an empty shared_ptr gives a pointer that owns nothing: the caller keeps the
        // gateway, and nothing here deletes it when the property context goes.
        property.gateway = std::shared_ptr<DataGateway>(std::shared_ptr<DataGateway>{}, &db);
        if (context_.settings)
            property.settings = std::make_shared<PropertySettings>(context_.settings->begin(), context_.settings->end());
        // Says yes to this one key and no to any other, so the borrowed right reaches no further
        // than maintenance.
        property.hasPermission = [](std::string_view key) { return key == "property.maintenance"; };
        property.audit = context_.audit;
        property.userId = userId;
        property.clock.today = [clock = context_.clock] { return clock.todayDate(); };
        property.clock.now = [clock = context_.clock] { return clock.nowSeconds(); };
        NewMaintenanceRequest request;
        request.category = kRoomRepairCategory;
        request.description = description;
        request.roomId = roomId;
        return MaintenanceService(std::move(property)).createMaintenanceRequest(request);
    }

private:
    HotelContext context_;
};

}  // namespace

void lendHotelRoomRepairs() {
    setHotelRoomRepairs([](const HotelContext& context) -> std::shared_ptr<HotelRoomRepairs> {
        if (!context.gateway) return nullptr;
        return std::make_shared<PropertyRoomRepairs>(context);
    });
}

}  // namespace tesvar
