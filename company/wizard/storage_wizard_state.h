#pragma once
// The first-run storage wizard without its widgets: where the company database lives (a file on this
// computer, a file in a shared folder, or the data server), where exactly, the company's name and base
// currency, and the first chart of accounts; then the location check and the creation (or opening) of the
// company through openCompanyDatabase, which ends in the login stage.
//
// Every text the wizard shows comes from here, already passed through tr for the current interface language.
// Threads: the state lives on the UI thread. The slow parts (the connection test, the finish) are split in
// three: begin… on the UI thread builds a request, perform… runs anywhere (a worker) on that request alone,
// end… on the UI thread takes the outcome back. The one-call forms run all three in a row (tests).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "company/opening/company_open.h"
#include "company/profiles/database_profile.h"

namespace tesvar {

// A text with names or reasons in it: an Arabic pattern with "{}" placeholders and the values that fill
// them. The Arabic form is the pattern filled in; the shown form fills the translated pattern through the
// program's message builder, with the values that are themselves interface texts (error messages)
// translated too. A value may be a message with names of its own (a reason that names the file): its
// pattern is translated and filled the same way. In the Arabic interface every path, address or Latin name
// keeps its own order inside the sentence (isolated by the message builder).
struct WizardText {
    struct Value {
        std::string text;        // the value, or the pattern of a message of its own when `fills` is given
        bool translate = false;  // an interface text rather than a name, a path or an address
        std::vector<std::string> fills{};
        bool operator==(const Value&) const = default;
    };
    std::string pattern;
    std::vector<Value> values;

    static WizardText plain(std::string arabic) { return {std::move(arabic), {}}; }
    std::string arabic() const;
    std::string shown() const;
    bool operator==(const WizardText&) const = default;
};

// One database file found in a folder and not yet registered in the device's profile list.
struct FoundDatabaseFile {
    std::string title;  // the file name without ".db"
    int year = 0;       // the year in the name, 0 when none
    std::string path;
};

// The database files of the folders (each folder once, its files only) that no registered profile names:
// names ending in ".db" in any letter case whose stem does not end in "-mirror", sorted by title. The
// folders of registered local and shared profiles are searched too. A folder that cannot be checked fails
// with the file system's error.
std::vector<FoundDatabaseFile> findUnregisteredDatabaseFiles(const std::vector<DatabaseProfile>& registered,
                                                             const std::vector<std::filesystem::path>& folders);

// Writes the write-test file in the folder and removes it again. The file is created new (O_CREAT | O_EXCL |
// O_NOFOLLOW, mode 0600), so a link or file planted under that name is never followed or overwritten; with
// `checkLocks` a write lock is taken on it as well. Throws std::system_error on any failure.
void writeProbeFile(const std::filesystem::path& folder, const std::string& name, bool checkLocks = false);
// ".tesvar-write-test-" and 16 random hexadecimal digits.
std::string randomProbeName();

// Why a folder's file system cannot carry a database shared between computers (FUSE and GVFS mounts, SMB
// mounted with nobrl, NFS without lockd or with local locks only), read from the mount table text
// (/proc/self/mountinfo) and the folder's path; none when its locks reach the server.
std::optional<std::string> mountLockProblem(const std::string& mountInfo, const std::filesystem::path& folder);
// The same for this machine's mount table and the folder's file system type.
std::optional<std::string> sharedFolderLockProblem(const std::filesystem::path& folder);

class StorageSetupWizardState {
public:
    enum class Chart { simplified, blank };

    // The parts that talk to the machine; each left empty is the real one.
    struct Services {
        std::function<std::vector<DatabaseProfile>()> registeredProfiles;  // the device's profile list
        std::function<std::filesystem::path()> documentsFolder;            // the user's documents folder
        // A reason why the folder's locks do not reach the other computers (shared mode), or none.
        std::function<std::optional<std::string>(const std::filesystem::path&)> sharedLockProblem;
        // Opens the migration wizard after the set-up; empty while it is not available.
        std::function<void()> openMigrationWizard;
        // The modules a new company starts without (CompanyValues::modulesOff).
        std::vector<std::string> newCompanyModulesOff;
        CompanyOpening opening;
    };

    explicit StorageSetupWizardState(Services services = {});

    // Every field back to its first value (the wizard starts afresh each time it is shown).
    void reset();

    // ---- Fields --------------------------------------------------------------------------------------
    int step() const { return step_; }
    DbMode mode() const { return mode_; }
    void setMode(DbMode mode) { mode_ = mode; }
    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& serverAddress() const { return serverAddress_; }
    void setServerAddress(std::string v) { serverAddress_ = std::move(v); }
    const std::string& apiKey() const { return apiKey_; }
    void setApiKey(std::string v) { apiKey_ = std::move(v); }
    const std::string& serverCompany() const { return serverCompany_; }
    void setServerCompany(std::string v) { serverCompany_ = std::move(v); }
    const std::string& connectionLink() const { return connectionLink_; }
    bool perTerminalNumbering() const { return perTerminal_; }
    void setPerTerminalNumbering(bool on) { perTerminal_ = on; }
    const std::string& companyName() const { return companyName_; }
    void setCompanyName(std::string v) { companyName_ = std::move(v); }
    const std::string& currencyCode() const { return currencyCode_; }
    void setCurrencyCode(std::string v) { currencyCode_ = std::move(v); }
    const std::string& currencyName() const { return currencyName_; }
    void setCurrencyName(std::string v) { currencyName_ = std::move(v); }
    const std::string& fractionName() const { return fractionName_; }
    void setFractionName(std::string v) { fractionName_ = std::move(v); }
    const std::string& fractionRatio() const { return fractionRatio_; }
    void setFractionRatio(std::string v) { fractionRatio_ = std::move(v); }
    // The company's VAT number and address, optional (the e-invoicing settings page has them too); a VAT
    // number given must be a Saudi one.
    const std::string& vatNumber() const { return vatNumber_; }
    void setVatNumber(std::string v) { vatNumber_ = std::move(v); }
    const std::string& city() const { return city_; }
    void setCity(std::string v) { city_ = std::move(v); }
    const std::string& street() const { return street_; }
    void setStreet(std::string v) { street_ = std::move(v); }
    // Why the VAT number typed cannot be taken, none when it can (or is empty).
    std::optional<std::string> vatNumberProblem() const;
    Chart chart() const { return chart_; }
    void setChart(Chart chart) { chart_ = chart; }
    bool migrateAfterSetup() const { return migrate_; }
    void setMigrateAfterSetup(bool on) { migrate_ = on; }
    // The migration choice can be ticked only when a migration wizard is there to open.
    bool migrationAvailable() const { return static_cast<bool>(services_.openMigrationWizard); }
    const std::string& managerPassword() const { return password_; }
    void setManagerPassword(std::string v) { password_ = std::move(v); }
    // The manager's password typed a second time.
    const std::string& passwordConfirmation() const { return confirmation_; }
    void setPasswordConfirmation(std::string v) { confirmation_ = std::move(v); }
    // Why the manager's password cannot be taken yet (the users screen's length rule, then the two entries
    // that differ), none when it can; nothing is said while both fields are still empty.
    std::optional<std::string> passwordProblem() const;
    bool busy() const { return busy_; }
    const std::optional<WizardText>& error() const { return error_; }
    const std::optional<WizardText>& testResult() const { return testResult_; }
    const std::optional<WizardText>& linkStatus() const { return linkStatus_; }

    // ---- Navigation ----------------------------------------------------------------------------------
    static constexpr int kStepCount = 4;
    bool canAdvanceWizardStep() const;
    bool canGoBack() const { return step_ > 0 && !busy_; }
    // "التالي" and "تأسيس القاعدة والدخول" are enabled.
    bool canPressNext() const { return canAdvanceWizardStep() && !busy_; }
    // One step forward (not past step 3) when canPressNext; false otherwise.
    bool next();
    bool back();

    // ---- Actions -------------------------------------------------------------------------------------
    // Reads a pasted connection link: fills address, key and company, or says the link is incomplete.
    void applyConnectionLink(const std::string& text);

    // The proposal for a new company file in the documents folder: Tesvar/Tesvar.db, or an existing
    // TesvarHotel/TesvarHotel.db or TesvarClinic/TesvarClinic.db. Fills the path only while it is empty;
    // any failure leaves it as it was.
    void suggestDefaultCompanyFile();

    // What choosing a folder leads to: the path is set (none or one file found), or the user picks among
    // several files (the last choice is a new file in the folder).
    struct FolderChoice {
        std::string caption;
        std::string path;
    };
    struct FolderPick {
        bool pathSet = false;
        std::vector<FolderChoice> choices;  // several files: ask with this list
    };
    FolderPick pickDatabaseFolder(const std::filesystem::path& folder);
    // The title of the choice dialog.
    static std::string folderChoiceTitle();

    DatabaseProfile profileFromWizard() const;

    // The refusal for the location of a file profile, or none. Remote profiles have nothing to check.
    std::optional<WizardText> checkDatabaseLocation(const DatabaseProfile& profile) const {
        return checkDatabaseLocation(profile, services_);
    }
    static std::optional<WizardText> checkDatabaseLocation(const DatabaseProfile& profile, const Services& services);

    // The connection test.
    struct TestRequest {
        DatabaseProfile profile;
        Services services;
    };
    std::optional<TestRequest> beginTest();
    static WizardText performTest(const TestRequest& request);
    void endTest(WizardText result);
    void testStorageConnection();

    // The finish.
    struct FinishRequest {
        DatabaseProfile profile;
        CompanyValues values;
        std::string serverAddress;  // trimmed, for cloud.url
        bool perTerminal = false;
        bool migrate = false;
        Services services;
    };
    struct FinishOutcome {
        std::optional<WizardText> error;
        bool opened = false;  // the company is open and the stage is login
        // The manager's recovery code of a new company, to be shown once; empty when none was issued (an
        // existing company file was opened, or the code could not be written).
        std::string recoveryCode;
    };
    std::optional<FinishRequest> beginFinish();
    static FinishOutcome performFinish(const FinishRequest& request, CompanyHost& host);
    void endFinish(const FinishOutcome& outcome);
    // Runs the whole finish on the calling thread; true when the company was opened.
    bool finishStorageSetup(CompanyHost& host);

    // ---- Texts (shown form) ----------------------------------------------------------------------------
    static std::string title();
    static std::string stepName(int step);
    struct Choice {
        std::string name;
        std::string explanation;
    };
    static Choice modeChoice(DbMode mode);
    static Choice chartChoice(Chart chart);
    std::string pathHint() const;
    std::string fileNote() const;            // with "**" bold parts
    std::string sharedSecondNote() const;    // shared mode only, with "**" bold parts
    static std::string sharedTestHint();
    static std::string perTerminalLabel();
    std::string perTerminalExplanation() const;
    static std::string linkHint();
    std::string linkStatusShown() const;
    static std::string serverAddressHint();
    static std::string optionalHint();
    static std::string remoteNote();
    static std::string currencyNote();
    static std::string migrateLabel();
    std::string migrateExplanation() const;  // empty while not ticked
    static std::string passwordLabel();
    static std::string confirmationLabel();
    std::string nextLabel() const;
    static std::string backLabel();
    static std::string chooseFolderLabel();
    std::string testLabel() const;
    // Field labels of step 1 (remote) and step 2.
    static std::string label(const char* arabic);

private:
    Services services_;
    int step_ = 0;
    DbMode mode_ = DbMode::local;
    std::string path_;
    std::string serverAddress_;
    std::string apiKey_;
    std::string serverCompany_;
    std::string connectionLink_;
    std::optional<WizardText> linkStatus_;
    std::optional<WizardText> testResult_;
    bool perTerminal_ = false;
    std::string companyName_;
    std::string vatNumber_, city_, street_;
    std::string currencyCode_;
    std::string currencyName_;
    std::string fractionName_;
    std::string fractionRatio_;
    Chart chart_ = Chart::simplified;
    bool migrate_ = false;
    std::string password_;
    std::string confirmation_;
    bool busy_ = false;
    std::optional<WizardText> error_;
};

}  // namespace tesvar
