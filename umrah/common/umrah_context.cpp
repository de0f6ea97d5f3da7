#include "umrah/common/umrah_context.h"

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/permission_catalogue.h"

namespace tesvar {

std::string UmrahClock::todayDate() const { return today ? today() : todayIsoDate(); }

std::string UmrahClock::nowSeconds() const { return now ? now() : nowIsoSeconds(); }

UmrahClock UmrahClock::fixed(std::string todayText, std::string nowText) {
    return {.today = [todayText] { return todayText; }, .now = [nowText] { return nowText; }};
}

void UmrahContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                              std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

DataGateway& requireUmrahGateway(const UmrahContext& context) {
    if (!context.gateway) throw DbException(kNoDatabaseMessage);
    return *context.gateway;
}

std::string umrahRightRefusal(std::string_view key) {
    const PermissionDef* def = findPermission(key);
    return "لا تملك صلاحية: " + std::string(def ? def->label : key);
}

void requireUmrahRight(const UmrahContext& context, std::string_view key, UmrahActor actor) {
    if (actor == UmrahActor::system) return;
    if (!context.allowed(key)) throw ValidationError(umrahRightRefusal(key));
}

UmrahContext umrahContextFor(SessionView& session) {
    UmrahContext context;
    SettingsStore& store = session.settingsStore();
    context.gateway = store.gateway();
    const auto snapshot = store.snapshot();
    context.settings = std::make_shared<UmrahSettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.userId = signedInUserId(session);
    context.audit = [userId = context.userId](std::string_view action, std::string_view entity,
                                              std::optional<std::int64_t> entityId, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId,
                               .details = details.empty() ? std::nullopt : std::optional<std::string>(details),
                               .userId = userId});
    };
    return context;
}

}  // namespace tesvar
