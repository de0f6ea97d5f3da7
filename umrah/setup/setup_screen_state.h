#pragma once
// The reads and writes of the Umrah set-up screen (packages, departures, agents and the departure's status
// menu) and of the Umrah pickers (pilgrims, customers or vendors, departures), as plain functions of a
// context that the screens run on a worker or the pickers call while they search.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"
#include "umrah/common/umrah_context.h"
#include "umrah/setup/umrah_repository.h"

namespace tesvar {

struct UmrahSetupLists {
    Rows packages, departures, agents;
};

struct UmrahSetupScreenState {
    static UmrahSetupLists load(const UmrahContext& context);
    static void setDepartureStatus(const UmrahContext& context, std::int64_t departureId, const std::string& status);
    static std::string partnerName(const UmrahContext& context, std::int64_t partnerId);
    static Rows costCenters(const UmrahContext& context);
    static std::int64_t saveAgent(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id);
    static std::int64_t savePackage(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id);
    static std::int64_t saveDeparture(const UmrahContext& context, const UmrahInput& values, std::optional<std::int64_t> id);
};

struct UmrahPickersState {
    // At most the picker's limit of pilgrims matching the text.
    static Rows searchPilgrims(const UmrahContext& context, const std::string& text);
    static Rows searchPartners(const UmrahContext& context, const std::string& text, bool vendor);
    static Rows departures(const UmrahContext& context);
};

}  // namespace tesvar
