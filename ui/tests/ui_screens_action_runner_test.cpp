#include <QApplication>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/action_runner.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using testing::RecordedSounds;
using testing::settleBackground;
using testing::waitUntil;

struct Screen {
    QWidget window;
    QWidget* screen = new QWidget(&window);
    Screen() { window.resize(800, 600); }
    MessageArea* area() { return window.findChild<MessageArea*>(); }
};

TEST(ActionRunner, WorkRunsOnAWorkerAndItsValueComesBackOnTheUiThread) {
    RecordedSounds sounds;
    Screen s;
    std::atomic<QThread*> workThread{nullptr};
    QThread* deliveredOn = nullptr;
    std::optional<int> result;
    runWithFeedback(
        s.screen,
        [&] {
            workThread = QThread::currentThread();
            return 42;
        },
        "تم الحفظ",
        [&](std::optional<int> value) {
            deliveredOn = QThread::currentThread();
            result = value;
        });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 42);
    EXPECT_NE(workThread.load(), qApp->thread());
    EXPECT_EQ(deliveredOn, qApp->thread());
    ASSERT_NE(s.area(), nullptr);
    ASSERT_NE(s.area()->current(), nullptr);
    EXPECT_EQ(s.area()->current()->text, "تم الحفظ");
    EXPECT_FALSE(s.area()->current()->error);
    EXPECT_EQ(sounds.played(), std::vector<FeedbackSound>{FeedbackSound::success});
}

TEST(ActionRunner, WithoutASuccessMessageNothingIsShown) {
    RecordedSounds sounds;
    Screen s;
    bool done = false;
    runActionWithToast(s.screen, [] {}, {}, [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(s.area(), nullptr);
    EXPECT_TRUE(sounds.played().empty());
}

// Both runners show the same red toast for each kind of error, and report failure to the caller.
TEST(ActionRunner, ErrorsBecomeRedToastsWithTheirTextForm) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"database", [] { throw DbException(kNoDatabaseMessage); }, "DbException: لا يوجد اتصال بقاعدة البيانات"},
        {"database with cause", [] { throw DbException("تعذّر الحفظ", "disk full"); }, "DbException: تعذّر الحفظ (disk full)"},
        {"validation shows its bare message", [] { throw ValidationError("اسم المادة مطلوب"); }, "اسم المادة مطلوب"},
        {"business rule", [] { throw BusinessRuleError("الرصيد لا يكفي"); }, "الرصيد لا يكفي"},
        {"plain runtime error", [] { throw std::runtime_error("boom"); }, "boom"},
    };
    for (const Case& c : cases) {
        for (bool toastRunner : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (toastRunner ? " / runActionWithToast" : " / runWithFeedback"));
            RecordedSounds sounds;
            Screen s;
            std::optional<bool> ok;
            if (toastRunner) {
                runActionWithToast(s.screen, c.thrower, "تم", [&](bool r) { ok = r; });
            } else {
                runWithFeedback(
                    s.screen,
                    [&c]() -> int {
                        c.thrower();
                        return 1;
                    },
                    "تم", [&](std::optional<int> r) { ok = r.has_value(); });
            }
            ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
            EXPECT_FALSE(*ok);
            ASSERT_NE(s.area(), nullptr);
            ASSERT_NE(s.area()->current(), nullptr);
            EXPECT_EQ(s.area()->current()->text, c.shown);
            EXPECT_TRUE(s.area()->current()->error);
            EXPECT_EQ(s.area()->waiting(), 0u);  // the success message is not shown as well
            EXPECT_EQ(sounds.played(), std::vector<FeedbackSound>{FeedbackSound::error});
        }
    }
}

TEST(ActionRunner, AnErrorOfNoKnownTypeIsCaughtToo) {
    RecordedSounds sounds;
    Screen s;
    std::optional<bool> ok;
    runWithFeedback(s.screen, [] { throw 7; }, {}, [&](bool r) { ok = r; });
    ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }));
    EXPECT_FALSE(*ok);
    ASSERT_NE(s.area(), nullptr);
    EXPECT_TRUE(s.area()->current()->error);
    EXPECT_FALSE(s.area()->current()->text.empty());
}

// Many actions from a screen that closes while they run: each action still runs to its end, and nothing is
// shown or called back for the closed screen.
TEST(ActionRunner, AScreenClosedWhileItsActionsRunShowsNothingAndTheActionsFinish) {
    RecordedSounds sounds;
    QWidget window;
    auto* screen = new QWidget(&window);
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::atomic<int> finished{0};
    std::atomic<int> callbacks{0};
    constexpr int kActions = 200;
    for (int i = 0; i < kActions; ++i) {
        runActionWithToast(
            screen,
            [&, i] {
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return released; });
                }
                if (i % 3 == 0) throw DbException("تعذّر الحفظ");
                finished.fetch_add(1);
            },
            "تم الحفظ", [&](bool) { callbacks.fetch_add(1); });
        if (i % 2 == 0) {
            runWithFeedback(screen, [&] {
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return released; });
                }
                finished.fetch_add(1);
                return std::string("ok");
            }, "تم", [&](std::optional<std::string>) { callbacks.fetch_add(1); });
        }
    }
    delete screen;  // the screen closes while every action is still running or queued
    {
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    settleBackground();
    EXPECT_EQ(finished.load(), kActions - (kActions + 2) / 3 + kActions / 2);
    EXPECT_EQ(callbacks.load(), 0);
    EXPECT_EQ(window.findChild<MessageArea*>(), nullptr);
    EXPECT_TRUE(sounds.played().empty());
}

// Runners do not wait for each other: the second action must run while the first is still running.
TEST(ActionRunner, TwoRunnersRunTheirActionsAtTheSameTime) {
    RecordedSounds sounds;
    Screen s;
    std::mutex m;
    std::condition_variable cv;
    bool secondRan = false;
    std::optional<bool> first, second;
    runActionWithToast(s.screen, [&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return secondRan; })) throw std::runtime_error("serialised");
    }, "الأول", [&](bool ok) { first = ok; });
    runActionWithToast(s.screen, [&] {
        {
            std::lock_guard lock(m);
            secondRan = true;
        }
        cv.notify_all();
    }, "الثاني", [&](bool ok) { second = ok; });
    ASSERT_TRUE(waitUntil([&] { return first && second; }, 8000));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    // Both toasts queue in the message area, the first finished one on screen.
    ASSERT_NE(s.area(), nullptr);
    EXPECT_EQ(s.area()->waiting(), 1u);
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// A job that waits until the test lets it end.
struct HeldJob {
    std::mutex m;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::function<void()> job() {
        return [this] {
            std::unique_lock l(m);
            started = true;
            changed.notify_all();
            changed.wait(l, [this] { return release; });
        };
    }
    void waitStarted() {
        std::unique_lock l(m);
        changed.wait(l, [this] { return started; });
    }
    void end() {
        {
            std::lock_guard l(m);
            release = true;
        }
        changed.notify_all();
    }
};

TEST(WorkerPoolKeep, AnObjectLetGoOutlivesEveryJobQueuedBeforeAndNoLaterOne) {
    WorkerPool pool(2);
    auto object = std::make_shared<int>(7);
    std::weak_ptr<int> watched = object;

    // No job: let go at once.
    pool.keepUntilQueuedJobsEnd(std::move(object));
    EXPECT_TRUE(watched.expired());

    object = std::make_shared<int>(8);
    watched = object;
    HeldJob earlier, later;
    pool.post(earlier.job());
    earlier.waitStarted();
    pool.keepUntilQueuedJobsEnd(std::move(object));
    pool.post(later.job());
    later.waitStarted();
    EXPECT_FALSE(watched.expired()) << "a job queued before still runs";
    earlier.end();
    // The later job still runs, yet was queued after the object was let go: it does not hold it.
    EXPECT_TRUE(waitUntil([&] { return watched.expired(); }));
    later.end();
    pool.waitIdle();
}

// What waits for the pool to be idle goes on at once when nothing runs, and otherwise only after the last job,
// whichever worker ends it; waitIdle waits for it too.
TEST(WorkerPoolWhenIdle, GoesOnAtOnceWhenIdleAndOtherwiseAfterTheLastJob) {
    WorkerPool pool(2);
    bool atOnce = false;
    pool.whenIdle([&] { atOnce = true; });
    EXPECT_TRUE(atOnce) << "nothing ran";

    HeldJob first, second;
    pool.post(first.job());
    pool.post(second.job());
    first.waitStarted();
    second.waitStarted();
    std::atomic<bool> idle{false};
    pool.whenIdle([&] { idle = true; });
    first.end();
    EXPECT_FALSE(idle.load()) << "a job still runs";
    second.end();
    pool.waitIdle();
    EXPECT_TRUE(idle.load()) << "after the last job, before waitIdle returns";
}

// A test holds the jobs it starts where they begin, does what must happen while they are in flight, and lets
// them go; no clock is involved.
TEST(WorkerPoolHold, HeldJobsWaitAtTheirStartUntilReleasedAndLaterOnesRunFreely) {
    WorkerPool pool(2);
    std::atomic<int> ran{0};
    {
        const std::shared_ptr<WorkerPool::Hold> hold = pool.holdJobs();
        pool.post([&] { ++ran; });
        pool.post([&] { ++ran; });
        hold->waitHeld(2);
        EXPECT_EQ(ran.load(), 0) << "both stopped before their first step";
        hold->release();
        pool.waitIdle();
        EXPECT_EQ(ran.load(), 2);
        pool.post([&] { ++ran; });
        pool.waitIdle();
        EXPECT_EQ(ran.load(), 3) << "a job after the release is not held";
        EXPECT_EQ(hold->held(), 2u);
    }
}

// A screen's job counts as in flight until its outcome is handled on the UI thread, also when the screen went
// and nothing is delivered; finishing the background work waits for jobs that deliveries start in turn.
TEST(FinishBackgroundWork, WaitsForEveryJobAndTheJobsItsDeliveriesStartWhateverTheScreen) {
    struct Case {
        const char* name;
        bool screenGoes;
    };
    for (const Case c : {Case{"the screen stays", false}, Case{"the screen goes while its job is held", true}}) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_unique<QWidget>();
        std::vector<int> delivered;
        const std::shared_ptr<WorkerPool::Hold> hold = WorkerPool::shared().holdJobs();
        runInBackground<int>(screen.get(), [] { return 1; }, [&, guard = screen.get()](ActionOutcome<int> first) {
            delivered.push_back(*first.value);
            runInBackground<int>(guard, [] { return 2; }, [&](ActionOutcome<int> second) { delivered.push_back(*second.value); });
        });
        hold->waitHeld(1);
        EXPECT_EQ(UiDelivery::inFlight(), 1u);
        if (c.screenGoes) screen.reset();
        hold->release();
        finishBackgroundWork();
        EXPECT_EQ(UiDelivery::inFlight(), 0u);
        EXPECT_EQ(UiDelivery::pending(), 0u);
        EXPECT_EQ(delivered, (c.screenGoes ? std::vector<int>{} : std::vector<int>{1, 2}));
    }
}

// A screen test's company file as the fixtures hand it out: a real SQLite file in a folder of the test's own,
// reached by the jobs through a plain pointer. Its teardown waits for the background work before the file
// and the folder go, so a job still held when the test's body ends reads a file that is still there (the
// memory checker build shows that nothing freed is read).
std::optional<std::int64_t> gCountedAtTeardown;

class HeldAtTeardown : public ::testing::Test {
protected:
    HeldAtTeardown() {
        db = std::make_unique<LocalDatabase>(folder.file("company.db"));
        db->open();
        db->execute("CREATE TABLE rows (id INTEGER PRIMARY KEY)");
        db->execute("INSERT INTO rows DEFAULT VALUES");
    }
    ~HeldAtTeardown() override {
        testing::finishBackgroundWork();
        EXPECT_EQ(UiDelivery::inFlight(), 0u);
        EXPECT_EQ(gCountedAtTeardown, std::optional<std::int64_t>(1)) << "the held job read the file before it went";
    }

    testing::TempFolder folder;
    std::unique_ptr<LocalDatabase> db;
};

TEST_F(HeldAtTeardown, AJobHeldUntilTheBodyEndsReadsTheFileBeforeItGoes) {
    gCountedAtTeardown.reset();
    const std::shared_ptr<WorkerPool::Hold> hold = WorkerPool::shared().holdJobs();
    auto screen = std::make_unique<QWidget>();
    DataGateway* file = db.get();
    runInBackground<std::int64_t>(screen.get(), [file] { return queryInt(*file, "SELECT COUNT(*) FROM rows"); },
                                  [](ActionOutcome<std::int64_t>) {});
    runInBackground<std::int64_t>(nullptr, [file] { return queryInt(*file, "SELECT COUNT(*) FROM rows"); },
                                  [](ActionOutcome<std::int64_t> o) { gCountedAtTeardown = o.ok() ? o.value : std::nullopt; });
    hold->waitHeld(2);
    screen.reset();  // the screen goes first, as a test body's screen does
    hold->release();
    // The body ends here with both jobs in flight.
}

}  // namespace
}  // namespace tesvar
