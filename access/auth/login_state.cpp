#include "access/auth/login_state.h"

#include "access/auth/password_rule.h"
#include "access/auth/sign_in.h"

#include "core/text/translation.h"

namespace tesvar {
namespace {

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::size_t LoginState::selectedFile(std::optional<std::size_t> openIndex) const {
    return openIndex && *openIndex < files_.size() ? *openIndex : 0;
}

bool LoginState::beginSignIn() {
    if (busy_) return false;
    if (settingPassword_) {
        if (!passwordLongEnough(newPassword)) {
            errorText_ = std::string(kPasswordTooShortMessage);
            return false;
        }
        if (newPassword != confirmation) {
            errorText_ = "الكلمتان غير متطابقتين";
            return false;
        }
    }
    busy_ = true;
    errorText_.reset();
    return true;
}

void LoginState::finishSignIn(std::optional<std::string> refusal) {
    busy_ = false;
    settingPassword_ = refusal && (*refusal == kPasswordChangeNeededMessage ||
                                   (settingPassword_ && *refusal == kPasswordTooShortMessage));
    if (!settingPassword_) {
        newPassword.clear();
        confirmation.clear();
    }
    errorText_ = std::move(refusal);
}

void LoginState::failWith(std::string errorText) {
    busy_ = false;
    errorText_ = std::move(errorText);
}

bool LoginState::beginFileSwitch(std::size_t index, std::optional<std::size_t> openIndex) {
    // Entries are told apart by their position: two files may carry the same title.
    if (busy_ || index >= files_.size() || (openIndex && *openIndex == index)) return false;
    busy_ = true;
    errorText_.reset();
    return true;
}

std::string LoginState::recoveryUserName() const { return trimmed(userName); }

std::string fiscalYearLine(int year) { return tr("السنة المالية") + " " + std::to_string(year); }

std::string connectionLine(const LoginFacts& facts) {
    return facts.connection ? tr(*facts.connection) : tr("غير متصل");
}

}  // namespace tesvar
