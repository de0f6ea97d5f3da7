#pragma once
// What the program lends the hotel of the government reporting queue: the queue check-in hands its guests'
// reports to (the shell's 15-minute run of the queue is the tourism area's duty).

#include <memory>

#include "hotel/common/hotel_context.h"

namespace tesvar {

class DataGateway;

// From now on every check-in queues its guests on the company's government reporting queue.
void lendHotelGuestReporting();

}  // namespace tesvar
