#pragma once
// The two things the device remembers about company databases, in its preferences: the profile opened last
// (kavio.connection, read at every start) and the registered profiles (kavio.files). A data-server key never
// stays in the preferences: it goes to the device secret store under a name built from the address and the
// company.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "company/profiles/database_profile.h"
#include "core/files/preferences.h"

namespace tesvar {

class SecretStore;

inline constexpr const char* kCurrentConnectionKey = "kavio.connection";
inline constexpr const char* kDatabaseFilesKey = "kavio.files";

// Where a remote profile's key is kept in the secret store.
std::string connectionSecretKeyName(const std::string& baseUrl, const std::string& company);

class ProfileStore {
public:
    ProfileStore(DevicePreferences preferences, SecretStore& secrets);

    // The stored map of a profile; a remote key is written to the secret store and left out of the map
    // (also when the secret store cannot take it: the profile then needs its key again after a restart).
    nlohmann::ordered_json storedProfileMap(const DatabaseProfile& profile);
    // A remote profile without a key gets it back from the secret store; failures leave it unchanged.
    DatabaseProfile restoreProfileApiKey(const DatabaseProfile& profile);

    // None when nothing is stored or the stored text is not a JSON object. A key found in the clear is moved
    // into the secret store at once.
    std::optional<DatabaseProfile> loadCurrentConnection();
    // Writes kavio.connection, then registers the profile in the list.
    void rememberCurrentConnection(const DatabaseProfile& profile);
    std::vector<DatabaseProfile> loadDatabaseProfiles();
    // Replaces the entry of the same identity, or adds it, as the last one.
    void saveDatabaseProfile(const DatabaseProfile& profile);
    // Drops every entry of the profile's identity and writes the rest back in their order.
    void removeDatabaseProfile(const DatabaseProfile& profile);

private:
    DevicePreferences preferences_;
    SecretStore& secrets_;
};

// The store over this device's preferences and secret store.
ProfileStore deviceProfileStore();

}  // namespace tesvar
