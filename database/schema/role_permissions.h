#pragma once
// Default role permissions and the permission upgrades that schema upgrade steps run on older files.
// None of them removes a row; each gives a role or user only what it lacks, so a second run adds nothing.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tesvar {

class DataGateway;

// The administrator role of every company: id 1, every permission. The name is stored in Arabic; the screens
// show it through tr ("System Administrator").
inline constexpr int kAdministratorRoleId = 1;
inline constexpr std::string_view kAdministratorRoleName = "مدير النظام";

// One ready-made role of a new company.
struct DefaultRole {
    int id;                         // its id in a new company (2 to 29, in table order)
    std::string_view name;          // stored Arabic name; a role is matched to its defaults by it
    std::string_view englishName;   // the English display text of the name
    std::string_view module;        // the module the role belongs to (an AppModule value name), empty for none
    std::vector<std::string> keys;  // its permission keys, key groups expanded in place
};

// The 28 ready-made roles, in table order. Company creation inserts them with their ids and keys.
const std::vector<DefaultRole>& defaultRolePermissions();

// The ready-made role of that exact name, or nullptr.
const DefaultRole* findDefaultRole(std::string_view name);

// The module roles (name, module) in table order: the roles that belong to one module.
const std::vector<std::pair<std::string_view, std::string_view>>& moduleRoleNames();

// Report key groups, each in its fixed order.
const std::vector<std::string>& financialReportGroup();  // 21 keys; the keys of the retired reports.financial
const std::vector<std::string>& stockReportGroup();      // 9 keys; the keys of the retired reports.stock
const std::vector<std::string>& profitReportGroup();     // 4 keys; the keys of the retired reports.profit
const std::vector<std::string>& hotelReportGroup();      // 31 keys

// A retired grouped report key and the detailed keys that replace it.
struct LegacyReportPermission {
    std::string_view key;
    const std::vector<std::string>& replacedBy;
};
const std::vector<LegacyReportPermission>& legacyReportPermissionMap();

// Gives every role what its defaults hold and it lacks: an administrator role (is_admin 1) every catalogue key,
// another role the keys of the ready-made role of its trimmed name, a role of any other name nothing. Inserts
// that fail are skipped; a failing read fails the call.
void grantDefaultRolePermissions(DataGateway& gateway);
// Replaces the retired grouped report keys by their detailed keys: every role granted one gets the detailed
// keys it lacks (allowed 1), every user exception of one is copied to the detailed keys the user has no row
// for, with the exception's own allowed value. The retired rows stay.
void splitReportPermissions(DataGateway& gateway);
// "inv.return" now means purchase returns only: roles allowed it get "inv.sale_return", and user exceptions of
// it are copied, with their allowed value, to "inv.sale_return" where the user has none.
void copyReturnPermission(DataGateway& gateway);
// Verifying radiology reports has its own key: roles allowed "clinic.radiology" get
// "clinic.radiology.verify", and user exceptions of it are copied, with their allowed value, where the user
// has none.
void copyRadiologyVerifyPermission(DataGateway& gateway);
// Gives "dash.sales" to every role without a row for it, administrators included.
void grantSalesDashboard(DataGateway& gateway);

// The same routines under the names the users-and-roles side knows them by.
inline void topUpDefaultRolePermissions(DataGateway& gateway) { grantDefaultRolePermissions(gateway); }
inline void migrateReportPermissionKeys(DataGateway& gateway) { splitReportPermissions(gateway); }
inline void migrateSaleReturnPermission(DataGateway& gateway) { copyReturnPermission(gateway); }
inline void grantSalesDashboardToAllRoles(DataGateway& gateway) { grantSalesDashboard(gateway); }

}  // namespace tesvar
