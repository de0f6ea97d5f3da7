#pragma once
// The one object that describes the running program: the open company (gateway, profile, settings), the
// boot stage and its step, and the language the interface follows. Views listen to its fine-grained signals
// instead of re-reading everything.
//
// Opening a company runs on a worker thread and reports into this object through CompanyHost: every field
// is guarded by a mutex, and signals emitted from a worker reach views on the UI thread through Qt's queued
// connections.

#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"

namespace tesvar {

enum class AppStage { booting, setup, login, ready };

// "AppStage." followed by the value name.
std::string appStageText(AppStage stage);

// "en" only when system.language is exactly "en".
std::string languageSetting(const SettingsMap& settings);
// system.ui_scale: small 0.85, medium 1.0, large 1.2, xlarge 1.35, anything else 1.0.
double uiScaleFactor(const SettingsMap& settings);
// system.theme exactly "dark".
bool darkThemeSetting(const SettingsMap& settings);

class AppState : public QObject, public CompanySession {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    explicit AppState(Clock clock = {}, QObject* parent = nullptr);
    ~AppState() override;

    AppStage stage() const;
    void setStage(AppStage stage);

    std::string bootStepText() const;
    std::chrono::system_clock::time_point bootStepStartedAt() const;
    // The error that stopped the boot, or none.
    std::exception_ptr bootError() const;
    void setBootError(std::exception_ptr error);

    std::string serverKey() const;
    void setServerKey(std::string key);

    // The interface language ("ar" or "en") of the open company's settings.
    std::string language() const;

    std::chrono::system_clock::time_point now() const { return clock_(); }

    // CompanySession
    SettingsStore& settingsStore() override { return store_; }
    std::optional<DatabaseProfile> profile() const override;
    void setProfile(const DatabaseProfile& profile) override;
    bool isBooting() const override { return stage() == AppStage::booting; }
    // Records the step and its start; notifies only while booting.
    void setBootStep(const std::string& text) override;
    std::string bootStep() const override { return bootStepText(); }
    // The opened company's settings are in place: its language, theme and scale apply from the login on.
    void enterLoginStage() override {
        onSettingsChanged();
        setStage(AppStage::login);
    }

    // The signed-in user and its data scopes; nobody before sign-in and after sign-out.
    UserSession& userSession() { return session_; }
    std::shared_ptr<const SignedInUser> user() const override { return session_.user(); }
    // Puts the user into the session (nullptr: nobody) and notifies.
    void setUser(std::shared_ptr<const SignedInUser> user);

signals:
    void stageChanged();
    void bootChanged();
    void settingsChanged();
    void languageChanged();
    void profileChanged();
    void userChanged();

private:
    void onSettingsChanged();

    Clock clock_;
    SettingsStore store_;
    SettingsStore::ListenerId settingsListener_ = 0;
    UserSession session_;

    mutable std::mutex mutex_;  // guards the fields below
    AppStage stage_ = AppStage::booting;
    std::string bootStep_;
    std::chrono::system_clock::time_point bootStepStartedAt_;
    std::exception_ptr bootError_;
    std::optional<DatabaseProfile> profile_;
    std::string serverKey_;
    std::string language_ = "ar";
};

}  // namespace tesvar
