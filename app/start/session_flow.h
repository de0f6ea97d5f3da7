#pragma once
// How a session begins and ends: signing in into the application state, signing out (the company stays
// open), closing the company, switching user, and the close prompt that the exit action and the window's
// own close share. The dialogs, toasts and the platform's exit come in as hooks, so the whole flow runs in a
// test without a window.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class AppState;
struct SignedInUser;

inline constexpr const char* kProgramEndingRefusal = "البرنامج يُغلق";

// Checks the name and password against the open company. On success (none returned) the user is in the
// state's session, the audit user and the settings session are bound, the working branch is resolved and
// the stage is ready. Otherwise the refusal text. A database failure is thrown. Safe on a worker thread.
// `newPassword` is the password a user who must change it sets on the way in (SignInService::signIn).
// Once the program's end has begun: kProgramEndingRefusal, with nothing read.
std::optional<std::string> signInToApp(AppState& state, std::string_view userName, std::string_view password,
                                       std::optional<std::string_view> newPassword = std::nullopt);

// Writes "logout" for the signed-in user without waiting, unbinds the audit user and the session, and shows
// the login screen; the company and its settings stay.
void signOut(AppState& state);
// Closes the company without changing the stage: "logout" (waited for) when someone is signed in, the
// gateway closed, user, session and settings map emptied (profile and device code stay). A failing close of
// the gateway is logged and does not stop it.
void closeCompany(AppState& state);
// closeCompany, then the connection set-up.
void closeCompanyAndReturnToSetup(AppState& state);

// The close prompt.
struct CloseButton {
    std::string text;    // Arabic; the dialog translates it
    std::string choice;  // "cancel", "switch", "close" or "backup"
    bool primary = false;
};
struct ClosePrompt {
    std::string title;
    std::string message;
    std::vector<CloseButton> buttons;  // in their order on screen
};
// fileBased: the open profile is a local or shared file; backupFolderSet: backup.dir, trimmed, is not empty.
// backupAvailable: a backup step is installed. Without one the prompt offers only what works: it neither
// asks for a backup nor names the close "without a copy".
ClosePrompt closePrompt(bool fileBased, bool backupFolderSet, bool offerSwitch, bool backupAvailable);
// The question before switching user, for the signed-in user (nullptr: nobody).
std::string switchUserMessage(const SignedInUser* user);

struct SessionFlowHooks {
    // Shows the prompt; the chosen button's choice, none when the dialog was dismissed.
    std::function<std::optional<std::string>(const ClosePrompt&)> askChoice;
    // The yes/no confirmation dialog (message, title, confirm button).
    std::function<bool(const std::string&, const std::string&, const std::string&)> confirm;
    // The full backup before closing, in two steps. On the UI thread (it may ask where the copy goes): the
    // copy to make, none when cancelled or refused (it has told why). The copy then runs off the UI thread:
    // the saved file, or it throws, and the error's text is told. Empty: not offered.
    std::function<std::optional<std::function<std::string()>>()> planShellBackup;
    // The automatic cloud backup on closing, run off the UI thread after the copy: true when one was
    // uploaded. Empty: none.
    std::function<bool()> uploadBackupOnClose;
    // Runs `work` on a worker and then `done` on the UI thread with the error's text, none when it went
    // well. Empty: the work runs at once, here.
    std::function<void(std::function<void()> work, std::function<void(std::optional<std::string> error)> done)>
        runInBackground;
    // Shows the progress of the close while its copy and upload run (true), and takes it away (false).
    std::function<void(bool)> showClosing;
    // A toast (text in Arabic, error flag).
    std::function<void(const std::string&, bool)> toast;
    // Asks the platform to end the program with exit code 0: true when it will.
    std::function<bool()> exitApplication;
    // Whether the shell is still shown after a dialog (a closed shell stops the flow).
    std::function<bool()> shellShown;
    // Asks every open screen that holds unsaved work whether to leave it, as closing its tab does: true when
    // all of them may go. Asked before signing out, switching user or closing. Empty: nothing is open.
    std::function<bool()> leaveOpenWork;
};

class SessionFlow {
public:
    SessionFlow(AppState& state, SessionFlowHooks hooks);

    // Set while a close choice runs, its copy and upload included; a second close request meanwhile is
    // refused without a prompt.
    bool busy() const { return busy_; }

    void confirmSwitchUser();
    std::optional<std::string> askCloseChoice(bool offerSwitch);
    // Runs the chosen way out; `done` gets true when the program may end now (the company is closed then).
    // The copy and the upload run off the UI thread with the close's progress shown, so `done` may come
    // later. Errors of the steps on the UI thread pass on (busy cleared).
    void runCloseChoice(const std::string& choice, std::function<void(bool mayEnd)> done);
    // The shell's "exit" action.
    void exitProgram();
    // The window's close button: true to let the window close now. When the close waits for its copy the
    // window stays and the program ends once the copy is made.
    bool onWindowCloseRequest();

private:
    bool shown() const { return !hooks_.shellShown || hooks_.shellShown(); }
    bool openWorkMayGo() const { return !hooks_.leaveOpenWork || hooks_.leaveOpenWork(); }

    AppState& state_;
    SessionFlowHooks hooks_;
    bool busy_ = false;
};

}  // namespace tesvar
