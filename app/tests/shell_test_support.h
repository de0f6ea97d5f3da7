/*
 * Builds the fixed users and the settings-based contexts that shell tests start from, with users
 * shared as pointers to const so that a test cannot alter one through them.
 */
#pragma once
// Small helpers the shell tests share: users and session contexts.

#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "access/auth/signed_in_user.h"
#include "app/shell/shell_context.h"

namespace tesvar::shelltest {

// Permissions stay empty: access rests on isAdmin alone.
inline std::shared_ptr<const SignedInUser> adminUser() {
    auto u = std::make_shared<SignedInUser>();
    u->id = 1;
    u->username = "admin";
    u->fullName = "مدير النظام";
    u->roleName = "مدير";
    u->isAdmin = true;
    return u;
}

// fullName is left empty. An empty list gives a user with no permissions.
inline std::shared_ptr<const SignedInUser> userWith(std::initializer_list<const char*> keys) {
    auto u = std::make_shared<SignedInUser>();
    u->id = 2;
    u->username = "clerk";
    u->roleName = "محاسب";
    for (const char* k : keys) u->permissions.insert(k);
    return u;
}

// Every module is on unless the settings switch it off.
inline ShellContext contextFor(std::shared_ptr<const SignedInUser> user,
                               std::initializer_list<const char*> modulesOff = {},
                               std::map<std::string, std::string> settings = {}) {
    // Overwrites an entry of the same name in settings: "hotel" sets "module.hotel.enabled" to
    // "0".
    for (const char* m : modulesOff) settings[std::string("module.") + m + ".enabled"] = "0";
    return ShellContext(std::move(settings), std::move(user));
}

}  // namespace tesvar::shelltest
