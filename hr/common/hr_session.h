#pragma once
// The HR services' view of the signed-in session, for the screens that are built from it.

#include "hr/common/hr_context.h"

namespace tesvar {

class SessionView;

// The open company's gateway, the store's settings read afresh at every call, the user's rights, the audit
// writer, the user and his branch scope. The session outlives every screen built from it.
HrContext hrContextFor(SessionView& session);

}  // namespace tesvar
