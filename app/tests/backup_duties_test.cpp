// The scheduled Drive backups on the shell's scheduler, with hand-driven timers and the service's clock
// moving along with them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/start/backup_duties.h"
#include "app/start/startup_tasks.h"
#include "app/state/app_state.h"
#include "core/testing/test_home.h"
#include "company/backup/tests/backup_fixture.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::BackupFixture;
using testing::localTime;

// Timers that fire only when the test moves time; every move also moves the backup service's clock.
class Timers : public DutyTimerFactory, public DutyClock {
public:
    explicit Timers(std::chrono::system_clock::time_point& wall) : wall_(wall) {}
    struct Entry {
        std::chrono::milliseconds due, period;  // period 0: once
        std::function<void()> fire;
        bool stopped = false;
    };
    class Handle : public DutyTimer {
    public:
        explicit Handle(std::shared_ptr<Entry> e) : e_(std::move(e)) {}
        void stop() override { e_->stopped = true; }
        ~Handle() override { e_->stopped = true; }

    private:
        std::shared_ptr<Entry> e_;
    };
    std::unique_ptr<DutyTimer> every(std::chrono::milliseconds period, std::function<void()> tick) override {
        return add(period, period, std::move(tick));
    }
    std::unique_ptr<DutyTimer> after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        return add(delay, 0ms, std::move(fire));
    }
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::time_point(at_); }
    std::string today() const override { return "2025-03-05"; }

    // Moves time on, firing each due timer at its own moment.
    void advance(std::chrono::milliseconds by) {
        const auto end = at_ + by;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : entries_)
                if (!e->stopped && e->due <= end && (!next || e->due < next->due)) next = e;
            if (!next) break;
            wall_ += next->due - at_;
            at_ = next->due;
            if (next->period == 0ms) next->stopped = true;
            else next->due += next->period;
            next->fire();
        }
        wall_ += end - at_;
        at_ = end;
    }

private:
    std::unique_ptr<DutyTimer> add(std::chrono::milliseconds delay, std::chrono::milliseconds period, std::function<void()> f) {
        auto e = std::make_shared<Entry>(Entry{at_ + delay, period, std::move(f)});
        entries_.push_back(e);
        return std::make_unique<Handle>(e);
    }
    std::chrono::system_clock::time_point& wall_;
    std::chrono::milliseconds at_{0};
    std::vector<std::shared_ptr<Entry>> entries_;
};

struct Scheduled : BackupFixture {
    Timers timers{now};
    StartupTasks tasks{timers, timers, [](const std::string&) {}};
    bool ready = true;
    int backgroundJobs = 0;

    void start() {
        startAutoBackupTimers(
            tasks,
            {.ready = [this] { return ready; },
             .service = [this] { return service; },
             .source = [this]() -> std::unique_ptr<SnapshotSource> { return std::make_unique<FileSnapshotSource>(source()); }},
            [this](std::function<void()> job) {
                ++backgroundJobs;
                job();
            });
    }
};

TEST(BackupDuties, TwoTimersOfTheShell) {
    Scheduled s;
    s.start();
    const auto timers = s.tasks.timers();
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].name, "AutoBackup");
    EXPECT_EQ(timers[0].period, 900s);
    EXPECT_TRUE(timers[0].periodic);
    EXPECT_EQ(timers[1].name, "AutoBackupFirst");
    EXPECT_EQ(timers[1].period, 120s);
    EXPECT_FALSE(timers[1].periodic);
}

// The duty the shell plugs in: its checks go to the worker pool and do nothing before a user signed in.
TEST(BackupDuties, TheShellsDutyChecksOnTheWorkerPool) {
    testing::TestHome home;
    std::chrono::system_clock::time_point wall{};
    Timers timers(wall);
    StartupTasks tasks(timers, timers, [](const std::string&) {});
    AppState state;
    autoBackupDuty(state)(tasks);
    ASSERT_EQ(tasks.timers().size(), 2u);
    timers.advance(120s);
    WorkerPool::shared().waitIdle();
    // Still booting: the check ended before it built the service or wrote anything.
    EXPECT_FALSE(std::filesystem::exists(home.app() / "preferences.json"));
    tasks.stopAll();
}

TEST(BackupDuties, FirstBackupTwoMinutesAfterTheShellOpensAndNotBeforeSignIn) {
    Scheduled s;
    s.link();
    s.ready = false;  // the login screen shows
    s.start();
    s.timers.advance(119s);
    EXPECT_EQ(s.backgroundJobs, 0);
    s.timers.advance(1s);
    EXPECT_EQ(s.backgroundJobs, 1) << "the check ran off the UI thread";
    EXPECT_EQ(s.drive->uploads, 0);
    s.ready = true;
    s.timers.advance(779s);
    EXPECT_EQ(s.drive->uploads, 0);
    s.timers.advance(1s);  // 900 s: the periodic timer
    EXPECT_EQ(s.drive->uploads, 1);

    // Signed out: the shell's timers have stopped.
    s.tasks.stopAll();
    s.prefs().remove("gdrive.last_ok_at");
    s.timers.advance(3600s);
    EXPECT_EQ(s.drive->uploads, 1);
}

// A success at 09:00 waits for 09:00 the next day; a failure at 10:00 is tried again from 11:00.
TEST(BackupDuties, ADayOfChecks) {
    Scheduled s;
    s.link();
    s.now = localTime(2025, 3, 5, 8, 58);
    s.start();
    s.timers.advance(120s);  // 09:00
    ASSERT_EQ(s.drive->uploads, 1);
    EXPECT_EQ(s.prefs().time("gdrive.last_ok_at"), localTime(2025, 3, 5, 9, 0));
    s.timers.advance(23h + 59min);  // up to 08:59 next day: the 15-minute checks find nothing due
    EXPECT_EQ(s.drive->uploads, 1);
    s.timers.advance(15min);  // the first check at or after 09:00
    ASSERT_EQ(s.drive->uploads, 2);
    const auto secondOk = *s.prefs().time("gdrive.last_ok_at");
    EXPECT_GE(secondOk, localTime(2025, 3, 6, 9, 0));
    EXPECT_LT(secondOk, localTime(2025, 3, 6, 9, 15));

    // The next day's attempt fails (no internet).
    s.drive->uploadFailure = DriveRequestException(kDriveUnreachableText);
    s.timers.advance(24h);
    ASSERT_EQ(s.drive->uploads, 3);
    const auto failedAt = *s.prefs().time("gdrive.last_at");
    EXPECT_FALSE(s.prefs().flag("gdrive.last_ok"));
    s.drive->uploadFailure.reset();
    s.timers.advance(45min);  // three checks within the hour
    EXPECT_EQ(s.drive->uploads, 3);
    s.timers.advance(15min);
    EXPECT_EQ(s.drive->uploads, 4);
    EXPECT_GE(*s.prefs().time("gdrive.last_ok_at") - failedAt, 1h);
}

TEST(BackupDuties, OnCloseAndManualSchedulesNeverRunFromTheTimers) {
    for (const char* schedule : {"onClose", "manual"}) {
        Scheduled s;
        s.link();
        s.prefs().setText("gdrive.schedule", schedule);
        s.start();
        s.timers.advance(48h);
        EXPECT_EQ(s.drive->uploads, 0) << schedule;
    }
}

}  // namespace
}  // namespace tesvar
