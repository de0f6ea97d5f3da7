#pragma once
// Roles, role permissions and per-user exceptions: the data behind sign-in and the users and roles screens.
//
// A role either is an administrator role, which holds every catalogue key without any rows, or holds exactly
// the keys that role_perms grants it (allowed = 1; a key is taken away by deleting its row). A user follows
// the role, except for the keys that user_perms holds an exception for: allowed 1 grants, 0 denies.
//
// The service is built over the open gateway whenever it is needed and keeps no state of its own. Every
// change runs as one transaction with its checks inside it, so two workstations on one shared file cannot
// both pass a check (two roles of one name, a role deleted while a user is moved onto it). Refusals are
// DbException with the message the user reads.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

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
    // Throws DbException(kNoDatabaseMessage) without a gateway. The catalogue is the key list an
    // administrator role stands for (allPermissionKeys() unless given).
    explicit UserRoleService(std::shared_ptr<DataGateway> gateway);
    UserRoleService(std::shared_ptr<DataGateway> gateway, std::vector<std::string> catalogue);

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

    // What a user may do, computed once at sign-in: every catalogue key for an administrator role (exceptions
    // are not consulted); otherwise the role's granted keys (none without a role), then each exception of the
    // user adds (grant) or removes (deny) its key.
    std::set<std::string> loadEffectivePermissions(bool isAdmin, std::optional<std::int64_t> roleId,
                                                   std::int64_t userId);

private:
    std::shared_ptr<DataGateway> gateway_;
    std::vector<std::string> catalogue_;
};

}  // namespace tesvar
