/*
 * Registers a factory that gives the hotel code a GovReportingService as its guest reporting, or
 * null when the context has no gateway.
 */
#include "app/start/hotel_reporting.h"

#include "hotel/checkin/guest_reporting_handover.h"
#include "tourism/queue/gov_reporting_service.h"

namespace tesvar {

void lendHotelGuestReporting() {
    setHotelGuestReporting([](const HotelContext& context) -> std::shared_ptr<HotelGuestReporting> {
        if (!context.gateway) return nullptr;
        // A context without settings gets default-constructed ones.
        return std::make_shared<GovReportingService>(context.gateway,
                                                     context.settings ? *context.settings : HotelSettings{},
                                                     context.clock);
    });
}

}  // namespace tesvar
