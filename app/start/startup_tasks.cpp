/*
 * Schedules the shell's background work and decides which duty runs when.
 * ShellStartup::registerAll() hands duties to StartupTasks, which runs some at once, keeps others
 * until firstFrameDrawn(), and then walks the sequence one step at a time. Timer callbacks,
 * sequence steps and the shell share the flag alive_; once stopAll() clears it, late callbacks
 * return without working. Errors thrown by duties end in logError(), so one failing duty does not
 * hold up the next. Registration has to come before firstFrameDrawn(), because that call works
 * through its lists a single time.
 */
#include "app/start/startup_tasks.h"

#include <charconv>
#include <exception>

#include "core/dates/dates.h"
#include "core/files/preferences.h"
#include "core/log/program_log.h"

namespace tesvar {

std::chrono::steady_clock::time_point SystemDutyClock::now() const { return std::chrono::steady_clock::now(); }
std::string SystemDutyClock::today() const { return todayIsoDate(); }

StartupTasks::StartupTasks(DutyTimerFactory& timers, const DutyClock& clock, Log log)
    : factory_(timers), clock_(clock), log_(std::move(log)) {}

StartupTasks::~StartupTasks() { stopAll(); }

void StartupTasks::logError(const std::string& name, const std::string& text) const {
    const std::string line = name + ": " + text;
    if (log_) log_(line);
    else logWarning(line);
}

void StartupTasks::runGuarded(const std::string& name, const std::function<void()>& work) const {
    try {
        work();
    } catch (const std::exception& e) {
        logError(name, e.what());
    } catch (...) {
        logError(name, "unknown error");
    }
}

// Runs synchronously, so callers may capture locals by reference. After stopAll() the work is
// skipped.
void StartupTasks::now(const std::string& name, const std::function<void()>& work) {
    if (*alive_) runGuarded(name, work);
}

void StartupTasks::afterFirstFrame(const std::string& name, std::function<void()> duty) {
    afterFrame_.emplace_back(name, std::move(duty));
}

void StartupTasks::inSequence(const std::string& name, SequenceDuty step) { sequence_.emplace_back(name, std::move(step)); }

std::size_t StartupTasks::every(const std::string& name, std::chrono::milliseconds period, std::function<void()> tick) {
    // The callback holds the flag weakly and tests it before touching this: a failed lock means
    // the scheduler is destroyed, a false value means it was stopped.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    auto guarded = [this, alive, name, tick = std::move(tick)] {
        const auto shown = alive.lock();
        if (!shown || !*shown) return;
        runGuarded(name, tick);
    };
    timers_.push_back({{name, period, true, true}, factory_.every(period, std::move(guarded))});
    // The index stays valid for the scheduler's whole life, because entries are never removed from
    // timers_; cancel() only marks them as stopped.
    return timers_.size() - 1;
}

void StartupTasks::after(const std::string& name, std::chrono::milliseconds delay, std::function<void()> fire) {
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    auto guarded = [this, alive, name, fire = std::move(fire)] {
        const auto shown = alive.lock();
        if (!shown || !*shown) return;
        runGuarded(name, fire);
    };
    timers_.push_back({{name, delay, false, true}, factory_.after(delay, std::move(guarded))});
}

void StartupTasks::cancel(std::size_t timer) {
    if (timer >= timers_.size() || !timers_[timer].info.running) return;
    timers_[timer].info.running = false;
    if (timers_[timer].timer) timers_[timer].timer->stop();
}

bool StartupTasks::isRunning(std::size_t timer) const { return timer < timers_.size() && timers_[timer].info.running; }

std::vector<StartupTasks::TimerInfo> StartupTasks::timers() const {
    std::vector<TimerInfo> out;
    for (const Timer& t : timers_) out.push_back(t.info);
    return out;
}

void StartupTasks::firstFrameDrawn() {
    if (frameDrawn_) return;
    // Set before the duties run, so a nested call from one of them returns at once.
    frameDrawn_ = true;
    // Each first-frame duty starts its timers synchronously, so every timer exists before the sequence's
    // first step runs (the tourism check of the sequence needs the tourism service of the last duty).
    for (const auto& [name, duty] : afterFrame_) {
        // Asked before each duty, since an earlier one may have ended the shell. Leaving here also
        // keeps the sequence from starting.
        if (!*alive_) return;
        runGuarded(name, duty);
    }
    runSequenceFrom(0);
}

// Runs one step and hands it a done() that starts the next. With three steps, done() of step 0
// runs index 1, that of step 1 runs index 2, and that of step 2 asks for index 3, which is past
// the end and returns.
void StartupTasks::runSequenceFrom(std::size_t index) {
    if (index >= sequence_.size() || !*alive_) return;
    const auto& [name, step] = sequence_[index];
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // done() may come from another thread's hand-back or twice from a careless step: only the first counts.
    auto called = std::make_shared<std::atomic<bool>>(false);
    // Copies of done share the same called flag through the shared pointer, so the first call on
    // whichever copy uses up the step.
    DutyDone done = [this, alive, index, called] {
        if (called->exchange(true)) return;
        const auto shown = alive.lock();
        if (!shown || !*shown) return;
        runSequenceFrom(index + 1);
    };
    if (!step) {
        done();
        return;
    }
    try {
        // Passed as a copy, so the handlers below can still finish the step after an error. If the
        // step had already called done() before throwing, their call changes nothing.
        step(done);
    } catch (const std::exception& e) {
        logError(name, e.what());
        done();
    } catch (...) {
        logError(name, "unknown error");
        done();
    }
}

// The flag is cleared before the timers are stopped, so a tick arriving in between already does
// nothing. The destructor calls this again after a sign-out, which relies on stop() being
// idempotent.
void StartupTasks::stopAll() {
    *alive_ = false;
    for (Timer& t : timers_) {
        t.info.running = false;
        if (t.timer) t.timer->stop();
    }
}

std::string DailyMarkers::key(std::string_view prefix, std::string_view companyName) {
    return dailyMarkerKey(prefix, companyName);
}

bool DailyMarkers::shownToday(std::string_view prefix, std::string_view companyName) const {
    // A missing marker never equals a date, so the reminder counts as not yet shown.
    return preferences_.text(key(prefix, companyName)).value_or("") == clock_.today();
}

void DailyMarkers::markShownToday(std::string_view prefix, std::string_view companyName) {
    preferences_.setText(key(prefix, companyName), clock_.today());
}

bool runDailyReminder(StartupTasks& tasks, DailyMarkers& markers, std::string_view prefix, std::string_view companyName,
                      const std::function<std::vector<std::string>()>& collect,
                      const std::function<bool(const std::vector<std::string>&)>& show) {
    bool chosen = false;
    tasks.now(std::string(prefix) + " reminder", [&] {
        if (markers.shownToday(prefix, companyName)) return;
        const std::vector<std::string> lines = collect();
        // Having no lines leaves the marker unwritten, so a later call on the same day collects
        // again. The shell is checked after collect(), as it may have gone in the meantime.
        if (lines.empty() || !tasks.shellShown()) return;
        // Written first, so if show() throws the reminder still counts as shown today and the
        // function returns false.
        markers.markShownToday(prefix, companyName);
        chosen = show(lines);
    });
    return chosen;
}

namespace {

// Accepts a whole number with spaces or tabs around it: " 20 " gives 20. "20x", "2.5", an empty
// text and a number too large for int give nullopt, and the callers then use their default.
std::optional<int> wholeNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

int webLeadsSyncMinutes(std::string_view setting) { return wholeNumber(setting).value_or(15); }

int attendancePullMinutes(std::string_view setting) {
    const int minutes = wholeNumber(setting).value_or(10);
    // "1" gives 2, "500" gives 240, and unreadable text gives 10.
    return minutes < 2 ? 2 : (minutes > 240 ? 240 : minutes);
}

using namespace std::chrono_literals;

ShellStartup::ShellStartup(StartupTasks& tasks, DutyConditions conditions, ShellDuties duties)
    : tasks_(tasks), conditions_(std::move(conditions)), duties_(std::move(duties)) {}

ShellStartup::~ShellStartup() {
    // Hands over an empty callback in place of the one from registerAll(), which captures this
    // object.
    if (duties_.webLeadsSyncRestartReady) duties_.webLeadsSyncRestartReady({});
}

namespace {

// Runs a sequence duty when the condition holds, otherwise finishes at once.
SequenceDuty when(std::function<bool()> condition, SequenceDuty step) {
    // The condition is evaluated when the step's turn comes, not at registration, so it sees the
    // settings and permissions of that moment.
    return [condition = std::move(condition), step = std::move(step)](DutyDone done) {
        if (!step || !condition()) {
            done();
            return;
        }
        step(std::move(done));
    };
}

}  // namespace

// The now() duties run during this call, while afterFirstFrame() and inSequence() only store
// theirs. Their order of registration is their order of execution.
void ShellStartup::registerAll() {
    // 1. Creation of the shell.
    tasks_.afterFirstFrame("property and hotel automation",
                           [this] { tasks_.every("property and hotel automation", 15min, [this] { automationTick(); }); });
    tasks_.now("window close listener", [this] {
        if (duties_.registerWindowCloseListener) duties_.registerWindowCloseListener();
    });
    tasks_.now("backups", [this] {
        if (duties_.startAutoBackupTimers) duties_.startAutoBackupTimers(tasks_);
    });

    tasks_.afterFirstFrame("MediaMigration", [this] {
        if (conditions_.open() && duties_.runMediaMigration) duties_.runMediaMigration();
    });

    // The tourism check of the sequence and of the hourly timer share one running flag.
    auto tourismCheck = [this](DutyDone done) {
        // The duty is tested before the flag, so a missing duty never leaves the flag set. A check
        // that is already running makes this one finish at once instead of holding up the
        // sequence.
        if (!duties_.runNtmpDailyCheck || !tourismCheckRunning_.tryEnter()) {
            done();
            return;
        }
        // Frees the flag before done(), because done() may run the following steps before it
        // returns.
        auto leave = [this, done = std::move(done)] {
            tourismCheckRunning_.leave();
            done();
        };
        try {
            duties_.runNtmpDailyCheck(leave);
        } catch (...) {
            // Without this a throwing check would block later ones. done() is not called here: the
            // rethrown error reaches runSequenceFrom(), which finishes the step with its own copy,
            // or the timer's guard, which logs it.
            tourismCheckRunning_.leave();
            throw;
        }
    };
    // Refers to the member, so the stored conditions stay usable after this function returns, for
    // as long as this object lives.
    const DutyConditions& c = conditions_;
    tasks_.inSequence("rooms board", when([&c] { return c.on("hotel") && c.allowed("hotel.view"); }, duties_.openRoomsBoard));
    tasks_.inSequence("recovery code", duties_.offerRecoveryCode);
    tasks_.inSequence("move to data server", duties_.offerMoveToDataServer);
    tasks_.inSequence("tourism check", tourismCheck);
    tasks_.inSequence("hr reminder",
                      when([&c] { return c.open() && c.on("hr") && c.allowed("hr.view"); }, duties_.hrDailyReminder));
    // Does not use when(), because the import timer must start even if there is no reminder to
    // show. A timer that is already running is left alone, so its period does not begin again.
    tasks_.inSequence("web leads reminder", [this](DutyDone done) {
        if (!conditions_.open() || !conditions_.on("clinic") || !conditions_.allowed("clinic.leads")) {
            done();
            return;
        }
        if (!webLeadsTimerRunning()) scheduleWebLeadsSync();
        if (!duties_.webLeadsDailyReminder) {
            done();
            return;
        }
        duties_.webLeadsDailyReminder(std::move(done));
    });

    tasks_.afterFirstFrame("crm automations", [this] {
        // The inner now() catches an error of the first run; without it the hourly timer below
        // would not be started.
        tasks_.now("crm automations", [this] {
            if (duties_.runCrmAutomations) duties_.runCrmAutomations();
        });
        tasks_.every("crm automations", 1h, [this] {
            if (duties_.runCrmAutomations) duties_.runCrmAutomations();
        });
    });
    tasks_.afterFirstFrame("whatsapp", [this] {
        if (conditions_.value("wa.auto_connect") == "1" && conditions_.on("whatsapp") &&
            conditions_.allowed("messaging.whatsapp") && duties_.ensureWhatsAppConnected)
            duties_.ensureWhatsAppConnected();
        tasks_.every("whatsapp watchdog", 60s, [this] {
            if (duties_.whatsAppWatchdogTick) duties_.whatsAppWatchdogTick();
        });
    });
    tasks_.afterFirstFrame("einvoice resend", [this] {
        // Read once, after the first frame. If it is false, this shell gets no resend timer.
        if (!conditions_.phase2()) return;
        tasks_.every("einvoice resend", 180s, [this] { einvoiceTick(); });
    });
    // The minute is only how often the tick looks; attendanceTick() decides whether a pull is due.
    tasks_.afterFirstFrame("attendance devices", [this] { tasks_.every("attendance devices", 60s, [this] { attendanceTick(); }); });
    tasks_.afterFirstFrame("tourism uploads", [this] {
        tasks_.every("tourism uploads", 1h, [this] {
            if (duties_.tourismUploadTick) duties_.tourismUploadTick();
        });
    });

    // 1.4: the hourly tourism check, from the creation of the shell.
    tasks_.every("tourism check", 1h, [tourismCheck] { tourismCheck([] {}); });
    // A sheet link saved while the shell runs restarts the quiet import on its new period.
    if (duties_.webLeadsSyncRestartReady) duties_.webLeadsSyncRestartReady([this] { scheduleWebLeadsSync(); });
}

void ShellStartup::automationTick() {
    if (!conditions_.open()) return;
    const bool hotel = conditions_.on("hotel"), property = conditions_.on("property");
    if (!hotel && !property) return;
    RunningScope running(automationRunning_);
    if (!running || !duties_.runPropertyHotelAutomation) return;
    // Automatic invoicing is on unless the setting is exactly "0", so a missing value counts as
    // on.
    duties_.runPropertyHotelAutomation(hotel, property, conditions_.value("prop.auto_invoice") != "0");
}

void ShellStartup::attendanceTick() {
    if (!conditions_.on("hr") || !duties_.pullAttendance) return;
    const auto now = tasks_.clock().now();
    const auto interval = std::chrono::minutes(attendancePullMinutes(conditions_.value("hr.pull_minutes")));
    // The first tick always passes, as no pull is recorded yet. With 10 minutes, a pull at minute
    // 1 makes the ticks of minutes 2 to 10 return, and minute 11 pulls again. The setting is read
    // on each tick, so a change needs no restart.
    if (lastAttendancePull_ && now - *lastAttendancePull_ < interval) return;
    // Recorded before the pull, so a failing one also waits the full interval before the next try.
    lastAttendancePull_ = now;
    duties_.pullAttendance();
}

void ShellStartup::einvoiceTick() {
    // The flag stays set after this function returns, until the callback reports the end of the
    // batch; ticks in between do nothing.
    if (!duties_.einvoiceResendTick || !einvoiceRunning_->tryEnter()) return;
    // The callback may come from a worker, also after the shell (and this object) has gone: it holds only
    // what it needs.
    auto sent = [running = einvoiceRunning_, shown = tasks_.shownFlag(), notice = duties_.einvoiceResendNotice](int n) {
        running->leave();
        if (n > 0 && *shown && notice) notice(n);
    };
    try {
        duties_.einvoiceResendTick(sent);
    } catch (...) {
        einvoiceRunning_->leave();
        throw;
    }
}

void ShellStartup::webLeadsTick() {
    if (!duties_.syncWebLeads) return;
    int fresh = 0;
    {
        RunningScope running(webLeadsRunning_);
        if (!running) return;
        fresh = duties_.syncWebLeads();
    }
    if (fresh > 0 && duties_.webLeadsNotice) duties_.webLeadsNotice(fresh);
    if (conditions_.open() && conditions_.on("clinic") && conditions_.allowed("clinic.leads") && duties_.webLeadsDailyReminder)
        duties_.webLeadsDailyReminder([] {});
}

void ShellStartup::scheduleWebLeadsSync() {
    // The old timer is cancelled first, otherwise both would tick. A setting of "0" or below then
    // leaves no timer, and webLeadsTimerRunning() reports false.
    if (webLeadsTimer_) tasks_.cancel(*webLeadsTimer_);
    webLeadsTimer_.reset();
    const int minutes = webLeadsSyncMinutes(conditions_.value("leads.sync_minutes"));
    if (minutes <= 0) return;
    webLeadsTimer_ = tasks_.every("web leads", std::chrono::minutes(minutes), [this] { webLeadsTick(); });
}

bool ShellStartup::webLeadsTimerRunning() const { return webLeadsTimer_ && tasks_.isRunning(*webLeadsTimer_); }

}  // namespace tesvar
