#pragma once
// Administrator password recovery without signing in: with the printed recovery code, or with a reset code
// that the maker's support signs for a request made on this device. Wrong codes are counted per company file;
// five failures lock both ways for 15 minutes.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "access/auth/auth_hooks.h"
#include "access/auth/support_reset_code.h"

namespace tesvar {

class DataGateway;

// A refusal of the recovery service; message() is the text the dialog shows.
class RecoveryError : public std::runtime_error {
public:
    explicit RecoveryError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

// Shown when this build carries no maker's public key.
inline constexpr std::string_view kSupportRecoveryUnavailableMessage =
    "الاسترجاع برمزٍ من الدعم غير متاح في هذه النسخة — استعمل رمز الاسترجاع المطبوع";

class PasswordRecoveryService {
public:
    struct Options {
        AuditCallback audit;                          // empty writes no rows
        AuthClock clock;                              // empty: the system clock
        std::optional<SupportCodeVerifier> verifier;  // none: the maker's key of this build
    };

    // Fails with DbException "لا يوجد اتصال بقاعدة البيانات" when gateway is null. deviceCode: this computer's
    // code in any form; companyName: the setting company.name.
    PasswordRecoveryService(DataGateway* gateway, std::string deviceCode, std::string companyName,
                            Options options = {});

    // Does the user hold a recovery code (recovery_hash not empty)?
    bool hasRecoveryCode(std::int64_t userId);
    // Is the user's role an administrator role? False for no user or no role.
    bool isAdminUser(std::int64_t userId);
    // A new recovery code (display form) for an administrator; its salted hash replaces the stored one.
    // RecoveryError "رمزُ الاسترجاع للمدير وحدَه" for anyone else.
    std::string issueRecoveryCode(std::int64_t userId);

    // Sets a new password with the printed recovery code; returns the fresh recovery code.
    std::string recoverWithCode(std::string_view userName, std::string_view code, std::string_view newPassword);
    // The number of the open support request of this user (kept for 24 hours), or a new one.
    std::string createResetRequest(std::string_view userName);
    // Sets a new password with a reset code from support; returns the fresh recovery code.
    std::string recoverWithSupportCode(std::string_view userName, std::string_view supportCode,
                                       std::string_view newPassword);
    // The request to send to support, lines joined by "\n".
    std::string resetRequestText(std::string_view userName, std::string_view requestNumber) const;
    // Whether the support way can work in this build (a maker's public key is configured).
    bool supportResetAvailable() const;

    // The longest a support code may stay valid after its request was made, whatever expiry it carries.
    static constexpr std::chrono::hours kSupportCodeMaxAge{48};

private:
    struct Admin;
    std::chrono::system_clock::time_point now() const;
    void audit(std::string_view action, std::int64_t userId) const;
    std::optional<Admin> findAdminForRecovery(std::string_view trimmedName);
    void recordRecoveryFailure();
    std::string setPasswordAfterRecovery(const Admin& admin, std::string_view newPassword,
                                         std::string_view action, std::optional<std::string> requestValue);

    DataGateway* gateway_;
    std::string deviceCode_;  // normalised
    std::string companyName_;
    Options options_;
    SupportCodeVerifier verifier_;
};

// The name the login screen side knows the service by.
using RecoveryService = PasswordRecoveryService;

}  // namespace tesvar
