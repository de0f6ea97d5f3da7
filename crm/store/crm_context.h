#pragma once
// What the CRM services need from the signed-in session: the open company's gateway, an immutable settings
// snapshot, the permission check, the audit writer, the user and a clock. The services reach for no
// process-wide state, so a test builds a context in a few lines with a clock it sets, and a worker thread
// (the quiet web-lead import) keeps the snapshot it started with.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "health/common/health_context.h"

namespace tesvar {

class SessionView;

struct CrmContext {
    std::shared_ptr<DataGateway> gateway;  // none: no company database is open
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<LedgerSettings>();
    PermissionCheck hasPermission;  // empty: nothing is allowed
    AuditWriter audit;              // empty: nothing is written
    std::optional<std::int64_t> userId;
    HealthClock clock;  // empty: the system clock

    // The clinic's context of the same session carries everything the CRM needs.
    static CrmContext from(const HealthContext& health);
    // The signed-in session's context (the clinic's, which carries everything the CRM needs).
    static CrmContext forSession(SessionView& session);
    // The same session as the clinic's services take it (the 360 file reads the clinic's balances).
    HealthContext healthContext() const;

    // The gateway; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
    DataGateway& db() const;
    bool allowed(std::string_view permission) const { return hasPermission && hasPermission(permission); }
    void requirePermission(std::string_view permission) const;
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details) const noexcept;
    std::chrono::system_clock::time_point now() const;
    // The local moment as "yyyy-MM-ddTHH:mm:ss" (19 characters), and the local date as "yyyy-MM-dd".
    std::string nowIso() const;
    std::string today() const;
    // The setting's stored value, else its CRM default, else the empty text.
    std::string setting(std::string_view key) const;
};

}  // namespace tesvar
