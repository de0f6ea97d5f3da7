/*
 * Gives ledger services their two starting needs: a gateway known to be present and a context
 * drawn from the session.
 */
#include "accounting/common/ledger_context.h"
#include "accounting/common/ledger_session.h"

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "accounting/common/amounts.h"
#include "core/errors/errors.h"

namespace tesvar {

DataGateway& requireGateway(DataGateway* gateway) {
    if (!gateway) throw DbException(std::string(kNoDatabaseMessage));
    return *gateway;
}

// The braces fill the ServiceContext base, as LedgerContext has no fields.
LedgerContext ledgerContextFor(SessionView& session) { return LedgerContext{serviceContextFor(session)}; }

}  // namespace tesvar
