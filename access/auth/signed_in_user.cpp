/*
 * Swaps and reads one shared pointer under a mutex; scopes() works on its own copy, so a sign-out
 * meanwhile cannot pull the user away.
 */
#include "access/auth/signed_in_user.h"

namespace tesvar {

std::shared_ptr<const SignedInUser> UserSession::user() const {
    std::lock_guard lock(mutex_);
    return user_;
}

DataScopes UserSession::scopes() const {
    const auto current = user();
    return current ? current->scopes : DataScopes{};
}

void UserSession::setUser(std::shared_ptr<const SignedInUser> user) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
}

void UserSession::clear() { setUser(nullptr); }

}  // namespace tesvar
