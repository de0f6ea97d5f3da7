/*
 * Keeps the list of company databases the user can switch between and carries out the actions on
 * it: adding, removing, opening, closing a year and making new files. Dialogs, storage and the
 * opening of a company are reached through hooks, so the code here decides the order of steps and
 * what happens when one fails. Loading fills the file list and the set of unregistered paths
 * together, and the rows and the checks on removing and opening read both. An action typically
 * tests the permission, asks the user, does its work and reloads the list. A busy flag keeps a
 * second long action from starting, and a shared alive flag tells callbacks whether the state
 * still exists.
 */
#include "reports/files/company_files_state.h"

#include "accounting/common/amounts.h"
#include "company/profiles/company_files.h"
#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "reports/closing/year_close.h"

#include <filesystem>

namespace tesvar {

using namespace company_files_texts;

std::string companyFileModeText(DbMode mode) {
    switch (mode) {
    case DbMode::local: return "على هذا الجهاز (مستقل)";
    case DbMode::shared: return "مجلد مشترك على الشبكة المحلية";
    case DbMode::remote: return "خادم أو دومين (REST API)";
    }
    // Reached only by a value outside the three modes. The switch has no default, so a compiler
    // can warn when a new mode is added without a text.
    return {};
}

// The two clock hooks get defaults here because the actions call them without testing them first;
// a caller can still set them to fix the date.
CompanyFilesState::CompanyFilesState(CompanyFilesHooks hooks) : hooks_(std::move(hooks)) {
    if (!hooks_.today) hooks_.today = [] { return todayIsoDate(); };
    if (!hooks_.calendarYear) hooks_.calendarYear = [] { return std::int64_t{localNow().year}; };
}

// Callbacks and locals hold their own copy of this shared flag, so they can still read it, and
// find false, after the state is gone.
CompanyFilesState::~CompanyFilesState() { *alive_ = false; }

// Without a permission hook the answer is no. A refusal shows its own message, so callers just
// return.
bool CompanyFilesState::allowed() {
    if (hooks_.hasPermission && hooks_.hasPermission("files.manage")) return true;
    toast(kNoRight, true);
    return false;
}

void CompanyFilesState::toast(const std::string& text, bool error) const {
    if (hooks_.toast) hooks_.toast(text, error);
}

void CompanyFilesState::setBusy(bool on) {
    busy_ = on;
    if (changed) changed();
}

// A server is matched by address and company together, since one address can serve several
// companies; a file is matched by its path. With no company open nothing is current.
bool CompanyFilesState::isCurrentProfile(const DatabaseProfile& profile) const {
    const auto open = hooks_.openProfile ? hooks_.openProfile() : std::nullopt;
    if (!open) return false;
    if (open->mode == DbMode::remote) return profile.baseUrl == open->baseUrl && profile.company == open->company;
    return profile.path == open->path;
}

bool CompanyFilesState::yearCloseOffered() const {
    const auto open = hooks_.openProfile ? hooks_.openProfile() : std::nullopt;
    return open && open->mode == DbMode::remote;
}

std::vector<CompanyFileRow> CompanyFilesState::rows() const {
    std::vector<CompanyFileRow> out;
    int position = 0;
    for (const DatabaseProfile& p : files_) {
        CompanyFileRow row;
        row.profile = p;
        row.position = std::to_string(++position);
        row.title = connectionProfileTitle(p);
        // The year comes from the profile, else from the file's base name, where 0 means none was
        // found, else it is a dash. A profile with year 0 thus still shows a year when its file
        // name carries one.
        if (p.year > 0)
            row.year = std::to_string(p.year);
        else if (const int y = yearInText(profileFileBaseName(p)); y != 0)
            row.year = std::to_string(y);
        else
            row.year = "—";
        row.database = p.mode == DbMode::remote ? p.baseUrl : p.path;
        row.mode = companyFileModeText(p.mode);
        row.current = isCurrentProfile(p);
        // The set is keyed by file path, so a server profile is excluded before the lookup.
        row.unregistered = p.mode != DbMode::remote && unregistered_.count(p.path) > 0;
        row.canOpen = !row.current;
        row.canRemove = !row.current && !row.unregistered;
        out.push_back(std::move(row));
    }
    return out;
}

// Shows the registered companies first, then the databases found in the open company's folder.
// With no company open, or none with a folder, no folder is given to the scan.
void CompanyFilesState::loadCompanyFiles() {
    try {
        std::vector<DatabaseProfile> registered = hooks_.loadProfiles ? hooks_.loadProfiles() : std::vector<DatabaseProfile>{};
        std::vector<std::string> folders;
        if (const auto open = hooks_.openProfile ? hooks_.openProfile() : std::nullopt)
            if (const std::string folder = profileFolder(*open); !folder.empty()) folders.push_back(folder);
        std::vector<DatabaseProfile> discovered = scanFolderForDatabases(folders, registered);
        // Loading and scanning, the steps likely to fail, are over by now, so a failure there
        // leaves the old list and the old set still matching each other.
        files_ = std::move(registered);
        unregistered_.clear();
        for (auto& p : discovered) {
            unregistered_.insert(p.path);
            files_.push_back(std::move(p));
        }
        busy_ = false;
    } catch (const std::exception& e) {
        // A first load that fails keeps the progress in place; a later one keeps the list as it was.
        toast(errorText(e), true);
    }
    if (changed) changed();
}

// Says whether a profile can be registered or opened, and shows the reason when it cannot. A
// server has no file to test and passes at once. Without an existence hook a file counts as
// missing, while without a check hook an existing file passes; the check refuses by throwing.
bool CompanyFilesState::fileMayBeUsed(const DatabaseProfile& profile) {
    if (profile.mode == DbMode::remote) return true;
    const bool exists = hooks_.fileExists ? hooks_.fileExists(profile.path) : false;
    if (!exists) {
        toast(kMissingFile + profile.path, true);
        return false;
    }
    try {
        if (hooks_.checkFile) hooks_.checkFile(profile.path);
        return true;
    } catch (const std::exception& e) {
        toast(errorText(e), true);
        return false;
    }
}

void CompanyFilesState::addCompanyFile() {
    if (!allowed() || !hooks_.askAddFile) return;
    // This year fills the dialog and also goes to addedCompanyFile beside the typed text, which
    // need not be a number.
    const std::int64_t year = hooks_.calendarYear();
    const auto entry = hooks_.askAddFile(AddCompanyFileEntry{"", std::to_string(year), ""});
    if (!entry || !*alive_) return;
    const std::string path = trimmed(entry->path);
    if (path.empty()) return;
    const DatabaseProfile profile = addedCompanyFile(trimmed(entry->title), entry->year, path, year);
    // A path with no file would register an empty company nobody can sign in to: new companies come from the
    // first-run wizard. A file that is no company database of this program is not registered either.
    if (!fileMayBeUsed(profile)) return;
    try {
        if (hooks_.saveProfile) hooks_.saveProfile(profile);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
        return;
    }
    loadCompanyFiles();
}

void CompanyFilesState::removeCompanyFile(const DatabaseProfile& profile) {
    if (!allowed()) return;
    // The same rule as canRemove in the rows, tested again because the list may have changed since
    // the row was drawn. An unregistered file has no stored profile to remove.
    if (isCurrentProfile(profile) || (profile.mode != DbMode::remote && unregistered_.count(profile.path))) return;
    try {
        if (hooks_.removeProfile) hooks_.removeProfile(profile);
    } catch (const std::exception& e) {
        toast(errorText(e), true);
        return;
    }
    loadCompanyFiles();
}

void CompanyFilesState::openCompanyFile(const DatabaseProfile& profile) {
    // Busy and already open are tested before the permission, so those two cases end silently and
    // do not show the message about a missing right.
    if (busy_ || isCurrentProfile(profile) || !allowed()) return;
    const std::string message = "سيُغلق الملف الحالي ويُفتح «" + connectionProfileTitle(profile) +
                                "»، ويُطلب تسجيل الدخول من جديد.";
    // A missing confirm hook counts as no, so a company is never closed here unasked. A missing
    // leaveOpenWork hook counts as nothing to keep.
    if (!hooks_.confirm || !hooks_.confirm(kOpenTitle, message, kConnect) || !*alive_) return;
    if (hooks_.leaveOpenWork && !hooks_.leaveOpenWork()) return;
    if (!*alive_) return;
    // Checked while the current company is still open: a refused file leaves everything as it was.
    if (!fileMayBeUsed(profile)) return;

    setBusy(true);
    // Both values are taken before closing: the set belongs to this state, and the open profile is
    // what the failure path goes back to.
    const bool discovered = profile.mode != DbMode::remote && unregistered_.count(profile.path) > 0;
    const auto previous = hooks_.openProfile ? hooks_.openProfile() : std::nullopt;
    // Closing the company may take this screen away with its tab: what the switch needs from here on is held
    // in locals, and the state is touched again only while it is alive.
    const auto alive = alive_;
    const auto closeCompany = hooks_.closeCompany;
    const auto openCompany = hooks_.openCompany;
    try {
        // A file that was merely found in the folder is registered before the switch, so it is in
        // the stored list the next time companies are loaded.
        if (discovered && hooks_.saveProfile) hooks_.saveProfile(profile);
        if (closeCompany) closeCompany();
        if (openCompany) openCompany(profile);
        // The program is at the sign-in of the other company now; this screen may be gone.
        return;
    } catch (const std::exception& e) {
        const std::string text = errorText(e);
        // The company that was open comes back, so the user is not left without one.
        std::optional<std::string> reopenError;
        // A second failure is kept and shown after the first, so the user sees why the switch
        // failed before learning that the old company did not come back either.
        if (previous && openCompany) {
            try {
                openCompany(*previous);
            } catch (const std::exception& again) {
                reopenError = errorText(again);
            }
        }
        if (!*alive) return;
        toast(text, true);
        if (reopenError) toast(*reopenError, true);
        // Cleared explicitly, since loadCompanyFiles clears the flag only when it succeeds and a
        // failed reload would leave the screen busy.
        setBusy(false);
        loadCompanyFiles();
    }
}

void CompanyFilesState::startYearCloseOnServer() {
    if (busy_ || !yearCloseOffered() || !allowed() || !hooks_.askCloseYear || !hooks_.closeYear) return;
    const std::string today = hooks_.today();
    // The dialog opens with the fiscal year before the current one; the user may change both
    // dates, so the answer is tested again before any work starts.
    const auto [from, to] = previousFiscalYear(hooks_.fiscalStart ? hooks_.fiscalStart() : std::string(), today);
    const auto dates = hooks_.askCloseYear(from, to);
    if (!dates || !*alive_) return;
    if (const auto refusal = yearCloseDatesRefusal(dates->first, dates->second, today)) {
        toast(*refusal, true);
        return;
    }
    setBusy(true);
    // The work writes the result and the callback reads it, possibly after this method has
    // returned, so both share its ownership.
    auto result = std::make_shared<ToolRunResult>();
    // Holds copies of the hooks and dates and no pointer to the state, so it can finish even if
    // the screen is closed meanwhile.
    auto work = [hooks = hooks_, result, from = trimmed(dates->first), to = trimmed(dates->second)] {
        *result = hooks.closeYear(from, to);
        if (hooks.reloadSettings) hooks.reloadSettings();
    };
    // The flag is tested before any member is touched. An error is an exception from the work; a
    // closing that ran but was refused arrives as a result that is not ok, and its message is
    // shown as an error.
    auto done = [this, alive = alive_, result](std::optional<std::string> error) {
        if (!*alive) return;
        if (error)
            toast(*error, true);
        else
            toast(result->message, !result->ok);
        setBusy(false);
    };
    if (hooks_.runInBackground) {
        hooks_.runInBackground(std::move(work), std::move(done));
        return;
    }
    // With no background runner the work runs here, and an exception becomes the error text the
    // callback expects.
    try {
        work();
        done(std::nullopt);
    } catch (const std::exception& e) {
        done(errorText(e));
    }
}

void CompanyFilesState::linkCompanyFromFiles() {
    if (busy_ || !allowed() || !hooks_.linkDevice) return;
    // Copied before the hook runs, because linking may open another company and take this state
    // away with its screen.
    const auto alive = alive_;
    const bool linked = hooks_.linkDevice();
    if (!linked || !*alive) return;
    toast(kLinked, false);
    loadCompanyFiles();
}

void CompanyFilesState::runMigrationWizard() {
    if (busy_ || !allowed() || !hooks_.runMigrationWizard) return;
    const auto alive = alive_;
    hooks_.runMigrationWizard();
    if (*alive) loadCompanyFiles();
}

// ---------------------------------------------------------------------------------------------------------
// The new files of a local or shared-folder company

bool CompanyFilesState::newFilesOffered() const {
    // The counterpart of yearCloseOffered: new files are made beside a local or shared file, years
    // are closed on a server, and with no company open neither is offered.
    const auto open = hooks_.openProfile ? hooks_.openProfile() : std::nullopt;
    return open && open->mode != DbMode::remote;
}

namespace {

// A bare file name has no parent, so the result is then empty.
std::string folderOf(const DatabaseProfile& profile) {
    return std::filesystem::path(profile.path).parent_path().string();
}

std::string yearTitle(std::int64_t year) { return "قاعدة بيانات السنة " + std::to_string(year); }

}  // namespace

// Registers both profiles, then leaves the ended company for the new one. Call it once the new
// file is complete, with the busy flag set; a failure clears the flag, while success leaves it set
// for a screen that is going away.
void CompanyFilesState::switchToNewFile(const DatabaseProfile& ended, const DatabaseProfile& made,
                                        const std::string& success) {
    // Closing the company can destroy this state, so all that is needed afterwards is copied
    // first, and the flag decides whether members may be used in the failure path.
    const auto alive = alive_;
    const auto saveProfile = hooks_.saveProfile;
    const auto closeCompany = hooks_.closeCompany;
    const auto openCompany = hooks_.openCompany;
    const auto toastHook = hooks_.toast;
    try {
        if (saveProfile) {
            saveProfile(ended);
            saveProfile(made);
        }
        if (toastHook) toastHook(success, false);
        if (closeCompany) closeCompany();
        if (openCompany) openCompany(made);
    } catch (const std::exception& e) {
        const std::string text = errorText(e);
        // The new file is complete on disk and registered; the company that was open comes back meanwhile.
        if (openCompany) {
            try {
                openCompany(ended);
            } catch (const std::exception&) {
            }
        }
        if (!*alive) return;
        toast(text, true);
        setBusy(false);
        loadCompanyFiles();
    }
}

void CompanyFilesState::startNewFiscalYear() {
    if (busy_) return;
    const auto open = hooks_.openProfile ? hooks_.openProfile() : std::nullopt;
    if (!open) return;
    // A server company closes its year on the server, and that method makes its own permission and
    // dialog tests.
    if (open->mode == DbMode::remote) {
        startYearCloseOnServer();
        return;
    }
    if (!allowed() || !hooks_.askNewYearFile || !hooks_.createYearFile) return;
    const auto fiscal = hooks_.currentFiscalYear ? hooks_.currentFiscalYear() : std::nullopt;
    const std::int64_t endedYear = fiscal ? *fiscal : hooks_.calendarYear();
    const std::int64_t prefilledYear = endedYear + 1;
    const std::string folder = folderOf(*open);
    const std::string company = hooks_.companyName ? hooks_.companyName() : std::string();
    // Captures by value, so the dialog can call it for another year as the user edits: with 2024
    // ended it first suggests the path for 2025.
    auto pathFor = [folder, company](std::int64_t year) { return yearFilePath(folder, company, year); };
    const auto entry = hooks_.askNewYearFile({std::to_string(prefilledYear), pathFor(prefilledYear), true}, pathFor);
    if (!entry || !*alive_) return;
    const auto typed = parseInteger(entry->year);
    // Text that is no number, or a year up to 1900, falls back to the suggested one: "abc" and
    // "1900" both give 2025 when 2024 ended, and "1901" is taken. The path stays as entered either
    // way.
    const std::int64_t newYear = typed && *typed > 1900 ? *typed : prefilledYear;
    YearRollover request{trimmed(entry->path), newYear, entry->lockEndedYear, std::nullopt};

    setBusy(true);
    auto made = std::make_shared<NewFileResult>();
    auto work = [create = hooks_.createYearFile, request, made] { *made = create(request); };
    auto done = [this, alive = alive_, ended = *open, request, made](std::optional<std::string> error) {
        if (!*alive) return;
        if (error) {
            toast("تعذّر ترحيل السنة: " + *error, true);
            setBusy(false);
            return;
        }
        // An open profile without a year is given the one before the new file's, so choosing 2026
        // records the old file as 2025. Its title is filled in only when empty, so a name the user
        // gave is kept.
        const std::int64_t endedYear = ended.year != 0 ? ended.year : request.newYear - 1;
        const DatabaseProfile endedProfile =
            ended.copyWith({.year = endedYear, .title = ended.title.empty() ? yearTitle(endedYear) : ended.title});
        const DatabaseProfile next =
            endedProfile.copyWith({.year = request.newYear, .title = yearTitle(request.newYear), .path = request.path});
        switchToNewFile(endedProfile, next,
                        "أُقفلت سنة " + std::to_string(endedYear) + " وفُتح ملف سنة " + std::to_string(request.newYear) +
                            " بأرصدته الافتتاحية — سجّل الدخول للمتابعة");
    };
    if (hooks_.runInBackground) {
        hooks_.runInBackground(std::move(work), std::move(done));
        return;
    }
    try {
        work();
        done(std::nullopt);
    } catch (const std::exception& e) {
        done(errorText(e));
    }
}

void CompanyFilesState::startNewCompanyFile() {
    if (busy_) return;
    const auto open = hooks_.openProfile ? hooks_.openProfile() : std::nullopt;
    if (!open || open->mode == DbMode::remote) {
        toast(new_file_texts::kNotForLinked, true);
        return;
    }
    if (!allowed() || !hooks_.askNewCompanyFile || !hooks_.createCompanyFile) return;
    const std::string folder = folderOf(*open);
    std::string company = hooks_.companyName ? hooks_.companyName() : std::string();
    // A blank company name would leave the suggested title and file name starting with a dash, so
    // a general word takes its place.
    if (trimmed(company).empty()) company = "منشأتي";
    const auto exists = hooks_.fileExists;
    // The existence test goes along with the name, so the suggested path can avoid files already
    // in the folder.
    auto pathFor = [folder, exists](const std::string& name) { return uniqueDatabasePath(folder, name, exists); };
    const std::string name = company + " — فرع جديد";
    const auto entry = hooks_.askNewCompanyFile({name, pathFor(name), NewFileOptions{}}, pathFor);
    if (!entry || !*alive_) return;
    const std::string path = trimmed(entry->path), title = trimmed(entry->name);
    const NewFileOptions options = entry->options;

    setBusy(true);
    // Creation returns nothing, so an exception is the one sign of failure that reaches the
    // callback.
    auto work = [create = hooks_.createCompanyFile, path, options] { create(path, options); };
    auto done = [this, alive = alive_, previous = *open, path, title](std::optional<std::string> error) {
        if (!*alive) return;
        if (error) {
            toast("تعذّر إنشاء الملف: " + *error, true);
            setBusy(false);
            return;
        }
        // The open company is registered again unchanged and is the one returned to on failure.
        // The new profile is built from it with another title and path.
        switchToNewFile(previous, previous.copyWith({.title = title, .path = path}),
                        "أُنشئ الملف «" + title + "» — سجّل الدخول للمتابعة");
    };
    if (hooks_.runInBackground) {
        hooks_.runInBackground(std::move(work), std::move(done));
        return;
    }
    try {
        work();
        done(std::nullopt);
    } catch (const std::exception& e) {
        done(errorText(e));
    }
}

}  // namespace tesvar
