#include "database/sync/device_copy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <system_error>

#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/files/folder_move.h"
#include "database/schema/text_indexes.h"
#include "database/sync/feed_pull.h"
#include "database/sync/sql_classifier.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBadSnapshot = "نسخةُ القاعدة التي وصلت من الخادم تالفة أو غير صالحة";
constexpr const char* kNewerSnapshot = "نسخةُ القاعدة التي وصلت من الخادم أحدث من هذا البرنامج — حدّث البرنامج";

void makePrivate(const fs::path& folder) {
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
}

}  // namespace

fs::path branchCopyFolder() {
    static std::mutex mutex;
    static std::map<fs::path, fs::path> done;  // per application folder: tests point it elsewhere each time
    const fs::path app = appSupportFolder();
    std::lock_guard lock(mutex);
    const fs::path folder = app / "branch";
    createFolders(folder, 0700);
    makePrivate(folder);
    if (done.emplace(app, folder).second) {
        try {
            moveFolderContents(appDocumentsFolder() / "branch", folder);
        } catch (const std::exception&) {
            // What could not be moved stays where it was; the new folder is used from now on either way.
        }
    }
    return folder;
}

std::string copyFileCompany(std::string_view company) {
    if (company.empty()) return "company";
    std::string out(company);
    for (char& c : out)
        if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (out.front() == '.') out.front() = '_';
    return out;
}

std::optional<fs::path> deviceCopyFile(const fs::path& folder, std::string_view company, std::string_view deviceCode,
                                       std::string_view suffix) {
    std::string name = copyFileCompany(company) + "-";
    for (char c : deviceCode) name.push_back(c == '/' || c == '\\' || c == '\0' ? '_' : c);
    name.append(suffix);
    const fs::path file = folder / name;
    // The name must stay one entry directly inside the folder, whatever the texts held.
    if (file.filename() != fs::path(name) || file.parent_path() != folder || name == "." || name == ".." ||
        name.size() > 255)
        return std::nullopt;
    return file;
}

bool hasOfflineMarker(DataGateway& db) {
    if (db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sync_meta'").empty()) return false;
    return !db.query("SELECT 1 FROM sync_meta WHERE k = ?", {kOfflineMarkerKey}).empty();
}

bool offlineWorkMayBePending(const fs::path& copy) {
    // A name that cannot even be looked at may hide work as well as any.
    auto present = [](const fs::path& p) {
        std::error_code ec;
        const auto type = fs::symlink_status(p, ec).type();
        return type != fs::file_type::not_found;
    };
    if (present(fs::path(copy.string() + ".base.db"))) return true;
    if (!present(copy)) return false;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    struct Close {
        sqlite3* d;
        ~Close() { sqlite3_close_v2(d); }
    } close{db};
    if (rc != SQLITE_OK) return true;
    applyUntrustedFileSettings(db);
    sqlite3_busy_timeout(db, 8000);
    auto step = [&](const char* sql, bool bindKey) -> int {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return -1;
        }
        if (bindKey) sqlite3_bind_text(st, 1, kOfflineMarkerKey, -1, SQLITE_STATIC);
        const int r = sqlite3_step(st);
        sqlite3_finalize(st);
        return r == SQLITE_ROW ? 1 : r == SQLITE_DONE ? 0 : -1;
    };
    const int table = step("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sync_meta'", false);
    if (table < 0) return true;
    if (table == 0) return false;
    return step("SELECT 1 FROM sync_meta WHERE k = ?", true) != 0;
}

// The tables a virtual table keeps its own data in (a text index's segments, sizes and settings): SQLite
// names them itself, and the names of the text index's kind are also matched by their endings, for a
// file whose module this build does not know.
constexpr const char* kShadowTablesSql =
    "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'shadow' "
    "UNION SELECT t.name FROM sqlite_master t, sqlite_master v WHERE t.type = 'table' AND v.type = 'table' "
    "AND v.sql LIKE 'CREATE VIRTUAL TABLE%' AND t.name IN (v.name || '_data', v.name || '_idx', v.name || '_content', "
    "v.name || '_docsize', v.name || '_config', v.name || '_segments', v.name || '_segdir', v.name || '_stat', "
    "v.name || '_node', v.name || '_rowid', v.name || '_parent')";

std::vector<std::string> virtualShadowTables(DataGateway& db) {
    std::vector<std::string> out;
    for (const Row& r : db.query(kShadowTablesSql)) out.push_back(r.text("name"));
    return out;
}

bool isCaptureTriggerName(std::string_view name) {
    // "_c_" and a plain identifier: the leading "_" keeps them apart from the schema's own triggers, and
    // is why the identifier check alone would refuse them.
    return name.size() > 3 && name.substr(0, 3) == "_c_" && SqlClassifier::isSafeIdentifier(name.substr(1));
}

std::vector<std::string> textIndexOwnTables(DataGateway& db) {
    std::vector<std::string> out = virtualShadowTables(db);
    for (const std::string& table : textIndexPendingTables())
        if (!db.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {table}).empty()) out.push_back(table);
    return out;
}

bool mendTextIndexCapture(DataGateway& copy) {
    const std::vector<std::string> own = textIndexOwnTables(copy);
    if (own.empty()) return false;
    std::vector<SqlStatement> statements;
    for (const std::string& table : own) {
        for (const Row& r : copy.query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ? "
                                       "AND name LIKE '\\_c\\_%' ESCAPE '\\'",
                                       {table})) {
            const std::string name = r.text("name");
            if (isCaptureTriggerName(name)) statements.push_back({"DROP TRIGGER IF EXISTS " + name});
        }
    }
    const bool changes = !copy.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_changes'").empty();
    bool captured = false;
    if (changes)
        for (const std::string& table : own)
            captured |= !copy.query("SELECT 1 FROM _changes WHERE tbl = ? LIMIT 1", {table}).empty();
    if (statements.empty() && !captured) return false;
    if (changes)
        for (const std::string& table : own) statements.push_back({"DELETE FROM _changes WHERE tbl = ?", {table}});
    copy.batch(statements);
    return true;
}

std::vector<std::pair<std::string, std::vector<std::string>>> keyedTables(DataGateway& db) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    const Rows tables = db.query(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT LIKE '\\_%' "
        "ESCAPE '\\' AND name NOT IN ('sync_queue', 'sync_conflicts', 'sync_meta', 'app_meta') "
        "AND name NOT IN (" + std::string(kShadowTablesSql) + ")");
    for (const Row& t : tables) {
        const std::string name = t.text("name");
        if (isTextIndexPendingTable(name)) continue;
        // The name comes from the file, so it is bound, never written into the statement.
        if (!SqlClassifier::isSafeIdentifier(name)) continue;
        const Rows columns = db.query("SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {name});
        if (columns.empty()) continue;
        std::vector<std::string> keys;
        for (const Row& c : columns) keys.push_back(c.text("name"));
        out.emplace_back(name, std::move(keys));
    }
    return out;
}

void applyUntrustedFileSettings(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA trusted_schema = OFF; PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
}

std::shared_ptr<LocalDatabase> openCheckedSnapshot(const fs::path& file, int newestSchema) {
    {
        // The header first: nothing that is not an SQLite file is ever handed to SQLite.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        char head[16] = {0};
        const ssize_t n = fd >= 0 ? ::read(fd, head, sizeof head) : -1;
        if (fd >= 0) ::close(fd);
        if (n != 16 || std::string_view(head, 16) != std::string_view("SQLite format 3\0", 16))
            throw DbException(kBadSnapshot, std::string("not an SQLite database"));
    }
    auto db = std::make_shared<LocalDatabase>(
        file.string(), LocalDatabase::Options{.separateConnection = true, .onConnect = applyUntrustedFileSettings});
    try {
        db->open();
        const Rows check = db->query("PRAGMA quick_check");
        if (check.size() != 1 || check.front().size() != 1 || check.front()[std::size_t{0}].toText() != "ok") {
            throw DbException(kBadSnapshot, "quick_check: " + (check.empty() ? std::string() : check.front()[std::size_t{0}].toText()));
        }
        const auto version = localSchemaVersion(*db);
        if (version && *version > newestSchema)
            throw DbException(kNewerSnapshot, "schema " + std::to_string(*version) + " > " + std::to_string(newestSchema));
        // Everything the catch-up writes stays in the file itself, so the file alone is the copy when it is
        // moved into place.
        db->query("PRAGMA journal_mode = DELETE");
        db->execute("CREATE TABLE IF NOT EXISTS sync_meta (k TEXT PRIMARY KEY, v TEXT)");
        // Offline work belongs to one device's copy, never to the server's file: a marker that came along
        // (a file uploaded from a device) would send this device into a replay of work it never did.
        db->execute("DELETE FROM sync_meta WHERE k IN (?, 'branch.sync_id')", {kOfflineMarkerKey});
    } catch (const DbException& e) {
        db->close();
        if (e.message() == kNewerSnapshot || e.message() == kBadSnapshot) throw;
        throw DbException(kBadSnapshot, e);
    } catch (const std::exception& e) {
        db->close();
        throw DbException(kBadSnapshot, e);
    }
    return db;
}

void removeDatabaseFiles(const fs::path& file) noexcept {
    std::error_code ec;
    fs::remove(file, ec);
    for (const char* side : {"-wal", "-shm", "-journal"}) fs::remove(fs::path(file.string() + side), ec);
}

void swapInCopyFile(const fs::path& fresh, const fs::path& copy) {
    std::error_code ec;
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        const fs::path p(copy.string() + side);
        fs::remove(p, ec);
        if (ec) throw std::system_error(ec, "remove " + p.string());
    }
    // The snapshot's own side files were folded in when its connection closed; none may follow it.
    for (const char* side : {"-wal", "-shm", "-journal"}) fs::remove(fs::path(fresh.string() + side), ec);
    fs::rename(fresh, copy);  // throws filesystem_error; the old copy is then still in place
    syncFolder(copy.parent_path());
}

}  // namespace tesvar
