/*
 * Keeps one user's permission exceptions and discount cap next to the keys of the user's role, and
 * works out what applies. load fills this picture; choose, setDiscountText and resetToRole each
 * write through the service first and update the exceptions or the changed mark only when that
 * succeeded. Database failures are returned as messages, with none meaning success.
 */
#include "access/users/user_permissions_state.h"

#include <utility>

#include "access/auth/signed_in_user.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"

namespace tesvar {

UserPermissionsTarget permissionsTargetFor(const UsersRolesState& screen, const UserListRow& user) {
    UserPermissionsTarget target;
    target.userId = user.id;
    target.displayText = UsersRolesState::userTitle(user);
    target.roleName = user.roleName.value_or("—");
    target.roleId = user.roleId;
    const RoleSummary* role = screen.roleById(user.roleId);
    // A user whose role is not among the screen's loaded roles gives a null pointer here and
    // counts as not an administrator.
    target.roleIsAdmin = role && role->isAdmin;
    return target;
}

UserPermissionsState::UserPermissionsState(std::shared_ptr<DataGateway> gateway,
                                           std::shared_ptr<const SignedInUser> actor, UserPermissionsTarget target,
                                           ModuleOffered offered)
    : gateway_(std::move(gateway)), actor_(std::move(actor)), target_(std::move(target)), offered_(std::move(offered)) {}

UserRoleService UserPermissionsState::service() const {
    // Built anew for each call and given the actor, so each write is made in that person's name.
    return UserRoleService(gateway_, UserRoleService::Options{.actor = actor_});
}

std::optional<std::string> UserPermissionsState::load() {
    try {
        UserRoleService users = service();
        // All three reads finish before any member is changed. If one throws, the earlier keys,
        // exceptions and loading mark stay as they were. A user without a role gets an empty key
        // set.
        auto keys = target_.roleId ? users.rolePermissionKeys(*target_.roleId) : std::set<std::string>{};
        auto exceptions = users.userPermissionExceptions(target_.userId);
        const double cap = users.userMaxDiscount(target_.userId);
        roleKeys_ = std::move(keys);
        exceptions_ = std::move(exceptions);
        discountText_ = cap != 0 ? formatNumberTrimmed(cap) : std::string();
        loading_ = false;
    } catch (const DbException& e) {
        return e.message();
    }
    return std::nullopt;
}

std::string UserPermissionsState::roleLine() const {
    return "الدور: " + target_.roleName + " — والاستثناءات أدناه تخصّ هذا المستخدم وحده ولا تمسّ زملاءه.";
}

bool UserPermissionsState::effective(std::string_view key) const {
    const auto it = exceptions_.find(std::string(key));
    // An exception wins in both directions: if the role holds pos.use and the exception is false,
    // the answer is false. Only a key without an exception falls back to the role.
    return it != exceptions_.end() ? it->second : roleHolds(key);
}

UserPermissionChoice UserPermissionsState::choiceOf(std::string_view key) const {
    const auto it = exceptions_.find(std::string(key));
    // A missing entry is a third state apart from false: it follows the role, while false is an
    // explicit denial.
    if (it == exceptions_.end()) return UserPermissionChoice::followRole;
    return it->second ? UserPermissionChoice::grant : UserPermissionChoice::deny;
}

std::string UserPermissionsState::roleSegmentText(std::string_view key) const {
    return roleHolds(key) ? "يمنحها الدور" : "لا يمنحها الدور";
}

std::optional<std::string> UserPermissionsState::choose(std::string_view key, UserPermissionChoice choice) {
    try {
        service().setUserPermission(target_.userId, key, choice);
    } catch (const DbException& e) {
        return e.message();
    }
    changed_ = true;
    // Following the role is kept as no entry at all, so the map holds only real grants and
    // denials, as choiceOf expects.
    if (choice == UserPermissionChoice::followRole) exceptions_.erase(std::string(key));
    else exceptions_[std::string(key)] = choice == UserPermissionChoice::grant;
    return std::nullopt;
}

std::optional<std::string> UserPermissionsState::setDiscountText(std::string text) {
    // Set before the write, so the text the user typed stays even when the write fails.
    discountText_ = std::move(text);
    try {
        service().setUserMaxDiscount(target_.userId, toDoubleOrZero(discountText_));
    } catch (const DbException& e) {
        return e.message();
    }
    changed_ = true;
    return std::nullopt;
}

std::string UserPermissionsState::resetConfirmText() const {
    return "محو كل الاستثناءات وإعادته إلى دوره «" + target_.roleName + "»؟";
}

std::optional<std::string> UserPermissionsState::resetToRole() {
    try {
        service().clearUserExceptions(target_.userId);
    } catch (const DbException& e) {
        return e.message();
    }
    // With the map empty, effective gives the role's answer for each key again.
    exceptions_.clear();
    changed_ = true;
    return std::nullopt;
}

}  // namespace tesvar
