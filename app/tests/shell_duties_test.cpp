// The shell's start-up duties as the program starts them: once for each login, the resend timer only in
// phase 2, every timer gone with the shell; and the daily reminder dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>
#include <future>
#include <thread>

#include "access/auth/signed_in_user.h"
#include "access/settings/settings_store.h"
#include "app/screens/shell/home_shell_page.h"
#include "app/screens/shell/shell_duties.h"
#include "app/screens/shell/shell_reminder_dialog.h"
#include "ui/shell/screen_registry.h"
#include "app/start/qt_duty_timers.h"
#include "app/start/startup_tasks.h"
#include "app/state/app_state.h"
#include "app/tests/shell_test_support.h"
#include "core/testing/temp_folder.h"
#include "crm/screens/crm_screens.h"
#include "crm/screens/web_leads_screen.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "database/testing/schema_template.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

using namespace shelltest;

struct ShellDuties : ::testing::Test {
    testing::TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    AppState state;

    void SetUp() override {
        testing::qtApplication();
        tesvar::testing::copySchemaTemplate(folder.file("company.db"));
        db = std::make_shared<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
        state.settingsStore().setGateway(db);
        // Not an administrator: the recovery-code offer is an administrator's only.
        state.setUser(userWith({"inv.sale.view"}));
    }
    void TearDown() override {
        WorkerPool::shared().waitIdle();  // the media migration runs on a worker
        db->close();
    }
    std::vector<std::string> timerNames(ShellDutiesHost& host) {
        std::vector<std::string> names;
        for (const auto& t : host.tasks().timers()) names.push_back(t.name);
        return names;
    }
};

TEST_F(ShellDuties, EachLoginStartsTheDutiesOfItsOwnShell) {
    std::vector<HomeShell*> started;
    ShellSessionActions actions;
    actions.startDuties = [&](HomeShell& shell) { started.push_back(&shell); };
    HomeShellPage page(state, [this] { return state.user(); }, nullptr, actions);
    EXPECT_TRUE(started.empty());
    state.setStage(AppStage::ready);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], page.shell());
    state.setStage(AppStage::login);
    state.setStage(AppStage::ready);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1], page.shell());
}

TEST_F(ShellDuties, TheResendRunsOnlyInPhaseTwoAndEveryTimerGoesWithTheShell) {
    for (const bool phase2 : {false, true}) {
        SCOPED_TRACE(phase2 ? "phase 2" : "phase 1");
        state.settingsStore().updateMap([&](SettingsMap& m) { m["zatca.phase"] = phase2 ? "phase2" : "phase1"; });
        auto shell = std::make_unique<HomeShell>(state, [this] { return state.user(); }, screenRegistry());
        ShellDutiesHost* host = startShellDuties(*shell, state);
        const auto shown = host->tasks().shownFlag();
        // Creation starts the scheduled backups' two timers; the first-frame duties wait for the event loop.
        EXPECT_EQ(timerNames(*host), (std::vector<std::string>{"AutoBackup", "AutoBackupFirst", "tourism check"}));
        QApplication::processEvents();
        const auto names = timerNames(*host);
        EXPECT_EQ(std::count(names.begin(), names.end(), "einvoice resend"), phase2 ? 1 : 0);
        for (const auto& t : host->tasks().timers())
            if (t.name == "einvoice resend") EXPECT_EQ(t.period, std::chrono::seconds(180));
        shell.reset();
        EXPECT_FALSE(*shown) << "signing out ends every duty";
    }
}

// A sheet link saved on the leads screen restarts the web-leads timer of the shell running then: before any
// shell and after the shell has gone there is no timer to restart, and nothing is called.
TEST_F(ShellDuties, ASavedSheetLinkRestartsTheWebLeadsTimerOfTheRunningShellOnly) {
    // The program's registration of the leads screen, in a registry of this test's own (bound to its state).
    ScreenRegistry registry;
    registerCrmScreens(registry, state);
    std::unique_ptr<QWidget> built(registry.build(ScreenRef{"WebLeadsScreen", {{"status", "received"}}}));
    auto* screen = qobject_cast<WebLeadsScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    if (screen->running() != 0) {
        QSignalSpy loaded(screen, &WebLeadsScreen::reloaded);
        ASSERT_TRUE(loaded.wait(30000));
    }
    ASSERT_TRUE(screen->onSheetLinkSaved);
    const SheetLinkEntry link{.address = "https://127.0.0.1/sheet"};
    const auto webLeadsPeriods = [](ShellDutiesHost& host) {
        std::vector<std::chrono::milliseconds> periods;
        for (const auto& t : host.tasks().timers())
            if (t.name == "web leads") periods.push_back(t.period);
        return periods;
    };

    EXPECT_FALSE(webLeadsSyncRestart()) << "no shell yet";
    screen->onSheetLinkSaved(link, 20);

    auto shell = std::make_unique<HomeShell>(state, [this] { return state.user(); }, screenRegistry());
    ShellDutiesHost* host = startShellDuties(*shell, state);
    EXPECT_TRUE(webLeadsPeriods(*host).empty()) << "the clinic module is off: nothing scheduled at the start";
    screen->onSheetLinkSaved(link, 30);
    EXPECT_EQ(webLeadsPeriods(*host), (std::vector<std::chrono::milliseconds>{std::chrono::minutes(30)}));
    screen->onSheetLinkSaved(link, 45);
    EXPECT_EQ(webLeadsPeriods(*host),
              (std::vector<std::chrono::milliseconds>{std::chrono::minutes(30), std::chrono::minutes(45)}));

    shell.reset();
    EXPECT_FALSE(webLeadsSyncRestart()) << "the shell has gone, and its schedule with it";
    screen->onSheetLinkSaved(link, 60);
    EXPECT_EQ(settingOr(*state.settingsStore().snapshot(), "leads.sync_minutes"), "60") << "the link itself is still saved";
}

TEST(ReminderDialog, LaterOrOpen) {
    testing::qtApplication();
    ReminderDialog dialog("تنبيه الموارد البشرية", {"مهام أو مراحل متأخرة: 2", "وثائق منتهية: 1"},
                          "افتح التنبيهات والامتثال");
    EXPECT_EQ(dialog.laterButton()->text().toStdString(), "لاحقاً");
    EXPECT_EQ(dialog.openButton()->text().toStdString(), "افتح التنبيهات والامتثال");
    dialog.openButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ReminderDialog later("تنبيه الموارد البشرية", {"وثائق منتهية: 1"}, "افتح التنبيهات والامتثال");
    later.laterButton()->click();
    EXPECT_EQ(later.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

TEST(QtDutyTimers, APeriodicTimerTicksOnTheEventLoopUntilStopped) {
    testing::qtApplication();
    QtDutyTimerFactory factory;
    int once = 0, ticks = 0;
    auto single = factory.after(std::chrono::milliseconds(0), [&] { ++once; });
    auto periodic = factory.every(std::chrono::milliseconds(1), [&] { ++ticks; });
    EXPECT_EQ(once + ticks, 0) << "nothing at once";
    ASSERT_TRUE(tesvar::testing::waitUntil([&] { return once == 1 && ticks >= 3; }));
    periodic->stop();
    const int stopped = ticks;
    // Let the loop run a while more (a stopped timer must stay silent).
    int spins = 0;
    tesvar::testing::waitUntil([&] { return ++spins > 50; });
    EXPECT_EQ(ticks, stopped);
    EXPECT_EQ(once, 1);
}

}  // namespace
}  // namespace tesvar

// The HR notice of the day at the shell's start: shown on the first start, not again on the second start of
// the same day on this device (the marker lives in the device preferences of a temporary TESVAR_HOME).
#include <QTimer>

#include "core/testing/test_home.h"

namespace tesvar {
namespace {

TEST(HrDailyNoticeAtStart, TwoStartsOfOneDayShowOneDialog) {
    testing::TestHome home;
    testing::qtApplication();
    testing::TempFolder folder;
    tesvar::testing::copySchemaTemplate(folder.file("company.db"));
    auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
    db->open();
    ensureSchema(*db);
    // An iqama long expired, whatever day the test runs.
    db->execute("INSERT INTO hr_employees (code, name, status, id_type, id_expiry) VALUES ('1', 'سالم', 'active', 'iqama', '2000-01-01')");
    AppState state;
    state.settingsStore().setGateway(db);
    state.setUser(shelltest::userWith({"hr.view"}));
    int dialogs = 0;
    for (int start = 0; start < 2; ++start) {
        auto shell = std::make_unique<HomeShell>(state, [&state] { return state.user(); }, screenRegistry());
        shell->show();
        startShellDuties(*shell, state);
        // The notice is modal: close it with "لاحقاً" as soon as it is up.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<ReminderDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->laterButton()->click();
            }
        });
        closer.start(0);
        // The notice is read on a worker: the first start waits for its dialog.
        if (start == 0) EXPECT_TRUE(testing::waitUntil([&] { return dialogs == 1; }));
        QApplication::processEvents();
        closer.stop();
        EXPECT_EQ(dialogs, 1) << "start " << start;
        shell.reset();
    }
    WorkerPool::shared().waitIdle();
    db->close();
}

// Right after login the home figures' long read holds the company file. The offers of the first frame that
// read the file (an administrator's recovery code, the day's HR notice) wait for it on a worker: the window
// goes on answering its events meanwhile, and the offer comes once the file is free.
TEST(ShellOffersAtStart, ALongReadHoldingTheFileLeavesTheWindowAnswering) {
    struct Case {
        const char* name;
        bool administrator;   // without a recovery code: the reminder to make one
        bool expiredDocument;  // an iqama long expired: the HR notice
        const char* dialogClass;
    };
    const Case cases[] = {
        {"hr notice", false, true, "tesvar::ReminderDialog"},
        {"recovery code", true, false, "tesvar::RecoveryReminderDialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TestHome home;
        testing::qtApplication();
        testing::TempFolder folder;
        tesvar::testing::copySchemaTemplate(folder.file("company.db"));
        auto db = std::make_shared<LocalDatabase>(folder.file("company.db"));
        db->open();
        ensureSchema(*db);
        if (c.expiredDocument)
            db->execute("INSERT INTO hr_employees (code, name, status, id_type, id_expiry) VALUES ('1', 'سالم', 'active', 'iqama', '2000-01-01')");
        AppState state;
        state.settingsStore().setGateway(db);
        if (c.administrator) {
            auto admin = std::make_shared<SignedInUser>();
            admin->id = db->execute("INSERT INTO users (username, password_hash) VALUES ('admin', 'x')");
            admin->username = "admin";
            admin->isAdmin = true;
            state.setUser(admin);
        } else {
            state.setUser(shelltest::userWith({"hr.view"}));
        }
        auto shell = std::make_unique<HomeShell>(state, [&state] { return state.user(); }, screenRegistry());
        shell->show();

        // The long read: a worker holds the file until the test lets it go (the limit only keeps a failing
        // run from hanging).
        std::promise<void> holding, released;
        std::shared_future<void> release = released.get_future().share();
        bool gaveUp = false;
        std::thread reader([&] {
            db->transaction([&] {
                holding.set_value();
                gaveUp = release.wait_for(std::chrono::seconds(60)) != std::future_status::ready;
            });
        });
        holding.get_future().wait();
        std::vector<std::string> dialogs;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialogs.push_back(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        closer.start(0);
        startShellDuties(*shell, state);
        // The first frame's duties run in this round of events.
        QApplication::processEvents();
        const bool answeredWhileHeld = !gaveUp;
        EXPECT_TRUE(dialogs.empty()) << "nothing to offer before the file is read";
        released.set_value();
        reader.join();
        EXPECT_TRUE(answeredWhileHeld) << "the window waited for the file";
        EXPECT_TRUE(testing::waitUntil([&] { return !dialogs.empty(); }));
        EXPECT_EQ(dialogs, std::vector<std::string>{c.dialogClass});
        closer.stop();
        shell.reset();
        testing::finishBackgroundWork();
        db->close();
    }
}

}  // namespace
}  // namespace tesvar
