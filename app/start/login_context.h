#pragma once
// The login screen's view of the application state: the open company's facts, the registered files, the
// sign-in and the file switch.

#include <functional>
#include <mutex>
#include <optional>
#include <memory>
#include <vector>

#include "access/auth/login_state.h"
#include "company/opening/company_open.h"
#include "company/profiles/database_profile.h"

class QObject;

namespace tesvar {

class AppState;

// Is the registered file the open one? Files by the same file (also through another spelling of its path),
// servers by address and company.
bool isCurrentProfile(const std::optional<DatabaseProfile>& open, const DatabaseProfile& file);

class AppLoginContext : public LoginContext {
public:
    using ProfileLoader = std::function<std::vector<DatabaseProfile>()>;
    // loadProfiles: the device's registered files (empty: the device preferences); opening: how a file switch
    // opens a company (empty parts: the real ones).
    explicit AppLoginContext(AppState& state, ProfileLoader loadProfiles = {}, CompanyOpening opening = {});
    ~AppLoginContext() override;

    LoginFacts facts() const override;
    std::vector<std::string> loadFileTitles() override;
    std::optional<std::size_t> openFileIndex() const override;
    std::optional<std::string> signIn(std::string_view userName, std::string_view password) override;
    std::optional<std::string> signInWithNewPassword(std::string_view userName, std::string_view password,
                                                     std::string_view newPassword) override;
    void openFile(std::size_t index) override;
    void closeCompanyAndReturnToSetup() override;
    std::unique_ptr<PasswordRecoveryService> recoveryService() override;
    void setChangeListener(std::function<void()> listener) override;

private:
    AppState& state_;
    ProfileLoader loadProfiles_;
    CompanyOpening opening_;
    mutable std::mutex mutex_;  // guards profiles_ (loaded on a worker, read on the UI thread)
    std::vector<DatabaseProfile> profiles_;
    std::unique_ptr<QObject> listenerContext_;
};

}  // namespace tesvar
