#pragma once
// One registered company database (a company, or one fiscal year of it) and how it is reached: a file on this
// computer, a file in a shared network folder, or a company on the data server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tesvar {

enum class DbMode { local, shared, remote };

std::string_view dbModeName(DbMode mode);

// Immutable: a change makes a new record (copyWith).
struct DatabaseProfile {
    DbMode mode = DbMode::local;
    std::string path;       // local, shared
    std::string baseUrl;    // remote
    std::string apiKey;     // remote; held in memory, stored only in the device secret store
    std::string company;    // remote
    bool offlineFirst = true;
    std::string mirrorPath;  // the older branch link's mirror file, empty otherwise
    std::string title;
    std::int64_t year = 0;

    // remote: baseUrl|company; otherwise the path. Two profiles with one identity are one list entry.
    std::string identity() const;
    // local and shared need a path, remote an address.
    bool isComplete() const;

    struct Changes {
        std::optional<std::int64_t> year;
        std::optional<std::string> title, path, baseUrl, apiKey, company;
    };
    // mode, offlineFirst and mirrorPath are always kept.
    DatabaseProfile copyWith(const Changes& changes) const;

    bool operator==(const DatabaseProfile&) const = default;
};

// The stored map of a profile (its JSON object), in the stored member order.
nlohmann::ordered_json databaseProfileToMap(const DatabaseProfile& profile);
// Reads a stored map loosely: missing texts are empty, "year" is truncated, an unknown "mode" is local and
// "offlineFirst" is true unless it is exactly false.
DatabaseProfile databaseProfileFromMap(const nlohmann::ordered_json& map);
// A remote profile whose address is a whole connection link takes the link's address, key and company.
DatabaseProfile expandProfileLink(const DatabaseProfile& profile);
DatabaseProfile readStoredDatabaseProfile(const nlohmann::ordered_json& map);
// A map written by an older version that still holds a remote key in the clear.
bool storedProfileHasPlainApiKey(const nlohmann::ordered_json& map);

// The file name without its folder and without a final ".db" (any letter case); empty for remote.
std::string profileFileBaseName(const DatabaseProfile& profile);
// The first four-digit number starting with "20" that no other digit touches; 0 when there is none.
int yearInText(std::string_view text);
std::int64_t profileYear(const DatabaseProfile& profile);
// The title shown for a profile in lists and headers.
std::string connectionProfileTitle(const DatabaseProfile& profile);

}  // namespace tesvar
