// The shell's start-up duties on a hand-driven clock: the order of creation, first frame and sequence, the
// periods and first ticks, the conditions, the settings read, the markers and the running flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <thread>

#include "app/start/startup_tasks.h"
#include "core/files/preferences.h"
#include "core/testing/temp_folder.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;

// Time stands still until a test changes it. elapsed drives now(), while date is a separate field,
// so moving the clock past 24 hours does not change today(); a test that needs a new day sets date
// itself.
class HandClock : public DutyClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::time_point{} + elapsed; }
    std::string today() const override { return date; }
    std::chrono::milliseconds elapsed{0};
    std::string date = "2026-12-16";
};

// Timers that fire only when the test moves the hand clock.
class HandTimers : public DutyTimerFactory {
public:
    explicit HandTimers(HandClock& clock) : clock_(clock) {}
    struct Entry {
        std::chrono::milliseconds period, due;
        bool periodic;
        std::function<void()> work;
        // The flag is shared with the Handle given to the caller, so stop() on the handle is seen
        // here and the entry itself can stay in the list for the test to look at.
        std::shared_ptr<bool> stopped = std::make_shared<bool>(false);
    };
    // Only stop() ends a timer. The handle has no destructor of its own, so dropping it without
    // stop() leaves the entry firing.
    class Handle : public DutyTimer {
    public:
        explicit Handle(std::shared_ptr<bool> stopped) : stopped_(std::move(stopped)) {}
        void stop() override { *stopped_ = true; }

    private:
        std::shared_ptr<bool> stopped_;
    };
    std::unique_ptr<DutyTimer> every(std::chrono::milliseconds period, std::function<void()> tick) override {
        // The first tick is due one full period after the current hand time, not at once. A timer
        // started inside a tick counts from that tick's time, because advance() sets the clock
        // before it runs the work.
        entries.push_back({period, clock_.elapsed + period, true, std::move(tick)});
        return std::make_unique<Handle>(entries.back().stopped);
    }
    std::unique_ptr<DutyTimer> after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        entries.push_back({delay, clock_.elapsed + delay, false, std::move(fire)});
        return std::make_unique<Handle>(entries.back().stopped);
    }
    // Moves the clock on, firing every due timer in time order; a stopped timer never fires.
    void advance(std::chrono::milliseconds by) {
        const auto end = clock_.elapsed + by;
        // Each round picks the earliest due entry afresh, so a timer started or stopped by a tick
        // is taken into account within the same call. A 60 s timer and advance(180s) give ticks at
        // 60, 120 and 180 s, since a due time equal to the end still counts. On a tie the strict
        // comparison keeps the entry created first. Periods must be above zero, or the due time
        // would never pass the end and the loop would not finish.
        for (;;) {
            Entry* next = nullptr;
            for (Entry& e : entries)
                if (!*e.stopped && e.due <= end && (!next || e.due < next->due)) next = &e;
            if (!next) break;
            // The work sees the time at which its timer was due, not the end of the whole step;
            // duties that compare now() with their last run depend on this.
            clock_.elapsed = next->due;
            // The entry is rescheduled or retired before its work runs, so a throwing or nested
            // call cannot make the same tick fire again.
            if (next->periodic) next->due += next->period;
            else *next->stopped = true;
            auto work = next->work;  // the tick may start timers, which moves the entries
            work();
        }
        // The clock reaches the end even when nothing was due, so split steps add up:
        // advance(14min) and then advance(1min) reach a 15-minute timer exactly.
        clock_.elapsed = end;
    }
    // A one-shot timer that has fired counts as stopped, and so does an empty list.
    bool allStopped() const {
        for (const Entry& e : entries)
            if (!*e.stopped) return false;
        return true;
    }
    std::deque<Entry> entries;

private:
    HandClock& clock_;
};

// One signed-in shell with recording duties: each duty appends its name to calls, so a test can
// check both order and count. The lambdas hold this and tasks is built on clock and timers, so
// those two must stay declared first and a Shell must not be copied or moved.
struct Shell {
    HandClock clock;
    HandTimers timers{clock};
    std::vector<std::string> logged;
    StartupTasks tasks{timers, clock, [this](const std::string& line) { logged.push_back(line); }};
    std::vector<std::string> calls;
    std::map<std::string, std::string> settings;
    std::set<std::string> modules, rights;
    bool phase2 = true;

    // The lambdas read the live members each time they are asked, so a test must set modules,
    // rights, settings and phase2 before the step that asks for them, in practice before create().
    DutyConditions conditions() {
        DutyConditions c;
        c.moduleOn = [this](std::string_view m) { return modules.count(std::string(m)) > 0; };
        c.may = [this](std::string_view p) { return rights.count(std::string(p)) > 0; };
        c.setting = [this](std::string_view k) {
            auto it = settings.find(std::string(k));
            return it == settings.end() ? std::string() : it->second;
        };
        c.databaseOpen = [] { return true; };
        c.einvoicePhase2 = [this] { return phase2; };
        return c;
    }
    // The step calls done() before it returns, so a sequence made of such steps runs to its end
    // inside firstFrameDrawn().
    SequenceDuty step(const std::string& name) {
        return [this, name](DutyDone done) {
            // Taken when the first sequence step of the order test runs, to prove that the
            // first-frame timers were already there.
            if (name == "rooms board") timersAtRoomsBoard = tasks.timers().size();
            calls.push_back(name);
            done();
        };
    }
    ShellDuties duties() {
        ShellDuties d;
        d.registerWindowCloseListener = [this] { calls.push_back("close listener"); };
        d.startAutoBackupTimers = [this](StartupTasks& t) {
            calls.push_back("backups");
            // The backups start their own timers through the StartupTasks they are handed, so
            // these appear in timers() and stop with the others.
            t.every("backups", 15min, [this] { calls.push_back("backup tick"); });
            t.after("first backup", 120s, [this] { calls.push_back("first backup"); });
        };
        d.runPropertyHotelAutomation = [this](bool hotelOn, bool propertyOn, bool autoInvoice) {
            calls.push_back("automation");
            // Looked up at each tick and skipped while empty, so only a test that cares about the
            // three flags has to set it.
            if (automation) automation(hotelOn, propertyOn, autoInvoice);
        };
        d.runMediaMigration = [this] { calls.push_back("media migration"); };
        d.openRoomsBoard = step("rooms board");
        d.offerRecoveryCode = step("recovery code");
        d.offerMoveToDataServer = step("move to data server");
        d.runNtmpDailyCheck = step("tourism check");
        d.hrDailyReminder = step("hr reminder");
        d.webLeadsDailyReminder = step("web leads reminder");
        d.runCrmAutomations = [this] { calls.push_back("crm"); };
        d.ensureWhatsAppConnected = [this] { calls.push_back("whatsapp connect"); };
        d.whatsAppWatchdogTick = [this] { calls.push_back("whatsapp watchdog"); };
        d.einvoiceResendTick = [this](const std::function<void(int)>& sent) {
            calls.push_back("einvoice resend");
            // Reporting the count ends the run. A tick that never calls sent counts as still
            // running and blocks the next one, which ARunningDutyIsNotStartedTwice relies on.
            sent(resent);
        };
        d.einvoiceResendNotice = [this](int n) { calls.push_back("notice " + std::to_string(n)); };
        d.pullAttendance = [this] { calls.push_back("attendance pull"); };
        d.tourismUploadTick = [this] { calls.push_back("tourism upload"); };
        d.syncWebLeads = [this] {
            calls.push_back("web leads sync");
            return 0;
        };
        return d;
    }
    int resent = 0;
    std::function<void(bool, bool, bool)> automation;
    std::size_t timersAtRoomsBoard = 0;
    std::unique_ptr<ShellStartup> startup;
    // Registers everything but draws no frame. Tests that replace a duty build their own
    // ShellStartup instead, because this one takes duties() as it is.
    void create() {
        startup = std::make_unique<ShellStartup>(tasks, conditions(), duties());
        startup->registerAll();
    }
    std::vector<std::string> timerNames() const {
        std::vector<std::string> names;
        for (const auto& t : tasks.timers()) names.push_back(t.name);
        return names;
    }
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

TEST(StartupTasks, CreationFirstFrameAndSequenceKeepTheirOrder) {
    Shell shell;
    // Every module and right that a sequence step asks for is on, so the full order shows up in
    // one run.
    shell.modules = {"hotel", "hr", "clinic", "whatsapp"};
    shell.rights = {"hotel.view", "hr.view", "clinic.leads", "messaging.whatsapp"};
    shell.settings["wa.auto_connect"] = "1";
    shell.create();
    // At creation: the close listener and the backups with their own timers, and the hourly tourism check.
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"close listener", "backups"}));
    EXPECT_EQ(shell.timerNames(), (std::vector<std::string>{"backups", "first backup", "tourism check"}));

    // Every timer of the first-frame duties exists before the first step of the sequence runs.
    shell.calls.clear();
    shell.tasks.firstFrameDrawn();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"media migration", "crm", "whatsapp connect", "rooms board",
                                                     "recovery code", "move to data server", "tourism check",
                                                     "hr reminder", "web leads reminder"}));
    EXPECT_EQ(shell.timerNames(),
              (std::vector<std::string>{"backups", "first backup", "tourism check", "property and hotel automation",
                                        "crm automations", "whatsapp watchdog", "einvoice resend", "attendance devices",
                                        "tourism uploads", "web leads"}));
    // Ten timers in the end; web leads is started by the last part of the sequence, so the rooms
    // board, its first step, finds 10 - 1 = 9.
    EXPECT_EQ(shell.timersAtRoomsBoard, 9u) << "all but the web-leads timer, which the sequence starts";
    // A second first frame (a repaint) starts nothing again.
    shell.tasks.firstFrameDrawn();
    EXPECT_EQ(shell.tasks.timers().size(), 10u);
}

TEST(StartupTasks, TheSequenceWaitsForEachStepAndStopsWhenTheShellGoes) {
    Shell shell;
    // Holds the done() of an open step, so the test decides when the sequence goes on.
    DutyDone heldDone;
    shell.tasks.inSequence("one", shell.step("one"));
    shell.tasks.inSequence("dialog", [&](DutyDone done) {
        shell.calls.push_back("dialog");
        heldDone = done;  // the dialog is still open
    });
    // This step throws and never calls done(). The sequence must log the error under the step's
    // name and move on by itself, or one failing duty would block all those behind it.
    shell.tasks.inSequence("failing", [&](DutyDone) {
        shell.calls.push_back("failing");
        throw std::runtime_error("no connection");
    });
    shell.tasks.inSequence("three", shell.step("three"));
    shell.tasks.inSequence("four", shell.step("four"));
    shell.tasks.firstFrameDrawn();
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"one", "dialog"}));
    // One call carries the sequence through failing, three and four before it returns.
    heldDone();
    heldDone();  // a second done() of the same step counts once
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"one", "dialog", "failing", "three", "four"}));
    EXPECT_EQ(shell.logged, (std::vector<std::string>{"failing: no connection"}));

    Shell gone;
    gone.tasks.inSequence("dialog", [&](DutyDone done) { heldDone = done; });
    gone.tasks.inSequence("after", gone.step("after"));
    gone.tasks.firstFrameDrawn();
    // The dialog's step is still open here. Its done() arrives after the stop and must not start
    // the next step on a shell that is gone.
    gone.tasks.stopAll();
    heldDone();
    EXPECT_TRUE(gone.calls.empty());
}

TEST(StartupTasks, PeriodsAndFirstTicks) {
    struct Case {
        const char* call;
        std::chrono::milliseconds first;
    };
    // The time is both the period and the delay to the first tick. The whatsapp watchdog is listed
    // although the whatsapp module is off in this shell: it ticks anyway, since it also has to
    // stop a service left running after the module was turned off.
    const Case cases[] = {
        {"automation", 15min},  {"whatsapp watchdog", 60s}, {"einvoice resend", 180s},
        {"crm", 1h},            {"tourism upload", 1h},     {"tourism check", 1h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Shell shell;
        shell.modules = {"hotel", "hr"};
        shell.create();
        shell.tasks.firstFrameDrawn();
        // A duty may already have run at the first frame, as crm does in the order test, so the
        // ticks are counted from here and not from zero.
        const int atStart = shell.count(c.call);
        // For the 180 s resend this stops at 179 s with no tick; the next second brings the first
        // and another 180 s the second, at 360 s.
        shell.timers.advance(c.first - 1s);
        EXPECT_EQ(shell.count(c.call), atStart) << "no tick before one period";
        shell.timers.advance(1s);
        EXPECT_EQ(shell.count(c.call), atStart + 1);
        shell.timers.advance(c.first);
        EXPECT_EQ(shell.count(c.call), atStart + 2) << "then every period";
    }
}

TEST(StartupTasks, ModulesRightsAndSettingsDecideWhatRuns) {
    struct Case {
        const char* name;
        std::set<std::string> modules, rights;
        std::map<std::string, std::string> settings;
        bool phase2;
        std::vector<std::string> present, absent;
    };
    // Neighbouring rows differ in one condition, to show that each is needed: the rooms board
    // wants both the hotel module and hotel.view, and the WhatsApp connection wants module, right
    // and wa.auto_connect together. phase2 is true in every row; the false case follows on its
    // own.
    const Case cases[] = {
        {"no hotel right", {"hotel"}, {}, {}, true, {}, {"rooms board"}},
        {"no hotel module", {}, {"hotel.view"}, {}, true, {}, {"rooms board"}},
        {"hotel board", {"hotel"}, {"hotel.view"}, {}, true, {"rooms board"}, {}},
        {"hr without right", {"hr"}, {}, {}, true, {}, {"hr reminder"}},
        {"hr", {"hr"}, {"hr.view"}, {}, true, {"hr reminder"}, {}},
        {"leads without clinic", {}, {"clinic.leads"}, {}, true, {}, {"web leads reminder"}},
        {"whatsapp without auto connect", {"whatsapp"}, {"messaging.whatsapp"}, {}, true, {}, {"whatsapp connect"}},
        {"whatsapp without right", {"whatsapp"}, {}, {{"wa.auto_connect", "1"}}, true, {}, {"whatsapp connect"}},
        {"whatsapp", {"whatsapp"}, {"messaging.whatsapp"}, {{"wa.auto_connect", "1"}}, true, {"whatsapp connect"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell shell;
        shell.modules = c.modules;
        shell.rights = c.rights;
        shell.settings = c.settings;
        shell.phase2 = c.phase2;
        shell.create();
        shell.tasks.firstFrameDrawn();
        // Exactly one, so a duty that ran twice at start-up would fail here as well.
        for (const auto& call : c.present) EXPECT_EQ(shell.count(call), 1) << call;
        for (const auto& call : c.absent) EXPECT_EQ(shell.count(call), 0) << call;
    }
    // Outside phase 2 at login the resend timer never starts.
    Shell phase1;
    phase1.phase2 = false;
    phase1.create();
    phase1.tasks.firstFrameDrawn();
    const auto names = phase1.timerNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "einvoice resend"), 0);
    // The automation runs only with the hotel or the property module on.
    Shell none;
    none.create();
    none.tasks.firstFrameDrawn();
    // Fifteen minutes is the automation's first tick, so a zero count means it was held back and
    // not merely early.
    none.timers.advance(15min);
    EXPECT_EQ(none.count("automation"), 0);
}

TEST(StartupTasks, TheHotelStepRunsTheQueueEveryFifteenMinutesAndDropsItsErrors) {
    // With only the property module on, the automation still ticks but the hotel queue must stay
    // untouched.
    for (const bool hotelOn : {true, false}) {
        SCOPED_TRACE(hotelOn);
        Shell shell;
        shell.modules = {hotelOn ? "hotel" : "property"};
        int runs = 0;
        shell.automation = [&runs](bool hotel, bool, bool) {
            runHotelAutomationStep(hotel, [&runs] {
                // Counted before it throws, so the failed run shows in runs and the second one
                // proves that the timer survived the error.
                if (++runs == 1) throw std::runtime_error("database is locked");
            });
        };
        shell.create();
        shell.tasks.firstFrameDrawn();
        shell.timers.advance(14min);
        EXPECT_EQ(runs, 0);
        shell.timers.advance(1min);
        EXPECT_EQ(shell.count("automation"), 1);
        EXPECT_EQ(runs, hotelOn ? 1 : 0);
        // The first run's error reached nobody; the next run comes on time.
        shell.timers.advance(15min);
        EXPECT_EQ(runs, hotelOn ? 2 : 0);
    }
}

TEST(StartupTasks, SettingsAreReadAsNumbersWithTheirDefaultsAndBounds) {
    struct Case {
        const char* text;
        int leads, pull;
    };
    // Text that is not wholly a number gives the default, so 12x is 15 and 10, not 12; spaces
    // around a number are accepted. The leads value is passed on unbounded, even 0 or -3, while
    // the pull minutes are held between 2 and 240: 1 becomes 2 and 500 becomes 240.
    const Case cases[] = {{"", 15, 10}, {"abc", 15, 10}, {"0", 0, 2}, {"1", 1, 2}, {"5", 5, 5},
                          {" 30 ", 30, 30}, {"500", 500, 240}, {"-3", -3, 2}, {"12x", 15, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(webLeadsSyncMinutes(c.text), c.leads);
        EXPECT_EQ(attendancePullMinutes(c.text), c.pull);
    }
    // Zero turns the web leads sync off, so no timer may exist at all; unreadable text falls back
    // to 15 minutes.
    for (const auto& [text, period] : std::vector<std::pair<std::string, std::optional<std::chrono::minutes>>>{
             {"0", std::nullopt}, {"abc", 15min}, {"7", 7min}}) {
        SCOPED_TRACE(text);
        Shell shell;
        shell.modules = {"clinic"};
        shell.rights = {"clinic.leads"};
        shell.settings["leads.sync_minutes"] = text;
        shell.create();
        shell.tasks.firstFrameDrawn();
        // Stays empty when no timer of that name is found, which is what the 0 case expects.
        std::optional<std::chrono::minutes> found;
        for (const auto& t : shell.tasks.timers())
            if (t.name == "web leads") found = std::chrono::duration_cast<std::chrono::minutes>(t.period);
        EXPECT_EQ(found, period);
        EXPECT_EQ(shell.startup->webLeadsTimerRunning(), period.has_value());
    }
    // hr.pull_minutes "1" pulls at most every 2 minutes, though the poller ticks every minute.
    Shell shell;
    shell.modules = {"hr"};
    shell.settings["hr.pull_minutes"] = "1";
    shell.create();
    shell.tasks.firstFrameDrawn();
    // The pulls at minutes 1, 3 and 5 come from six poller ticks; those at 2, 4 and 6 are skipped
    // because only one minute has passed since the last pull.
    shell.timers.advance(6min);
    EXPECT_EQ(shell.count("attendance pull"), 3);  // at 1, 3 and 5 minutes
}

TEST(StartupTasks, AfterSignOutNoTimerRunsAndNothingTicks) {
    Shell shell;
    shell.modules = {"hotel", "hr", "clinic"};
    shell.rights = {"clinic.leads"};
    shell.create();
    shell.tasks.firstFrameDrawn();
    // An hour lets the periodic duties tick and the one-shot first backup fire, so the stop is
    // tested on a shell that has been in use.
    shell.timers.advance(1h);
    const auto before = shell.calls;
    shell.tasks.stopAll();
    EXPECT_FALSE(shell.tasks.shellShown());
    EXPECT_TRUE(shell.timers.allStopped());
    for (const auto& t : shell.tasks.timers()) EXPECT_FALSE(t.running) << t.name;
    // A tick already on its way when the shell went does nothing.
    for (auto& e : shell.timers.entries) e.work();
    shell.timers.advance(5h);
    EXPECT_EQ(shell.calls, before);
}

TEST(StartupTasks, DutyErrorsGoToTheLogAndTheResendNoticeNeedsSentInvoices) {
    Shell shell;
    shell.create();
    // Throws at 60, 120 and 180 s and is logged each time: an error neither ends the timer nor
    // holds back other duties due in the same step.
    shell.tasks.every("failing", 60s, [] { throw std::runtime_error("the device did not answer"); });
    shell.tasks.firstFrameDrawn();
    shell.timers.advance(180s);
    EXPECT_EQ(std::count(shell.logged.begin(), shell.logged.end(), "failing: the device did not answer"), 3);
    EXPECT_EQ(shell.count("einvoice resend"), 1);
    EXPECT_EQ(shell.count("notice 0"), 0);
    // The resend at 180 s reported 0 and gave no notice; the one at 360 s reports 10 and gives
    // one.
    shell.resent = 10;
    shell.timers.advance(180s);
    EXPECT_EQ(shell.count("notice 10"), 1);
    EXPECT_EQ(einvoiceResentNotice(10), "عادت الشبكة: جُهِّزت وأُرسلت 10 فاتورة — يمكن إعادة طباعتها بالمرحلة الثانية");

    Shell media;
    ShellDuties d = media.duties();
    // The duty is swapped before registration, hence the hand-made ShellStartup. Its error is
    // logged under the label MediaMigration, not under the name used in calls.
    d.runMediaMigration = [] { throw std::runtime_error("disk full"); };
    ShellStartup startup(media.tasks, media.conditions(), d);
    startup.registerAll();
    media.tasks.firstFrameDrawn();
    EXPECT_EQ(media.logged, (std::vector<std::string>{"MediaMigration: disk full"}));
    EXPECT_EQ(media.count("recovery code"), 1) << "the other duties go on";
}

TEST(StartupTasks, ARunningDutyIsNotStartedTwice) {
    // A resend whose batch is still running when the next tick comes: the tick does nothing.
    Shell shell;
    std::function<void(int)> pending;
    ShellDuties d = shell.duties();
    int ticks = 0;
    // Keeps the callback instead of calling it, which leaves the batch open after the tick has
    // returned.
    d.einvoiceResendTick = [&](const std::function<void(int)>& sent) {
        ++ticks;
        pending = sent;
    };
    ShellStartup startup(shell.tasks, shell.conditions(), d);
    startup.registerAll();
    shell.tasks.firstFrameDrawn();
    // Ticks fall due at 180 and 360 s, but the second finds the first batch still open, so only
    // one is counted.
    shell.timers.advance(360s);
    EXPECT_EQ(ticks, 1);
    // The batch ends on another thread.
    std::thread([&] { pending(0); }).join();
    // The tick at 540 s gets in again, because pending(0) released the duty even from another
    // thread and with nothing sent.
    shell.timers.advance(180s);
    EXPECT_EQ(ticks, 2);

    // Many threads at once: exactly one enters.
    RunningFlag flag;
    std::atomic<int> entered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // No thread leaves the flag again, so the result does not depend on how the eight
            // threads overlap. The counter is atomic so that it cannot blur the outcome.
            if (flag.tryEnter()) ++entered;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(entered.load(), 1);
}

TEST(DailyReminders, OncePerDayAndCompanyMarkedJustBeforeShowing) {
    testing::TempFolder folder;
    DevicePreferences preferences(folder.path() / "preferences.json");
    Shell shell;
    DailyMarkers markers(preferences, shell.clock);
    std::vector<std::string> lines = {"مهام أو مراحل متأخرة: 2"};
    int shown = 0;
    // Checks one fixed company and date, so it fits only that case; the calls for another company
    // or a later day pass their own lambda.
    auto show = [&](const std::vector<std::string>& l) {
        // The marker is already written when the dialog shows.
        EXPECT_EQ(preferences.text("hr.alerted_on:شركة النور"), "2026-12-16");
        EXPECT_EQ(l, lines);
        ++shown;
        return true;
    };
    auto collect = [&] { return lines; };
    // True means the dialog was shown. The second call finds the marker for this company and date
    // and returns false.
    EXPECT_TRUE(runDailyReminder(shell.tasks, markers, kHrMarker, "شركة النور", collect, show));
    EXPECT_FALSE(runDailyReminder(shell.tasks, markers, kHrMarker, "شركة النور", collect, show));
    EXPECT_EQ(shown, 1) << "a second login the same day";
    // Another company name, or the next day, shows it again.
    lines = {"وثائق منتهية: 1"};
    EXPECT_TRUE(runDailyReminder(shell.tasks, markers, kHrMarker, "شركة الأمل", collect, [&](const auto&) {
        ++shown;
        return true;
    }));
    shell.clock.date = "2026-12-17";
    lines = {"مهام أو مراحل متأخرة: 2"};
    // A dialog that returns false still counts as shown, which brings the total to 3.
    runDailyReminder(shell.tasks, markers, kHrMarker, "شركة النور", collect, [&](const auto&) {
        ++shown;
        return false;
    });
    EXPECT_EQ(shown, 3);

    // Nothing to show, or a failure before the dialog: no marker, so it comes back at the next check.
    shell.clock.date = "2026-12-18";
    lines.clear();
    runDailyReminder(shell.tasks, markers, kWebLeadsMarker, "شركة النور", collect, show);
    // Collecting fails before any marker is written; the error goes to the log as the single line
    // counted below, and the dialog is never reached.
    runDailyReminder(shell.tasks, markers, kTourismMarker, "شركة النور",
                     []() -> std::vector<std::string> { throw std::runtime_error("no connection"); }, show);
    EXPECT_EQ(preferences.text("leads.alerted_on:شركة النور"), std::nullopt);
    EXPECT_EQ(preferences.text("ntmp.alerted_on:شركة النور"), std::nullopt);
    EXPECT_EQ(shell.logged.size(), 1u);
    EXPECT_EQ(shown, 3);
}

}  // namespace
}  // namespace tesvar
