#pragma once
// The hotel services' context: the common service context (gateway, settings snapshot, rights, audit writer,
// user with his data scopes, clock). The services hold no state of their own beyond it, so a screen builds a
// fresh one for each load or action and a test builds a context in a few lines and sets the clock. A cash
// payment takes the first of the user's cash boxes (scopes.allowedCashBoxes; none: unrestricted).

#include <map>
#include <string>
#include <string_view>

#include "access/context/service_context.h"

namespace tesvar {

class DataGateway;
class SessionView;

using HotelSettings = LedgerSettings;
// Today as "yyyy-MM-dd" and now as "yyyy-MM-ddTHH:mm:ss"; empty, the real local clock.
using HotelClock = ServiceClock;

struct HotelContext : ServiceContext {};

// The gateway of the context; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
inline DataGateway& requireHotelGateway(const HotelContext& context) { return context.db(); }

// Whether a hotel write runs for the signed-in user (who must hold its key) or for the system on behalf of
// an action that has already tested its own key (check-in saving the stay it changed, the audit posting).
using HotelActor = ServiceActor;

// The rights test of the hotel writes (the context's requireRight): RightRefusedError, a ValidationError,
// "لا تملك صلاحية: " + the key's label when the user lacks the key; for the system, passes.
inline void requireHotelRight(const HotelContext& context, std::string_view key, HotelActor actor = HotelActor::user) {
    context.requireRight(key, actor);
}
inline std::string hotelRightRefusal(std::string_view key) { return missingRightText(key); }

// The context of the running session: its gateway, settings, user, rights, cash boxes and audit writer, and
// the real clock.
HotelContext hotelContextFor(SessionView& session);

}  // namespace tesvar
