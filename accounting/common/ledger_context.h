#pragma once
// What the ledger services need from the signed-in session, handed in by the caller: an immutable settings
// snapshot, the permission check, the audit writer and the user's data scopes. The ledger never reaches for
// process-wide state of its own, so a test builds a context in one line and a worker thread can keep the
// snapshot it started with.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;

using LedgerSettings = std::map<std::string, std::string, std::less<>>;

// True when the current user holds the permission key.
using PermissionCheck = std::function<bool(std::string_view key)>;

// One audit row: action, entity, entity id (none for none), details. A writer never fails its caller; the
// services swallow whatever it throws.
using AuditWriter = std::function<void(std::string_view action, std::string_view entity,
                                       std::optional<std::int64_t> entityId, std::string_view details)>;

struct UserScopes {
    // Allowed cash and bank account ids; none means unrestricted (also for administrators).
    std::optional<std::set<std::int64_t>> allowedCashBoxes;
    // Allowed cost centres; none means unrestricted.
    std::optional<std::set<std::int64_t>> allowedCostCenters;
    // The branch the user is bound to; none for an unbound user or an administrator.
    std::optional<std::int64_t> scopedBranchId;
    // The user's secrecy grade (9 when nobody is signed in).
    int securityLevel = 9;
};

struct LedgerContext {
    std::shared_ptr<const LedgerSettings> settings = std::make_shared<LedgerSettings>();
    PermissionCheck hasPermission;  // empty: nothing is allowed
    AuditWriter audit;              // empty: nothing is written
    UserScopes scopes;

    // The settings text of a key, or the fallback when it is missing or empty.
    std::string settingOr(std::string_view key, std::string_view fallback = {}) const;
    // branch.id as an integer when it is 1 or more.
    std::optional<std::int64_t> currentBranchId() const;
    bool allowed(std::string_view permission) const { return hasPermission && hasPermission(permission); }
    void writeAudit(std::string_view action, std::string_view entity, std::optional<std::int64_t> id,
                    std::string_view details) const noexcept;
};

// The refusals of the ledger's writing actions when the user lacks the right.
inline constexpr std::string_view kNoAccountsEditRight = "لا تملك صلاحية تعديل دليل الحسابات";
inline constexpr std::string_view kNoJournalsEditRight = "لا تملك صلاحية إدخال سندات القيد";
inline constexpr std::string_view kNoVouchersEditRight = "لا تملك صلاحية سندات القبض والدفع";
inline constexpr std::string_view kNoSettingsEditRight = "لا تملك صلاحية تعديل الإعدادات";
inline constexpr std::string_view kLockedPeriodSave = "التاريخ ضمن فترة مثبّتة — لا يمكن الحفظ";
inline constexpr std::string_view kLockedPeriodDelete = "القيد ضمن فترة مثبّتة — لا يمكن حذفه";

// Fails with DbException "لا يوجد اتصال بقاعدة البيانات" for a null gateway.
DataGateway& requireGateway(DataGateway* gateway);

}  // namespace tesvar
