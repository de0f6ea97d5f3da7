#pragma once
// The company files screen without its widgets: the databases registered on this device and the files found
// beside them, and the actions on them — open another one (which closes the company and asks for a new
// sign-in), register a file, take one off the list, link the device to the company database on the data
// server, the migration wizard, and the fiscal-year close of a linked company database.
//
// A file is checked before it is registered or opened (read-only, the defensive settings, quick_check, a
// company's app_meta, a schema this program knows), so a stray or damaged file never becomes the company.
// Every action re-tests files.manage. Everything the screen asks of the program comes in as hooks.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/common/tool_run_result.h"
#include "company/profiles/database_profile.h"
#include "reports/closing/new_file_service.h"

namespace tesvar {

namespace company_files_texts {
inline constexpr const char* kNoRight = "لا تملك صلاحية إدارة قائمة الملفات";
inline constexpr const char* kMissingFile = "الملف غير موجود: ";
inline constexpr const char* kOpenTitle = "فتح ملف";
inline constexpr const char* kConnect = "إتصال";
inline constexpr const char* kLinked = "رُبط هذا الجهاز بقاعدة المنشأة";
inline constexpr const char* kEmpty = "لا ملفات مسجّلة — أضف ملفاً أو أنشئ منشأة جديدة";
inline constexpr const char* kNotRegisteredTip = "موجود في المجلّد ولم يُسجَّل بعد — يُسجَّل عند فتحه";
}  // namespace company_files_texts

struct AddCompanyFileEntry {
    std::string title;
    std::string year;
    std::string path;
};

// The new fiscal-year file's dialog: the new year as typed, the path and whether the ended year is locked.
struct NewYearFileEntry {
    std::string year;
    std::string path;
    bool lockEndedYear = true;
};

// The branch or activity file's dialog.
struct NewCompanyFileEntry {
    std::string name;
    std::string path;
    NewFileOptions options;
};

struct CompanyFilesHooks {
    // The registry of this device (kavio.files) and the open company's profile.
    std::function<std::vector<DatabaseProfile>()> loadProfiles;
    std::function<void(const DatabaseProfile&)> saveProfile;
    std::function<void(const DatabaseProfile&)> removeProfile;
    std::function<std::optional<DatabaseProfile>()> openProfile;
    std::function<bool(std::string_view key)> hasPermission;

    // Dialogs and messages. The dialogs answer none when cancelled.
    std::function<bool(const std::string& title, const std::string& message, const std::string& confirm)> confirm;
    std::function<std::optional<AddCompanyFileEntry>(const AddCompanyFileEntry& prefill)> askAddFile;
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string& from, const std::string& to)>
        askCloseYear;
    std::function<void(const std::string& text, bool error)> toast;

    // Switching: the open screens asked whether their work may go; the file checked (throws with the text
    // for the user); the company closed; a profile opened to the sign-in (throws when it cannot be opened).
    std::function<bool()> leaveOpenWork;
    std::function<bool(const std::string& path)> fileExists;
    std::function<void(const std::string& path)> checkFile;
    std::function<void()> closeCompany;
    std::function<void(const DatabaseProfile&)> openCompany;

    // The close of a linked company database: the close itself (on a worker), the settings read again.
    std::function<ToolRunResult(const std::string& from, const std::string& to)> closeYear;
    std::function<void()> reloadSettings;
    std::function<std::string()> fiscalStart;  // company.fiscal_start
    std::function<std::string()> today;        // "yyyy-MM-dd"
    std::function<std::int64_t()> calendarYear;

    // The new files of a local or shared-folder company: the dialogs (none when cancelled; the path
    // functions rebuild the path from a typed year or name), the file made (on a worker; the rights are
    // tested there again), the company's name (company.name) and the year the open file keeps.
    std::function<std::optional<NewYearFileEntry>(const NewYearFileEntry& prefill,
                                                  std::function<std::string(std::int64_t year)> pathFor)>
        askNewYearFile;
    std::function<std::optional<NewCompanyFileEntry>(const NewCompanyFileEntry& prefill,
                                                     std::function<std::string(const std::string& name)> pathFor)>
        askNewCompanyFile;
    std::function<NewFileResult(const YearRollover& request)> createYearFile;
    std::function<NewFileResult(const std::string& path, const NewFileOptions& options)> createCompanyFile;
    std::function<std::string()> companyName;
    std::function<std::optional<std::int64_t>()> currentFiscalYear;

    // Linking the device (true when it now runs on the linked database) and the migration wizard.
    std::function<bool()> linkDevice;
    std::function<void()> runMigrationWizard;

    // Runs `work` on a worker and `done` on the UI thread with the error's text, none when it went well.
    // Empty: at once, here.
    std::function<void(std::function<void()> work, std::function<void(std::optional<std::string>)> done)>
        runInBackground;
};

struct CompanyFileRow {
    DatabaseProfile profile;
    std::string position;  // from 1
    std::string title;     // connectionProfileTitle
    std::string year;      // the profile's, else the file name's, else "—"
    std::string database;  // the server address of a remote profile, else the path
    std::string mode;      // the mode's text
    bool current = false;
    bool unregistered = false;
    bool canOpen = false;
    bool canRemove = false;
};

class CompanyFilesState {
public:
    explicit CompanyFilesState(CompanyFilesHooks hooks);
    ~CompanyFilesState();
    CompanyFilesState(const CompanyFilesState&) = delete;
    CompanyFilesState& operator=(const CompanyFilesState&) = delete;

    // Called after every change of what the screen shows.
    std::function<void()> changed;

    bool busy() const { return busy_; }
    const std::vector<DatabaseProfile>& files() const { return files_; }
    const std::set<std::string>& unregisteredPaths() const { return unregistered_; }
    std::vector<CompanyFileRow> rows() const;
    bool isCurrentProfile(const DatabaseProfile& profile) const;
    // The year close is offered for a linked company database; a file's roll-over comes with its own action.
    bool yearCloseOffered() const;
    // The new year file and the branch file are made from a local or shared-folder file.
    bool newFilesOffered() const;

    void loadCompanyFiles();
    void addCompanyFile();
    void removeCompanyFile(const DatabaseProfile& profile);
    void openCompanyFile(const DatabaseProfile& profile);
    void startYearCloseOnServer();
    // "إغلاق السنة وفتح سنة جديدة" of a file (a linked database is closed in place instead).
    void startNewFiscalYear();
    // "ملف جديد للمنشأة".
    void startNewCompanyFile();
    void linkCompanyFromFiles();
    void runMigrationWizard();

private:
    bool allowed();
    void toast(const std::string& text, bool error) const;
    void setBusy(bool on);
    // The file of a profile checked for registering or opening; the refusal was told when false.
    bool fileMayBeUsed(const DatabaseProfile& profile);
    // After a new file was made: the two profiles registered, the company closed and the new file opened to
    // the sign-in; the previous one opened again when the new one cannot be.
    void switchToNewFile(const DatabaseProfile& ended, const DatabaseProfile& made, const std::string& success);

    CompanyFilesHooks hooks_;
    std::vector<DatabaseProfile> files_;
    std::set<std::string> unregistered_;
    bool busy_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::string companyFileModeText(DbMode mode);

}  // namespace tesvar
