#pragma once
// Roles, role permissions and per-user exceptions: the data behind sign-in and the users and roles screens.
//
// A role either is an administrator role, which holds every catalogue key without any rows, or holds exactly
// the keys that role_perms grants it with allowed = 1. A key is taken away by writing allowed = 0, never by
// deleting the row: the upgrade top-up of the ready-made roles only adds keys that have no row, so a right an
// administrator took away stays away after an upgrade. A user follows the role, except for the keys that
// user_perms holds an exception for: allowed 1 grants, 0 denies.
//
// The service is built over the open gateway whenever it is needed and keeps no state of its own. Every
// change runs as one transaction with its checks inside it, so two workstations on one shared file cannot
// both pass a check (two roles of one name, a role deleted while a user is moved onto it, two saves that each
// stop one of the last two administrators). Refusals are DbException with the message the user reads.
//
// Every change is made on behalf of the acting user and checked here, not only by the menu: it needs
// "users.manage"; only an administrator may give or take an administrator role, change or stop an
// administrator's account, or set another user's password; the last active administrator can be neither
// stopped nor moved off the administrator role. Each change leaves one audit row after its commit, never with
// a password, digest or recovery code in it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "access/auth/auth_hooks.h"
#include "access/auth/password_rule.h"
#include "access/permissions/data_scopes.h"

namespace tesvar {

class DataGateway;
struct SignedInUser;

// The refusals of the access rules.
inline constexpr std::string_view kNoUsersManageRight = "لا تملك صلاحية إدارة المستخدمين والصلاحيات";
inline constexpr std::string_view kAdministratorsOnlyMessage = "حسابات مديري النظام ودورهم لا يغيّرها إلا مدير نظام";
inline constexpr std::string_view kOthersPasswordMessage = "كلمة مرور مستخدم آخر لا يعيّنها إلا مدير نظام";
inline constexpr std::string_view kLastAdministratorMessage = "لا يُوقف آخر مدير نظام فعّال ولا يُنقل من دوره";
inline constexpr std::string_view kUserNameRequiredMessage = "اسم المستخدم مطلوب";
inline constexpr std::string_view kNewUserPasswordMessage = "كلمة المرور مطلوبة للمستخدم الجديد";
inline constexpr std::string_view kNoSuchUserMessage = "لا يوجد مستخدم بهذا الرقم";

// One user as the users panel lists it. The password digest and the recovery code are never read here.
struct UserListRow {
    std::int64_t id = 0;
    std::string username;
    std::string fullName;
    std::optional<std::int64_t> roleId;
    std::optional<std::string> roleName;  // none when the user's role does not exist
    std::int64_t securityLevel = 0;
    bool active = true;
    std::optional<std::string> lastLogin;  // none when the user never signed in
    double maxDiscount = 0;
    std::string allowedWarehouses;
    std::string allowedCostCenters;
    std::string allowedCashBoxes;
};

// What the user edit dialog saves. A scope of none means "all"; an empty set (a stored list that held no
// usable id, which restricts to nothing) keeps the stored text, so a save never widens a mangled scope.
struct UserInput {
    std::optional<std::int64_t> id;  // none: a new user
    std::string username;            // trimmed here
    std::string fullName;            // trimmed here
    std::string password;            // as typed; empty keeps an existing user's password
    std::int64_t roleId = 0;
    std::int64_t securityLevel = 1;
    bool active = true;
    double maxDiscount = 0;          // clamped to 0..100 here
    IdScope warehouses;
    IdScope costCenters;
    IdScope cashBoxes;
};

// One entry of a choice list of the user edit dialog.
struct NamedId {
    std::int64_t id = 0;
    std::string name;
    bool operator==(const NamedId&) const = default;
};

struct UserEditLists {
    std::vector<NamedId> warehouses;   // every warehouse, by code
    std::vector<NamedId> costCenters;  // every cost centre, by code
    std::vector<NamedId> cashBoxes;    // active cash and bank accounts (codes 131x, 132x), by code
};

// One role as the screens know it.
struct RoleSummary {
    std::int64_t id = 0;
    std::string name;
    bool isAdmin = false;
    // Users whose role_id is this role, active or not.
    std::int64_t userCount = 0;
    bool operator==(const RoleSummary&) const = default;
};

enum class UserPermissionChoice { followRole, grant, deny };

class UserRoleService {
public:
    struct Options {
        // The user on whose behalf changes are made; none refuses every change (reads still work).
        std::shared_ptr<const SignedInUser> actor;
        // The key list an administrator role stands for; empty: allPermissionKeys().
        std::vector<std::string> catalogue;
        // The audit writer; empty: writeAuditLog with the actor as user.
        AuditCallback audit;
    };
    // Throws DbException(kNoDatabaseMessage) without a gateway.
    explicit UserRoleService(std::shared_ptr<DataGateway> gateway);
    UserRoleService(std::shared_ptr<DataGateway> gateway, Options options);

    std::vector<RoleSummary> listRoles();
    std::optional<RoleSummary> findRole(std::int64_t roleId);
    std::set<std::string> rolePermissionKeys(std::int64_t roleId);
    // Key → true for a grant, false for a deny.
    std::map<std::string, bool> userPermissionExceptions(std::int64_t userId);
    // User id → number of exceptions.
    std::map<std::int64_t, std::int64_t> userExceptionCounts();

    void setRolePermission(std::int64_t roleId, std::string_view key, bool granted);
    // The trimmed name when no other role (apart from excludeId) has it after trimming.
    std::string checkRoleName(std::string_view name, std::optional<std::int64_t> excludeId = std::nullopt);
    // A new role that is never an administrator role; copied from a source role it gets the source's keys
    // (every catalogue key when the source is an administrator role). Returns the new role's id.
    std::int64_t createRole(std::string_view name, std::optional<std::int64_t> copyFromRoleId = std::nullopt);
    void renameRole(std::int64_t roleId, std::string_view newName);
    // Moves every user of one role to another; the number of users moved.
    std::int64_t moveRoleUsers(std::int64_t fromRoleId, std::int64_t toRoleId);
    // Deletes a role that no user holds, with its role_perms rows (user_perms rows stay).
    void deleteRole(std::int64_t roleId);
    void setUserPermission(std::int64_t userId, std::string_view key, UserPermissionChoice choice);
    void clearUserExceptions(std::int64_t userId);
    // The highest discount the user may give, clamped to 0..100 (0: no cap).
    void setUserMaxDiscount(std::int64_t userId, double percent);
    // Creates (input.id none) or changes a user; the user's id.
    std::int64_t saveUser(const UserInput& input);

    // Every user in id order with the name of the role, when it exists.
    std::vector<UserListRow> listUsers();
    // The stored discount cap of a user (0 when none).
    double userMaxDiscount(std::int64_t userId);
    // The choice lists of the user edit dialog.
    UserEditLists loadUserEditLists();

    // What a user may do, computed once at sign-in: every catalogue key for an administrator role (exceptions
    // are not consulted); otherwise the role's granted keys (none without a role), then each exception of the
    // user adds (grant) or removes (deny) its key.
    std::set<std::string> loadEffectivePermissions(bool isAdmin, std::optional<std::int64_t> roleId,
                                                   std::int64_t userId);

private:
    void requireManage() const;
    bool actorIsAdmin() const;
    // Refuses a change of an administrator's account by someone who is not one.
    void requireAdminForAdminUser(std::int64_t userId);
    bool userHoldsAdminRole(std::int64_t userId);
    void audit(std::string_view action, std::string_view entity, std::int64_t entityId, std::string details) const;

    std::shared_ptr<DataGateway> gateway_;
    std::vector<std::string> catalogue_;
    std::shared_ptr<const SignedInUser> actor_;
    AuditCallback audit_;
};

}  // namespace tesvar
