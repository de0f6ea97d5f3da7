#pragma once
// The state of the administrator password recovery dialog: the way chosen (printed recovery code or a code
// from support), the typed fields, the support request once made, the error text and the busy flag. The
// dialog draws it and runs the service calls on a worker.

#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class PasswordRecoveryService;

// The name the first administrator of a new company gets.
inline constexpr std::string_view kFirstAdministratorName = "admin";

// What a finished reset gives back: the fresh recovery code and the trimmed user name.
struct RecoveryResult {
    std::string code;
    std::string userName;
};

class RecoveryState {
public:
    // loginUserName: the login screen's user name (trimmed there); empty gives the first administrator's name.
    RecoveryState(std::string_view loginUserName, bool supportAvailable);

    bool supportMode() const { return supportMode_; }
    void setSupportMode(bool support);

    std::string userName;
    std::string recoveryCode;
    std::string supportCode;
    std::string newPassword;
    std::string confirmation;

    bool supportAvailable() const { return supportAvailable_; }
    const std::optional<std::string>& requestText() const { return requestText_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    bool busy() const { return busy_; }

    // The request button is shown in support mode until a request exists; it works only with a maker's key.
    bool requestButtonVisible() const { return supportMode_ && !requestText_; }
    bool requestButtonEnabled() const { return supportAvailable_ && !busy_; }
    // In support mode, when this build carries no maker's key: the sentence that says the way is unavailable.
    std::optional<std::string> unavailableNote() const;
    // The submit button: never while busy; in support mode only once a request exists.
    bool submitEnabled() const { return !busy_ && (!supportMode_ || requestText_.has_value()); }

    // Creates (or reuses) the support request and keeps its text; a refusal becomes the error text.
    void createRequest(PasswordRecoveryService& service);

    // Starts a reset: false when the button is not enabled, or when the two passwords differ (the error text
    // then says so); else busy is set and the error text cleared.
    bool beginSubmit();
    // The reset itself, for the worker: the fresh recovery code. Throws RecoveryError with the text to show.
    struct Submission {
        bool support;
        std::string userName, code, newPassword;
    };
    Submission submission() const;
    static RecoveryResult submit(PasswordRecoveryService& service, const Submission& submission);
    // A refusal of the service: busy cleared, message shown, the dialog stays.
    void failSubmit(std::optional<std::string> recoveryMessage);
    void finishSubmit() { busy_ = false; }

private:
    bool supportMode_ = false;
    bool supportAvailable_;
    bool busy_ = false;
    std::optional<std::string> requestText_;
    std::optional<std::string> errorText_;
};

std::string trimmedText(std::string_view text);

}  // namespace tesvar
