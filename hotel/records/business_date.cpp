/*
 * Asks the database for the latest closed day and steps one day past it, turning to the clock only
 * when that yields nothing.
 */
#include "hotel/records/business_date.h"

#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "hotel/common/hotel_context.h"

namespace tesvar {

std::optional<std::string> auditedBusinessDate(DataGateway& gateway) {
    const auto latest = queryScalar(gateway, "SELECT MAX(biz_date) FROM htl_audit_days");
    // MAX over an empty table still returns a row holding NULL, so a present result is not yet a
    // date.
    if (latest && !latest->isNull()) {
        const std::string text = latest->toText();
        if (!text.empty()) return addDaysIso(text, 1);
    }
    return std::nullopt;
}

std::string hotelBusinessDate(DataGateway& gateway, const HotelClock& clock) {
    if (auto day = auditedBusinessDate(gateway)) return *day;
    return clock.todayDate();
}

std::string hotelBusinessDate(const HotelContext& context) {
    return hotelBusinessDate(requireHotelGateway(context), context.clock);
}

}  // namespace tesvar
