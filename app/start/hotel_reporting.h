#pragma once
// What the program lends the hotel of the government reporting queue: the queue check-in hands its guests'
// reports to, and the run the shell's 15-minute automation starts.

#include <memory>

#include "hotel/common/hotel_context.h"

namespace tesvar {

class DataGateway;

// From now on every check-in queues its guests on the company's government reporting queue.
void lendHotelGuestReporting();
// One run of the company's queue (the file's run lock keeps it from overlapping another run).
void runCompanyGovQueue(std::shared_ptr<DataGateway> gateway, HotelSettings settings);

}  // namespace tesvar
