/*
 * Drives closing, switching user and signing out against a real company database, with hooks
 * standing in for the prompts, the backup and the program's exit. The prompt's wording is checked
 * first as plain data. The fixture then opens a company, and its tests sign in, run a flow and
 * read back the stage, user, gateway and audit entries. A flow asks for a choice, then asks the
 * open screens, and lets the company go only after a backup has finished. The last test closes a
 * company under a running read and follows the gateway's lifetime. Most checks rely on hooks that
 * write into the test's own variables.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "access/audit/audit_log.h"
#include "access/screens/close_dialog.h"
#include "app/start/session_flow.h"
#include "app/state/app_state.h"
#include "app/tests/company_fixture.h"
#include "company/testing/slow_gateway.h"
#include "database/gateway/data_gateway.h"
#include "core/text/translation.h"

#include "access/settings/settings_store.h"
#include "company/backup/backup_file.h"
#include "company/backup/local_backup.h"
#include "core/testing/temp_folder.h"
#include "database/testing/test_gate.h"
#include "ui/testing/qt_application.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/state/action_runner_core.h"

#include <filesystem>
#include <fstream>

namespace tesvar {
namespace {

// Qt allows widgets only once a QApplication exists, so tests that need one call this before
// anything else.
QApplication& sessionFlowApplication() { return testing::qtApplication(); }

// closePrompt is tested as a table because its result depends only on four flags. The server rows
// pass backup as true and still expect no backup button: the kind of database outweighs an
// installed backup step, and the folder flag changes nothing there.
TEST(ClosePrompt, MessageAndButtonsFollowTheDatabaseAndTheWayOut) {
    struct Case {
        // In the order closePrompt takes them: a file database rather than a server, a backup
        // folder already set, switching user on offer, a backup step installed.
        bool fileBased, folder, offerSwitch, backup;
        const char* message;
        std::vector<std::string> buttons;
        // Runs parallel to buttons: choices[i] is the value reported when buttons[i] is pressed,
        // so both lists must keep the same order and length.
        std::vector<std::string> choices;
    };
    const char* withFolder = "نسخة احتياطية قبل الإغلاق؟ تُنسخ قاعدة البيانات كاملةً إلى مجلد النسخ المحدَّد.";
    const char* withoutFolder =
        "نسخة احتياطية قبل الإغلاق؟ تُنسخ قاعدة البيانات كاملةً — الفواتير والحسابات والمخزون — إلى ملفٍ تختار مكانه.";
    const char* server = "قاعدة البيانات على خادم — نسخُها يُدار من الخادم.";
    const std::vector<Case> cases = {
        {true, true, true, true, withFolder, {"إلغاء", "تبديل المستخدم", "إغلاق بلا نسخة", "نسخة ثم إغلاق"}, {"cancel", "switch", "close", "backup"}},
        {true, false, false, true, withoutFolder, {"إلغاء", "إغلاق بلا نسخة", "نسخة ثم إغلاق"}, {"cancel", "close", "backup"}},
        {false, true, true, true, server, {"إلغاء", "تبديل المستخدم", "إغلاق"}, {"cancel", "switch", "close"}},
        {false, false, false, true, server, {"إلغاء", "إغلاق"}, {"cancel", "close"}},
        // Until a backup step is installed the prompt offers only what works: no backup question, no
        // "without a copy", with or without a backup folder.
        {true, false, true, false, "هل تريد إغلاق البرنامج؟", {"إلغاء", "تبديل المستخدم", "إغلاق"}, {"cancel", "switch", "close"}},
        {true, true, false, false, "هل تريد إغلاق البرنامج؟", {"إلغاء", "إغلاق"}, {"cancel", "close"}},
    };
    for (const Case& c : cases) {
        const ClosePrompt p = closePrompt(c.fileBased, c.folder, c.offerSwitch, c.backup);
        EXPECT_EQ(p.title, "إغلاق البرنامج");
        EXPECT_EQ(p.message, c.message);
        std::vector<std::string> texts, choices;
        for (const CloseButton& b : p.buttons) {
            texts.push_back(b.text);
            choices.push_back(b.choice);
            // Only the backup button is primary, so a prompt without one highlights nothing. For
            // {false, true, true, true} all three buttons are expected with primary false.
            EXPECT_EQ(b.primary, b.choice == "backup");
        }
        EXPECT_EQ(texts, c.buttons);
        EXPECT_EQ(choices, c.choices);
    }
}

// The name shown falls back in steps: the full name, then the username when no full name is set,
// then empty quotes when there is no user at all.
TEST(ClosePrompt, TheSwitchQuestionNamesTheUser) {
    SignedInUser named{.username = "sara", .fullName = "سارة"};
    SignedInUser unnamed{.username = "sara"};
    EXPECT_EQ(switchUserMessage(&named), "يُقفل حساب «سارة» ويُطلب تسجيل دخولٍ جديد — والملفُّ يبقى مفتوحاً كما هو.");
    EXPECT_EQ(switchUserMessage(&unnamed), "يُقفل حساب «sara» ويُطلب تسجيل دخولٍ جديد — والملفُّ يبقى مفتوحاً كما هو.");
    EXPECT_EQ(switchUserMessage(nullptr), "يُقفل حساب «» ويُطلب تسجيل دخولٍ جديد — والملفُّ يبقى مفتوحاً كما هو.");
    // The language is set for the whole process, so it has to go back to Arabic at the end or
    // later tests would compare against English texts. EXPECT checks do not leave the test on
    // failure, so the reset is still reached.
    setUiLanguage("en");
    // The translation has to recognise a sentence with a name already filled in. The name passes
    // through unchanged, here still in Arabic inside the English sentence.
    EXPECT_EQ(tr(switchUserMessage(&named)),
              "The account «سارة» is locked and a new sign-in is asked for — the file stays open as it is.");
    EXPECT_EQ(tr("إغلاق بلا نسخة"), "Close without backup");
    setUiLanguage("ar");
}

// Gives each test a freshly opened company at the login stage. The company's files belong to the
// NewCompany base, and C++ destroys members before bases, so state is gone before that base is.
class SessionFlowTest : public ::testing::Test, public testing::NewCompany {
protected:
    void SetUp() override {
        sessionFlowApplication();
        open(state);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a company
        // that did not open.
        ASSERT_EQ(state.stage(), AppStage::login);
        // Connected after the company is open, so userChanges counts only what the test itself
        // does: 1 after a sign-in, 2 after the sign-out.
        QObject::connect(&state, &AppState::userChanged, [this] { ++userChanges; });
    }
    // Runs even when the test has already closed the company, so closeCompany has to accept a
    // state with nothing open.
    void TearDown() override { closeCompany(state); }

    void signInAsAdmin() {
        // The spaces around the name are deliberate: each sign-in also checks that they are
        // ignored, as the stored username is later compared with plain "admin". nullopt means
        // success; otherwise the result is the message for the user. A failed ASSERT leaves only
        // this helper, not the calling test.
        ASSERT_EQ(signInToApp(state, " admin ", testing::kManagerPassword), std::nullopt);
        ASSERT_EQ(state.stage(), AppStage::ready);
    }
    // A flow whose prompt answers with `answer` and records what it offered.
    SessionFlow flow(std::optional<std::string> answer) {
        // planShellBackup stays unset, so prompts from this flow offer no backup. leaveOpenWork
        // stays unset too, and the flow must then go ahead without asking the screens.
        SessionFlowHooks hooks;
        // The answer is captured by value because the hook lives on inside the returned flow after
        // this function's parameter is gone. The offered list is cleared each time and so
        // describes the latest prompt, while prompts keeps counting.
        hooks.askChoice = [this, answer](const ClosePrompt& p) {
            offered.clear();
            for (const CloseButton& b : p.buttons) offered.push_back(b.choice);
            ++prompts;
            return answer;
        };
        hooks.confirm = [this](const std::string& message, const std::string& title, const std::string& ok) {
            confirmed = {message, title, ok};
            return confirmAnswer;
        };
        hooks.toast = [this](const std::string& text, bool) { toasts.push_back(text); };
        // Reports success without quitting anything, so the test process survives and can inspect
        // what the exit left behind.
        hooks.exitApplication = [this] {
            ++exits;
            return true;
        };
        return SessionFlow(state, std::move(hooks));
    }

    AppState state;
    int userChanges = 0;
    int prompts = 0;
    int exits = 0;
    // Read when the question is asked, not when the flow is built, so a test can change the answer
    // between two calls on the same flow.
    bool confirmAnswer = true;
    std::vector<std::string> offered;
    // Holds the last question as message, title and OK text, in that order; it stays empty until
    // one is asked.
    std::vector<std::string> confirmed;
    std::vector<std::string> toasts;
};

TEST_F(SessionFlowTest, SignInBindsTheUserAuditAndSessionAndSignOutUnbindsThem) {
    EXPECT_EQ(signInToApp(state, "admin", "wrong password"), std::string("كلمة المرور غير صحيحة"));
    EXPECT_EQ(state.stage(), AppStage::login);
    EXPECT_EQ(state.user(), nullptr);

    signInAsAdmin();
    const auto user = state.user();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->username, "admin");
    EXPECT_TRUE(user->isAdmin);
    // The rejected password did not count: one failed and one good sign-in give a single change.
    EXPECT_EQ(userChanges, 1);
    // auditUserId takes no state: the audit user is kept outside AppState, so sign-in and sign-out
    // have to update it separately from state.user().
    EXPECT_EQ(auditUserId(), user->id);
    EXPECT_EQ(state.settingsStore().session().userId, user->id);
    EXPECT_FALSE(state.settingsStore().session().scopedBranchId) << "an administrator is bound to no branch";

    // Read before signing out, so the comparison below shows that the settings survived rather
    // than being equal by both being reset.
    const std::string name = companyName(state.settingsStore());
    signOut(state);
    EXPECT_EQ(state.stage(), AppStage::login);
    EXPECT_EQ(state.user(), nullptr);
    EXPECT_EQ(userChanges, 2);
    EXPECT_FALSE(auditUserId());
    EXPECT_FALSE(state.settingsStore().session().userId);
    EXPECT_NE(state.settingsStore().gateway(), nullptr) << "the company stays open";
    EXPECT_EQ(companyName(state.settingsStore()), name) << "and its settings stay";
    // Order matters here: the refused attempt is logged as well, ahead of the successful sign-in.
    EXPECT_EQ(auditActions(), (std::vector<std::string>{"login_failed", "login", "logout"}));
}

TEST_F(SessionFlowTest, ClosingTheCompanyEmptiesEverythingButProfileAndDeviceCode) {
    signInAsAdmin();
    closeCompanyAndReturnToSetup(state);
    EXPECT_EQ(state.stage(), AppStage::setup);
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
    EXPECT_EQ(auditGateway(), nullptr);
    EXPECT_EQ(state.user(), nullptr);
    EXPECT_TRUE(state.settingsStore().snapshot()->empty());
    EXPECT_EQ(state.language(), "ar");
    ASSERT_TRUE(state.profile());
    EXPECT_EQ(state.profile()->path, profile().path);
    EXPECT_EQ(state.settingsStore().deviceCode(), "AB12CD34EF567890ABCD");
    // The test never signs out itself, so the logout entry comes from closing the company.
    EXPECT_EQ(auditActions(), (std::vector<std::string>{"login", "logout"}));
}

TEST_F(SessionFlowTest, SwitchingUserAsksFirstAndKeepsTheFileOpen) {
    signInAsAdmin();
    // The nullopt answer plays no part: confirmSwitchUser goes through the confirm hook, not the
    // close prompt.
    SessionFlow f = flow(std::nullopt);
    confirmAnswer = false;
    f.confirmSwitchUser();
    ASSERT_EQ(confirmed.size(), 3u);
    EXPECT_EQ(confirmed[1], "تبديل المستخدم");
    EXPECT_EQ(confirmed[2], "تبديل");
    // The administrator's full name is shown, not the username "admin" typed at sign-in.
    EXPECT_NE(confirmed[0].find("«مدير النظام»"), std::string::npos) << confirmed[0];
    EXPECT_EQ(state.stage(), AppStage::ready) << "declined";
    confirmAnswer = true;
    f.confirmSwitchUser();
    EXPECT_EQ(state.stage(), AppStage::login);
    EXPECT_NE(state.settingsStore().gateway(), nullptr);
}

TEST_F(SessionFlowTest, OnlyTheExitActionOffersSwitchingAndSwitchSignsOut) {
    signInAsAdmin();
    // Each call builds its own flow, so these checks share only the fixture's state and records.
    // False tells the window to stay open.
    EXPECT_FALSE(flow("cancel").onWindowCloseRequest());
    EXPECT_EQ(offered, (std::vector<std::string>{"cancel", "close"})) << "no backup step installed, no switch";
    EXPECT_FALSE(flow(std::nullopt).onWindowCloseRequest()) << "dismissed";
    EXPECT_EQ(state.stage(), AppStage::ready);

    flow("switch").exitProgram();
    EXPECT_EQ(offered, (std::vector<std::string>{"cancel", "switch", "close"}));
    EXPECT_EQ(state.stage(), AppStage::login);
    EXPECT_NE(state.settingsStore().gateway(), nullptr);
    // Choosing to switch from the exit prompt ends in a sign-out, so the exit hook must not run.
    EXPECT_EQ(exits, 0);
}

// Every way out of a session asks the open screens about their unsaved work first; a "stay" keeps the user
// signed in with the company open, and nothing closes.
TEST_F(SessionFlowTest, UnsavedWorkIsAskedAboutBeforeSigningOutSwitchingOrClosing) {
    struct Way {
        const char* name;
        std::optional<std::string> choice;
        // Null stands for the window's close request. onWindowCloseRequest returns a bool, so it
        // does not fit this pointer type and is called through windowClose instead.
        void (SessionFlow::*run)();
        // Marks the ways that let the company go. They are tried only with a refusal inside the
        // loop, because a completed close would leave the next way no company to sign in to.
        bool closes;
    };
    auto windowClose = [](SessionFlow& f) { f.onWindowCloseRequest(); };
    const std::vector<Way> ways = {
        {"switch-user button", std::nullopt, &SessionFlow::confirmSwitchUser, false},
        {"exit, then switch", "switch", &SessionFlow::exitProgram, false},
        {"exit, then close", "close", &SessionFlow::exitProgram, true},
        {"window close", "close", nullptr, true},
    };
    int asked = 0;
    bool leave = false;
    std::optional<std::string> choice;
    SessionFlowHooks hooks;
    // Captured by reference, so one flow serves all four ways: run() sets choice first and the
    // prompt then answers with it. leave and asked work the same way.
    hooks.askChoice = [&choice](const ClosePrompt&) { return choice; };
    hooks.confirm = [](const std::string&, const std::string&, const std::string&) { return true; };
    hooks.exitApplication = [this] {
        ++exits;
        return true;
    };
    hooks.leaveOpenWork = [&] {
        ++asked;
        return leave;
    };
    SessionFlow f(state, hooks);
    auto run = [&](const Way& way) {
        choice = way.choice;
        if (way.run) (f.*way.run)();
        else windowClose(f);
    };
    signInAsAdmin();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        asked = 0;
        leave = false;
        run(way);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(state.stage(), AppStage::ready) << "the unsaved work keeps the session";
        EXPECT_NE(state.user(), nullptr);
        EXPECT_NE(state.settingsStore().gateway(), nullptr);
        EXPECT_EQ(exits, 0);
        if (way.closes) continue;
        leave = true;
        run(way);
        // asked is not reset between the two runs, so 2 means one question per attempt, with no
        // repeat within either.
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(state.stage(), AppStage::login) << "signed out once the screens agree";
        // The next way needs a signed-in session, and this one has just ended it.
        signInAsAdmin();
    }
    // Closing once the screens agree.
    leave = true;
    choice = "close";
    // True lets the window close, and the company is already closed by the time the request
    // returns.
    EXPECT_TRUE(f.onWindowCloseRequest());
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
}

// Dismissing the close prompt asks the screens nothing: no question about work nobody wanted to leave.
TEST_F(SessionFlowTest, ACancelledPromptAsksNoScreen) {
    signInAsAdmin();
    int asked = 0;
    SessionFlowHooks hooks;
    // leaveOpenWork below would agree to leave, so a session that is still ready afterwards was
    // kept by the cancel alone.
    hooks.askChoice = [](const ClosePrompt&) { return std::optional<std::string>("cancel"); };
    hooks.leaveOpenWork = [&] {
        ++asked;
        return true;
    };
    SessionFlow f(state, hooks);
    f.exitProgram();
    EXPECT_FALSE(f.onWindowCloseRequest());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(state.stage(), AppStage::ready);
}

TEST_F(SessionFlowTest, ACancelledBackupKeepsTheProgramOpenAndSignedIn) {
    signInAsAdmin();
    // A backup step reports nothing when the user cancels its file dialog.
    SessionFlowHooks hooks;
    int backups = 0;
    bool refusedWhileBusy = false;
    // Declared before the hooks so the backup hook can call back into the flow that is running it.
    // It is filled only once the hooks are complete, and the hook runs later still.
    std::unique_ptr<SessionFlow> inner;
    hooks.askChoice = [&](const ClosePrompt& p) {
        offered.clear();
        for (const CloseButton& b : p.buttons) offered.push_back(b.choice);
        ++prompts;
        return std::optional<std::string>("backup");
    };
    hooks.planShellBackup = [&]() -> std::optional<std::function<std::string()>> {
        ++backups;
        // A second close request while the flow runs is refused without a prompt, and so is exit.
        const int before = prompts;
        // Called from inside the flow's own backup step, as a click on the window's close button
        // would be while a file dialog is open. All three must hold: busy is reported, the request
        // is refused, and the prompt count has not moved.
        refusedWhileBusy = inner->busy() && !inner->onWindowCloseRequest() && prompts == before;
        // exitProgram returns nothing, so the refusal can only be seen by the prompt count staying
        // the same.
        inner->exitProgram();
        refusedWhileBusy = refusedWhileBusy && prompts == before;
        return std::nullopt;
    };
    hooks.toast = [&](const std::string& t, bool) { toasts.push_back(t); };
    inner = std::make_unique<SessionFlow>(state, hooks);
    EXPECT_FALSE(inner->onWindowCloseRequest());
    EXPECT_EQ(offered, (std::vector<std::string>{"cancel", "close", "backup"}));
    EXPECT_EQ(backups, 1);
    EXPECT_TRUE(refusedWhileBusy);
    // Cancelling has to clear the busy mark, or later close requests would be refused for good.
    EXPECT_FALSE(inner->busy());
    EXPECT_EQ(state.stage(), AppStage::ready);
    EXPECT_NE(state.user(), nullptr);
    EXPECT_NE(state.settingsStore().gateway(), nullptr);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(SessionFlowTest, BackupThenCloseEndsTheProgramWithTheDatabaseClosed) {
    signInAsAdmin();
    SessionFlowHooks hooks;
    hooks.askChoice = [](const ClosePrompt&) { return std::optional<std::string>("backup"); };
    // Two steps: the hook plans, and returns the job that makes the copy and reports its path.
    // This job writes no file. An empty plan would mean the user cancelled.
    hooks.planShellBackup = [] { return std::optional<std::function<std::string()>>([] { return std::string("/backups/c.db"); }); };
    hooks.uploadBackupOnClose = [] { return true; };
    hooks.toast = [&](const std::string& t, bool) { toasts.push_back(t); };
    hooks.exitApplication = [&] {
        ++exits;
        return true;
    };
    SessionFlow f(state, hooks);
    // No runInBackground hook is set, so the job runs within this call and the results can be
    // checked right after it.
    f.exitProgram();
    EXPECT_EQ(toasts, (std::vector<std::string>{"تم حفظ النسخة الاحتياطية", "رُفعت النسخة إلى Google Drive"}));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
    EXPECT_EQ(state.user(), nullptr);
    EXPECT_NE(state.stage(), AppStage::setup) << "the connection set-up is not shown on the way out";
    EXPECT_EQ(auditActions(), (std::vector<std::string>{"login", "logout"}));
}

// The copy before closing is made of the real company file on a worker: while it stands at the gate the UI
// thread answers, the close shows its progress, the window stays and a second close or exit is refused
// without a prompt, and the company is still open. Once the copy is written the company closes and the
// program ends.
TEST_F(SessionFlowTest, TheCopyBeforeClosingIsMadeOnAWorkerAndTheProgramEndsAfterIt) {
    signInAsAdmin();
    testing::TempFolder folder;
    // Gives the copy a fixed destination, which the test later lists to find the file.
    saveSetting(state.settingsStore(), "backup.dir", folder.path().string());
    testing::TestGate gate;
    std::vector<bool> progress;
    SessionFlowHooks hooks;
    hooks.askChoice = [&](const ClosePrompt&) {
        ++prompts;
        return std::optional<std::string>("backup");
    };
    hooks.planShellBackup = [&]() -> std::optional<std::function<std::string()>> {
        auto copy = planLocalBackup(state, LocalBackupHooks{});
        if (!copy) return std::nullopt;
        // The planned copy is captured by value because the job outlives the hook's local
        // variable. The gate is captured by reference, as it lives as long as the test. Waiting
        // before copy() holds the worker with nothing written yet.
        return [&gate, copy = *copy] {
            gate.pass();
            return copy();
        };
    };
    // Adapts the shared background runner to the flow's simpler form: the work returns nothing,
    // and done receives the failure text, or nullopt on success.
    hooks.runInBackground = [](std::function<void()> work, std::function<void(std::optional<std::string>)> done) {
        runInBackground<NoValue>(nullptr, [work = std::move(work)] {
            work();
            return NoValue{};
        }, [done = std::move(done)](ActionOutcome<NoValue> outcome) {
            done(outcome.failure ? std::optional<std::string>(outcome.failure->text) : std::nullopt);
        });
    };
    hooks.showClosing = [&](bool on) { progress.push_back(on); };
    hooks.toast = [&](const std::string& t, bool) { toasts.push_back(t); };
    hooks.exitApplication = [&] {
        ++exits;
        return true;
    };
    SessionFlow f(state, hooks);
    EXPECT_FALSE(f.onWindowCloseRequest()) << "the window stays while its copy is made";
    // Without this wait the checks below could run before the worker has started, and would prove
    // nothing about a copy in progress.
    ASSERT_TRUE(gate.waitReached());
    EXPECT_TRUE(testing::uiThreadAnswers());
    EXPECT_FALSE(gate.passedOnTestThread());
    EXPECT_TRUE(f.busy());
    EXPECT_EQ(progress, std::vector<bool>{true});
    EXPECT_FALSE(f.onWindowCloseRequest());
    f.exitProgram();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_NE(state.settingsStore().gateway(), nullptr);
    // From here the worker writes the copy and the flow finishes on its own. The window request
    // was already answered with false, so it is the exit hook that ends the program.
    gate.open();
    ASSERT_TRUE(testing::waitUntil([&] { return exits > 0; }));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(f.busy());
    EXPECT_EQ(progress, (std::vector<bool>{true, false}));
    EXPECT_EQ(toasts, std::vector<std::string>{"تم حفظ النسخة الاحتياطية"});
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
    std::vector<std::filesystem::path> copies;
    // Listed before the database is unpacked into the same folder, so the count of one covers only
    // what the backup wrote.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].extension(), ".tesvarbak");
    // A whole backup file: it unpacks to the company's database.
    const std::filesystem::path unpacked = folder.path() / "unpacked.db";
    EXPECT_GT(unpackBackupFile(copies[0], unpacked, std::nullopt), 0u);
    std::ifstream in(unpacked, std::ios::binary);
    // An SQLite file begins with these 15 characters and a zero byte; the zero is left out so the
    // comparison with the literal holds.
    std::string header(15, '\0');
    in.read(header.data(), 15);
    EXPECT_EQ(header, "SQLite format 3");
}

TEST_F(SessionFlowTest, TheRealPromptOnAServerDatabaseHasNoBackupButton) {
    signInAsAdmin();
    // Only the profile changes; the open gateway is still the local file. The prompt therefore has
    // to take the kind of database from the profile.
    state.setProfile(DatabaseProfile{.mode = DbMode::remote, .baseUrl = "https://127.0.0.1:1", .company = "c"});
    std::vector<std::string> texts;
    std::string message;
    SessionFlowHooks hooks;
    // A backup step is installed on purpose, so its missing button can only come from the server
    // profile.
    hooks.planShellBackup = [] { return std::optional<std::function<std::string()>>([] { return std::string("/x"); }); };
    hooks.askChoice = [&](const ClosePrompt& p) {
        std::vector<ChoiceButton> buttons;
        for (const CloseButton& b : p.buttons) buttons.push_back({b.text, b.choice, b.primary});
        CloseChoiceDialog dialog(nullptr, p.title, p.message, buttons);
        // Shown without a modal loop, so the hook can read the buttons and click one itself before
        // returning the choice.
        dialog.show();
        for (QPushButton* b : dialog.findChildren<QPushButton*>()) texts.push_back(b->text().toStdString());
        message = dialog.windowTitle().toStdString();
        dialog.findChild<QPushButton*>("closeChoice-close")->click();
        return dialog.choice();
    };
    SessionFlow f(state, hooks);
    EXPECT_TRUE(f.onWindowCloseRequest());
    EXPECT_EQ(message, "إغلاق البرنامج");
    EXPECT_EQ(texts, (std::vector<std::string>{"إلغاء", "إغلاق"}));
    EXPECT_EQ(state.settingsStore().gateway(), nullptr);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A screen's read may still run on a worker, through a plain pointer to the company's gateway, when the
// company is closed or another one is opened. The read must end on a closed gateway, not on a destroyed one.
TEST(CompanyLetGoWhileAReadRuns, TheGatewayOutlivesTheReadAndTheReadFailsCleanly) {
    sessionFlowApplication();
    struct Case {
        const char* name;
        std::function<void(AppState&, testing::NewCompany&)> letGo;
    };
    const std::vector<Case> cases = {
        {"closing the company", [](AppState& state, testing::NewCompany&) { closeCompany(state); }},
        {"opening another company",
         [](AppState& state, testing::NewCompany& company) {
             CompanyValues values;
             values.companyName = "شركة أخرى";
             values.managerPassword = testing::kManagerPassword;
             DatabaseProfile other{.path = company.folder.file("other.db"), .title = "شركة أخرى"};
             // Opens with the ordinary opening, not the gated one, so watched still points at the
             // first company's gateway after the switch.
             openCompanyDatabase(state, other, true, values, company.opening());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before state so that it is destroyed after it, keeping the company's folder
        // until the state has gone.
        testing::NewCompany company;
        AppState state;
        // Observes the gateway without owning it; an owning pointer here would keep it alive and
        // hide whether the program lets go.
        std::weak_ptr<testing::GatedReadGateway> watched;
        CompanyOpening opening = company.opening();
        opening.gatewayFor = [&watched](const DatabaseProfile& profile) {
            // Not make_shared: the object's memory goes with its last owner even while `watched` is held,
            // so a memory checker sees any use after that.
            std::shared_ptr<testing::GatedReadGateway> gateway(new testing::GatedReadGateway(profile.path));
            watched = gateway;
            return gateway;
        };
        CompanyValues values;
        values.companyName = "شركة الاختبار";
        values.managerPassword = testing::kManagerPassword;
        openCompanyDatabase(state, company.profile(), true, values, opening);
        ASSERT_EQ(state.stage(), AppStage::login);

        auto gate = std::make_shared<testing::ReadGate>();
        DataGateway* raw = nullptr;
        {
            // The block ends this temporary ownership. Were it still held during letGo, the
            // gateway would survive because of the test and the check after it would mean nothing.
            auto gateway = watched.lock();
            ASSERT_TRUE(gateway);
            gateway->holdReadsAt(gate);
            raw = gateway.get();
        }
        std::optional<ActionOutcome<std::int64_t>> outcome;
        runInBackground<std::int64_t>(
            nullptr, [raw] { return queryInt(*raw, "SELECT COUNT(*) FROM items"); },
            [&outcome](ActionOutcome<std::int64_t> o) { outcome = std::move(o); });
        // The read must be inside the gateway before the company goes; otherwise it might start
        // only after the close and skip the overlap being tested.
        gate->waitEntered();

        c.letGo(state, company);
        EXPECT_FALSE(watched.expired()) << "the read inside the gateway still holds it";

        gate->open();
        ASSERT_TRUE(testing::waitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->ok());
        EXPECT_NE(outcome->failure->text.find("قاعدة البيانات غير مفتوحة"), std::string::npos) << outcome->failure->text;
        // Waits rather than checking at once, because the last owner may let go slightly after the
        // outcome has been delivered.
        EXPECT_TRUE(testing::waitUntil([&] { return watched.expired(); })) << "let go once the read has ended";
        // Needed for the second case, where the other company is still open; in the first it
        // repeats a close already done.
        closeCompany(state);
    }
}

}  // namespace
}  // namespace tesvar
