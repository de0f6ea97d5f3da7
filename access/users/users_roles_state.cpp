/*
 * Holds what the users and roles screen shows and turns its actions into UserRoleService calls.
 * reload() refills the user, role and exception-count lists and settles the selection; texts,
 * notes and button rules are then computed from those copies. Actions resolve the selected id to a
 * row of roles_, write through a service built for that call, then update the copy or reload,
 * handing a DbException back as text to show. NewRoleState covers the dialog that creates a role,
 * whose id then goes to roleCreated().
 */
#include "access/users/users_roles_state.h"

#include <algorithm>
#include <utility>

#include "access/auth/signed_in_user.h"
#include "access/permissions/permission_check.h"
#include "database/schema/role_permissions.h"
#include "database/gateway/data_gateway.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/text/translation.h"

namespace tesvar {

namespace {

// An empty std::function throws when called, so it is tested first and counts as every module
// being offered.
bool offeredModule(const ModuleOffered& offered, std::string_view module) { return !offered || offered(module); }

std::string trimmedText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// A module may own several titles, as hotel and property do here. Titles are matched against
// PermissionDef::group by exact equality, so a group renamed in the catalogue has to be renamed
// here too, or it will show even when its module is not offered.
const std::vector<std::pair<std::string_view, std::string_view>>& permissionGroupModules() {
    static const std::vector<std::pair<std::string_view, std::string_view>> groups = {
        {"الأقساط", "installments"},    {"الموارد البشرية", "hr"},   {"الفنادق", "hotel"},
        {"تقارير الفندق", "hotel"},     {"الأبنية والأملاك", "property"}, {"تقارير الأبنية", "property"},
        {"العيادات", "clinic"},         {"التأمين الطبي", "insurance"}, {"المستشفيات", "hospital"},
        {"العلاج الطبيعي", "physio"},   {"علاقات العملاء", "crm"},   {"العمرة والحج", "umrah"},
    };
    return groups;
}

std::vector<PermissionGroupView> visiblePermissionGroups(const ModuleOffered& offered) {
    std::vector<PermissionGroupView> groups;
    for (const PermissionDef& def : permissionCatalogue()) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.title == def.group; });
        if (it == groups.end()) {
            groups.push_back({def.group, {}});
            // push_back may move the vector's storage, so the iterator is taken afresh before the
            // entry is added.
            it = std::prev(groups.end());
        }
        // Entries point into the catalogue and copy nothing, so they are valid only as long as its
        // definitions stay in place.
        it->entries.push_back(&def);
    }
    std::erase_if(groups, [&](const PermissionGroupView& group) {
        for (const auto& [title, module] : permissionGroupModules()) {
            if (title == group.title) return !offeredModule(offered, module);
        }
        // A title missing from the table belongs to no single module and stays visible.
        return false;
    });
    return groups;
}

std::vector<RoleSummary> rolesShownOnScreen(std::vector<RoleSummary> roles, const ModuleOffered& offered) {
    std::erase_if(roles, [&](const RoleSummary& role) {
        // A role somebody holds stays listed even when its module is not offered; hiding it would
        // leave its holders with a role that cannot be selected here. Administrator roles stay
        // whatever their count.
        if (role.isAdmin || role.userCount >= 1) return false;
        const std::string name = trimmedText(role.name);
        for (const auto& [roleName, module] : moduleRoleNames()) {
            if (roleName == name) return !offeredModule(offered, module);
        }
        return false;
    });
    return roles;
}

std::string roleItemText(const RoleSummary& role) {
    std::string text = role.name;
    if (role.isAdmin) text += " (كل الصلاحيات)";
    text += role.userCount < 1 ? " — لا أحد" : " — " + std::to_string(role.userCount) + " مستخدم";
    return text;
}

std::string roleItemDisplayText(const RoleSummary& role) {
    if (uiLanguage() != "en") return roleItemText(role);
    std::string text = tr(role.name);
    if (role.isAdmin) text += " (" + tr("كل الصلاحيات") + ")";
    text += " — " + (role.userCount < 1 ? tr("لا أحد") : tr(std::to_string(role.userCount) + " مستخدم"));
    return text;
}

UsersRolesState::UsersRolesState(std::shared_ptr<DataGateway> gateway, std::shared_ptr<const SignedInUser> actor,
                                 ModuleOffered offered)
    : gateway_(std::move(gateway)), actor_(std::move(actor)), offered_(std::move(offered)) {}

UserRoleService UsersRolesState::service() const {
    return UserRoleService(gateway_, UserRoleService::Options{.actor = actor_});
}

void UsersRolesState::reload() {
    UserRoleService users = service();
    // The three reads land in locals first, so an exception from one of them leaves the lists, the
    // selection and loading_ as they were.
    auto userRows = users.listUsers();
    auto roles = rolesShownOnScreen(users.listRoles(), offered_);
    auto counts = users.userExceptionCounts();
    users_ = std::move(userRows);
    roles_ = std::move(roles);
    exceptionCounts_ = std::move(counts);
    loading_ = false;
    // The selected role may have been deleted or may now be filtered out. The first listed role
    // then takes its place, or none when the list is empty: with roles 4 and 7 listed and 9
    // selected, the selection becomes 4.
    if (!roleById(selectedRoleId_)) {
        selectedRoleId_ = roles_.empty() ? std::nullopt : std::optional<std::int64_t>(roles_.front().id);
    }
    selectedRoleKeys_.clear();
    if (selectedRoleId_) selectedRoleKeys_ = users.rolePermissionKeys(*selectedRoleId_);
}

void UsersRolesState::selectRole(std::optional<std::int64_t> roleId) {
    selectedRoleId_ = roleId;
    selectedRoleKeys_.clear();
    if (roleId) selectedRoleKeys_ = service().rolePermissionKeys(*roleId);
}

// Points into roles_, so the result must not be used after reload() has replaced that vector.
const RoleSummary* UsersRolesState::roleById(std::optional<std::int64_t> roleId) const {
    if (!roleId) return nullptr;
    for (const RoleSummary& role : roles_) {
        if (role.id == *roleId) return &role;
    }
    return nullptr;
}

const RoleSummary* UsersRolesState::selectedRole() const { return roleById(selectedRoleId_); }

std::string UsersRolesState::usersTitle() const {
    const auto active = std::count_if(users_.begin(), users_.end(), [](const UserListRow& u) { return u.active; });
    return "المستخدمون (" + std::to_string(active) + ")";
}

std::string UsersRolesState::userTitle(const UserListRow& user) { return user.fullName + " (" + user.username + ")"; }

std::string UsersRolesState::userSubtitle(const UserListRow& user) {
    return "الدور: " + user.roleName.value_or("—") + "  ·  درجة السرية: " + std::to_string(user.securityLevel) +
           (user.active ? "" : "  ·  موقوف");
}

std::string UsersRolesState::lastLoginText(const UserListRow& user) {
    if (!user.lastLogin) return "لم يدخل بعد";
    return formatDateTimeMinutes(parseIsoDateTime(*user.lastLogin));
}

std::optional<std::string> UsersRolesState::exceptionBadge(std::int64_t userId) const {
    const auto it = exceptionCounts_.find(userId);
    if (it == exceptionCounts_.end() || it->second < 1) return std::nullopt;
    return std::to_string(it->second) + " استثناء";
}

bool UsersRolesState::canSeeHistory() const { return hasPermission(actor_.get(), "audit.view"); }

std::string UsersRolesState::historyTitle(const UserListRow& user) {
    const std::string name = trimmedText(user.fullName).empty() ? user.username : user.fullName;
    return tr("سجل عمله") + " — " + name;
}

std::vector<std::string> UsersRolesState::roleItems() const {
    std::vector<std::string> items;
    for (const RoleSummary& role : roles_) items.push_back(roleItemText(role));
    return items;
}

bool UsersRolesState::canDelete() const {
    const RoleSummary* role = selectedRole();
    return role && !role->isAdmin;
}

std::optional<std::string> UsersRolesState::roleNote() const {
    const RoleSummary* role = selectedRole();
    if (!role) return std::nullopt;
    if (role->isAdmin) return "هذا الدور مدير نظام — يملك كل الصلاحيات تلقائياً.";
    if (role->userCount > 1) {
        return "هذا الدور يحمله " + std::to_string(role->userCount) +
               " مستخدمين — أي تعديل هنا يسري عليهم جميعاً. للتوسعة على واحد وحده: «دور جديد» ← انسخ منه.";
    }
    return std::nullopt;
}

bool UsersRolesState::isKeyTicked(std::string_view key) const {
    const RoleSummary* role = selectedRole();
    if (!role) return false;
    // An administrator role shows every key ticked, whatever keys are stored for it.
    return role->isAdmin || selectedRoleKeys_.contains(std::string(key));
}

bool UsersRolesState::keysEditable() const {
    const RoleSummary* role = selectedRole();
    return role && !role->isAdmin;
}

std::optional<std::string> UsersRolesState::setKey(std::string_view key, bool granted) {
    const RoleSummary* role = selectedRole();
    // Administrator roles count as holding every key, so no single key is written for them; the
    // caller gets the same empty answer as for success.
    if (!role || role->isAdmin) return std::nullopt;
    try {
        service().setRolePermission(role->id, key, granted);
    } catch (const DbException& e) {
        return e.message();
    }
    // The local copy follows only after the service accepted the change, which keeps the ticks in
    // step with the stored keys without a reload. Repeating a grant or a removal leaves the set
    // unchanged.
    if (granted) selectedRoleKeys_.insert(std::string(key));
    else selectedRoleKeys_.erase(std::string(key));
    return std::nullopt;
}

std::optional<std::string> UsersRolesState::renameSelected(std::string_view name) {
    const RoleSummary* role = selectedRole();
    if (!role) return std::nullopt;
    try {
        service().renameRole(role->id, name);
        // A new name can also change what rolesShownOnScreen() keeps, so the lists are read again.
        // The role pointer refers to the replaced vector and must not be used past this call.
        reload();
    } catch (const DbException& e) {
        return e.message();
    }
    return std::nullopt;
}

UsersRolesState::DeleteStep UsersRolesState::deleteStep() const {
    const RoleSummary* role = selectedRole();
    if (!role) return DeleteStep::none;
    if (role->isAdmin) return DeleteStep::refuseAdministrator;
    return role->userCount < 1 ? DeleteStep::confirm : DeleteStep::moveUsersFirst;
}

std::string UsersRolesState::deleteConfirmText() const {
    const RoleSummary* role = selectedRole();
    return "حذف الدور «" + (role ? role->name : std::string()) + "» وصلاحياته؟";
}

std::string UsersRolesState::deleteDialogTitle() const {
    const RoleSummary* role = selectedRole();
    return "حذف الدور «" + (role ? role->name : std::string()) + "»";
}

std::string UsersRolesState::deleteDialogText() const {
    const RoleSummary* role = selectedRole();
    return "هذا الدور يحمله " + std::to_string(role ? role->userCount : 0) + " مستخدماً. انقلهم إلى دور آخر ثم يُحذف.";
}

std::vector<RoleSummary> UsersRolesState::moveTargets() const {
    std::vector<RoleSummary> targets;
    for (const RoleSummary& role : roles_) {
        // Comparing an id with an empty optional gives unequal, so without a selection every
        // listed role is a target.
        if (role.id != selectedRoleId_) targets.push_back(role);
    }
    return targets;
}

std::optional<std::string> UsersRolesState::deleteSelected(std::optional<std::int64_t> moveUsersTo) {
    const RoleSummary* role = selectedRole();
    if (!role) return std::nullopt;
    if (role->isAdmin) return std::string("لا يُحذف دور مدير النظام");
    const std::int64_t roleId = role->id;
    try {
        UserRoleService users = service();
        // Order matters: an exception from the move skips the deletion, and the reload comes last
        // so the lists reflect both steps. The deleted id is no longer found there, which makes
        // reload() select the first role.
        if (moveUsersTo) users.moveRoleUsers(roleId, *moveUsersTo);
        users.deleteRole(roleId);
        reload();
    } catch (const DbException& e) {
        return e.message();
    }
    return std::nullopt;
}

std::optional<std::string> UsersRolesState::roleCreated(std::int64_t roleId) {
    // Set before reload(), which keeps a selection it finds in the fresh list and loads its keys.
    selectedRoleId_ = roleId;
    try {
        reload();
    } catch (const DbException& e) {
        return e.message();
    }
    return std::nullopt;
}

NewRoleState::NewRoleState(std::vector<RoleSummary> roles, std::optional<std::int64_t> selectedRoleId)
    : roles_(std::move(roles)) {
    for (std::size_t i = 0; i < roles_.size(); ++i) {
        // Item 0 is the empty start, so roles are counted from 1. With role ids 4, 7, 9 and 7
        // selected, i is 1 and sourceIndex becomes 2; create() turns it back with roles_[2 - 1],
        // id 7. Without a match it stays 0.
        if (selectedRoleId && roles_[i].id == *selectedRoleId) sourceIndex = i + 1;
    }
}

std::vector<std::string> NewRoleState::sourceItems() const {
    std::vector<std::string> items = {"ابدأ فارغاً — بلا صلاحية"};
    for (const RoleSummary& role : roles_) items.push_back(role.name);
    return items;
}

std::optional<std::int64_t> NewRoleState::create(const std::shared_ptr<DataGateway>& gateway,
                                                 const std::shared_ptr<const SignedInUser>& actor) {
    // sourceIndex is a public field, so its range is checked: 0 and anything past the last role
    // mean there is no source to copy from.
    const std::optional<std::int64_t> source =
        sourceIndex >= 1 && sourceIndex <= roles_.size() ? std::optional<std::int64_t>(roles_[sourceIndex - 1].id)
                                                         : std::nullopt;
    try {
        UserRoleService service(gateway, UserRoleService::Options{.actor = actor});
        const std::int64_t id = service.createRole(name, source);
        error.reset();
        return id;
    } catch (const DbException& e) {
        error = e.message();
        return std::nullopt;
    }
}

}  // namespace tesvar
