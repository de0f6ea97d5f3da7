#include "crm/store/crm_context.h"

#include <cstdio>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "crm/store/crm_settings.h"
#include "health/common/health_session.h"

namespace tesvar {

CrmContext CrmContext::from(const HealthContext& health) {
    CrmContext c;
    c.gateway = health.gateway;
    c.settings = health.settings;
    c.hasPermission = health.hasPermission;
    c.audit = health.audit;
    c.userId = health.userId;
    c.clock = health.clock;
    return c;
}

CrmContext CrmContext::forSession(SessionView& session) { return from(healthContextFor(session)); }

HealthContext CrmContext::healthContext() const {
    HealthContext h;
    h.gateway = gateway;
    h.settings = settings;
    h.hasPermission = hasPermission;
    h.audit = audit;
    h.userId = userId;
    h.clock = clock;
    return h;
}

DataGateway& CrmContext::db() const {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return *gateway;
}

void CrmContext::requirePermission(std::string_view permission) const {
    if (!allowed(permission)) throw BusinessRuleError(missingPermissionText(permission));
}

void CrmContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                            std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

std::chrono::system_clock::time_point CrmContext::now() const {
    return clock ? clock() : std::chrono::system_clock::now();
}

std::string CrmContext::nowIso() const { return localIsoSeconds(now()); }

std::string CrmContext::today() const { return localIsoDate(now()); }

std::string CrmContext::setting(std::string_view key) const {
    return crmSetting(settings ? *settings : LedgerSettings{}, key);
}

}  // namespace tesvar
