/*
 * Prepares a backup as a checked copy beside the company file and exchanges the two so that the
 * exchange can be undone. The order is stage, swapIn, then either rollBack or keepSafetyCopy.
 * stage unpacks if needed, copies through SQLite and runs checkRestoreCandidate on the copy;
 * swapIn moves the company file and its side files to ".before-restore" names and renames the
 * staged file into place. The moves are remembered in moved_, which rollBack uses to put
 * everything back.
 */
#include "company/restore/restore_job.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>

#include "company/backup/backup_file.h"
#include "company/backup/snapshot.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "core/secrets/crypto.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/schema/schema_check.h"

namespace tesvar {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// Looks at the entry itself without following links, so a dangling link counts as present. A
// status that cannot be read counts as absent.
bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Whether the file begins with the backup file's magic (a ".tesvarbak" whatever its name).
bool isBackupFileOnDisk(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    char head[kBackupPrefixSize] = {};
    // A file shorter than the prefix is simply not a backup file; stage then tests it as a plain
    // SQLite file.
    if (!in.read(head, sizeof head)) return false;
    try {
        checkBackupMagic(reinterpret_cast<const std::uint8_t*>(head), sizeof head);
        return true;
    } catch (const BackupFileException&) {
        return false;
    }
}

void removeIfThere(const fs::path& p) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), "unlink " + p.string());
}

// The settings for a file from outside: no writable schema, no trusted functions in its schema, every cell
// checked as it is read.
void untrustedFileSettings(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db, "PRAGMA trusted_schema = OFF; PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
}

LocalDatabase::Options untrustedReadOnly() {
    LocalDatabase::Options o;
    o.readOnly = true;
    o.onConnect = untrustedFileSettings;
    return o;
}

bool isDecimal(const std::string& t) {
    // Nine digits at most keep std::stoi in range: 999999999 still fits a 32-bit int. Signs,
    // spaces and the empty text are refused.
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// The hash of the full path keeps companies with the same file name apart: "/a/firm.db" and
// "/b/firm.db" each give "firm-", eight hex digits of their own and ".db.before-restore". The same
// path gives the same name each time, so a later restore replaces the earlier safety copy.
fs::path restoreSafetyCopyPath(const std::string& dbPath) {
    std::error_code ec;
    fs::path normal = fs::weakly_canonical(fs::path(dbPath), ec);
    // If the links cannot be resolved, the path is normalized as text only, so a name is still
    // produced.
    if (ec) normal = fs::absolute(fs::path(dbPath), ec).lexically_normal();
    const fs::path file(dbPath);
    const std::string name = file.stem().string() + "-" + crypto::sha256Hex(normal.string()).substr(0, 8) +
                             file.extension().string() + ".before-restore";
    return archiveFolder() / "restore" / name;
}

void checkRestoreCandidate(const fs::path& file, int newestSchema) {
    using namespace restore_texts;
    if (!isSqliteDatabaseFile(file)) throw RestoreException(kNotDatabase);
    LocalDatabase db(file.string(), untrustedReadOnly());
    // Declared after db, so it closes the connection on every way out before db itself is
    // destroyed; an error in closing must not escape a destructor.
    struct Close {
        LocalDatabase& d;
        ~Close() {
            try {
                d.close();
            } catch (...) {
            }
        }
    } close{db};
    try {
        db.open();
        const Rows check = db.query("PRAGMA quick_check");
        // A sound database answers with the single row "ok"; otherwise the rows describe problems.
        if (check.size() != 1 || check.front().size() != 1 || check.front()[std::size_t{0}].toText() != "ok")
            throw RestoreException(kDamaged);
    } catch (const RestoreException&) {
        // Lets the specific message through before the general catch turns everything else into
        // kDamaged.
        throw;
    } catch (const std::exception&) {
        throw RestoreException(kDamaged);
    }
    // Before anything of the file is read through its tables: app_meta itself could be a view.
    // A file without anything named app_meta is another program's, not a forged one of this program.
    std::optional<std::string> foreign;
    try {
        const std::vector<SchemaObject> objects = readSchemaObjects(db);
        bool named = false;
        for (const SchemaObject& o : objects) named = named || o.name == "app_meta";
        if (!named) throw RestoreException(kNotTesvar);
        foreign = foreignSchemaObject(objects, [&] { return readSchemaVersions(db); });
    } catch (const RestoreException&) {
        throw;
    } catch (const std::exception&) {
        throw RestoreException(kDamaged);
    }
    if (foreign) throw RestoreException(std::string(kForeignSchema) + schemaObjectInWords(*foreign) + kForeignSchemaEnd);
    std::string version;
    try {
        const Rows rows = db.query("SELECT v FROM app_meta WHERE k = 'schema_version'");
        if (rows.empty() || rows.front().size() != 1) throw RestoreException(kNotTesvar);
        version = rows.front()[std::size_t{0}].toText();
    } catch (const std::exception&) {
        throw RestoreException(kNotTesvar);
    }
    if (!isDecimal(version)) throw RestoreException(kNotTesvar);
    // Equal or older versions pass: with newestSchema 12, "12" is accepted and "13" refused.
    if (std::stoi(version) > newestSchema) throw RestoreException(kNewer);
}

// Replaces an existing target. The folder is synced because a rename changes folder entries, not
// file contents; a move between two folders needs both synced.
void renameDurably(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "rename " + from.string());
    syncFolder(to.parent_path());
    if (from.parent_path() != to.parent_path()) syncFolder(from.parent_path());
}

void moveFileSafely(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        syncFolder(to.parent_path());
        syncFolder(from.parent_path());
        return;
    }
    // Only a move across file systems falls through to copying; every other rename error is final.
    if (errno != EXDEV) throw std::system_error(errno, std::generic_category(), "rename " + from.string());
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    // The next file_size call overwrites ec, so a failed copy is carried on as the largest
    // uintmax_t, which cannot equal the source's real size.
    const auto copied = ec ? std::uintmax_t(-1) : fs::file_size(to, ec);
    const auto source = fs::file_size(from, ec);
    if (ec || copied != source) {
        fs::remove(to, ec);
        throw RestoreException(restore_texts::kSafetyMoveFailed);
    }
    try {
        flushFileToDisk(to);
    } catch (const std::exception&) {
        fs::remove(to, ec);
        throw RestoreException(restore_texts::kSafetyMoveFailed);
    }
    syncFolder(to.parent_path());
    // The source goes only after the copy matched in size and was flushed; if removing it fails, a
    // second copy remains and the move still counts as done.
    fs::remove(from, ec);
}

RestoreJob::RestoreJob(std::string dbPath, RestoreJobOptions options)
    : dbPath_(std::move(dbPath)), options_(std::move(options)) {
    if (options_.newestSchema <= 0) options_.newestSchema = kCoreSchemaVersion;
    if (!options_.pause) options_.pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

// Either leaves a checked staged file or throws with the staged file discarded; the company file
// is not touched here.
void RestoreJob::stage(const fs::path& chosen) {
    using namespace restore_texts;
    // A backup file of this program is unpacked into a private work file first (it is outside input: the
    // reader checks it as it inflates); a plain SQLite file is staged as it is.
    fs::path unpacked;
    // Holds a reference, so it sees the path assigned later and removes the unpacked file on every
    // exit. An empty path means nothing was unpacked.
    struct DropUnpacked {
        fs::path& file;
        ~DropUnpacked() {
            if (!file.empty()) removeFileQuietly(file);
        }
    } dropUnpacked{unpacked};
    fs::path database = chosen;
    if (isBackupFileOnDisk(chosen)) {
        try {
            unpacked = newCloudWorkFile("restore-", std::chrono::system_clock::now());
            // The reader creates its output new.
            removeFileQuietly(unpacked);
            unpackDatabaseBackupFile(chosen, unpacked, std::nullopt);
        } catch (const BackupFileException& e) {
            throw RestoreException(e.what());
        } catch (const std::exception&) {
            throw RestoreException(kDamaged);
        }
        database = unpacked;
    }
    if (!isSqliteDatabaseFile(database)) throw RestoreException(kNotDatabase);
    // VACUUM INTO refuses a target that already has content, so a leftover staged file must go
    // first.
    discard();
    const fs::path staged = stagedPath();
    {
        // The staged copy is about as large as the database: it must fit beside the company file.
        std::error_code sizeError, spaceError;
        const std::uintmax_t size = fs::file_size(database, sizeError);
        const fs::space_info space = fs::space(staged.parent_path().empty() ? fs::path(".") : staged.parent_path(), spaceError);
        // The margin is compared first because the sizes are unsigned and the subtraction would
        // wrap. For example, with 100 MB free and a margin of 50 MB, a 60 MB file is refused. If
        // either size cannot be read, the test is skipped.
        if (!sizeError && !spaceError && (space.available < kBackupFreeSpaceMargin || space.available - kBackupFreeSpaceMargin < size))
            throw RestoreException(kNoRoomForBackupText);
    }
    try {
        // Through SQLite, from a read-only defensive connection: the copy holds what the file's "-wal" holds,
        // and a hostile schema runs nothing.
        LocalDatabase source(database.string(), untrustedReadOnly());
        try {
            source.open();
            source.execute("VACUUM INTO ?", {Value(staged.string())});
        } catch (...) {
            // A second error while closing is swallowed so that the copy's own error is the one
            // rethrown.
            try {
                source.close();
            } catch (...) {
            }
            throw;
        }
        source.close();
        flushFileToDisk(staged);
        syncFolder(staged.parent_path());
    } catch (const std::exception&) {
        discard();
        throw RestoreException(kDamaged);
    }
    try {
        // The check runs on the staged copy, not on the chosen file, so what was checked is
        // exactly what swapIn puts in place.
        checkRestoreCandidate(staged, options_.newestSchema);
    } catch (...) {
        discard();
        throw;
    }
}

void RestoreJob::moveAside() {
    moved_.clear();
    if (!exists(dbPath_)) return;
    try {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            const std::string from = dbPath_ + suffix;
            const std::string aside = dbPath_ + ".before-restore" + suffix;
            if (exists(from)) {
                renameDurably(from, aside);
                // Recorded only after the rename succeeded, so undoMoves handles just the files
                // that really moved.
                moved_.emplace_back(from, aside);
            } else if (*suffix != '\0') {
                // A side file left from an earlier restore would otherwise sit beside the newly
                // set-aside database, and SQLite could take it for that database's own journal or
                // log.
                removeIfThere(aside);
            }
        }
    } catch (...) {
        undoMoves();
        throw;
    }
}

void RestoreJob::undoMoves() noexcept {
    // Each file is tried on its own, so one failed rename does not keep the others from returning.
    for (const auto& [former, aside] : moved_) {
        try {
            renameDurably(aside, former);
        } catch (...) {
        }
    }
    moved_.clear();
}

void RestoreJob::swapIn() {
    using namespace restore_texts;
    // Held until the function returns, so it covers both moving the old file aside and renaming
    // the new one in.
    std::unique_ptr<ExclusiveFileUse> hold;
    for (int attempt = 1; attempt <= options_.attempts; ++attempt) {
        try {
            hold = tryTakeExclusiveUse(dbPath_);
            if (hold) {
                moveAside();
                break;
            }
        } catch (const std::exception&) {
            // A failed moveAside has already undone its moves; giving up the hold makes this
            // attempt count as failed and lets the loop try again.
            hold.reset();
        }
        // No pause follows the last attempt: three attempts wait twice.
        if (attempt < options_.attempts) options_.pause(options_.interval);
    }
    if (!hold) {
        discard();
        throw RestoreException(kInUse);
    }
    try {
        renameDurably(stagedPath(), dbPath_);
    } catch (const std::exception&) {
        rollBack();
        throw RestoreException(kSwapFailed);
    }
}

// The restored file and its side files are deleted first, so that a log it created cannot end up
// beside the returning database. Call it before keepSafetyCopy, not after: moved_ would still list
// files that were taken away. With moved_ empty only the staged file is removed.
void RestoreJob::rollBack() {
    if (!moved_.empty()) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::error_code ec;
            fs::remove(dbPath_ + suffix, ec);
        }
        undoMoves();
    }
    discard();
}

void RestoreJob::discard() noexcept {
    std::error_code ec;
    fs::remove(stagedPath(), ec);
}

std::optional<fs::path> RestoreJob::keepSafetyCopy(const fs::path& safety) {
    const std::string aside = dbPath_ + ".before-restore";
    if (!exists(aside)) return std::nullopt;
    createFolders(safety.parent_path(), 0700);
    // The move may turn into a copy across file systems, so it goes to a ".part" name first; the
    // final name appears only by a rename within one folder.
    const fs::path part = safety.string() + ".part";
    moveFileSafely(aside, part);
    removeIfThere(safety);
    renameDurably(part, safety);
    for (const char* suffix : kSideSuffixes) {
        // Removed even when no new side file follows, so an older one is not paired with this
        // safety copy.
        removeIfThere(safety.string() + suffix);
        if (exists(aside + suffix)) moveFileSafely(aside + suffix, safety.string() + suffix);
    }
    return safety;
}

}  // namespace tesvar
