#pragma once
// The administrator password recovery dialog, the dialog that shows a newly issued recovery code once, and
// the reminder that offers an administrator without a code to create one.

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

#include "access/auth/recovery_state.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tesvar {

class LoginContext;
class PasswordRecoveryService;
struct SignedInUser;

class AdminPasswordRecoveryDialog : public QDialog {
    Q_OBJECT
public:
    // loginUserName: the login screen's user name, trimmed.
    AdminPasswordRecoveryDialog(QWidget* parent, std::shared_ptr<LoginContext> context, const std::string& loginUserName);
    ~AdminPasswordRecoveryDialog() override;

    const RecoveryState& state() const { return state_; }
    // Set once a reset succeeded (the dialog is then accepted).
    const std::optional<RecoveryResult>& recoveryResult() const { return result_; }

    void setSupportMode(bool support);
    void createRequest();
    void submit();

private:
    void refresh();
    // Builds the service the first time; none (and a toast with the error) without an open company.
    std::shared_ptr<PasswordRecoveryService> service();

    std::shared_ptr<LoginContext> context_;
    RecoveryState state_;
    std::shared_ptr<PasswordRecoveryService> service_;
    std::optional<RecoveryResult> result_;

    QButtonGroup* modes_;
    QPushButton* byCode_;
    QPushButton* bySupport_;
    QLineEdit* user_;
    QLabel* codeLabel_;
    QLineEdit* code_;
    QPushButton* request_;
    QLabel* unavailable_;
    QWidget* requestBox_;
    QLabel* requestText_;
    QLineEdit* supportCode_;
    QLineEdit* newPassword_;
    QLineEdit* confirmation_;
    QLabel* error_;
    QPushButton* submit_;
};

// Opens the recovery dialog and waits; the result of a successful reset, none when cancelled (or when the
// parent went away meanwhile).
std::optional<RecoveryResult> runRecoveryDialog(QWidget* parent, std::shared_ptr<LoginContext> context,
                                                const std::string& loginUserName);

// Shows a newly issued recovery code. Only "حفظتُه" closes it: not Escape, not the window's close button.
class RecoveryCodeDialog : public QDialog {
    Q_OBJECT
public:
    RecoveryCodeDialog(QWidget* parent, const std::string& code, const std::string& userName,
                       const std::string& companyName);
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Shows the dialog and returns once "حفظتُه" was pressed.
void showRecoveryCodeDialog(QWidget* context, const std::string& code, const std::string& userName,
                            const std::string& companyName = {});

// Puts a recovery code on the clipboard marked as a secret, and takes it off again after a minute if it is
// still there.
void copySecretToClipboard(const std::string& text);

// The reminder for an administrator without a recovery code: true for "أنشئ الرمز", false for "لاحقاً".
class RecoveryReminderDialog : public QDialog {
    Q_OBJECT
public:
    explicit RecoveryReminderDialog(QWidget* parent);
};
bool showRecoveryReminderDialog(QWidget* context);

// The once-per-start offer for a signed-in administrator without a recovery code: the reminder, and on
// "أنشئ الرمز" a new code issued and shown once. Returns whether a code was issued. Anyone else, or an
// administrator who already holds a code, sees nothing.
bool offerRecoveryCode(QWidget* context, PasswordRecoveryService& service, const SignedInUser& user,
                       const std::string& companyName);
// The same offer once the administrator is known to hold no code (read apart, off the window's thread), so
// that the window reads nothing of the company file before the reminder.
bool offerRecoveryCodeToHolderOfNone(QWidget* context, PasswordRecoveryService& service, const SignedInUser& user,
                                     const std::string& companyName);

}  // namespace tesvar
