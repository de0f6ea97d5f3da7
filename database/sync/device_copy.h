#pragma once
// The files of a device copy: the whole company database of the data server kept on this device, so that
// fresh reads are answered here and work can go on without the server.
//
// Folder: "branch" in the application folder (mode 0700); the first time it is asked for (per application
// folder, in one process) everything under the earlier folder "branch" in the documents folder is moved in.
// Files, each mode 0600: "<company>-<device code>.db" (the copy), ".base.db" (the offline baseline),
// ".tmp" (a snapshot being checked and caught up) and SQLite's "-wal", "-shm" and "-journal" beside it.
//
// A snapshot is outside input: before it is used its header, `PRAGMA quick_check` and schema version are
// checked, and it is only ever opened with SQLite's defensive settings. A copy that holds offline work is
// never replaced, also when that cannot be read from it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"

namespace tesvar {

inline constexpr const char* kOfflineMarkerKey = "branch.offline_since";

// The branch folder, created when missing; the move from the earlier folder runs once per application
// folder and its failures are ignored. Fails (std::system_error) when the folder cannot be made.
std::filesystem::path branchCopyFolder();

// The company text as a file name: "/", "\\", NUL and a leading "." become "_"; an empty text is
// "company". Any other name is kept exactly.
std::string copyFileCompany(std::string_view company);

// folder / "<company>-<device code><suffix>", or none when that name would not be a file directly inside
// the folder.
std::optional<std::filesystem::path> deviceCopyFile(const std::filesystem::path& folder, std::string_view company,
                                                    std::string_view deviceCode, std::string_view suffix);

// Whether sync_meta holds the offline marker; false when the database has no sync_meta table. Failures of
// the query reach the caller.
bool hasOfflineMarker(DataGateway& db);

// Whether the copy file may still hold offline work: a baseline beside it, or the marker in the file itself
// read on a read-only connection of its own; also true when that cannot be told (a file that cannot be
// opened or read). A missing file holds none.
bool offlineWorkMayBePending(const std::filesystem::path& copy);

// The tables virtual tables keep their own data in (a full-text index's segments, sizes and settings).
// They are rebuilt from the tables they index, never captured or replayed.
std::vector<std::string> virtualShadowTables(DataGateway& db);

// The name of an offline capture trigger ("_c_" and a plain identifier), safe to write into a statement.
bool isCaptureTriggerName(std::string_view name);

// The tables of the text indexes this database keeps for itself: the shadow tables above and the lists of
// rows each index has yet to take in (textIndexPendingTables), those the file holds.
std::vector<std::string> textIndexOwnTables(DataGateway& db);

// A copy made by an earlier version may capture changes of those tables: its triggers on them and the
// changes they recorded are removed, in one batch, so that the index can be rebuilt offline and the offline
// work replays without them (the server keeps its own index and its own list). True when there was
// something to remove.
bool mendTextIndexCapture(DataGateway& copy);

// Every user table with a primary key and its key columns in key order; tables whose names begin with "_",
// the bookkeeping tables, the text indexes' own tables and names that are not plain identifiers are left out.
std::vector<std::pair<std::string, std::vector<std::string>>> keyedTables(DataGateway& db);

// The settings every connection to a file from outside gets: defensive mode, untrusted schema, cell size
// checks. For LocalDatabase::Options::onConnect.
void applyUntrustedFileSettings(sqlite3* db);

// Opens a snapshot file on a connection of its own with the untrusted settings, after checking it: a whole
// SQLite database whose quick check passes and whose schema version is not above `newestSchema`. Fails
// with DbException and closes it otherwise. Makes sure the copy has its sync_meta table.
std::shared_ptr<LocalDatabase> openCheckedSnapshot(const std::filesystem::path& file, int newestSchema);

// Puts `fresh` in the place of `copy`: the old copy's -wal, -shm and -journal files are removed, `fresh`
// is renamed over `copy` (one step, so a crash leaves the old copy or the new one, never none) and the
// folder is flushed. The old copy must be closed.
void swapInCopyFile(const std::filesystem::path& fresh, const std::filesystem::path& copy);

// Removes a file and its -wal, -shm and -journal files, where they exist.
void removeDatabaseFiles(const std::filesystem::path& file) noexcept;

}  // namespace tesvar
