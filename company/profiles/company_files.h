#pragma once
// The rules of a company's database files on this device: the files found beside the registered ones, a
// file registered by hand, taking an entry off the list, and the names of a new year's or branch's file. The
// paths use this system's separator.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "company/profiles/database_profile.h"

namespace tesvar {

class ProfileStore;

// A database file found in a folder and not registered: local, titled by its name less the last three
// characters, its year the first stand-alone 20xx of that title (else 0), offline-first.
DatabaseProfile discoveredCompanyFile(const std::filesystem::path& file);

// The folder of a profile's file; empty for a remote profile or one without a path.
std::string profileFolder(const DatabaseProfile& profile);

// The files found in the given folders and in the folder of every registered local or shared profile (each
// folder once, not descending, following links): names ending in ".db" in any letter case, not registered
// under that exact path, not a device copy ("-mirror" before ".db"). Sorted by title. A folder that does not
// exist or cannot be listed is skipped.
std::vector<DatabaseProfile> scanFolderForDatabases(const std::vector<std::string>& folders,
                                                    const std::vector<DatabaseProfile>& registered);

// A file registered by hand: local, the title and path as given, the year the text as an integer (else
// the current year), offline-first.
DatabaseProfile addedCompanyFile(const std::string& title, const std::string& yearText, const std::string& path,
                                 std::int64_t currentYear);

// Takes every entry of the profile's identity off kavio.files; the database file and kavio.connection stay.
void removeCompanyFile(ProfileStore& store, const DatabaseProfile& profile);

// The file of a fiscal year beside the open one: safeFileName of the company name (default "منشأتي"), a
// blank and the year, ".db".
std::string yearFilePath(const std::string& folder, const std::string& companyName, std::int64_t year);

// A path in the folder for the name that names no file yet: safeFileName of the name and ".db", else "-2",
// "-3" … "-500" before ".db"; when all are taken the one with 500 (which a creation then refuses).
std::string uniqueDatabasePath(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists = {});

}  // namespace tesvar
