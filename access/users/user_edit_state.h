#pragma once
// The state of the user edit dialog (a new user or a change of one): its fields, the three scope chip groups
// and the save. The access rules are the service's; the dialog shows their refusals as its error text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/users/user_role_service.h"

namespace tesvar {

class DataGateway;
struct SignedInUser;

// One chip group: "الكل" and one chip per entry. A choice of none is "all".
struct ScopeChipGroup {
    std::string title;
    std::vector<NamedId> entries;
    IdScope choice;

    bool visible() const { return !entries.empty(); }
    bool allSelected() const { return !choice.has_value(); }
    bool isSelected(std::int64_t id) const { return choice && choice->contains(id); }
    void chooseAll() { choice.reset(); }
    // Adds the id, or removes it when chosen; a choice left without ids becomes "all".
    void toggle(std::int64_t id);
};

class UserEditState {
public:
    // user: the row to change, none for a new user. roles: the screen's roles (the drop-down).
    UserEditState(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                  std::vector<RoleSummary> roles, std::optional<UserListRow> user = std::nullopt);

    bool isNew() const { return !userId_.has_value(); }
    std::string title() const { return isNew() ? "مستخدم جديد" : "تعديل مستخدم"; }
    // "اتركها فارغة لعدم التغيير" when editing.
    std::optional<std::string> passwordHint() const;
    const std::vector<RoleSummary>& roles() const { return roles_; }

    // Fills the choice lists; the failure's message, or none (the lists then stay empty).
    std::optional<std::string> loadLists();
    // The note under the cash boxes group, shown while that group is visible and its choice is "all".
    std::optional<std::string> cashBoxesNote() const;
    static constexpr const char* kAdministratorNote = "لا تُطبَّق على دور مدير النظام — يرى الكل";

    // Saves; true closes the dialog. A refusal or failure leaves its text in error and writes nothing.
    bool save();

    std::string username;
    std::string fullName;
    std::string password;
    std::int64_t roleId = 2;
    std::int64_t securityLevel = 1;
    std::string maxDiscountText;
    bool active = true;
    ScopeChipGroup warehouses{"المستودعات", {}, std::nullopt};
    ScopeChipGroup costCenters{"مراكز الكلفة", {}, std::nullopt};
    ScopeChipGroup cashBoxes{"الصناديق والبنوك", {}, std::nullopt};
    std::optional<std::string> error;

private:
    std::shared_ptr<DataGateway> gateway_;
    std::shared_ptr<const SignedInUser> actor_;
    std::vector<RoleSummary> roles_;
    std::optional<std::int64_t> userId_;
};

}  // namespace tesvar
