#pragma once
// The home shell's background duties after a login: one-time checks and reminders after its first frame, and
// the periodic timers that keep outgoing work moving while the user works. Plain C++: the clock and the
// timers come in through small interfaces (Qt timers only at the edge, qt_duty_timers.h), so a test drives
// every period and every first tick by hand.
//
// Every timer belongs to one StartupTasks, which belongs to one shell: a tick that comes after the shell
// has gone does nothing, and stopAll() (sign-out, the shell's end) stops every timer. A duty's error never
// reaches the user: it goes to the program log. A second shell (the next login) makes its own set.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "einvoice/queue/resend_notice.h"
#include "tourism/queue/hotel_automation_step.h"
#include "ui/shell/shell_duty_slots.h"

namespace tesvar {

class DevicePreferences;

// One running timer; stop() is idempotent and so is dropping it.
class DutyTimer {
public:
    virtual ~DutyTimer() = default;
    virtual void stop() = 0;
};

class DutyTimerFactory {
public:
    virtual ~DutyTimerFactory() = default;
    // Calls tick every period; the first tick one period after the start, none at once.
    virtual std::unique_ptr<DutyTimer> every(std::chrono::milliseconds period, std::function<void()> tick) = 0;
    // Calls fire once, after the delay (0: as soon as the event loop runs again).
    virtual std::unique_ptr<DutyTimer> after(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

class DutyClock {
public:
    virtual ~DutyClock() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // The local calendar date, "yyyy-MM-dd".
    virtual std::string today() const = 0;
};

// The steady clock and the local date.
class SystemDutyClock : public DutyClock {
public:
    std::chrono::steady_clock::time_point now() const override;
    std::string today() const override;
};


// Set while a duty runs, so a tick that finds it set does nothing. Atomic: the duty's work may finish on a
// worker thread.
class RunningFlag {
public:
    // True when this call set the flag (nobody held it).
    bool tryEnter() noexcept { return !running_.exchange(true); }
    void leave() noexcept { running_.store(false); }
    bool running() const noexcept { return running_.load(); }

private:
    std::atomic<bool> running_{false};
};

// tryEnter() on construction, leave() at the end of the scope when it entered.
class RunningScope {
public:
    explicit RunningScope(RunningFlag& flag) : flag_(flag), entered_(flag.tryEnter()) {}
    ~RunningScope() {
        if (entered_) flag_.leave();
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
    explicit operator bool() const noexcept { return entered_; }

private:
    RunningFlag& flag_;
    bool entered_;
};

// The scheduler of one shell.
class StartupTasks {
public:
    using Log = std::function<void(const std::string&)>;

    // The log receives every duty error ("name: text"); empty: the program log (stderr).
    StartupTasks(DutyTimerFactory& timers, const DutyClock& clock, Log log = {});
    ~StartupTasks();
    StartupTasks(const StartupTasks&) = delete;
    StartupTasks& operator=(const StartupTasks&) = delete;

    // Runs at once, its error logged under the name.
    void now(const std::string& name, const std::function<void()>& work);
    // Registered to run after the first frame, in registration order, one after the other.
    void afterFirstFrame(const std::string& name, std::function<void()> duty);
    // Appended to the start-up sequence: its steps start after the first-frame duties, each only when the one
    // before has called done(), each skipped when the shell is gone.
    void inSequence(const std::string& name, SequenceDuty step);
    // A periodic timer owned by this scheduler; its first tick one period from now. Returns its index for
    // restart/cancel (web leads restart theirs).
    std::size_t every(const std::string& name, std::chrono::milliseconds period, std::function<void()> tick);
    // A one-shot timer owned by this scheduler.
    void after(const std::string& name, std::chrono::milliseconds delay, std::function<void()> fire);
    // Stops the timer `every` returned (a no-op when it already stopped).
    void cancel(std::size_t timer);
    bool isRunning(std::size_t timer) const;

    // The shell drew its first frame: the registered duties run, then the sequence starts. Once.
    void firstFrameDrawn();
    // The shell is gone (sign-out, disposal): every timer stops, nothing that comes later runs.
    void stopAll();
    bool shellShown() const noexcept { return *alive_; }
    // The same fact for work that may end after this object is gone (a batch on a worker).
    std::shared_ptr<const std::atomic<bool>> shownFlag() const { return alive_; }

    const DutyClock& clock() const { return clock_; }
    // Writes "name: text" to the log.
    void logError(const std::string& name, const std::string& text) const;

    // Names of the timers started so far with their periods, in start order (for the shell's own check).
    struct TimerInfo {
        std::string name;
        std::chrono::milliseconds period;
        bool periodic = true;
        bool running = true;
    };
    std::vector<TimerInfo> timers() const;

private:
    void runGuarded(const std::string& name, const std::function<void()>& work) const;
    void runSequenceFrom(std::size_t index);

    DutyTimerFactory& factory_;
    const DutyClock& clock_;
    Log log_;
    // Shared with every callback handed to a timer, so a tick that comes late sees the shell is gone.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::vector<std::pair<std::string, std::function<void()>>> afterFrame_;
    std::vector<std::pair<std::string, SequenceDuty>> sequence_;
    struct Timer {
        TimerInfo info;
        std::unique_ptr<DutyTimer> timer;
    };
    std::vector<Timer> timers_;
    bool frameDrawn_ = false;
};

// Once-a-day markers of the reminders, in the device preferences: one per reminder and company name,
// holding the date of the last day the reminder was shown.
class DailyMarkers {
public:
    DailyMarkers(DevicePreferences& preferences, const DutyClock& clock) : preferences_(preferences), clock_(clock) {}
    // prefix (e.g. "hr.alerted_on:") followed by the company name.
    static std::string key(std::string_view prefix, std::string_view companyName);
    bool shownToday(std::string_view prefix, std::string_view companyName) const;
    void markShownToday(std::string_view prefix, std::string_view companyName);

private:
    DevicePreferences& preferences_;
    const DutyClock& clock_;
};


// One daily reminder: skipped when its marker says today; the lines it would show come from collect(); with
// lines, the marker is written just before show() gets them. An error anywhere ends it silently (logged),
// leaving the marker as it was when it came before the writing. Returns what show() returned (false when it
// did not run).
bool runDailyReminder(StartupTasks& tasks, DailyMarkers& markers, std::string_view prefix, std::string_view companyName,
                      const std::function<std::vector<std::string>()>& collect,
                      const std::function<bool(const std::vector<std::string>&)>& show);

// leads.sync_minutes as a whole number, 15 when missing or not a number (0 or below: no periodic sync).
int webLeadsSyncMinutes(std::string_view setting);
// hr.pull_minutes, 10 when missing or not a number, kept within 2..240.
int attendancePullMinutes(std::string_view setting);

// What the shell's duties read of the session and the company; every member may be empty, which reads as
// false / "".
struct DutyConditions {
    std::function<bool(std::string_view module)> moduleOn;
    std::function<bool(std::string_view permission)> may;
    std::function<std::string(std::string_view key)> setting;
    std::function<bool()> databaseOpen;
    // The e-invoicing phase of the company is phase 2 (currentZatcaPhase, read at login).
    std::function<bool()> einvoicePhase2;

    bool on(std::string_view module) const { return moduleOn && moduleOn(module); }
    bool allowed(std::string_view permission) const { return may && may(permission); }
    std::string value(std::string_view key) const { return setting ? setting(key) : std::string(); }
    bool open() const { return databaseOpen && databaseOpen(); }
    bool phase2() const { return einvoicePhase2 && einvoicePhase2(); }
};




// The shell's duties in their fixed order. Built when the shell is created; firstFrameDrawn() and stopAll()
// of `tasks` drive the rest.
class ShellStartup {
public:
    ShellStartup(StartupTasks& tasks, DutyConditions conditions, ShellDuties duties);
    ~ShellStartup();
    ShellStartup(const ShellStartup&) = delete;
    ShellStartup& operator=(const ShellStartup&) = delete;

    // Creation of the shell: first-frame duty 1 (automation timer), the close listener and the backups, the
    // first-frame duties 2 to 8, then the hourly tourism check.
    void registerAll();
    // (Re)starts the web-leads timer from leads.sync_minutes.
    void scheduleWebLeadsSync();
    bool webLeadsTimerRunning() const;

    RunningFlag& automationRunning() { return automationRunning_; }
    RunningFlag& tourismCheckRunning() { return tourismCheckRunning_; }
    RunningFlag& webLeadsRunning() { return webLeadsRunning_; }
    RunningFlag& einvoiceRunning() { return *einvoiceRunning_; }

private:
    void automationTick();
    void attendanceTick();
    void einvoiceTick();
    void webLeadsTick();

    StartupTasks& tasks_;
    DutyConditions conditions_;
    ShellDuties duties_;
    RunningFlag automationRunning_, tourismCheckRunning_, webLeadsRunning_;
    // Shared with the resend's callback, which may come from a worker after the shell has gone.
    std::shared_ptr<RunningFlag> einvoiceRunning_ = std::make_shared<RunningFlag>();
    std::optional<std::size_t> webLeadsTimer_;
    std::optional<std::chrono::steady_clock::time_point> lastAttendancePull_;
};

}  // namespace tesvar
