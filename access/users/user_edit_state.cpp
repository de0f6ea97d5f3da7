/*
 * Holds the editor's fields between reading a user row and saving it. The constructor copies the
 * row in, loadLists fills the entries of the scope groups, and save gathers the fields into one
 * UserInput for the service. Database failures reach the dialog as text and not as exceptions.
 */
#include "access/users/user_edit_state.h"

#include <utility>

#include "access/auth/signed_in_user.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

void ScopeChipGroup::toggle(std::int64_t id) {
    // Starting from "all", toggling 3 gives {3}; toggling 3 again empties the set, which turns
    // back into "all". An empty set is never kept, so it cannot be mistaken for "nothing allowed".
    if (!choice) choice.emplace();
    if (!choice->erase(id)) choice->insert(id);
    if (choice->empty()) choice.reset();
}

UserEditState::UserEditState(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                             std::vector<RoleSummary> roles, std::optional<UserListRow> user)
    : gateway_(std::move(gateway)), actor_(std::move(actor)), roles_(std::move(roles)) {
    // A new user keeps the defaults declared with the fields.
    if (!user) return;
    userId_ = user->id;
    username = user->username;
    fullName = user->fullName;
    roleId = user->roleId.value_or(0);
    securityLevel = user->securityLevel;
    // A cap of 0 shows as an empty field, and a text such as "15.0" is cut to "15".
    maxDiscountText = user->maxDiscount != 0 ? Value(user->maxDiscount).toText() : std::string();
    if (maxDiscountText.ends_with(".0")) maxDiscountText.resize(maxDiscountText.size() - 2);
    active = user->active;
    warehouses.choice = parseIdSet(user->allowedWarehouses);
    costCenters.choice = parseIdSet(user->allowedCostCenters);
    cashBoxes.choice = parseIdSet(user->allowedCashBoxes);
}

std::optional<std::string> UserEditState::passwordHint() const {
    if (isNew()) return std::nullopt;
    return "اتركها فارغة لعدم التغيير";
}

std::optional<std::string> UserEditState::loadLists() {
    try {
        UserRoleService service(gateway_);
        // Fetched into a local first, so a failing read leaves the three groups as they were.
        UserEditLists lists = service.loadUserEditLists();
        warehouses.entries = std::move(lists.warehouses);
        costCenters.entries = std::move(lists.costCenters);
        cashBoxes.entries = std::move(lists.cashBoxes);
    } catch (const DbException& e) {
        return e.message();
    }
    return std::nullopt;
}

std::optional<std::string> UserEditState::cashBoxesNote() const {
    if (!cashBoxes.visible() || !cashBoxes.allSelected()) return std::nullopt;
    return "«الكل»: يرى كلَّ الصناديق والبنوك وأرصدتَها — للبائع اختر صندوقَه وحده";
}

bool UserEditState::save() {
    if (!gateway_) {
        error = std::string(kNoDatabaseMessage);
        return false;
    }
    // The refusals a user corrects in place read as they are; everything else as "تعذّر الحفظ: …".
    UserInput input;
    // Has no value for a new user, in step with isNew().
    input.id = userId_;
    input.username = username;
    input.fullName = fullName;
    input.password = password;
    input.roleId = roleId;
    input.securityLevel = securityLevel;
    input.active = active;
    input.maxDiscount = toDoubleOrZero(maxDiscountText);
    input.warehouses = warehouses.choice;
    input.costCenters = costCenters.choice;
    input.cashBoxes = cashBoxes.choice;
    try {
        UserRoleService service(gateway_, UserRoleService::Options{.actor = actor_});
        service.saveUser(input);
    } catch (const DbException& e) {
        // The refusals are recognised by their whole text, so a message shown as it is must equal
        // one of these constants; any other wording gets the prefix.
        const std::string& message = e.message();
        if (message == kUserNameRequiredMessage || message == kNewUserPasswordMessage ||
            message == kPasswordTooShortMessage || message == kNoUsersManageRight ||
            message == kAdministratorsOnlyMessage || message == kOthersPasswordMessage ||
            message == kLastAdministratorMessage) {
            error = message;
        } else {
            error = "تعذّر الحفظ: " + std::string(e.what());
        }
        return false;
    } catch (const std::exception& e) {
        error = "تعذّر الحفظ: " + std::string(e.what());
        return false;
    }
    // Clears the text of an earlier failed try once a save succeeds.
    error.reset();
    return true;
}

}  // namespace tesvar
