/*
 * Keeps the stage, boot progress, profile and language behind one mutex, and the count of company
 * holds behind a second mutex in a shared record. Setters that notify change their field under the
 * lock, release it and only then emit, so a slot called directly can read the state back without
 * deadlock. beginEnd is the one place that nests the two mutexes, the holds' first. Changes in the
 * settings store arrive through its listener and leave as settingsChanged, with languageChanged
 * added when the language differs.
 */
#include "app/state/app_state.h"

#include "core/log/program_log.h"
#include "core/text/translation.h"

namespace tesvar {

std::string appStageText(AppStage stage) {
    switch (stage) {
    case AppStage::booting: return "AppStage.booting";
    case AppStage::setup: return "AppStage.setup";
    case AppStage::login: return "AppStage.login";
    case AppStage::ready: return "AppStage.ready";
    case AppStage::ending: return "AppStage.ending";
    }
    return "AppStage.booting";
}

std::string languageSetting(const SettingsMap& settings) {
    auto it = settings.find("system.language");
    return it != settings.end() && it->second == "en" ? "en" : "ar";
}

double uiScaleFactor(const SettingsMap& settings) {
    auto it = settings.find("system.ui_scale");
    if (it == settings.end()) return 1.0;
    if (it->second == "small") return 0.85;
    if (it->second == "large") return 1.2;
    if (it->second == "xlarge") return 1.35;
    return 1.0;
}

bool darkThemeSetting(const SettingsMap& settings) {
    auto it = settings.find("system.theme");
    return it != settings.end() && it->second == "dark";
}

// An empty clock falls back to the system clock. The first step's start is taken here, so elapsed
// time has a base before setBootStep is ever called.
AppState::AppState(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {
    bootStepStartedAt_ = clock_();
    settingsListener_ = store_.addListener([this] { onSettingsChanged(); });
    holds_->onReleased = [this] { emit companyReleased(); };
}

AppState::~AppState() {
    {
        std::lock_guard lock(holds_->mutex);
        holds_->onReleased = nullptr;
    }
    // The listener captures this, so it must leave the store before the members are destroyed.
    store_.removeListener(settingsListener_);
}

AppStage AppState::stage() const {
    std::lock_guard lock(mutex_);
    return stage_;
}

void AppState::setStage(AppStage stage) {
    {
        std::lock_guard lock(mutex_);
        // Tested under the same lock as the write, so an opening that finishes late cannot put
        // login over an end that began in between.
        if (stage_ == AppStage::ending) return;
        stage_ = stage;
    }
    logInfo("stage " + appStageText(stage));
    emit stageChanged();
}

bool AppState::beginEnd() {
    {
        // Under the holds' lock: a job that takes a hold either comes before the end, which then waits for it,
        // or after it, and gets none.
        std::lock_guard holds(holds_->mutex);
        if (holds_->ending) return false;
        holds_->ending = true;
        std::lock_guard lock(mutex_);
        stage_ = AppStage::ending;
    }
    logInfo("stage " + appStageText(AppStage::ending));
    emit stageChanged();
    return true;
}

bool AppState::companyHeld() const {
    std::lock_guard lock(holds_->mutex);
    return holds_->count > 0;
}

void AppState::waitUntilCompanyReleased() const {
    std::unique_lock lock(holds_->mutex);
    holds_->released.wait(lock, [this] { return holds_->count == 0; });
}

// A null result means the end has begun and the caller must not start its job. Otherwise the last
// copy of the pointer to go runs the deleter: with two holds the first drop leaves 1 and returns,
// the second reaches 0 and wakes the waiters.
std::shared_ptr<const void> AppState::holdCompany() {
    std::lock_guard lock(holds_->mutex);
    if (holds_->ending) return nullptr;
    ++holds_->count;
    // The hold keeps the shared record, not the state: the record outlives a state that has gone. (The end
    // lets the state go only once no hold is left.)
    return std::shared_ptr<const void>(holds_.get(), [holds = holds_](const void*) {
        std::function<void()> released;
        {
            std::lock_guard lock(holds->mutex);
            if (--holds->count > 0) return;
            holds->released.notify_all();
            // Copied under the lock but called after it, because a slot may call companyHeld,
            // which takes the same mutex. Before the end, reaching 0 wakes waiters without a
            // signal.
            if (holds->ending) released = holds->onReleased;
        }
        if (released) released();
    });
}

bool AppState::endRequested() const {
    std::lock_guard lock(holds_->mutex);
    return holds_->ending;
}

std::string AppState::bootStepText() const {
    std::lock_guard lock(mutex_);
    return bootStep_;
}

std::chrono::system_clock::time_point AppState::bootStepStartedAt() const {
    std::lock_guard lock(mutex_);
    return bootStepStartedAt_;
}

std::exception_ptr AppState::bootError() const {
    std::lock_guard lock(mutex_);
    return bootError_;
}

// A null error clears the failure; bootChanged is emitted either way.
void AppState::setBootError(std::exception_ptr error) {
    {
        std::lock_guard lock(mutex_);
        bootError_ = std::move(error);
    }
    emit bootChanged();
}

void AppState::setBootStep(const std::string& text) {
    bool booting;
    {
        std::lock_guard lock(mutex_);
        bootStep_ = text;
        // The clock runs while the mutex is held, so it must not call back into this state's
        // locking getters.
        bootStepStartedAt_ = clock_();
        booting = stage_ == AppStage::booting;
    }
    if (booting) emit bootChanged();
}

std::string AppState::serverKey() const {
    std::lock_guard lock(mutex_);
    return serverKey_;
}

void AppState::setServerKey(std::string key) {
    std::lock_guard lock(mutex_);
    serverKey_ = std::move(key);
}

std::string AppState::language() const {
    std::lock_guard lock(mutex_);
    return language_;
}

std::optional<DatabaseProfile> AppState::profile() const {
    std::lock_guard lock(mutex_);
    return profile_;
}

void AppState::setProfile(const DatabaseProfile& profile) {
    {
        std::lock_guard lock(mutex_);
        profile_ = profile;
    }
    store_.setProfileYear(static_cast<int>(profile.year));
    emit profileChanged();
}

void AppState::setUser(std::shared_ptr<const SignedInUser> user) {
    if (user)
        session_.setUser(std::move(user));
    else
        session_.clear();
    emit userChanged();
}

void AppState::onSettingsChanged() {
    const std::string language = languageSetting(*store_.snapshot());
    bool languageFlipped;
    {
        std::lock_guard lock(mutex_);
        languageFlipped = language != language_;
        language_ = language;
    }
    // Switched before the signals, so slots that read their texts again get the new language. As
    // the state starts with "ar", a first Arabic company emits settingsChanged alone.
    if (languageFlipped) setUiLanguage(language);
    emit settingsChanged();
    if (languageFlipped) emit languageChanged();
}

}  // namespace tesvar
