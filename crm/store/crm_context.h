#pragma once
// The CRM services' context: the common service context (gateway, settings snapshot, rights, audit writer,
// user, clock) of whichever module's session serves the CRM, and the CRM's settings with their defaults. The
// CRM serves every module, so it stands on the common context, never on one module's.

#include <string>
#include <string_view>

#include "access/context/service_context.h"

namespace tesvar {

class SessionView;
struct HealthContext;

struct CrmContext : ServiceContext {
    // The signed-in session's context.
    static CrmContext forSession(SessionView& session);
    // The same session as the clinic's services take it (the 360 file reads the clinic's balances).
    HealthContext healthContext() const;

    // Refuses with RightRefusedError (a BusinessRuleError) "لا تملك صلاحية: " and the permission's label.
    void requirePermission(std::string_view permission) const { requireRight(permission); }
    // The local moment as "yyyy-MM-ddTHH:mm:ss".
    std::string nowIso() const { return nowSeconds(); }
    // The setting's stored value, else its CRM default, else the empty text.
    std::string setting(std::string_view key) const;
};

}  // namespace tesvar
