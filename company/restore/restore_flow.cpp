/*
 * Replaces a company's database with a chosen backup, either as a file on disk or by upload to the
 * data server. restoreFromFile stages the backup in a RestoreJob and hands it to finishRestore,
 * which closes the company, swaps the file in and opens it again, rolling back if the opening
 * fails. restoreToServer stages in a temporary work folder, uploads a compacted copy and deletes
 * the device copy before reopening. Errors from staging, swapping and uploading are caught and
 * come back as an outcome with a message, also shown as a toast.
 */
#include "company/restore/restore_flow.h"

#include <stdlib.h>
#include <unistd.h>

#include <system_error>

#include "access/audit/audit_log.h"
#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "company/backup/snapshot.h"
#include "core/errors/errors.h"
#include "core/files/app_folders.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/synced_database.h"

namespace tesvar {
namespace fs = std::filesystem;
using namespace restore_texts;

namespace {

void say(RestoreContext& context, const std::string& text, bool error) {
    if (context.toast) context.toast(text, error);
}

// Expects the company to be closed already. It serves both a failed local restore and a finished
// server restore, so an opening error is swallowed instead of replacing the message the flow shows
// next.
void reopenQuietly(RestoreContext& context, const DatabaseProfile& profile) {
    try {
        openCompanyDatabase(*context.host, profile, false, {}, context.opening);
    } catch (const std::exception&) {
        // The setup stage shows the company file as it now stands; the restore's own message says more.
    }
}

// The toast gets the prefixed text while the outcome carries the bare message, so a caller that
// shows the outcome's error itself must add any prefix.
RestoreOutcome failed(RestoreContext& context, const std::string& message) {
    say(context, std::string(kFailedPrefix) + message, true);
    return {message, std::nullopt};
}

}  // namespace

// The session is tested first, which also keeps a null user or gateway from being dereferenced;
// the query then decides on what the database says now.
void requireRestoreAdministrator(const SignedInUser* user, DataGateway* gateway) {
    if (!user || !user->isAdmin || !gateway) throw RestoreException(kAdminOnly);
    Rows rows;
    try {
        rows = gateway->query(
            "SELECT r.is_admin FROM users u JOIN roles r ON r.id = u.role_id WHERE u.id = ? AND u.is_active = 1",
            {Value(user->id)});
    } catch (const std::exception&) {
        // A query that throws counts as a refusal, with the same message as a missing right.
        throw RestoreException(kAdminOnly);
    }
    // The inner join yields no row for an unknown or inactive user or a missing role, so an empty
    // result is a refusal too.
    if (rows.empty() || rows.front().size() != 1 || rows.front()[std::size_t{0}].toText() != "1")
        throw RestoreException(kAdminOnly);
}

// Without a profile the answer is false; any mode other than remote counts as a file.
bool isFileProfile(CompanyHost& host) {
    const std::optional<DatabaseProfile> profile = host.profile();
    return profile && profile->mode != DbMode::remote;
}

RestoreOutcome finishRestore(RestoreContext& context, RestoreJob& job, const std::string& auditAction,
                             const std::string& auditDetails) {
    const std::optional<DatabaseProfile> profile = context.host->profile();
    if (!profile) {
        job.discard();
        return failed(context, kNoDatabaseMessage);
    }
    // Tested again here, where every local restore (a chosen file or a Drive backup) ends.
    try {
        requireRestoreAdministrator(context.user, context.host->settingsStore().gateway().get());
    } catch (const RestoreException& e) {
        job.discard();
        return failed(context, e.what());
    }
    // The company's own connection has to be gone before swapIn, which needs exclusive use of the
    // file.
    if (context.closeCompany) context.closeCompany();
    std::optional<std::string> error;
    try {
        job.swapIn();
        try {
            openCompanyDatabase(*context.host, *profile, false, {}, context.opening);
        } catch (const std::exception&) {
            // The opening may have got part of the way, so the company is closed again before
            // rollBack deletes the restored file and puts the former one back. The throw lands in
            // the outer catch, which joins this path with a failed swapIn.
            if (context.closeCompany) context.closeCompany();
            job.rollBack();
            throw RestoreException(kOpenFailed);
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error) {
        reopenQuietly(context, *profile);
        return failed(context, *error);
    }
    RestoreOutcome outcome;
    // The safety copy is moved to the archive folder in local mode only; for a shared file the
    // replaced one stays beside the database and its path is reported.
    if (profile->mode == DbMode::local) {
        try {
            outcome.safetyCopy = job.keepSafetyCopy(restoreSafetyCopyPath(job.dbPath()));
        } catch (const std::exception&) {
            // The replaced file stays beside the company file as ".before-restore"; the restore stands.
        }
    } else if (fs::exists(job.dbPath() + ".before-restore")) {
        outcome.safetyCopy = job.dbPath() + ".before-restore";
    }
    AuditFields fields;
    fields.details = auditDetails;
    if (context.user) fields.userId = context.user->id;
    writeAuditLog(auditAction, fields);
    say(context, kRestored, false);
    return outcome;
}

RestoreOutcome restoreFromFile(RestoreContext& context, const fs::path& chosen) {
    const std::shared_ptr<DataGateway> gateway = context.host->settingsStore().gateway();
    if (!gateway) return failed(context, kNoDatabaseMessage);
    const std::optional<DatabaseProfile> profile = context.host->profile();
    if (!profile || profile->mode == DbMode::remote) {
        // This refusal goes out without kFailedPrefix, unlike those made through failed().
        say(context, kServerMode, true);
        return {std::string(kServerMode), std::nullopt};
    }
    RestoreJob job(profile->path, context.jobOptions);
    try {
        requireRestoreAdministrator(context.user, gateway.get());
        job.stage(chosen);
    } catch (const std::exception& e) {
        return failed(context, e.what());
    }
    return finishRestore(context, job, "restore", chosen.string() + " → " + profile->path);
}

RestoreWorkFolder::RestoreWorkFolder() {
    // mkdtemp overwrites the six X characters in place with a unique ending, so it needs a
    // writable buffer, and pattern holds the real folder name afterwards.
    std::string pattern = (privateTempFolder() / "tesvar-restore-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
}

RestoreWorkFolder::~RestoreWorkFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

fs::path prepareServerRestoreFile(const fs::path& chosen, const RestoreWorkFolder& work, int newestSchema) {
    // The same staging and checks as a file restore, with the work folder's copy in place of the company
    // file: a file the server would refuse, or that is newer than this program, is refused before any upload.
    RestoreJobOptions options;
    options.newestSchema = newestSchema;
    // No company file is involved: "work.db" only gives the job a path to derive its staged file
    // from. A newestSchema of 0 or less becomes this program's own version in the RestoreJob
    // constructor.
    RestoreJob staging((work.path() / "work.db").string(), options);
    staging.stage(chosen);
    const fs::path upload = work.path() / "upload.db";
    try {
        LocalDatabase workDb(staging.stagedPath(), LocalDatabase::Options{.separateConnection = true});
        workDb.open();
        try {
            workDb.execute("VACUUM INTO ?", {Value(upload.string())});
        } catch (...) {
            // Closed on the failing path as well, so that the staged file is no longer open when
            // it is discarded below.
            workDb.close();
            throw;
        }
        workDb.close();
        flushFileToDisk(upload);
    } catch (const std::exception&) {
        staging.discard();
        throw RestoreException(kDamaged);
    }
    staging.discard();
    return upload;
}

void discardDeviceCopyFiles(const std::vector<fs::path>& copyFiles) {
    for (const fs::path& file : copyFiles) {
        // The empty suffix stands for the copy itself; "a.db" also takes "a.db-wal", "a.db-shm"
        // and "a.db-journal" with it. Files that are not there are no error.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::error_code ec;
            fs::remove(file.string() + suffix, ec);
        }
    }
}

RestoreOutcome restoreToServer(RestoreContext& context, SyncedDatabase& gateway, const fs::path& chosen) {
    const std::optional<DatabaseProfile> profile = context.host->profile();
    RestoreUploadResult result;
    try {
        requireRestoreAdministrator(context.user, &gateway);
        if (!gateway.online()) throw RestoreException(kOffline);
        // Past this test the profile is known to be set, which the reopening at the end relies on.
        if (!profile) throw DbException(kNoDatabaseMessage);
        // Lives only inside this try block, so the staged and compacted files are removed whether
        // the upload succeeds or throws.
        RestoreWorkFolder work;
        const fs::path upload = prepareServerRestoreFile(chosen, work);
        result = gateway.server().uploadRestoreFile(upload);
    } catch (const std::exception& e) {
        return failed(context, e.what());
    }
    AuditFields fields;
    fields.details = chosen.string() + " → " + gateway.server().baseUrl() + " (" + result.aside + ")";
    if (context.user) fields.userId = context.user->id;
    writeAuditLogForState(context.host->settingsStore(), "restore", fields);

    // The paths are asked for while the gateway is still open; the files themselves are deleted
    // only after closeCompany.
    std::vector<fs::path> copyFiles;
    for (const char* suffix : {".db", ".base.db"})
        if (auto p = gateway.branchCopyPath(suffix)) copyFiles.push_back(*p);
    if (context.closeCompany) context.closeCompany();
    discardDeviceCopyFiles(copyFiles);
    reopenQuietly(context, *profile);
    say(context, result.aside.empty() ? std::string(kServerRestored) : kServerRestoredAside + result.aside, false);
    return {};
}

}  // namespace tesvar
