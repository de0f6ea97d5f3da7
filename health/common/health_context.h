#pragma once
// The health services' context: the common service context (gateway, settings snapshot, rights, audit
// writer, user, clock), handed in by the caller, and the clinic's views of it.

#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

// The health services read the common clock; a test gives one that stands still.
using HealthClock = ServiceClock;

struct HealthContext : ServiceContext {
    // Refuses with RightRefusedError (a BusinessRuleError) "لا تملك صلاحية: " and the permission's label.
    void requirePermission(std::string_view permission) const { requireRight(permission); }
    // The local moment as "yyyy-MM-ddTHH:mm:ss.SSS" (the clinic's time stamps keep milliseconds).
    std::string nowText() const { return clock.nowMillis(); }
    // The same session as the ledger's services take it (the settings, rights and audit writer).
    LedgerContext ledgerContext() const;
};

// "لا تملك صلاحية: " followed by the label the permission catalogue gives the key (the key itself when the
// catalogue has none).
inline std::string missingPermissionText(std::string_view permission) { return missingRightText(permission); }

}  // namespace tesvar
