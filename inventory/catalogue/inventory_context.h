#pragma once
// What the catalogue and stock services need from the signed-in session: the ledger's context (settings
// snapshot, permission check, audit writer, security level) and the warehouses the user may see.

#include <string_view>

#include "access/permissions/data_scopes.h"
#include "accounting/common/ledger_context.h"

namespace tesvar {

struct InventoryContext {
    LedgerContext ledger;
    IdScope warehouses;  // none: every warehouse

    bool allowed(std::string_view permission) const { return ledger.allowed(permission); }
    int securityLevel() const { return ledger.scopes.securityLevel; }
    DataScopes dataScopes() const {
        DataScopes scopes;
        scopes.warehouses = warehouses;
        return scopes;
    }
};

// The refusal of every catalogue write when the user lacks "items.edit".
inline constexpr std::string_view kNoItemsEditRight = "لا تملك صلاحية تعديل المواد";

}  // namespace tesvar
