/*
 * Checks a user name and password and turns a matching users row into the session's user. signIn
 * first counts the attempt under the name's settings key, then reads the row, tests the account
 * and the password, settles a required password change or an old digest, and builds the
 * SignedInUser with its permissions and scopes. The session is written near the end, so an earlier
 * refusal or database error leaves it as it was.
 */
#include "access/auth/sign_in.h"

#include <memory>

#include "access/auth/internal/auth_support.h"
#include "access/auth/password_digest.h"
#include "access/auth/password_rule.h"
#include "database/schema/permission_catalogue.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/log/program_log.h"

namespace tesvar {

using namespace auth_internal;

// Expects the name already trimmed, as signIn passes it; otherwise " ali" and "ali" would be
// counted under two separate keys.
std::string signInFailureKey(std::string_view trimmedUserName) {
    return "auth.signin_fails:" + std::string(trimmedUserName);
}

std::set<std::string> loadEffectivePermissions(DataGateway& gateway, bool isAdmin, std::int64_t roleId,
                                               std::int64_t userId) {
    if (isAdmin) {
        const auto& all = allPermissionKeys();
        return {all.begin(), all.end()};
    }
    std::set<std::string> keys;
    for (const auto& row : gateway.query("SELECT perm FROM role_perms WHERE role_id = ? AND allowed = 1", {roleId})) {
        keys.insert(row.text("perm"));
    }
    // The user's exceptions must run after the role's grants, because they override them: a role
    // granting {a, b} with exceptions b = 0 and c = 1 ends as {a, c}.
    for (const auto& row : gateway.query("SELECT perm, allowed FROM user_perms WHERE user_id = ?", {userId})) {
        if (looseBool(row["allowed"])) {
            keys.insert(row.text("perm"));
        } else {
            keys.erase(row.text("perm"));
        }
    }
    return keys;
}

SignInService::SignInService(DataGateway* gateway, UserSession& session, Options options)
    : gateway_(gateway), session_(session), options_(std::move(options)) {}

// signIn reads this once, so the lock test, the failure count and last_login all use the same
// moment.
std::chrono::system_clock::time_point SignInService::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

void SignInService::audit(std::string_view action, std::optional<std::int64_t> entityId, std::string_view details,
                          std::optional<std::int64_t> userId) const {
    if (!options_.audit) return;
    try {
        options_.audit(action, "users", entityId, details, userId);
    } catch (...) {
        // An audit row that cannot be written never stops a sign-in.
    }
}

std::optional<std::string> SignInService::signIn(std::string_view userName, std::string_view password,
                                                 std::optional<std::string_view> newPassword) {
    if (!gateway_) return std::string(kNoDatabaseMessage);
    DataGateway& db = *gateway_;
    const std::string name = trim(userName);
    const std::string failKey = signInFailureKey(name);
    const auto at = now();

    // The attempt is counted before the password is checked, in one transaction with the lock test, so parallel
    // attempts from several devices cannot all slip under the limit; a successful sign-in removes the count.
    const auto locked = db.transaction([&]() -> std::optional<std::int64_t> {
        const FailureCounter counter = readFailureCounter(db, failKey);
        // A locked name returns before the write, so trying again during the lockout neither
        // raises the count nor prolongs the lock.
        if (const auto minutes = lockoutMinutesLeft(counter, at)) return minutes;
        writeFailureCounter(db, failKey, nextFailure(counter, at));
        return std::nullopt;
    });
    if (locked) {
        // No user id is given here, because the users row has not been read yet.
        audit("login_failed", std::nullopt, name, std::nullopt);
        return lockoutMessage(*locked);
    }

    // The LEFT JOIN keeps a user without a role; role_name and is_admin are then NULL.
    const Rows rows = db.query(
        "SELECT u.*, r.name AS role_name, r.is_admin FROM users u LEFT JOIN roles r ON r.id = u.role_id "
        "WHERE u.username = ?",
        {name});
    const auto refuse = [&](std::string_view message, std::optional<std::int64_t> userId) {
        audit("login_failed", userId, name, std::nullopt);
        return std::optional<std::string>(std::string(message));
    };
    if (rows.empty()) return refuse(kUnknownUserMessage, std::nullopt);
    const Row& row = rows.front();
    const std::int64_t userId = looseInt(row["id"]);
    if (!looseBool(row["is_active"])) return refuse(kStoppedAccountMessage, userId);
    // Kept for the updates below, which compare it with the row again to notice a password changed
    // since this read.
    const std::string stored = row.text("password_hash");
    if (!verifyPassword(stored, password)) return refuse(kWrongPasswordMessage, userId);

    // Removed as soon as the password proves right, before the change step, so being asked for a
    // new password does not count as a failure when the sign-in is repeated.
    deleteSetting(db, failKey);
    if (looseBool(row["must_change_pwd"])) {
        if (!newPassword) return std::string(kPasswordChangeNeededMessage);
        if (!passwordLongEnough(*newPassword)) return std::string(kPasswordTooShortMessage);
        // Only over the password just checked: a password set meanwhile elsewhere is not overwritten.
        const std::int64_t changed = db.execute(
            "UPDATE users SET password_hash = ?, must_change_pwd = 0 WHERE id = ? AND password_hash = ? AND must_change_pwd = 1",
            {passwordDigest(*newPassword), userId, stored});
        // Zero rows means the digest or the mark changed after the row was read, so the password
        // checked above may no longer be the current one.
        if (changed != 1) return refuse(kWrongPasswordMessage, userId);
        audit("password_changed", userId, {}, userId);
    } else if (passwordNeedsRehash(stored)) {
        try {
            // Only when the row still holds the digest just checked: a password changed meanwhile stays.
            db.execute("UPDATE users SET password_hash = ? WHERE id = ? AND password_hash = ?",
                       {passwordDigest(password), userId, stored});
        } catch (const std::exception&) {
            // The old digest keeps working; the rewrite is tried again at the next sign-in.
            logWarning("could not rewrite the password digest of user " + std::to_string(userId));
        }
    }

    // Filled completely before it is handed over, since the session shares it as const. The order
    // matters: permissions need isAdmin, and the scopes need both branchId and isAdmin.
    auto user = std::make_shared<SignedInUser>();
    user->id = userId;
    user->username = row.text("username");
    user->fullName = row.text("full_name");
    user->roleName = row.text("role_name");
    user->isAdmin = looseBool(row["is_admin"]);
    user->securityLevel = looseInt(row["security_level"]);
    user->permissions = loadEffectivePermissions(db, user->isAdmin, looseInt(row["role_id"]), userId);
    if (!row["branch_id"].isNull()) user->branchId = looseInt(row["branch_id"]);
    user->maxDiscount = looseReal(row["max_discount"]);
    user->scopes = makeUserScopes(user->branchId, row.text("allowed_cash_boxes"), row.text("allowed_cost_centers"),
                                  user->isAdmin, row.text("allowed_warehouses"));

    // Written before the session changes: if this update throws, the previous user, or none, is
    // still in place.
    db.execute("UPDATE users SET last_login = ? WHERE id = ?", {localIsoTimestamp(at), userId});
    // The pointer is moved away here, so the audit call below uses the separate userId.
    session_.setUser(std::move(user));
    audit("login", userId, {}, userId);
    return std::nullopt;
}

}  // namespace tesvar
