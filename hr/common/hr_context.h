#pragma once
// What the HR services need from the signed-in session, handed in by the caller: the open company's gateway,
// the settings as the store holds them at the moment of each call, the permission check, the audit writer, the
// user with his data scopes, and a clock. The settings are asked for again at every read, never kept: the HR
// accounts set-up saves acc.employees and at once gives every employee an account, and that second step must
// see the parent the first step saved.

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

// The current settings; called at every read.
using HrSettingsSource = std::function<std::shared_ptr<const LedgerSettings>()>;
// The current moment; tests give one that stands still.
using HrClock = std::function<std::chrono::system_clock::time_point()>;

struct HrContext {
    std::shared_ptr<DataGateway> gateway;  // none: no company database is open
    HrSettingsSource settings;             // empty: no settings at all
    PermissionCheck hasPermission;         // empty: nothing is allowed
    AuditWriter audit;                     // empty: nothing is written
    std::optional<std::int64_t> userId;
    UserScopes scopes;
    HrClock clock;  // empty: the local system clock (todayIsoDate, nowIsoSeconds)

    // The gateway; DbException "لا يوجد اتصال بقاعدة البيانات" when none is open.
    DataGateway& db() const;
    std::shared_ptr<const LedgerSettings> currentSettings() const;
    // The setting's text, or the fallback when it is missing or empty.
    std::string settingOr(std::string_view key, std::string_view fallback = {}) const;
    // branch.id as an integer when it is 1 or more.
    std::optional<std::int64_t> currentBranchId() const;
    bool allowed(std::string_view permission) const { return hasPermission && hasPermission(permission); }
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details) const noexcept;
    // Today as "yyyy-MM-dd" and the moment as "yyyy-MM-ddTHH:mm:ss", both local.
    std::string today() const;
    std::string nowSeconds() const;
    // The ledger's view of this session acting as the system: the HR right has been tested already, and the
    // ledger would otherwise ask again for accounts.edit, which an HR clerk does not hold.
    LedgerContext systemLedgerContext() const;
};

// "لا تملك صلاحية: " followed by the label the permission catalogue gives the key (the key itself when the
// catalogue has none).
std::string hrMissingRightText(std::string_view permission);
// The one rights test of the HR writing services: ValidationError with hrMissingRightText when the user lacks
// the key.
void requireHrRight(const HrContext& context, std::string_view permission);

}  // namespace tesvar
