#pragma once
// The state of the per-user permission exceptions dialog: for each catalogue key what the role gives and the
// user's own exception, written at once; and the user's discount cap, shown under "pos.discount".

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "access/users/user_role_service.h"
#include "access/users/users_roles_state.h"

namespace tesvar {

class DataGateway;
struct SignedInUser;

struct UserPermissionsTarget {
    std::int64_t userId = 0;
    std::string displayText;              // "Full name (user)"
    std::string roleName;                 // "—" when the user has no existing role
    std::optional<std::int64_t> roleId;
    bool roleIsAdmin = false;
};

// The target of a users panel row.
UserPermissionsTarget permissionsTargetFor(const UsersRolesState& screen, const UserListRow& user);

class UserPermissionsState {
public:
    UserPermissionsState(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                         UserPermissionsTarget target, ModuleOffered offered = {});

    // Reads the role's keys, the exceptions and the cap; the failure's message, or none.
    std::optional<std::string> load();

    bool loading() const { return loading_; }
    bool changed() const { return changed_; }
    const UserPermissionsTarget& target() const { return target_; }
    std::string title() const { return "صلاحيات " + target_.displayText; }
    // For a user of an administrator role only this text shows.
    static constexpr const char* kAdministratorText = "هذا المستخدم مدير نظام — يملك كل الصلاحيات، ولا تُستثنى منه واحدة.";
    std::string roleLine() const;
    std::vector<PermissionGroupView> permissionGroups() const { return visiblePermissionGroups(offered_); }

    bool roleHolds(std::string_view key) const { return roleKeys_.contains(std::string(key)); }
    // The exception when there is one, else the role's.
    bool effective(std::string_view key) const;
    UserPermissionChoice choiceOf(std::string_view key) const;
    // "يمنحها الدور" or "لا يمنحها الدور".
    std::string roleSegmentText(std::string_view key) const;
    // Writes the choice; the refusal's message, or none (the state then keeps its previous choice).
    std::optional<std::string> choose(std::string_view key, UserPermissionChoice choice);

    // The discount row follows the "pos.discount" row (not for administrators).
    static constexpr std::string_view kDiscountKey = "pos.discount";
    const std::string& discountText() const { return discountText_; }
    // Keeps the text as typed and stores it read as a number, clamped to 0..100.
    std::optional<std::string> setDiscountText(std::string text);

    bool canResetToRole() const { return !target_.roleIsAdmin && !exceptions_.empty(); }
    std::string resetConfirmText() const;
    std::optional<std::string> resetToRole();

    const std::map<std::string, bool>& exceptions() const { return exceptions_; }

private:
    UserRoleService service() const;

    std::shared_ptr<DataGateway> gateway_;
    std::shared_ptr<const SignedInUser> actor_;
    UserPermissionsTarget target_;
    ModuleOffered offered_;
    bool loading_ = true;
    bool changed_ = false;
    std::set<std::string> roleKeys_;
    std::map<std::string, bool> exceptions_;
    std::string discountText_;
};

}  // namespace tesvar
