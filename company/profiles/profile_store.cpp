/*
 * Stores the current connection and the registered profiles as JSON text in the preferences, with
 * remote keys held in the secret store. A load parses the text, expands a connection link and then
 * fetches the key; a save passes every profile through storedProfileMap, which takes the key out
 * again. Loading can therefore write too, when a stored entry still shows its key. Changes to the
 * list read it whole and write it back under one mutex for the process.
 */
#include "company/profiles/profile_store.h"

#include <nlohmann/json.hpp>

#include <mutex>

#include "database/gateway/connection_link.h"
#include "core/files/preferences.h"
#include "core/secrets/secret_store.h"

namespace tesvar {
namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> parsed(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // With exceptions turned off, broken text gives a discarded value, so the callers see it as
    // nothing stored.
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// A stored address that holds a whole connection link carries its key in the clear as well.
bool storedProfileHasLinkWithKey(const Json& map) {
    // The contains tests must come first: operator[] on a const JSON object is undefined for a
    // missing member.
    if (!map.is_object() || !map.contains("mode") || map["mode"] != "remote") return false;
    if (!map.contains("baseUrl") || !map["baseUrl"].is_string()) return false;
    return parseConnectionLink(map["baseUrl"].get<std::string>()).has_value();
}

bool needsRewrite(const Json& map) { return storedProfileHasPlainApiKey(map) || storedProfileHasLinkWithKey(map); }

// kavio.files is read, changed and written back; two threads saving at once must not lose an entry.
std::mutex& listMutex() {
    // One mutex for all stores, because deviceProfileStore() makes a new one at each call and a
    // member mutex would not guard between them. It is not recursive: loadDatabaseProfiles runs
    // while it is held and so must not lock it.
    static std::mutex m;
    return m;
}

}  // namespace

std::string connectionSecretKeyName(const std::string& baseUrl, const std::string& company) {
    return secretKeyName("conn", baseUrl, company);
}

DatabaseProfile expandProfileLink(const DatabaseProfile& profile) {
    if (profile.mode != DbMode::remote) return profile;
    auto link = parseConnectionLink(profile.baseUrl);
    if (!link) return profile;
    return profile.copyWith({.baseUrl = link->url, .apiKey = link->apiKey, .company = link->company});
}

// The link has to be expanded before the key is looked up or identities are compared, since both
// use the address and the company.
DatabaseProfile readStoredDatabaseProfile(const Json& map) { return expandProfileLink(databaseProfileFromMap(map)); }

ProfileStore::ProfileStore(DevicePreferences preferences, SecretStore& secrets)
    : preferences_(std::move(preferences)), secrets_(secrets) {}

Json ProfileStore::storedProfileMap(const DatabaseProfile& profile) {
    Json map = databaseProfileToMap(profile);
    // An empty key is not written, so a profile whose key could not be read back does not
    // overwrite the stored one with nothing.
    if (profile.mode == DbMode::remote && !profile.apiKey.empty()) {
        try {
            secrets_.writeSecret(connectionSecretKeyName(profile.baseUrl, profile.company), profile.apiKey);
        } catch (...) {
            // The key stays out of the preferences all the same.
        }
        // The member stays, but empty, which is the state restoreProfileApiKey looks for after the
        // next load.
        map["apiKey"] = "";
    }
    return map;
}

DatabaseProfile ProfileStore::restoreProfileApiKey(const DatabaseProfile& profile) {
    // A key already in the profile, for example one just taken from a link, wins over the stored
    // one.
    if (profile.mode != DbMode::remote || !profile.apiKey.empty() || profile.baseUrl.empty()) return profile;
    try {
        auto key = secrets_.readSecret(connectionSecretKeyName(profile.baseUrl, profile.company));
        if (key && !key->empty()) return profile.copyWith({.apiKey = *key});
    } catch (...) {
    }
    return profile;
}

std::optional<DatabaseProfile> ProfileStore::loadCurrentConnection() {
    auto map = parsed(preferences_.text(kCurrentConnectionKey));
    if (!map || !map->is_object()) return std::nullopt;
    DatabaseProfile profile = restoreProfileApiKey(readStoredDatabaseProfile(*map));
    // The test looks at the stored map, not the profile: the profile holds its key in memory by
    // now wherever it came from.
    if (needsRewrite(*map)) preferences_.setText(kCurrentConnectionKey, storedProfileMap(profile).dump());
    return profile;
}

void ProfileStore::rememberCurrentConnection(const DatabaseProfile& profile) {
    preferences_.setText(kCurrentConnectionKey, storedProfileMap(profile).dump());
    // For a file profile with no list stored yet, the load inside this call falls back to the
    // connection just written. The identity match drops that copy, so the profile is registered
    // once.
    saveDatabaseProfile(profile);
}

std::vector<DatabaseProfile> ProfileStore::loadDatabaseProfiles() {
    const auto text = preferences_.text(kDatabaseFilesKey);
    // A list emptied by removals is stored as "[]", which is not empty text, so taking off the
    // last entry does not bring the current connection back through this fallback.
    if (!text || text->empty()) {
        if (auto current = loadCurrentConnection()) return {*current};
        return {};
    }
    auto list = parsed(text);
    if (!list || !list->is_array()) return {};
    std::vector<DatabaseProfile> profiles;
    bool rewrite = false;
    for (const Json& entry : *list) {
        if (!entry.is_object()) return {};
        profiles.push_back(restoreProfileApiKey(readStoredDatabaseProfile(entry)));
        // Collected over the loop so that the list is written once, however many entries need it.
        rewrite = rewrite || needsRewrite(entry);
    }
    if (rewrite) {
        Json out = Json::array();
        for (const DatabaseProfile& p : profiles) out.push_back(storedProfileMap(p));
        preferences_.setText(kDatabaseFilesKey, out.dump());
    }
    return profiles;
}

void ProfileStore::saveDatabaseProfile(const DatabaseProfile& profile) {
    std::lock_guard lock(listMutex());
    std::vector<DatabaseProfile> profiles = loadDatabaseProfiles();
    // The identity of a file is its path: saving it under a new title replaces the entry, while a
    // new path adds another beside the old one.
    std::erase_if(profiles, [&](const DatabaseProfile& p) { return p.identity() == profile.identity(); });
    profiles.push_back(profile);
    Json out = Json::array();
    for (const DatabaseProfile& p : profiles) out.push_back(storedProfileMap(p));
    preferences_.setText(kDatabaseFilesKey, out.dump());
}

void ProfileStore::removeDatabaseProfile(const DatabaseProfile& profile) {
    std::lock_guard lock(listMutex());
    std::vector<DatabaseProfile> profiles = loadDatabaseProfiles();
    std::erase_if(profiles, [&](const DatabaseProfile& p) { return p.identity() == profile.identity(); });
    Json out = Json::array();
    // The load put the remote keys back into these profiles, so they must pass through
    // storedProfileMap again and not be dumped directly.
    for (const DatabaseProfile& p : profiles) out.push_back(storedProfileMap(p));
    preferences_.setText(kDatabaseFilesKey, out.dump());
}

ProfileStore deviceProfileStore() { return ProfileStore(devicePreferences(), deviceSecretStore()); }

}  // namespace tesvar
