#include "hr/common/hr_context.h"
#include "hr/common/hr_session.h"

#include <cstdio>

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/schema/permission_catalogue.h"

namespace tesvar {

DataGateway& HrContext::db() const {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return *gateway;
}

std::shared_ptr<const LedgerSettings> HrContext::currentSettings() const {
    std::shared_ptr<const LedgerSettings> snapshot = settings ? settings() : nullptr;
    return snapshot ? snapshot : std::make_shared<const LedgerSettings>();
}

std::string HrContext::settingOr(std::string_view key, std::string_view fallback) const {
    const auto snapshot = currentSettings();
    const auto it = snapshot->find(key);
    if (it == snapshot->end() || it->second.empty()) return std::string(fallback);
    return it->second;
}

std::optional<std::int64_t> HrContext::currentBranchId() const {
    const auto id = parseIntOrNull(settingOr("branch.id"));
    if (id && *id >= 1) return id;
    return std::nullopt;
}

void HrContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                           std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

std::string HrContext::today() const {
    if (!clock) return todayIsoDate();
    return formatIsoDate(localDateTime(clock()));
}

std::string HrContext::nowSeconds() const {
    return clock ? localIsoSeconds(clock()) : nowIsoSeconds();
}

LedgerContext HrContext::systemLedgerContext() const {
    LedgerContext ledger;
    ledger.settings = currentSettings();
    ledger.hasPermission = [](std::string_view) { return true; };
    ledger.audit = audit;
    ledger.scopes = scopes;
    return ledger;
}

std::string hrMissingRightText(std::string_view permission) {
    const PermissionDef* def = findPermission(permission);
    return "لا تملك صلاحية: " + std::string(def ? def->label : permission);
}

void requireHrRight(const HrContext& context, std::string_view permission) {
    if (!context.allowed(permission)) throw ValidationError(hrMissingRightText(permission));
}

HrContext hrContextFor(SessionView& session) {
    HrContext context;
    SettingsStore& store = session.settingsStore();
    context.gateway = store.gateway();
    context.settings = [&store]() -> std::shared_ptr<const LedgerSettings> { return store.snapshot(); };
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.userId = signedInUserId(session);
    context.scopes.scopedBranchId = store.session().scopedBranchId;
    context.audit = [userId = context.userId](std::string_view action, std::string_view entity,
                                              std::optional<std::int64_t> entityId, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId, .details = std::string(details),
                               .userId = userId});
    };
    return context;
}

}  // namespace tesvar
