/*
 * Builds the health services' context from a signed-in session and derives the ledger's context
 * from it, so both work with the same settings, rights and audit writer.
 */
#include "health/common/health_context.h"
#include "health/common/health_session.h"

#include <cstdio>

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/schema/permission_catalogue.h"

namespace tesvar {

LedgerContext HealthContext::ledgerContext() const {
    // Fields not assigned here keep the defaults LedgerContext gives them.
    LedgerContext ledger;
    ledger.settings = settings;
    ledger.hasPermission = hasPermission;
    ledger.audit = audit;
    return ledger;
}

HealthContext healthContextFor(SessionView& session) {
    HealthContext context{serviceContextFor(session)};
    // The clinic reads no data scopes; its lists are the whole company's.
    context.scopes = {};
    return context;
}

}  // namespace tesvar
