/*
 * Builds the context that services work from and answers their questions about settings, time,
 * rights and audit. serviceContextFor copies what it needs from the session once, so the rights,
 * user id and scopes in a context stay those of the user it was built for. Settings read through a
 * snapshot or a live source and never come back null, while the clock picks between fixed texts, a
 * moment source and the system time.
 */
#include "access/context/service_context.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "access/audit/audit_log.h"
#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/fill_clock.h"
#include "database/schema/permission_catalogue.h"

namespace tesvar {
namespace {

// One shared empty map that lives as long as the program, so operator* can return a reference into
// it.
const ContextSettings::Snapshot& noSettings() {
    static const ContextSettings::Snapshot none = std::make_shared<const LedgerSettings>();
    return none;
}

// A fixed "now" text read back as the local moment it names; none when it names none.
std::optional<std::chrono::system_clock::time_point> localMomentOf(const std::string& text) {
    const std::optional<DateTime> t = parseIsoDateTime(text);
    if (!t) return std::nullopt;
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
    fields.tm_year = t->year - 1900;
    fields.tm_mon = t->month - 1;
    fields.tm_mday = t->day;
    fields.tm_hour = t->hour;
    fields.tm_min = t->minute;
    fields.tm_sec = t->second;
    // A negative value lets mktime decide whether daylight saving applied at that local time; 0
    // would read summer times as standard time.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    // mktime works in whole seconds, so the milliseconds are added back afterwards.
    return std::chrono::system_clock::from_time_t(seconds) + std::chrono::milliseconds(t->millisecond);
}

}  // namespace

ContextSettings::ContextSettings() : snapshot_(noSettings()) {}

// Leaves snapshot_ null, unlike the default constructor: the holder tests false, yet reading it
// still gives the empty map.
ContextSettings::ContextSettings(std::nullptr_t) {}

ContextSettings::ContextSettings(Snapshot snapshot) : snapshot_(std::move(snapshot)) {}

ContextSettings::Snapshot ContextSettings::current() const {
    if (source_) {
        Snapshot now = source_();
        return now ? now : noSettings();
    }
    return snapshot_ ? snapshot_ : noSettings();
}

const LedgerSettings& ContextSettings::operator*() const {
    // A live source returns a temporary pointer, so a reference into its map could dangle once
    // this call ends.
    if (source_) throw std::logic_error("live settings have no lasting map: read current() and keep it");
    return snapshot_ ? *snapshot_ : *noSettings();
}

// Order of choice: the moment source, the "now" text, the "today" text, then the system clock. A
// text that cannot be parsed is passed over, not reported.
ServiceClock::Moment ServiceClock::currentMoment() const {
    if (moment) return moment();
    if (now)
        if (const auto fixed = localMomentOf(now())) return *fixed;
    if (today)
        if (const auto fixed = localMomentOf(today())) return *fixed;
    return std::chrono::system_clock::now();
}

std::string ServiceClock::todayDate() const {
    if (today) return today();
    // With nothing set, the date comes straight from the core helper; a moment or a "now" text is
    // instead converted through currentMoment(), so the date agrees with it.
    if (!moment && !now) return todayIsoDate();
    return localIsoDate(currentMoment());
}

std::string ServiceClock::nowSeconds() const {
    if (now) return now();
    if (!moment) return nowIsoSeconds();
    return localIsoSeconds(moment());
}

std::string ServiceClock::nowMillis() const { return localIsoMilliseconds(currentMoment()); }

ServiceClock ServiceClock::fixed(std::string todayText, std::string nowText) {
    ServiceClock clock;
    clock.today = [todayText = std::move(todayText)] { return todayText; };
    clock.now = [nowText = std::move(nowText)] { return nowText; };
    return clock;
}

DataGateway& ServiceContext::db() const {
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return *gateway;
}

std::string ServiceContext::settingOr(std::string_view key, std::string_view fallback) const {
    const auto snapshot = settings.current();
    const auto it = snapshot->find(key);
    // An empty stored text counts as missing, so a setting cannot be used to override a fallback
    // with nothing.
    if (it == snapshot->end() || it->second.empty()) return std::string(fallback);
    return it->second;
}

std::optional<std::int64_t> ServiceContext::currentBranchId() const {
    // Without a stored branch.id the fallback is empty text, which gives no branch; "0" and "-3"
    // parse but are dropped by the range test.
    const auto id = parseIntOrNull(settingOr("branch.id"));
    if (id && *id >= 1) return id;
    return std::nullopt;
}

std::string missingRightText(std::string_view permission) {
    const PermissionDef* def = findPermission(permission);
    return "لا تملك صلاحية: " + std::string(def ? def->label : permission);
}

void ServiceContext::requireRight(std::string_view permission, ServiceActor actor) const {
    // Tested before the permission, so system work passes even in a context that has no
    // hasPermission function.
    if (actor == ServiceActor::system) return;
    if (!allowed(permission)) throw RightRefusedError(std::string(permission), missingRightText(permission));
}

void ServiceContext::writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                                std::string_view details) const noexcept {
    // An empty std::function would throw when called, so a context without a writer leaves here.
    if (!audit) return;
    try {
        audit(action, entity, id, details);
    } catch (...) {
        // The audit row never undoes or fails the change it records.
    }
}

ServiceContext serviceContextFor(SessionView& session) {
    ServiceContext context;
    SettingsStore& store = session.settingsStore();
    context.gateway = store.gateway();
    // What the services date by themselves (a module's invoice, a time stamp) follows the gateway's clock:
    // the server's time while online and this device's clock is far from it.
    if (context.gateway)
        context.clock.moment = [gateway = std::weak_ptr<DataGateway>(context.gateway)] {
            const std::shared_ptr<DataGateway> open = gateway.lock();
            return open ? fillNow(*open) : std::chrono::system_clock::now();
        };
    context.settings = store.snapshot();
    const std::shared_ptr<const SignedInUser> user = session.user();
    // The lambda owns a share of the user, which keeps the raw pointer valid; a later sign-in does
    // not change the rights this context tests.
    context.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    context.userId = signedInUserId(session);
    // The row goes to this context's company only: a save still running on a worker when the company was
    // closed or another one opened writes nothing into the next company.
    context.audit = [userId = context.userId, company = std::weak_ptr<DataGateway>(context.gateway)](
                        std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                        std::string_view details) {
        const std::shared_ptr<DataGateway> open = company.lock();
        if (!open) return;
        writeAuditLogOf(*open, action,
                        {.entity = std::string(entity), .entityId = entityId, .details = std::string(details), .userId = userId});
    };
    // With nobody signed in, the UserScopes defaults stay: no restrictions and security level 9.
    if (user) {
        context.scopes.allowedCashBoxes = user->scopes.cashBoxes;
        context.scopes.allowedCostCenters = user->scopes.costCenters;
        // An administrator is left unbound here even when his user record names a branch.
        context.scopes.scopedBranchId = user->isAdmin ? std::nullopt : user->scopes.branchId;
        context.scopes.securityLevel = static_cast<int>(user->securityLevel);
    }
    return context;
}

}  // namespace tesvar
