#pragma once
// The ledger services' view of the signed-in session, for the screens that are built from it.

#include "accounting/common/ledger_context.h"

namespace tesvar {

class SessionView;

// The settings snapshot, the user's rights and scopes, and the audit writer.
LedgerContext ledgerContextFor(SessionView& session);

}  // namespace tesvar
