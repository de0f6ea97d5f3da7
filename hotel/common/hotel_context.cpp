#include "hotel/common/hotel_context.h"

namespace tesvar {

HotelContext hotelContextFor(SessionView& session) {
    HotelContext context{serviceContextFor(session)};
    // The hotel restricts only the cash boxes a payment may use.
    const UserScopes all = context.scopes;
    context.scopes = {};
    context.scopes.allowedCashBoxes = all.allowedCashBoxes;
    return context;
}

}  // namespace tesvar
