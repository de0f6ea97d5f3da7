#pragma once
// The state of the users and roles screen: the users list, the roles list and the role permissions panel,
// with their texts and actions. The widgets only draw it; every change goes through UserRoleService, which
// checks the acting user's rights, so a refused change shows its message and the state stays as it was.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/schema/permission_catalogue.h"
#include "access/users/user_role_service.h"

namespace tesvar {

class DataGateway;
struct SignedInUser;

// Is the module (the AppModule value name, such as "hotel") offered by the installation's edition?
// Empty: every module is offered.
using ModuleOffered = std::function<bool(std::string_view moduleKey)>;

// Catalogue group titles that belong to one module (group title, module key).
const std::vector<std::pair<std::string_view, std::string_view>>& permissionGroupModules();

// One group of the catalogue as the role and user permission lists show it.
struct PermissionGroupView {
    std::string_view title;
    std::vector<const PermissionDef*> entries;  // catalogue order
};

// The catalogue grouped by title in the order of first occurrence, without the groups of modules that are
// not offered.
std::vector<PermissionGroupView> visiblePermissionGroups(const ModuleOffered& offered);

// The roles of the screen: administrator roles always; a module role is left out while nobody holds it and
// its module is not offered.
std::vector<RoleSummary> rolesShownOnScreen(std::vector<RoleSummary> roles, const ModuleOffered& offered);

// A role as its drop-down item reads (Arabic): the name, " (كل الصلاحيات)" for an administrator role, then
// " — لا أحد" or " — N مستخدم".
std::string roleItemText(const RoleSummary& role);
// The same item as the interface shows it: in English the name and each part translated on their own.
std::string roleItemDisplayText(const RoleSummary& role);

class UsersRolesState {
public:
    UsersRolesState(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                    ModuleOffered offered = {});

    // Loads users, roles and exception counts, keeps the selected role while it exists (else selects the
    // first) and loads its keys. Throws DbException.
    void reload();
    // Selects a role and loads its keys. Throws DbException.
    void selectRole(std::optional<std::int64_t> roleId);

    bool loading() const { return loading_; }
    const std::vector<UserListRow>& users() const { return users_; }
    const std::vector<RoleSummary>& roles() const { return roles_; }
    const std::map<std::int64_t, std::int64_t>& exceptionCounts() const { return exceptionCounts_; }
    std::optional<std::int64_t> selectedRoleId() const { return selectedRoleId_; }
    const std::set<std::string>& selectedRoleKeys() const { return selectedRoleKeys_; }
    const RoleSummary* selectedRole() const;
    const RoleSummary* roleById(std::optional<std::int64_t> roleId) const;
    const std::shared_ptr<DataGateway>& gateway() const { return gateway_; }
    const std::shared_ptr<const SignedInUser>& actor() const { return actor_; }
    const ModuleOffered& moduleOffered() const { return offered_; }

    // ---- users panel
    // "المستخدمون (N)", N the active users.
    std::string usersTitle() const;
    // "Full name (user)".
    static std::string userTitle(const UserListRow& user);
    // "الدور: R  ·  درجة السرية: L" and "  ·  موقوف" for a stopped user; R is "—" without an existing role.
    static std::string userSubtitle(const UserListRow& user);
    // The last sign-in as yyyy-MM-dd HH:mm, "" when it does not read as a date-time, "لم يدخل بعد" when never.
    static std::string lastLoginText(const UserListRow& user);
    // "N استثناء" when the user has exceptions.
    std::optional<std::string> exceptionBadge(std::int64_t userId) const;
    // The history button shows only for a user holding "audit.view".
    bool canSeeHistory() const;
    // "سجل عمله — name" (the user name when the full name is blank); the first part translated.
    static std::string historyTitle(const UserListRow& user);

    // ---- role permissions panel
    std::vector<std::string> roleItems() const;
    bool canRename() const { return selectedRole() != nullptr; }
    bool canDelete() const;
    // The note over the list: the administrator note, or the shared-role note for two users or more.
    std::optional<std::string> roleNote() const;
    std::vector<PermissionGroupView> permissionGroups() const { return visiblePermissionGroups(offered_); }
    bool isKeyTicked(std::string_view key) const;
    bool keysEditable() const;
    // Grants or takes away a key of the selected role; the refusal's message, or none.
    std::optional<std::string> setKey(std::string_view key, bool granted);
    // Renames the selected role and reloads; the refusal's message, or none.
    std::optional<std::string> renameSelected(std::string_view name);

    enum class DeleteStep { none, refuseAdministrator, confirm, moveUsersFirst };
    DeleteStep deleteStep() const;
    std::string deleteConfirmText() const;   // "حذف الدور «X» وصلاحياته؟"
    std::string deleteDialogTitle() const;   // "حذف الدور «X»"
    std::string deleteDialogText() const;    // "هذا الدور يحمله N مستخدماً. انقلهم إلى دور آخر ثم يُحذف."
    std::vector<RoleSummary> moveTargets() const;
    // Moves the users first when a target is given, then deletes the selected role and reloads; the
    // refusal's message, or none. After a failed move nothing is deleted.
    std::optional<std::string> deleteSelected(std::optional<std::int64_t> moveUsersTo = std::nullopt);
    // After the new role dialog created a role: select it and reload.
    std::optional<std::string> roleCreated(std::int64_t roleId);

private:
    UserRoleService service() const;

    std::shared_ptr<DataGateway> gateway_;
    std::shared_ptr<const SignedInUser> actor_;
    ModuleOffered offered_;
    bool loading_ = true;
    std::vector<UserListRow> users_;
    std::vector<RoleSummary> roles_;
    std::map<std::int64_t, std::int64_t> exceptionCounts_;
    std::optional<std::int64_t> selectedRoleId_;
    std::set<std::string> selectedRoleKeys_;
};

// The new role dialog: the name, the source to copy from (item 0: start empty) and the failure message.
class NewRoleState {
public:
    NewRoleState(std::vector<RoleSummary> roles, std::optional<std::int64_t> selectedRoleId);
    std::vector<std::string> sourceItems() const;  // "ابدأ فارغاً — بلا صلاحية", then the role names
    std::string name;
    std::size_t sourceIndex = 0;
    std::optional<std::string> error;
    // Creates the role; its id, or none with the message in error.
    std::optional<std::int64_t> create(const std::shared_ptr<DataGateway>& gateway,
                                       const std::shared_ptr<const SignedInUser>& actor);

private:
    std::vector<RoleSummary> roles_;
};

}  // namespace tesvar
