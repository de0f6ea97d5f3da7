#pragma once
// The state of the login screen: the typed name and password, the busy flag, the message above the button
// and the registered company files of the chooser. The screen only draws it; the work (signing in, opening
// another file, loading the file list) is done by a LoginContext on a worker thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class PasswordRecoveryService;

// What the screen shows of the open company.
struct LoginFacts {
    std::string brandTitle;                    // the edition's brand title
    std::string companyName = "منشأتي";       // company.name, "منشأتي" when missing
    std::optional<int> fiscalYear;             // none when not known
    bool remote = false;                       // the open profile is on a data server
    std::optional<std::string> connection;     // the open gateway's description; none when nothing is open
};

// What the login screen needs from the application. Calls marked "worker" run on a worker thread.
class LoginContext {
public:
    virtual ~LoginContext() = default;
    virtual LoginFacts facts() const = 0;
    // worker: the titles of the registered files, in their stored order.
    virtual std::vector<std::string> loadFileTitles() = 0;
    // The position of the open file in the last loaded list; none when none of them is open.
    virtual std::optional<std::size_t> openFileIndex() const = 0;
    // worker: none on success, else the refusal text. A database failure is thrown.
    virtual std::optional<std::string> signIn(std::string_view userName, std::string_view password) = 0;
    // worker: the sign-in of a user who must change the password, giving the new one; answers as signIn.
    virtual std::optional<std::string> signInWithNewPassword(std::string_view userName, std::string_view password,
                                                             std::string_view newPassword) = 0;
    // worker: opens the file at that position of the last loaded list; failures are thrown.
    virtual void openFile(std::size_t index) = 0;
    // UI thread: closes the company and goes back to the connection set-up.
    virtual void closeCompanyAndReturnToSetup() = 0;
    // The recovery service of the open company; DbException "لا يوجد اتصال بقاعدة البيانات" without one.
    virtual std::unique_ptr<PasswordRecoveryService> recoveryService() = 0;
    // Called (on the UI thread) whenever the facts may have changed. One listener; empty removes it.
    virtual void setChangeListener(std::function<void()> listener) = 0;
};

class LoginState {
public:
    std::string userName;
    std::string password;
    // Asked for only while settingPassword(): the new password and its confirmation.
    std::string newPassword;
    std::string confirmation;

    bool busy() const { return busy_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    // The sign-in answered that this user must set a new password first: the form asks for it, and the
    // name and password already checked stay as they are.
    bool settingPassword() const { return settingPassword_; }

    // The file list arrives once per opening of the screen.
    void setFiles(std::vector<std::string> titles) { files_ = std::move(titles); }
    const std::vector<std::string>& files() const { return files_; }
    // The chooser is offered only with two or more registered files.
    bool fileChooserVisible() const { return files_.size() > 1; }
    // The entry shown: the open file, else the first.
    std::size_t selectedFile(std::optional<std::size_t> openIndex) const;

    // Starts a sign-in: false (nothing changes) while busy; false with its message while a new password
    // is asked for and it is too short or its confirmation differs; else busy is set and the message cleared.
    bool beginSignIn();
    // The sign-in's answer: none on success, else the refusal text to show. The answer that a new password
    // is needed starts asking for one; it is asked for again only after a too short one.
    void finishSignIn(std::optional<std::string> refusal);
    // The sign-in or file switch failed with an error; its text form is shown.
    void failWith(std::string errorText);

    // Starts a switch to the file at `index`: false while busy, for a position outside the list, or for the
    // file that is already open.
    bool beginFileSwitch(std::size_t index, std::optional<std::size_t> openIndex);
    void finishFileSwitch() { busy_ = false; }

    // The user name the recovery dialog starts with.
    std::string recoveryUserName() const;

private:
    bool busy_ = false;
    bool settingPassword_ = false;
    std::optional<std::string> errorText_;
    std::vector<std::string> files_;
};

// "السنة المالية" (translated), a space and the year.
std::string fiscalYearLine(int year);
// The one-line connection text: the gateway's description, or "غير متصل" (translated).
std::string connectionLine(const LoginFacts& facts);

}  // namespace tesvar
