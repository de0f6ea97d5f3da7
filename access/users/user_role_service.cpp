#include "access/users/user_role_service.h"

#include <utility>

#include "access/permissions/permission_catalogue.h"
#include "database/gateway/data_gateway.h"
#include "ui/errors/errors.h"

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

std::string trimmed(std::string_view text) {
    while (const auto n = whiteSpaceAt(text, false)) text.remove_prefix(n);
    while (const auto n = whiteSpaceAt(text, true)) text.remove_suffix(n);
    return std::string(text);
}

}  // namespace

UserRoleService::UserRoleService(std::shared_ptr<DataGateway> gateway)
    : UserRoleService(std::move(gateway), allPermissionKeys()) {}

UserRoleService::UserRoleService(std::shared_ptr<DataGateway> gateway, std::vector<std::string> catalogue)
    : gateway_(std::move(gateway)), catalogue_(std::move(catalogue)) {
    if (!gateway_) throw DbException(kNoDatabaseMessage);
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
    gateway_->transaction([&] {
        const auto role = findRole(roleId);
        if (!role) throw DbException(kNoSuchRole);
        if (role->isAdmin) throw DbException("دور مدير النظام يملك كل الصلاحيات — لا تُعدَّل");
        if (granted) {
            gateway_->execute("INSERT OR REPLACE INTO role_perms (role_id, perm, allowed) VALUES (?, ?, 1)", {roleId, key});
        } else {
            gateway_->execute("DELETE FROM role_perms WHERE role_id = ? AND perm = ?", {roleId, key});
        }
    });
}

std::string UserRoleService::checkRoleName(std::string_view name, std::optional<std::int64_t> excludeId) {
    std::string clean = trimmed(name);
    if (clean.empty()) throw DbException("اسم الدور مطلوب");
    const Rows taken = excludeId
                           ? gateway_->query("SELECT id FROM roles WHERE TRIM(name) = ? AND id <> ?", {clean, *excludeId})
                           : gateway_->query("SELECT id FROM roles WHERE TRIM(name) = ?", {clean});
    if (!taken.empty()) throw DbException("يوجد دور بهذا الاسم");
    return clean;
}

std::int64_t UserRoleService::createRole(std::string_view name, std::optional<std::int64_t> copyFromRoleId) {
    // One transaction: a refused copy leaves no half-made role behind.
    return gateway_->transaction([&] {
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
}

void UserRoleService::renameRole(std::int64_t roleId, std::string_view newName) {
    gateway_->transaction([&] {
        if (!findRole(roleId)) throw DbException(kNoSuchRole);
        const std::string clean = checkRoleName(newName, roleId);
        gateway_->execute("UPDATE roles SET name = ? WHERE id = ?", {clean, roleId});
    });
}

std::int64_t UserRoleService::moveRoleUsers(std::int64_t fromRoleId, std::int64_t toRoleId) {
    if (fromRoleId == toRoleId) return 0;
    return gateway_->transaction([&] {
        if (!findRole(toRoleId)) throw DbException("الدور المنقول إليه غير موجود");
        return gateway_->execute("UPDATE users SET role_id = ? WHERE role_id = ?", {toRoleId, fromRoleId});
    });
}

void UserRoleService::deleteRole(std::int64_t roleId) {
    gateway_->transaction([&] {
        const auto role = findRole(roleId);
        if (!role) throw DbException(kNoSuchRole);
        if (role->isAdmin) throw DbException("لا يُحذف دور مدير النظام");
        if (role->userCount > 0) {
            throw DbException("الدور مُسنَد إلى " + std::to_string(role->userCount) +
                              " مستخدماً — انقلهم إلى دور آخر أولاً");
        }
        gateway_->batch({SqlStatement("DELETE FROM role_perms WHERE role_id = ?", {roleId}),
                         SqlStatement("DELETE FROM roles WHERE id = ?", {roleId})});
    });
}

void UserRoleService::setUserPermission(std::int64_t userId, std::string_view key, UserPermissionChoice choice) {
    if (choice == UserPermissionChoice::followRole) {
        gateway_->execute("DELETE FROM user_perms WHERE user_id = ? AND perm = ?", {userId, key});
        return;
    }
    gateway_->execute("INSERT OR REPLACE INTO user_perms (user_id, perm, allowed) VALUES (?, ?, ?)",
                      {userId, key, choice == UserPermissionChoice::grant ? 1 : 0});
}

void UserRoleService::clearUserExceptions(std::int64_t userId) {
    gateway_->execute("DELETE FROM user_perms WHERE user_id = ?", {userId});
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
