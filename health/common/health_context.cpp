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

DataGateway& HealthContext::db() const {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return *gateway;
}

std::string missingPermissionText(std::string_view permission) {
    const PermissionDef* def = findPermission(permission);
    return "لا تملك صلاحية: " + std::string(def ? def->label : permission);
}

void HealthContext::requirePermission(std::string_view permission) const {
    if (!allowed(permission)) throw BusinessRuleError(missingPermissionText(permission));
}

void HealthContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                               std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

std::chrono::system_clock::time_point HealthContext::now() const {
    return clock ? clock() : std::chrono::system_clock::now();
}

std::string HealthContext::nowText() const { return localIsoMilliseconds(now()); }

std::string HealthContext::today() const { return localIsoDate(now()); }

LedgerContext HealthContext::ledgerContext() const {
    LedgerContext ledger;
    ledger.settings = settings;
    ledger.hasPermission = hasPermission;
    ledger.audit = audit;
    return ledger;
}

HealthContext healthContextFor(SessionView& session) {
    HealthContext context;
    context.gateway = session.settingsStore().gateway();
    const auto snapshot = session.settingsStore().snapshot();
    context.settings = std::make_shared<LedgerSettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.userId = signedInUserId(session);
    context.audit = [userId = context.userId](std::string_view action, std::string_view entity,
                                              std::optional<std::int64_t> entityId, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId, .details = std::string(details),
                               .userId = userId});
    };
    return context;
}

}  // namespace tesvar
