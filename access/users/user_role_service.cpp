#include "access/users/user_role_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "access/audit/audit_log.h"
#include "access/auth/password_digest.h"
#include "access/auth/signed_in_user.h"
#include "database/schema/permission_catalogue.h"
#include "access/permissions/permission_check.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/format/text_helpers.h"

namespace tesvar {

namespace {

constexpr const char* kNoSuchRole = "لا يوجد دور بهذا الرقم";

// A flag read loosely: a non-zero number, or a text that is "1" or "true" in any letter case.
bool flagOf(const Value& value) {
    if (value.isInt()) return value.intValue() != 0;
    if (value.isReal()) return value.realValue() != 0;
    if (!value.isText()) return false;
    std::string lower = value.textValue();
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "1" || lower == "true";
}

// The length of the white-space character that starts (atEnd = false) or ends (atEnd = true) the text;
// 0 when there is none. White space is the ASCII blanks and the Unicode space separators.
std::size_t whiteSpaceAt(std::string_view text, bool atEnd) {
    static constexpr std::string_view kMultiByte[] = {
        "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
        "\xEF\xBB\xBF"};
    if (text.empty()) return 0;
    const char c = atEnd ? text.back() : text.front();
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (std::string_view space : kMultiByte) {
        if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
    }
    return 0;
}

std::string userRoleTrimmed(std::string_view text) {
    while (const auto n = whiteSpaceAt(text, false)) text.remove_prefix(n);
    while (const auto n = whiteSpaceAt(text, true)) text.remove_suffix(n);
    return std::string(text);
}

std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

double clampedPercent(double percent) {
    if (!std::isfinite(percent)) return 0;
    return std::clamp(percent, 0.0, 100.0);
}

std::optional<std::int64_t> optionalInt(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return valueToIntOrZero(value);
}

std::string choiceText(const char* name, UserPermissionChoice choice) {
    const char* what = choice == UserPermissionChoice::grant ? "1" : choice == UserPermissionChoice::deny ? "0" : "role";
    return std::string(name) + " = " + what;
}

// Active users of administrator roles, leaving one user out.
std::int64_t otherActiveAdministrators(DataGateway& gateway, std::int64_t exceptUserId) {
    return queryInt(gateway,
                    "SELECT COUNT(*) FROM users u JOIN roles r ON r.id = u.role_id "
                    "WHERE r.is_admin = 1 AND u.is_active = 1 AND u.id <> ?",
                    {exceptUserId});
}

}  // namespace

UserRoleService::UserRoleService(std::shared_ptr<DataGateway> gateway) : UserRoleService(std::move(gateway), Options{}) {}

UserRoleService::UserRoleService(std::shared_ptr<DataGateway> gateway, Options options)
    : gateway_(std::move(gateway)),
      catalogue_(options.catalogue.empty() ? allPermissionKeys() : std::move(options.catalogue)),
      actor_(std::move(options.actor)),
      audit_(std::move(options.audit)) {
    if (!gateway_) throw DbException(kNoDatabaseMessage);
}

void UserRoleService::requireManage() const {
    if (!hasPermission(actor_.get(), "users.manage")) throw DbException(std::string(kNoUsersManageRight));
}

bool UserRoleService::actorIsAdmin() const { return actor_ && actor_->isAdmin; }

bool UserRoleService::userHoldsAdminRole(std::int64_t userId) {
    return queryInt(*gateway_, "SELECT COUNT(*) FROM users u JOIN roles r ON r.id = u.role_id WHERE u.id = ? AND r.is_admin = 1",
                    {userId}) > 0;
}

void UserRoleService::requireAdminForAdminUser(std::int64_t userId) {
    if (!actorIsAdmin() && userHoldsAdminRole(userId)) throw DbException(std::string(kAdministratorsOnlyMessage));
}

void UserRoleService::audit(std::string_view action, std::string_view entity, std::int64_t entityId,
                            std::string details) const {
    // The change is committed; a lost audit row must not make it look failed.
    try {
        const std::optional<std::int64_t> userId = actor_ ? std::optional<std::int64_t>(actor_->id) : std::nullopt;
        if (audit_) {
            audit_(action, entity, entityId, details, userId);
        } else {
            writeAuditLog(action, AuditFields{.entity = std::string(entity), .entityId = entityId,
                                              .details = std::move(details), .userId = userId});
        }
    } catch (...) {
    }
}

std::vector<RoleSummary> UserRoleService::listRoles() {
    const Rows rows = gateway_->query(
        "SELECT r.id, r.name, r.is_admin, r.notes, (SELECT COUNT(*) FROM users u WHERE u.role_id = r.id) AS user_count "
        "FROM roles r ORDER BY r.id");
    std::vector<RoleSummary> roles;
    roles.reserve(rows.size());
    for (const Row& row : rows) {
        roles.push_back({.id = valueToIntOrZero(row["id"]),
                         .name = row.text("name"),
                         .isAdmin = flagOf(row["is_admin"]),
                         .userCount = valueToIntOrZero(row["user_count"])});
    }
    return roles;
}

std::optional<RoleSummary> UserRoleService::findRole(std::int64_t roleId) {
    for (RoleSummary& role : listRoles()) {
        if (role.id == roleId) return std::move(role);
    }
    return std::nullopt;
}

std::set<std::string> UserRoleService::rolePermissionKeys(std::int64_t roleId) {
    std::set<std::string> keys;
    for (const Row& row : gateway_->query("SELECT perm FROM role_perms WHERE role_id = ? AND allowed = 1", {roleId})) {
        keys.insert(row.values()[0].toText());
    }
    return keys;
}

std::map<std::string, bool> UserRoleService::userPermissionExceptions(std::int64_t userId) {
    std::map<std::string, bool> exceptions;
    for (const Row& row : gateway_->query("SELECT perm, allowed FROM user_perms WHERE user_id = ?", {userId})) {
        exceptions[row.values()[0].toText()] = flagOf(row.values()[1]);
    }
    return exceptions;
}

std::map<std::int64_t, std::int64_t> UserRoleService::userExceptionCounts() {
    std::map<std::int64_t, std::int64_t> counts;
    for (const Row& row : gateway_->query("SELECT user_id, COUNT(*) AS n FROM user_perms GROUP BY user_id")) {
        counts[valueToIntOrZero(row.values()[0])] = valueToIntOrZero(row.values()[1]);
    }
    return counts;
}

void UserRoleService::setRolePermission(std::int64_t roleId, std::string_view key, bool granted) {
    requireManage();
    gateway_->transaction([&] {
        const auto role = findRole(roleId);
        if (!role) throw DbException(kNoSuchRole);
        if (role->isAdmin) throw DbException("دور مدير النظام يملك كل الصلاحيات — لا تُعدَّل");
        if (granted) {
            gateway_->execute("INSERT OR REPLACE INTO role_perms (role_id, perm, allowed) VALUES (?, ?, 1)", {roleId, key});
        } else {
            // A taken-away key keeps its row with allowed = 0, so no upgrade top-up gives it back.
            gateway_->execute("UPDATE role_perms SET allowed = 0 WHERE role_id = ? AND perm = ?", {roleId, key});
        }
    });
    audit("update", "roles", roleId, "perm " + std::string(key) + " = " + (granted ? "1" : "0"));
}

std::string UserRoleService::checkRoleName(std::string_view name, std::optional<std::int64_t> excludeId) {
    std::string clean = userRoleTrimmed(name);
    if (clean.empty()) throw DbException("اسم الدور مطلوب");
    const Rows taken = excludeId
                           ? gateway_->query("SELECT id FROM roles WHERE TRIM(name) = ? AND id <> ?", {clean, *excludeId})
                           : gateway_->query("SELECT id FROM roles WHERE TRIM(name) = ?", {clean});
    if (!taken.empty()) throw DbException("يوجد دور بهذا الاسم");
    return clean;
}

std::int64_t UserRoleService::createRole(std::string_view name, std::optional<std::int64_t> copyFromRoleId) {
    requireManage();
    // One transaction: a refused copy leaves no half-made role behind.
    const std::int64_t newId = gateway_->transaction([&] {
        const std::string clean = checkRoleName(name);
        std::vector<std::string> keys;
        if (copyFromRoleId) {
            const auto source = findRole(*copyFromRoleId);
            if (!source) throw DbException("الدور المنسوخ عنه غير موجود");
            if (source->isAdmin) {
                keys = catalogue_;
            } else {
                const auto held = rolePermissionKeys(*copyFromRoleId);
                keys.assign(held.begin(), held.end());
            }
        }
        const std::int64_t id =
            gateway_->execute("INSERT INTO roles (name, is_admin, notes) VALUES (?, 0, ?)", {clean, std::string()});
        if (!keys.empty()) {
            std::vector<SqlStatement> grants;
            grants.reserve(keys.size());
            for (const std::string& key : keys) {
                grants.emplace_back("INSERT OR REPLACE INTO role_perms (role_id, perm, allowed) VALUES (?, ?, 1)",
                                    Args{id, key});
            }
            gateway_->batch(grants);
        }
        return id;
    });
    audit("create", "roles", newId,
          "name " + userRoleTrimmed(name) + (copyFromRoleId ? ", copied from " + std::to_string(*copyFromRoleId) : std::string()));
    return newId;
}

void UserRoleService::renameRole(std::int64_t roleId, std::string_view newName) {
    requireManage();
    const std::string clean = gateway_->transaction([&] {
        if (!findRole(roleId)) throw DbException(kNoSuchRole);
        const std::string name = checkRoleName(newName, roleId);
        gateway_->execute("UPDATE roles SET name = ? WHERE id = ?", {name, roleId});
        return name;
    });
    audit("update", "roles", roleId, "name " + clean);
}

std::int64_t UserRoleService::moveRoleUsers(std::int64_t fromRoleId, std::int64_t toRoleId) {
    requireManage();
    if (fromRoleId == toRoleId) return 0;
    const std::int64_t moved = gateway_->transaction([&] {
        const auto target = findRole(toRoleId);
        if (!target) throw DbException("الدور المنقول إليه غير موجود");
        const auto source = findRole(fromRoleId);
        const bool fromAdmin = source && source->isAdmin;
        if ((fromAdmin || target->isAdmin) && !actorIsAdmin()) throw DbException(std::string(kAdministratorsOnlyMessage));
        if (fromAdmin && !target->isAdmin) {
            const std::int64_t remaining = queryInt(*gateway_,
                "SELECT COUNT(*) FROM users u JOIN roles r ON r.id = u.role_id "
                "WHERE r.is_admin = 1 AND u.is_active = 1 AND u.role_id <> ?",
                {fromRoleId});
            const std::int64_t leaving =
                queryInt(*gateway_, "SELECT COUNT(*) FROM users WHERE role_id = ? AND is_active = 1", {fromRoleId});
            if (leaving > 0 && remaining == 0) throw DbException(std::string(kLastAdministratorMessage));
            // Leaving the administrator role ends the way back in through a printed recovery code.
            gateway_->execute("UPDATE users SET recovery_hash = NULL WHERE role_id = ?", {fromRoleId});
        }
        return gateway_->execute("UPDATE users SET role_id = ? WHERE role_id = ?", {toRoleId, fromRoleId});
    });
    if (moved > 0) {
        audit("update", "roles", fromRoleId,
              "moved " + std::to_string(moved) + " users to role " + std::to_string(toRoleId));
    }
    return moved;
}

void UserRoleService::deleteRole(std::int64_t roleId) {
    requireManage();
    const std::string name = gateway_->transaction([&] {
        const auto role = findRole(roleId);
        if (!role) throw DbException(kNoSuchRole);
        if (role->isAdmin) throw DbException("لا يُحذف دور مدير النظام");
        if (role->userCount > 0) {
            throw DbException("الدور مُسنَد إلى " + std::to_string(role->userCount) +
                              " مستخدماً — انقلهم إلى دور آخر أولاً");
        }
        gateway_->batch({SqlStatement("DELETE FROM role_perms WHERE role_id = ?", {roleId}),
                         SqlStatement("DELETE FROM roles WHERE id = ?", {roleId})});
        return role->name;
    });
    audit("delete", "roles", roleId, "name " + name);
}

void UserRoleService::setUserPermission(std::int64_t userId, std::string_view key, UserPermissionChoice choice) {
    requireManage();
    gateway_->transaction([&] {
        requireAdminForAdminUser(userId);
        if (choice == UserPermissionChoice::followRole) {
            gateway_->execute("DELETE FROM user_perms WHERE user_id = ? AND perm = ?", {userId, key});
        } else {
            gateway_->execute("INSERT OR REPLACE INTO user_perms (user_id, perm, allowed) VALUES (?, ?, ?)",
                              {userId, key, choice == UserPermissionChoice::grant ? 1 : 0});
        }
    });
    audit("update", "users", userId, choiceText(("perm " + std::string(key)).c_str(), choice));
}

void UserRoleService::clearUserExceptions(std::int64_t userId) {
    requireManage();
    gateway_->transaction([&] {
        requireAdminForAdminUser(userId);
        gateway_->execute("DELETE FROM user_perms WHERE user_id = ?", {userId});
    });
    audit("update", "users", userId, "permission exceptions cleared");
}

void UserRoleService::setUserMaxDiscount(std::int64_t userId, double percent) {
    requireManage();
    const double cap = clampedPercent(percent);
    // The dialog writes at every keystroke; only a new value is a change worth an audit row.
    const std::int64_t changed = gateway_->transaction([&] {
        requireAdminForAdminUser(userId);
        return gateway_->execute("UPDATE users SET max_discount = ? WHERE id = ? AND max_discount IS NOT ?",
                                 {cap, userId, cap});
    });
    if (changed > 0) audit("update", "users", userId, "max_discount " + Value(cap).toText());
}

std::int64_t UserRoleService::saveUser(const UserInput& input) {
    requireManage();
    const std::string username = userRoleTrimmed(input.username);
    const std::string fullName = userRoleTrimmed(input.fullName);
    if (username.empty()) throw DbException(std::string(kUserNameRequiredMessage));
    const bool isNew = !input.id.has_value();
    if (isNew && input.password.empty()) throw DbException(std::string(kNewUserPasswordMessage));
    const bool setsPassword = !input.password.empty();
    if (setsPassword && characters(input.password) < kMinimumPasswordLength) {
        throw DbException(std::string(kPasswordTooShortMessage));
    }
    if (setsPassword && !isNew && !actorIsAdmin() && (!actor_ || actor_->id != *input.id)) {
        throw DbException(std::string(kOthersPasswordMessage));
    }
    const double cap = clampedPercent(input.maxDiscount);
    // The slow digest is made before the transaction, so the file is held only for the writes.
    const std::string digest = setsPassword ? passwordDigest(input.password) : std::string();

    const std::int64_t id = gateway_->transaction([&] {
        const auto role = findRole(input.roleId);
        const bool toAdminRole = role && role->isAdmin;
        if (isNew) {
            if (toAdminRole && !actorIsAdmin()) throw DbException(std::string(kAdministratorsOnlyMessage));
            return gateway_->execute(
                "INSERT INTO users (username, password_hash, full_name, role_id, security_level, is_active, branch_id, "
                "allowed_warehouses, allowed_cost_centers, allowed_cash_boxes, max_discount) "
                "VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?)",
                {username, digest, fullName, input.roleId, input.securityLevel, input.active ? 1 : 0,
                 joinSortedIds(input.warehouses), joinSortedIds(input.costCenters), joinSortedIds(input.cashBoxes), cap});
        }
        const std::int64_t userId = *input.id;
        const Rows current = gateway_->query(
            "SELECT is_active, allowed_warehouses, allowed_cost_centers, allowed_cash_boxes FROM users WHERE id = ?",
            {userId});
        if (current.empty()) throw DbException(std::string(kNoSuchUserMessage));
        const bool wasAdmin = userHoldsAdminRole(userId);
        const bool wasActive = flagOf(current.front()["is_active"]);
        if ((wasAdmin || toAdminRole) && !actorIsAdmin()) throw DbException(std::string(kAdministratorsOnlyMessage));
        const bool leavesAdministration = wasAdmin && (!toAdminRole || !input.active);
        if (leavesAdministration && wasActive && otherActiveAdministrators(*gateway_, userId) == 0) {
            throw DbException(std::string(kLastAdministratorMessage));
        }
        const auto scopeValue = [&](const IdScope& scope, const char* column) -> Value {
            if (scope && scope->empty()) return current.front()[column];
            return joinSortedIds(scope);
        };
        gateway_->execute(
            "UPDATE users SET username = ?, full_name = ?, role_id = ?, security_level = ?, is_active = ?, "
            "allowed_warehouses = ?, allowed_cost_centers = ?, allowed_cash_boxes = ?, max_discount = ? WHERE id = ?",
            {username, fullName, input.roleId, input.securityLevel, input.active ? 1 : 0,
             scopeValue(input.warehouses, "allowed_warehouses"), scopeValue(input.costCenters, "allowed_cost_centers"),
             scopeValue(input.cashBoxes, "allowed_cash_boxes"), cap, userId});
        if (setsPassword) gateway_->execute("UPDATE users SET password_hash = ? WHERE id = ?", {digest, userId});
        // A stopped or demoted administrator must not get back in with a recovery code printed earlier.
        if (leavesAdministration) gateway_->execute("UPDATE users SET recovery_hash = NULL WHERE id = ?", {userId});
        return userId;
    });

    std::string details = "username " + username + ", role " + std::to_string(input.roleId) + ", active " +
                          (input.active ? "1" : "0");
    if (setsPassword && !isNew) details += ", password changed";
    audit(isNew ? "create" : "update", "users", id, std::move(details));
    return id;
}

std::vector<UserListRow> UserRoleService::listUsers() {
    const Rows rows = gateway_->query(
        "SELECT u.id, u.username, u.full_name, u.role_id, u.security_level, u.is_active, u.last_login, "
        "u.max_discount, u.allowed_warehouses, u.allowed_cost_centers, u.allowed_cash_boxes, r.name AS role_name "
        "FROM users u LEFT JOIN roles r ON r.id = u.role_id ORDER BY u.id");
    std::vector<UserListRow> users;
    users.reserve(rows.size());
    for (const Row& row : rows) {
        UserListRow user;
        user.id = valueToIntOrZero(row["id"]);
        user.username = row.text("username");
        user.fullName = row.text("full_name");
        user.roleId = optionalInt(row["role_id"]);
        if (!row["role_name"].isNull()) user.roleName = row.text("role_name");
        user.securityLevel = valueToIntOrZero(row["security_level"]);
        user.active = flagOf(row["is_active"]);
        if (!row["last_login"].isNull()) user.lastLogin = row.text("last_login");
        user.maxDiscount = valueToDoubleOrZero(row["max_discount"]);
        user.allowedWarehouses = row.text("allowed_warehouses");
        user.allowedCostCenters = row.text("allowed_cost_centers");
        user.allowedCashBoxes = row.text("allowed_cash_boxes");
        users.push_back(std::move(user));
    }
    return users;
}

double UserRoleService::userMaxDiscount(std::int64_t userId) {
    return queryDouble(*gateway_, "SELECT COALESCE(max_discount, 0) FROM users WHERE id = ?", {userId});
}

UserEditLists UserRoleService::loadUserEditLists() {
    const auto named = [&](std::string_view sql) {
        std::vector<NamedId> out;
        for (const Row& row : gateway_->query(sql)) out.push_back({valueToIntOrZero(row["id"]), row.text("name")});
        return out;
    };
    UserEditLists lists;
    lists.warehouses = named("SELECT id, name FROM warehouses ORDER BY code");
    lists.costCenters = named("SELECT id, name FROM cost_centers ORDER BY code");
    lists.cashBoxes = named(
        "SELECT id, name FROM accounts WHERE (code LIKE '131_%' OR code LIKE '132_%') AND is_active = 1 ORDER BY code");
    return lists;
}

std::set<std::string> UserRoleService::loadEffectivePermissions(bool isAdmin, std::optional<std::int64_t> roleId,
                                                                std::int64_t userId) {
    if (isAdmin) return std::set<std::string>(catalogue_.begin(), catalogue_.end());
    std::set<std::string> keys;
    if (roleId) keys = rolePermissionKeys(*roleId);
    for (const auto& [key, granted] : userPermissionExceptions(userId)) {
        if (granted) keys.insert(key);
        else keys.erase(key);
    }
    return keys;
}

}  // namespace tesvar
