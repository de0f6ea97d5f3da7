#pragma once
// The migration wizard as plain state: four steps (source, what to pull, options, run), the rules that
// enable its buttons, its texts, and the run itself split so that the view can do the long part on a worker
// thread (beginRun on the UI thread, executeMigrationRun on a worker, finishRun or failRun back on the UI
// thread).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounting/migration/migration_engine.h"
#include "accounting/migration/report_printout.h"
#include "company/profiles/database_profile.h"

namespace tesvar {

class DataGateway;

// What a run needs, taken on the UI thread.
struct MigrationRunJob {
    std::shared_ptr<DataGateway> target;
    std::string targetPath;
    std::string sourcePath;
    MigrationOptions options;
};
// Opens, counts and closes a source (any thread).
std::map<std::string, std::int64_t> readMigrationSourceCounts(const std::string& path);
// The run itself (any thread). Errors are thrown as they are.
MigrationResult executeMigrationRun(const MigrationRunJob& job, const std::function<void(const std::string&)>& onSection);

class MigrationWizardState {
public:
    struct Services {
        std::function<std::vector<DatabaseProfile>()> loadProfiles;
        std::function<std::optional<DatabaseProfile>()> currentProfile;
        std::function<std::shared_ptr<DataGateway>()> gateway;
        std::function<std::optional<int>()> fiscalYear;
        std::function<std::string()> today;
        // May the signed-in user migrate (data.migrate)? Asked again when a run starts.
        std::function<bool()> mayMigrate;
        std::function<void()> reloadSettings;
    };

    MigrationWizardState(Services services, bool newDatabaseMode);

    // The four steps.
    int step() const { return step_; }
    bool busy() const { return busy_; }
    const std::string& error() const { return error_; }
    const std::vector<DatabaseProfile>& profiles() const { return profiles_; }
    const std::string& sourcePath() const { return sourcePath_; }
    std::int64_t count(const std::string& key) const;
    const MigrationOptions& options() const { return options_; }
    const std::string& currentSection() const { return section_; }
    const std::optional<MigrationResult>& result() const { return result_; }
    // The report of a run that did not add up (and was not committed).
    const std::optional<MigrationResult>& failedResult() const { return failed_; }
    const std::optional<PendingMigration>& pending() const { return pending_; }

    void loadProfiles();
    // Opens, counts and closes the source; moves to step 1 unless it is the open company file.
    void chooseSource(const std::string& path);
    // The same in three parts, for a view that reads the source on a worker thread: beginChoose (UI thread,
    // false when nothing is to be read), readMigrationSourceCounts (any thread), then endChoose or failChoose.
    bool beginChoose(const std::string& path);
    void endChoose(const std::string& path, std::map<std::string, std::int64_t> counts);
    void failChoose(const std::string& error);
    bool isOpenCompanyFile() const;
    bool canChooseProfile(const DatabaseProfile& profile) const { return profile.mode != DbMode::remote; }

    bool canGoNext() const;
    void next();
    bool canGoBack() const { return (step_ == 1 || step_ == 2) && !busy_; }
    void back();
    bool canStart() const { return step_ == 2 && !busy_; }
    bool canClose() const { return step_ == 3 && !busy_; }
    // The close button of the header: true when a run has finished.
    bool closedWithHeader() const { return result_.has_value(); }

    // Options of step 1 and 2.
    void setItems(bool on) { options_.items = on; }
    void setPartners(bool on) { options_.partners = on; }
    void setAccounts(bool on) { options_.accounts = on; }
    void setBalances(bool on) { options_.balances = on; }
    void setStock(bool on) { options_.stock = on; }
    bool stockShown() const { return options_.balances && options_.items; }
    void setGroup(const std::string& key, bool on);
    bool groupTicked(const std::string& key) const { return options_.documentGroups.count(key) > 0; }
    void setFromDate(std::string d) { options_.fromDate = std::move(d); }
    void setToDate(std::string d) { options_.toDate = std::move(d); }
    void setOpeningDate(std::string d) { options_.openingDate = std::move(d); }

    // A cut run on a server target: takes its source and options and moves to step 2.
    bool canResume() const { return pending_.has_value() && !busy_ && step_ < 3; }
    void resume();

    // The run: beginRun validates (dates, rights) and moves to step 3, or sets the error and gives none.
    std::optional<MigrationRunJob> beginRun();
    void setSection(const std::string& label) { section_ = label; }
    void finishRun(MigrationResult result);
    void failRun(const std::string& error, std::optional<MigrationResult> report = std::nullopt);

    // Texts (through tr).
    std::string title() const;
    static std::vector<std::string> stepNames();
    static std::string sourceIntro();
    static std::string serverTag();
    static std::string browseLabel();
    static std::string pickerGroup();
    std::string sourceCard() const;
    struct Option {
        std::string key;  // items, partners, accounts, balances, stock
        std::string label;
        bool on;
    };
    std::vector<Option> pullOptions() const;
    static std::vector<std::string> groupKeys();
    static std::string documentKindLabel(const std::string& key);
    std::string groupLabel(const std::string& key) const;
    std::string doublingWarning() const;  // empty while not shown
    static std::string matchingNote();
    std::string balancesNote() const;
    std::string datesNote() const;  // empty without a document group
    std::vector<std::string> planLines() const;
    std::string progressText() const;
    static std::string progressWarning();
    std::string resultHeadline() const;
    std::vector<std::pair<std::string, std::string>> resultRows() const;
    std::vector<std::string> resultLines() const;  // notes, report, advice
    std::string pendingNote() const;
    static std::string label(const std::string& arabic);
    ReportPrintout resultPrintout() const;

private:
    std::vector<std::string> reportLines(const MigrationResult& r) const;

    Services services_;
    bool newDatabaseMode_;
    int step_ = 0;
    bool busy_ = false;
    std::string error_;
    std::vector<DatabaseProfile> profiles_;
    std::string sourcePath_;
    std::map<std::string, std::int64_t> counts_;
    MigrationOptions options_;
    std::string section_;
    std::optional<MigrationResult> result_;
    std::optional<MigrationResult> failed_;
    std::optional<PendingMigration> pending_;
};

}  // namespace tesvar
