#include "property/common/property_context.h"

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/permission_catalogue.h"

namespace tesvar {

std::string PropertyClock::todayDate() const { return today ? today() : todayIsoDate(); }

std::string PropertyClock::nowSeconds() const { return now ? now() : nowIsoSeconds(); }

PropertyClock PropertyClock::fixed(std::string todayText, std::string nowText) {
    return {.today = [todayText] { return todayText; }, .now = [nowText] { return nowText; }};
}

std::string PropertyContext::settingOr(std::string_view key, std::string_view fallback) const {
    if (settings) {
        const auto it = settings->find(key);
        if (it != settings->end() && !it->second.empty()) return it->second;
    }
    return std::string(fallback);
}

void PropertyContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                 std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

DataGateway& requirePropertyGateway(const PropertyContext& context) {
    if (!context.gateway) throw DbException(kNoDatabaseMessage);
    return *context.gateway;
}

std::string propertyRightRefusal(std::string_view key) {
    const PermissionDef* def = findPermission(key);
    return "لا تملك صلاحية: " + std::string(def ? def->label : key);
}

void requirePropertyRight(const PropertyContext& context, std::string_view key) {
    if (!context.allowed(key)) throw ValidationError(propertyRightRefusal(key));
}

PropertyContext propertyContextFor(SessionView& session) {
    PropertyContext context;
    SettingsStore& store = session.settingsStore();
    context.gateway = store.gateway();
    const auto snapshot = store.snapshot();
    context.settings = std::make_shared<PropertySettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.userId = signedInUserId(session);
    context.audit = [userId = context.userId](std::string_view action, std::string_view entity,
                                              std::optional<std::int64_t> entityId, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId, .details = std::string(details),
                               .userId = userId});
    };
    if (user) {
        context.scopes.allowedCashBoxes = user->scopes.cashBoxes;
        context.scopes.allowedCostCenters = user->scopes.costCenters;
        context.scopes.scopedBranchId = user->isAdmin ? std::nullopt : user->scopes.branchId;
        context.scopes.securityLevel = static_cast<int>(user->securityLevel);
        context.warehouses = user->scopes.warehouses;
    }
    return context;
}

}  // namespace tesvar
