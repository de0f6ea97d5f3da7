#pragma once
// What the program lends the hotel of the property module: the maintenance request a room out of order opens.

namespace tesvar {

// From now on a room taken out of order opens its repair request among the property maintenance requests.
void lendHotelRoomRepairs();

}  // namespace tesvar
