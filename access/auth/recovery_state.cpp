/*
 * Moves the recovery dialog between typing, requesting and submitting, without drawing or
 * threading of its own. A reset runs in order: beginSubmit checks and sets busy, submission copies
 * the fields, submit calls the service with that copy, and finishSubmit or failSubmit clears busy.
 */
#include "access/auth/recovery_state.h"

#include "access/auth/password_recovery.h"

namespace tesvar {

std::string trimmedText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// A blank name counts as empty: "  " gives "admin", and " sara " gives "sara".
RecoveryState::RecoveryState(std::string_view loginUserName, bool supportAvailable)
    : supportAvailable_(supportAvailable) {
    const std::string name = trimmedText(loginUserName);
    userName = name.empty() ? std::string(kFirstAdministratorName) : name;
}

void RecoveryState::setSupportMode(bool support) {
    // The request text survives a change of mode, so going back does not ask for it again.
    supportMode_ = support;
    errorText_.reset();
}

std::optional<std::string> RecoveryState::unavailableNote() const {
    if (!supportMode_ || supportAvailable_) return std::nullopt;
    return std::string(kSupportRecoveryUnavailableMessage);
}

void RecoveryState::createRequest(PasswordRecoveryService& service) {
    try {
        // The service trims the name itself, but the field may be edited later; the text keeps the
        // name used now.
        const std::string number = service.createResetRequest(userName);
        requestText_ = service.resetRequestText(trimmedText(userName), number);
        errorText_.reset();
    } catch (const RecoveryError& e) {
        errorText_ = e.message();
    }
}

// A mismatch returns before busy is set, so the dialog stays usable.
bool RecoveryState::beginSubmit() {
    if (!submitEnabled()) return false;
    if (newPassword != confirmation) {
        errorText_ = "الكلمتان غير متطابقتين";
        return false;
    }
    busy_ = true;
    errorText_.reset();
    return true;
}

// Copies the fields, so typing during the reset cannot alter what the worker uses.
RecoveryState::Submission RecoveryState::submission() const {
    return Submission{supportMode_, userName, supportMode_ ? supportCode : recoveryCode, newPassword};
}

// Static, so it touches no dialog state; exceptions pass to the caller.
RecoveryResult RecoveryState::submit(PasswordRecoveryService& service, const Submission& s) {
    std::string code = s.support ? service.recoverWithSupportCode(s.userName, s.code, s.newPassword)
                                 : service.recoverWithCode(s.userName, s.code, s.newPassword);
    return RecoveryResult{std::move(code), trimmedText(s.userName)};
}

// Without a message, errorText_ stays as beginSubmit left it, cleared.
void RecoveryState::failSubmit(std::optional<std::string> recoveryMessage) {
    busy_ = false;
    // Only the service's own refusals are shown here; any other failure is reported elsewhere.
    if (recoveryMessage) errorText_ = std::move(recoveryMessage);
}

}  // namespace tesvar
