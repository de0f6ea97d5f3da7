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
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"

namespace tesvar {

// ending: the program's end has begun (the window was closed); no stage comes after it.
enum class AppStage { booting, setup, login, ready, ending };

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
    // Once the end has begun the stage stays `ending`: a job that finishes later changes nothing.
    void setStage(AppStage stage);

    // The program's end (ProgramEnd drives it): the stage becomes `ending`, a running opening stops at its
    // next step, and no job holds the company from now on. True the first time.
    bool beginEnd();
    // Whether a job still holds the company (holdCompany). Once the end has begun the number only falls, and
    // companyReleased() comes when it reaches none.
    bool companyHeld() const;
    // Blocks until no job holds the company (the end of a window that goes without its end having run).
    void waitUntilCompanyReleased() const;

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
    std::shared_ptr<const void> holdCompany() override;
    bool endRequested() const override;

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
    // The end has begun and the last job that held the company has let it go (emitted on that job's thread).
    void companyReleased();

private:
    void onSettingsChanged();

    // The jobs that hold the company and whether the end has begun, shared with every hold, so a hold that
    // a job drops reaches them whatever thread it is on.
    struct Holds {
        mutable std::mutex mutex;  // guards the fields below
        mutable std::condition_variable released;
        int count = 0;
        bool ending = false;
        std::function<void()> onReleased;  // cleared when the state goes
    };

    Clock clock_;
    std::shared_ptr<Holds> holds_ = std::make_shared<Holds>();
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
