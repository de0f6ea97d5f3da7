/*
 * Copies the session's common service context and adds the signed-in user's warehouses; the queue
 * and failure callback stay empty.
 */
#include "property/common/property_context.h"

#include "access/auth/session_view.h"

namespace tesvar {

PropertyContext propertyContextFor(SessionView& session) {
    PropertyContext context{serviceContextFor(session)};
    if (const std::shared_ptr<const SignedInUser> user = session.user()) context.warehouses = user->scopes.warehouses;
    return context;
}

}  // namespace tesvar
