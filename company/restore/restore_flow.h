#pragma once
// The restore flows: a backup file in place of the company file (also a Drive backup, once staged), and a
// backup file uploaded as the company database on the data server.
//
// A restore replaces a whole company and is the administrator's decision: every flow re-tests it here, on
// the signed-in user and again on the company database (a user whose role lost the flag since signing in is
// refused), and leaves an audit row. A local restore writes its row into the restored file, after it was
// opened again, so the row survives in the database that is now the company's.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "company/opening/company_open.h"
#include "company/restore/restore_job.h"

namespace tesvar {

class DataGateway;
class SyncedDatabase;
struct SignedInUser;

struct RestoreContext {
    CompanyHost* host = nullptr;
    // The signed-in user at the start; kept alive by the caller for the flow's length.
    const SignedInUser* user = nullptr;
    // Closes the company and returns the program to the connection set-up.
    std::function<void()> closeCompany;
    // The final message, on a view that outlives the screen (the root view).
    std::function<void(const std::string& text, bool error)> toast;
    CompanyOpening opening;
    RestoreJobOptions jobOptions;
};

// Refuses with RestoreException kAdminOnly unless the user is an administrator, on the session and on the
// database (an active user whose role has is_admin 1).
void requireRestoreAdministrator(const SignedInUser* user, DataGateway* gateway);

struct RestoreOutcome {
    std::optional<std::string> error;           // the message for the user, none on success
    std::optional<std::filesystem::path> safetyCopy;
};

// The file mode of a profile (a file on this computer or in a shared folder).
bool isFileProfile(CompanyHost& host);

// Refuses (kAdminOnly, the staged file discarded) unless the user is the database's administrator; then swaps
// the staged file in and opens the company again; on failure the company file as it was is opened
// again. A file on this computer keeps the replaced file as its safety copy. On success the audit row
// (action, details) goes into the restored file. The toast shows the outcome.
RestoreOutcome finishRestore(RestoreContext& context, RestoreJob& job, const std::string& auditAction,
                             const std::string& auditDetails);

// The whole file restore after the user chose the file: checks (gateway, file mode, administrator), staging
// and finishRestore. Every failure ends in the toast kFailedPrefix + message.
RestoreOutcome restoreFromFile(RestoreContext& context, const std::filesystem::path& chosen);

// A private work folder ("tesvar-restore…" in this user's private temporary folder), removed with its
// contents when destroyed.
class RestoreWorkFolder {
public:
    RestoreWorkFolder();
    ~RestoreWorkFolder();
    RestoreWorkFolder(const RestoreWorkFolder&) = delete;
    RestoreWorkFolder& operator=(const RestoreWorkFolder&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// The compacted copy of the chosen file to upload ("upload.db" in the work folder): copied as "work.db",
// checked (quick_check, decimal schema version not above this program's) and compacted with VACUUM INTO.
std::filesystem::path prepareServerRestoreFile(const std::filesystem::path& chosen, const RestoreWorkFolder& work,
                                               int newestSchema = 0);

// The server flow after the user chose the file: administrator, online, the prepared file streamed to the
// server, the audit row, the device copy discarded, the company opened again. Every failure ends in the
// toast kFailedPrefix + message; the outcome's safetyCopy stays empty (the server keeps the replaced
// database aside, named in the success text).
RestoreOutcome restoreToServer(RestoreContext& context, SyncedDatabase& gateway, const std::filesystem::path& chosen);

// Deletes a device copy's files (the copy and its baseline with their side files), so the next opening
// downloads a fresh copy. The gateway must be closed.
void discardDeviceCopyFiles(const std::vector<std::filesystem::path>& copyFiles);

namespace restore_texts {
inline constexpr const char* kOffline = "الجهاز دون اتصال — الاستعادة على الخادم تحتاج الإنترنت";
inline constexpr const char* kServerMode = "الاستعادة غير متاحة في نمط الخادم";
inline constexpr const char* kServerRestored = "تمت الاستعادة على قاعدة المنشأة — سجّل الدخول من جديد";
inline constexpr const char* kServerRestoredAside =
    "تمت الاستعادة على قاعدة المنشأة — سجّل الدخول من جديد. وحُفظت القاعدة السابقة على الخادم باسم ";
}  // namespace restore_texts

}  // namespace tesvar
