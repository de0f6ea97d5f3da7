#pragma once
// What the health services need from the signed-in session, handed in by the caller: the open company's
// gateway, an immutable settings snapshot, the permission check, the audit writer, the user and a clock. The
// services reach for no process-wide state of their own, so a test builds a context in a few lines (with a
// clock it sets) and a worker thread keeps the snapshot it started with.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/common/ledger_context.h"

namespace tesvar {

class DataGateway;

// The current moment; tests give one that stands still.
using HealthClock = std::function<std::chrono::system_clock::time_point()>;

struct HealthContext {
    std::shared_ptr<DataGateway> gateway;  // none: no company database is open
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<LedgerSettings>();
    PermissionCheck hasPermission;  // empty: nothing is allowed
    AuditWriter audit;              // empty: nothing is written
    std::optional<std::int64_t> userId;
    HealthClock clock;  // empty: the system clock

    // The gateway; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
    DataGateway& db() const;
    bool allowed(std::string_view permission) const { return hasPermission && hasPermission(permission); }
    // Refuses with BusinessRuleError "لا تملك صلاحية: " and the permission's label when the user lacks it.
    void requirePermission(std::string_view permission) const;
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details) const noexcept;
    std::chrono::system_clock::time_point now() const;
    // The local moment as "yyyy-MM-ddTHH:mm:ss.SSS", and the local date as "yyyy-MM-dd".
    std::string nowText() const;
    std::string today() const;
    // The same session as the ledger's services take it (the settings, rights and audit writer).
    LedgerContext ledgerContext() const;
};

// "لا تملك صلاحية: " followed by the label the permission catalogue gives the key (the key itself when the
// catalogue has none).
std::string missingPermissionText(std::string_view permission);

}  // namespace tesvar
