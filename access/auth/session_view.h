#pragma once
// What the screens know of the running session: the settings store (with the open company's gateway and this
// device's code) and the signed-in user. The application state implements it; every area's screen
// registration and the helpers those share take it, so no area below the application needs the application.

#include <cstdint>
#include <memory>
#include <optional>

#include "access/auth/signed_in_user.h"

namespace tesvar {

class SettingsStore;

class SessionView {
public:
    virtual SettingsStore& settingsStore() = 0;
    // The signed-in user; nullptr before sign-in and after sign-out.
    virtual std::shared_ptr<const SignedInUser> user() const = 0;

protected:
    ~SessionView() = default;
};

// The signed-in user's id, or none while nobody is signed in.
inline std::optional<std::int64_t> signedInUserId(const SessionView& session) {
    const auto user = session.user();
    return user ? std::optional<std::int64_t>(user->id) : std::nullopt;
}

}  // namespace tesvar
