#pragma once
// The hotel's business date: the day the front desk is working, which only the night audit moves on. It is the
// day after the latest closed day, or today while no day has been closed; read afresh at each load and
// action, never kept.

#include <optional>
#include <string>

namespace tesvar {

class DataGateway;
struct ServiceClock;
using HotelClock = ServiceClock;
struct HotelContext;

std::string hotelBusinessDate(DataGateway& gateway, const HotelClock& clock);
// The day after the latest closed day; none while no day has been closed.
std::optional<std::string> auditedBusinessDate(DataGateway& gateway);
std::string hotelBusinessDate(const HotelContext& context);

}  // namespace tesvar
