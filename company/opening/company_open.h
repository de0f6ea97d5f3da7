#pragma once
// Opening a company database: the one way a database becomes the database of the running program. It builds
// the gateway for the profile, opens it, brings the schema up to date, creates the first-day data when the
// wizard asks for a new company, repairs old document dates once, reads the device code and the settings, and
// hands everything to the application state, ending in the login stage.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "company/opening/company_seed.h"
#include "company/profiles/database_profile.h"
#include "database/schema/text_indexes.h"

namespace tesvar {

class DataGateway;
class SettingsStore;

// What opening a company hands its results to. The application state implements it; its calls may come from
// a worker thread.
class CompanyHost {
public:
    virtual ~CompanyHost() = default;
    // Holds the open gateway, the device code and the settings map.
    virtual SettingsStore& settingsStore() = 0;
    virtual std::optional<DatabaseProfile> profile() const = 0;
    virtual void setProfile(const DatabaseProfile& profile) = 0;
    // The time limits apply only while the program boots.
    virtual bool isBooting() const = 0;
    virtual void setBootStep(const std::string& text) = 0;
    virtual std::string bootStep() const = 0;
    virtual void enterLoginStage() = 0;
    // A job that opens the company or works in it before anyone is in (the opening, a sign-in) holds it while
    // it runs: the host's end waits until no hold is left before it closes the company. Null once the end has
    // begun: the job then stops before it starts.
    virtual std::shared_ptr<const void> holdCompany() { return std::make_shared<int>(0); }
    // Set once the host's end has begun: a running opening stops at the next point between its steps.
    virtual bool endRequested() const { return false; }
};

// The opening stopped between two of its steps because the host's end had begun (CompanyHost::endRequested):
// what it had opened is closed again, and the file keeps what its finished steps wrote (an upgrade goes on
// from the next step at the next opening).
class OpeningStopped : public std::runtime_error {
public:
    OpeningStopped() : std::runtime_error("توقّف فتح الشركة لأنّ البرنامج يُغلق") {}
};

// Waits for a limited step: true when it finished within the limit. Tests replace it to need no real wait.
using StepWait = std::function<bool(std::future<void>& finished, std::chrono::seconds limit)>;

// The parts of opening that talk to the machine, replaceable in tests.
struct CompanyOpening {
    std::function<std::shared_ptr<DataGateway>(const DatabaseProfile&)> gatewayFor;  // gatewayForProfile
    std::function<std::string()> readDeviceCode;                                      // this machine's code
    std::function<void(const DatabaseProfile&)> rememberProfile;                      // the device preferences
    StepWait wait;                                                                     // a real wait
    std::function<std::int64_t()> calendarYear;                                        // today's year
    std::chrono::seconds openLimit{120};
    std::chrono::seconds deviceCodeLimit{60};
    // The rows of each text index's list the opening takes in before the sign-in form, and each background
    // slice after it.
    int indexSliceRows = kTextIndexSliceRows;
    // Takes on what the opening's slice left on the lists (catchUpTextIndexesInBackground).
    std::function<void(const std::shared_ptr<DataGateway>&, int sliceRows)> indexUpkeep;
};

// Fills the parts a caller left empty with the real ones.
CompanyOpening withDefaults(CompanyOpening opening);

// A company file in a shared folder is outside input (anyone with the share can write it): it is opened only
// when its schema holds nothing the program's own schema does not make; otherwise DbException with this text,
// the object in words and kForeignSharedFileEnd.
inline constexpr const char* kForeignSharedFile = "ملف القاعدة في المجلد المشترك يحمل ما لا يصنعه تسفار: ";
inline constexpr const char* kForeignSharedFileEnd = " — لم يُفتح. استعد نسخةً احتياطية سليمة";

void openCompanyDatabase(CompanyHost& host, const DatabaseProfile& profile, bool createNew,
                         const CompanyValues& values = {}, const CompanyOpening& opening = {});

// Closes the gateway of a company that is being let go and hands the object to the background workers, which
// keep it until every job queued before now has ended: a read still running through a plain pointer then
// fails on a closed gateway instead of using a destroyed one. An error of the close passes on, after the
// hand-over.
void closeAndRetireGateway(std::shared_ptr<DataGateway> gateway);

// The schema step and, for a new company on a still empty database, the first-day data; onStep as ensureSchema's.
void prepareCompanyDatabase(DataGateway& gateway, const CompanyValues& values, const std::function<void()>& onUpgrade,
                            bool createNew, const std::function<void(int step, int last)>& onStep = {});

// The opening's step while an older file is upgraded, and the same with the upgrade step it has reached.
inline constexpr const char* kUpgradeBootStep = "ترقية قاعدة البيانات";
std::string upgradeBootStepText(int step, int last);

// Rewrites document dates that an older version stored in another form (15/01/2024 → 2024-01-15), once per
// database; returns the number of rewritten values.
int repairDocumentDates(DataGateway& gateway);
std::string nonIsoDateQuery(const std::string& table);
// Moves the first-run chart's accumulated depreciation (223) from under the current liabilities (22) to under
// the fixed assets (11), once per database and only while it is where the older first-run chart put it;
// returns whether it moved.
bool repairDepreciationAccountPlace(DataGateway& gateway);

}  // namespace tesvar
