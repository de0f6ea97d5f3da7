#pragma once
// The health services' view of the signed-in session, for the screens that are built from it.

#include "health/common/health_context.h"

namespace tesvar {

class SessionView;

// The open company's gateway, the settings snapshot, the user's rights, the audit writer and the user.
HealthContext healthContextFor(SessionView& session);

}  // namespace tesvar
