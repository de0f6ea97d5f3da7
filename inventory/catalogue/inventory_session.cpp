/*
 * Builds the inventory context from the session's ledger context, copying the warehouse scope only
 * when a user is present.
 */
#include "inventory/catalogue/inventory_session.h"

#include "access/auth/session_view.h"

namespace tesvar {

InventoryContext inventoryContextFor(SessionView& session) {
    InventoryContext context;
    context.ledger = ledgerContextFor(session);
    if (const auto user = session.user()) context.warehouses = user->scopes.warehouses;
    return context;
}

}  // namespace tesvar
