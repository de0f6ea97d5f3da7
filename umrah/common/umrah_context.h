#pragma once
// The Umrah services' context: the common service context (gateway, settings snapshot, rights, audit writer,
// user, clock). The services hold nothing else, so a screen builds a fresh one for each load or action and a
// test builds one in a few lines and sets the clock. Audit details name ids and codes only, never a passport,
// identity number, birth date or mobile.

#include <map>
#include <string>
#include <string_view>

#include "access/context/service_context.h"

namespace tesvar {

class DataGateway;
class SessionView;

using UmrahSettings = LedgerSettings;
// Today as "yyyy-MM-dd" and now as "yyyy-MM-ddTHH:mm:ss"; empty, the real local clock.
using UmrahClock = ServiceClock;

struct UmrahContext : ServiceContext {};

// The gateway of the context; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
inline DataGateway& requireUmrahGateway(const UmrahContext& context) { return context.db(); }

// Whether a write runs for the signed-in user (who must hold its key) or on behalf of an action that has
// already tested its own key (the booking cancellation moving its visas).
using UmrahActor = ServiceActor;

// "لا تملك صلاحية: " + the key's label, the text of the context's requireRight.
inline std::string umrahRightRefusal(std::string_view key) { return missingRightText(key); }

// The context of the running session: its gateway, settings, user, rights and audit writer, the real clock.
UmrahContext umrahContextFor(SessionView& session);

}  // namespace tesvar
