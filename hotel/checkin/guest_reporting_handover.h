#pragma once
// The hand-over of a stay's guests to the government guest register. The queue itself (payloads, senders,
// runs) belongs to tourism reporting; the front desk only says which stay and which event to report, inside
// its own write transaction, so a guest is never in house without a queued report. The night audit hands over
// the closed day's statistic the same way.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;
struct HotelContext;

class HotelGuestReporting {
public:
    virtual ~HotelGuestReporting() = default;
    // Queues one report per person of the stay on `db`, the gateway whose transaction the caller runs (its
    // writes join that transaction). Nothing when reporting is off or the stay does not exist.
    virtual void queueShomoosGuests(DataGateway& db, std::string_view event, std::int64_t reservationId) = 0;
    // Queues (or refreshes while not sent) the statistic of the closed business date on `db`, inside the
    // caller's transaction: the night audit closes the day and queues its report together. Nothing when
    // tourism reporting is off.
    virtual void queueTourismDailyReport(DataGateway& db, const std::string& businessDate) = 0;
};

// The reporting the running program lends the hotel (set by app at start-up); none until then.
using HotelGuestReportingMaker = std::function<std::shared_ptr<HotelGuestReporting>(const HotelContext&)>;
void setHotelGuestReporting(HotelGuestReportingMaker maker);
std::shared_ptr<HotelGuestReporting> hotelGuestReportingFor(const HotelContext& context);

}  // namespace tesvar
