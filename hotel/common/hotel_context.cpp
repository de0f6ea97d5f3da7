#include "hotel/common/hotel_context.h"

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/schema/permission_catalogue.h"

namespace tesvar {

std::string HotelClock::todayDate() const { return today ? today() : todayIsoDate(); }

std::string HotelClock::nowSeconds() const { return now ? now() : nowIsoSeconds(); }

HotelClock HotelClock::fixed(std::string todayText, std::string nowText) {
    return {.today = [todayText] { return todayText; }, .now = [nowText] { return nowText; }};
}

std::string HotelContext::settingOr(std::string_view key, std::string_view fallback) const {
    if (settings) {
        const auto it = settings->find(key);
        if (it != settings->end() && !it->second.empty()) return it->second;
    }
    return std::string(fallback);
}

void HotelContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                              std::string_view details) const noexcept {
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

DataGateway& requireHotelGateway(const HotelContext& context) {
    if (!context.gateway) throw DbException(kNoDatabaseMessage);
    return *context.gateway;
}

std::string hotelRightRefusal(std::string_view key) {
    const PermissionDef* def = findPermission(key);
    return "لا تملك صلاحية: " + std::string(def ? def->label : key);
}

void requireHotelRight(const HotelContext& context, std::string_view key, HotelActor actor) {
    if (actor == HotelActor::system) return;
    if (!context.allowed(key)) throw ValidationError(hotelRightRefusal(key));
}

HotelContext hotelContextFor(SessionView& session) {
    HotelContext context;
    SettingsStore& store = session.settingsStore();
    context.gateway = store.gateway();
    const auto snapshot = store.snapshot();
    context.settings = std::make_shared<HotelSettings>(snapshot->begin(), snapshot->end());
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.userId = signedInUserId(session);
    if (user) context.allowedCashBoxes = user->scopes.cashBoxes;
    context.audit = [userId = context.userId](std::string_view action, std::string_view entity,
                                              std::optional<std::int64_t> entityId, std::string_view details) {
        writeAuditLog(action, {.entity = std::string(entity), .entityId = entityId, .details = std::string(details),
                               .userId = userId});
    };
    return context;
}

}  // namespace tesvar
