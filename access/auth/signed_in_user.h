#pragma once
// The signed-in user and the session that holds it. The user is an immutable snapshot: a sign-in builds a new
// one and swaps it in, so a worker that took the user keeps a consistent view while another sign-in happens.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "access/permissions/data_scopes.h"

namespace tesvar {

struct SignedInUser {
    std::int64_t id = 0;
    std::string username;                    // the login name as stored
    std::string fullName;                    // "" when the column is NULL
    std::string roleName;                    // "" when the user has no role
    bool isAdmin = false;                    // from the role; an administrator passes every check, has no scopes
    std::int64_t securityLevel = 0;          // highest security level of catalogue entries the user may see
    std::set<std::string> permissions;       // the effective permission keys
    std::optional<std::int64_t> branchId;    // the user's own branch (users.branch_id), none when NULL
    double maxDiscount = 0;                  // highest discount percentage; 0 means no ceiling
    DataScopes scopes;                       // warehouses, cost centres, cash boxes and the session branch
};

// Holds the signed-in user of one application. Safe to use from several threads.
class UserSession {
public:
    // The signed-in user, or nullptr when nobody is signed in.
    std::shared_ptr<const SignedInUser> user() const;
    // The data scopes of the signed-in user; unrestricted (all none) when nobody is signed in, as the services
    // run before sign-in (company creation, upgrades) need.
    DataScopes scopes() const;
    void setUser(std::shared_ptr<const SignedInUser> user);
    // Sign-out and closing the company: no user, no scopes.
    void clear();

private:
    mutable std::mutex mutex_;  // guards user_
    std::shared_ptr<const SignedInUser> user_;
};

}  // namespace tesvar
