#pragma once
// The visa status of a booking pilgrim and its log. A change and its umr_visa_log row are one transaction,
// which joins the caller's when there is one (the booking cancellation moves its pilgrims' visas inside its
// own). The status is read again inside that transaction, so a change is judged against what is stored,
// not against an older screen. Changes by the user re-test umrah.visa.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"

namespace tesvar {

class UmrahVisaService {
public:
    // DbException "لا يوجد اتصال بقاعدة البيانات" without a gateway.
    explicit UmrahVisaService(UmrahContext context);

    // Pilgrims of confirmed bookings on departures neither returned nor cancelled, with the pilgrim's name,
    // passport_no, passport_expiry, nationality, booking_no, departure_code, depart_date and return_date; by
    // departure date, then name. With a departure id, only that departure's.
    Rows listVisaPilgrims(std::optional<std::int64_t> departureId = std::nullopt);
    // The log of one booking pilgrim, newest first, each with user_name.
    Rows loadVisaLog(std::int64_t bookingPilgrimId);
    // Moves the visa one step along the transition table and logs it. The same status writes nothing.
    void setVisaStatus(std::int64_t bookingPilgrimId, std::string_view status,
                       std::optional<std::string> visaNo = std::nullopt, std::optional<std::string> note = std::nullopt,
                       UmrahActor actor = UmrahActor::user);

private:
    UmrahContext context_;
    DataGateway& db_;
};

}  // namespace tesvar
