#pragma once
// The catalogue services' view of the signed-in session, for the screens that are built from it.

#include "accounting/common/ledger_session.h"
#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

// The ledger's view, with the warehouses the user may see.
InventoryContext inventoryContextFor(SessionView& session);

}  // namespace tesvar
