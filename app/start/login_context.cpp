/*
 * Gives the login screen its facts and carries out its actions on the shared application state.
 * The screen loads the registered files, finds which of them is open and switches by position in
 * that list, so titles and kept profiles share one order. The list may be replaced from another
 * thread, hence the mutex around it; signing in and closing are handed on to the session
 * functions.
 */
#include "app/start/login_context.h"

#include <QObject>

#include <filesystem>

#include "access/audit/audit_log.h"
#include "access/auth/password_recovery.h"
#include "app/start/edition.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "database/gateway/data_gateway.h"
#include "company/profiles/profile_store.h"

namespace tesvar {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
    // Equal text settles it without touching the disk, so two empty paths also match; one empty
    // path against a filled one does not.
    if (a == b) return true;
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined, such as a file on a
    // drive that is gone, simply counts as another file.
    const bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

}  // namespace

bool isCurrentProfile(const std::optional<DatabaseProfile>& open, const DatabaseProfile& file) {
    if (!open) return false;
    // One remote side is enough to leave paths out of it: a local file against a server fails on
    // the mode, and two servers must agree on both address and company.
    if (open->mode == DbMode::remote || file.mode == DbMode::remote)
        return open->mode == file.mode && open->baseUrl == file.baseUrl && open->company == file.company;
    return sameFile(open->path, file.path);
}

AppLoginContext::AppLoginContext(AppState& state, ProfileLoader loadProfiles, CompanyOpening opening)
    : state_(state),
      loadProfiles_(loadProfiles ? std::move(loadProfiles) : ProfileLoader([] { return deviceProfileStore().loadDatabaseProfiles(); })),
      opening_(std::move(opening)) {}

AppLoginContext::~AppLoginContext() = default;

LoginFacts AppLoginContext::facts() const {
    LoginFacts f;
    f.brandTitle = editionBrandTitle(currentEdition().value_or("accounting")).value_or(windowTitleFor(currentEdition()));
    const SettingsStore& store = state_.settingsStore();
    f.companyName = companyName(store);
    f.fiscalYear = currentFiscalYear(store);
    // A stored year of 0 is shown as no year at all.
    if (f.fiscalYear && *f.fiscalYear == 0) f.fiscalYear.reset();
    const auto profile = state_.profile();
    f.remote = profile && profile->mode == DbMode::remote;
    if (const auto gateway = store.gateway()) f.connection = gateway->describe();
    return f;
}

std::vector<std::string> AppLoginContext::loadFileTitles() {
    // Loading runs before the lock is taken, so a slow read of the profiles does not hold up a
    // thread asking for the open file.
    std::vector<DatabaseProfile> loaded = loadProfiles_();
    std::vector<std::string> titles;
    for (const DatabaseProfile& p : loaded) titles.push_back(connectionProfileTitle(p));
    std::lock_guard lock(mutex_);
    profiles_ = std::move(loaded);
    return titles;
}

std::optional<std::size_t> AppLoginContext::openFileIndex() const {
    const auto open = state_.profile();
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < profiles_.size(); ++i)
        if (isCurrentProfile(open, profiles_[i])) return i;
    return std::nullopt;
}

std::optional<std::string> AppLoginContext::signIn(std::string_view userName, std::string_view password) {
    return signInToApp(state_, userName, password);
}

std::optional<std::string> AppLoginContext::signInWithNewPassword(std::string_view userName, std::string_view password,
                                                                  std::string_view newPassword) {
    return signInToApp(state_, userName, password, newPassword);
}

void AppLoginContext::openFile(std::size_t index) {
    DatabaseProfile profile;
    {
        std::lock_guard lock(mutex_);
        // The position refers to the list loaded last; one beyond its end, as after a reload that
        // came back shorter, is ignored.
        if (index >= profiles_.size()) return;
        // A copy is taken so that the lock is gone before the company opens, and a reload
        // meanwhile cannot change the profile in use.
        profile = profiles_[index];
    }
    openCompanyDatabase(state_, profile, false, {}, opening_);
}

// The qualification is needed: the bare name would find this member instead of the free function.
void AppLoginContext::closeCompanyAndReturnToSetup() { tesvar::closeCompanyAndReturnToSetup(state_); }

std::unique_ptr<PasswordRecoveryService> AppLoginContext::recoveryService() {
    const SettingsStore& store = state_.settingsStore();
    PasswordRecoveryService::Options options;
    options.audit = [](std::string_view action, std::string_view entity, std::optional<std::int64_t> entityId,
                       std::string_view details, std::optional<std::int64_t> userId) {
        AuditFields fields;
        // Empty text leaves the field unset instead of storing an empty string.
        if (!entity.empty()) fields.entity = std::string(entity);
        fields.entityId = entityId;
        if (!details.empty()) fields.details = std::string(details);
        fields.userId = userId;
        writeAuditLog(action, fields);
    };
    return std::make_unique<PasswordRecoveryService>(store.gateway().get(), store.deviceCode(),
                                                     getSetting(store, "company.name"), std::move(options));
}

void AppLoginContext::setChangeListener(std::function<void()> listener) {
    // Dropping the old context object cuts its connections, so at most one listener is attached
    // and an empty one just unsubscribes.
    listenerContext_.reset();
    if (!listener) return;
    // The context object lives on the UI thread, so signals a worker emits arrive queued, on the UI thread.
    listenerContext_ = std::make_unique<QObject>();
    QObject* ctx = listenerContext_.get();
    for (auto signal : {&AppState::settingsChanged, &AppState::profileChanged, &AppState::stageChanged})
        QObject::connect(&state_, signal, ctx, listener);
}

}  // namespace tesvar
