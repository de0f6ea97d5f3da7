#pragma once
// The HR services' context: the common service context (gateway, settings, rights, audit writer, user with
// his data scopes, clock), handed in by the caller. HR gives it a live settings source rather than a snapshot:
// the HR accounts set-up saves acc.employees and at once gives every employee an account, and that second step
// must see the parent the first step saved.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

// The current settings; called at every read.
using HrSettingsSource = std::function<std::shared_ptr<const LedgerSettings>()>;
// The current moment; tests give one that stands still.
using HrClock = ServiceClock;

struct HrContext : ServiceContext {
    // The ledger's view of this session acting as the system: the HR right has been tested already, and the
    // ledger would otherwise ask again for accounts.edit, which an HR clerk does not hold.
    LedgerContext systemLedgerContext() const;
};

// "لا تملك صلاحية: " followed by the label the permission catalogue gives the key (the key itself when the
// catalogue has none).
inline std::string hrMissingRightText(std::string_view permission) { return missingRightText(permission); }

}  // namespace tesvar
