#pragma once
// A guest register that queues nothing: for tests whose check-ins and audits are not about the register.

#include <cstdint>
#include <string>
#include <string_view>

#include "hotel/checkin/guest_reporting_handover.h"

namespace tesvar::testing {

class NoGuestReports : public HotelGuestReporting {
public:
    void queueShomoosGuests(DataGateway&, std::string_view, std::int64_t) override {}
    void queueTourismDailyReport(DataGateway&, const std::string&) override {}
};

}  // namespace tesvar::testing
