#pragma once
// The background half of the screens' action runners: work runs on a worker thread, its value or its
// error comes back to the UI thread, and is delivered only while the calling screen still exists. The work
// itself is never cancelled.
//
// Threads: the workers are plain std::threads and every hand-over between threads goes through a
// std::mutex of this file, so the whole path is visible to ThreadSanitizer (Qt's own queues are not).

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/errors/errors.h"

namespace tesvar {

// A pool of worker threads. A job never waits behind another job: when no worker is idle a new one starts
// (up to maxThreads; past that, jobs queue). Workers stay for the life of the pool.
//
// Jobs often reach an object through a plain pointer (a screen's read through the company's gateway). The
// owner that lets such an object go hands it to keepUntilQueuedJobsEnd instead of dropping it, so no job
// queued before that moment can outlive it.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t maxThreads = 32);
    ~WorkerPool();  // lets every queued job finish, then joins the workers
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    static WorkerPool& shared();

    void post(std::function<void()> job);
    // Blocks until no job is queued or running.
    void waitIdle();
    // Calls `then` once no job is queued or running: at once, on this thread, when none is now; otherwise on
    // the worker that ends the last of them, after that job's kept objects have gone. Never waits. The
    // program's end goes on this way without blocking the UI thread, which a job may still be waiting for.
    void whenIdle(std::function<void()> then);
    // Holds `object` until every job queued or running at this moment has ended, then lets it go on the
    // worker that ended the last of them; at once, on this thread, when there is none. Never waits.
    void keepUntilQueuedJobsEnd(std::shared_ptr<const void> object);

    // A seam for tests: while the returned hold lives, every job that starts on this pool stops before its
    // first step until the hold is released (or goes). The test waits for the jobs it expects to arrive,
    // does what must happen while they are in flight, and lets them go; nothing waits on the clock.
    class Hold {
    public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // Blocks until `count` jobs in all have stopped at this hold.
        void waitHeld(std::size_t count = 1);
        std::size_t held() const;
        // Lets every stopped job go on, and every later one start without stopping.
        void release();

    private:
        friend class WorkerPool;
        Hold(WorkerPool& pool) : pool_(pool) {}
        void pass();  // on the worker, before the job
        WorkerPool& pool_;
        mutable std::mutex mutex_;
        std::condition_variable changed_;
        std::size_t arrived_ = 0;
        bool released_ = false;
    };
    std::shared_ptr<Hold> holdJobs();

private:
    struct Queued {
        std::uint64_t number;
        std::function<void()> job;
    };
    struct Kept {
        std::uint64_t before;  // let go once every job numbered below it has ended
        std::shared_ptr<const void> object;
    };
    void workerLoop();
    // The kept objects no unfinished job is older than (call with the lock held).
    std::vector<std::shared_ptr<const void>> takeReleasable();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Queued> queue_;
    std::uint64_t nextNumber_ = 0;
    std::set<std::uint64_t> unfinished_;  // the numbers of the jobs queued or running
    std::vector<Kept> kept_;
    std::vector<std::function<void()>> whenIdle_;  // called once the pool is next idle
    std::shared_ptr<Hold> hold_;
    std::vector<std::thread> threads_;
    std::size_t maxThreads_;
    std::size_t idleWorkers_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
};

// Runs closures on the UI thread (the thread of the application object). Any thread may post.
class UiDelivery : public QObject {
    Q_OBJECT
public:
    // The one instance; made on the UI thread by the first runner call.
    static UiDelivery* instance();
    ~UiDelivery() override;

    static void post(std::function<void()> closure);
    // Closures posted and not yet run (tests wait for 0).
    static std::size_t pending();
    // The runInBackground jobs whose outcome has not yet come back to the UI thread (been delivered or
    // dropped for a screen that went): what a test must not leave behind when it ends.
    static std::size_t inFlight();

public slots:
    void drain();

private:
    UiDelivery();
};

// How an action ended, as the UI thread receives it.
struct ActionFailure {
    std::string text;         // the error's text form
    bool validation = false;  // a ValidationError: `text` is its bare message
};

template <class T>
struct ActionOutcome {
    std::optional<T> value;                // set on success
    std::optional<ActionFailure> failure;  // set on failure
    bool ok() const { return !failure.has_value(); }
};
struct NoValue {};

// The failure record of the exception in flight (call inside a catch block).
ActionFailure currentActionFailure();

// Waits, on the UI thread, until the shared pool is idle, every posted delivery has run and no
// runInBackground job is in flight, however many rounds of work one delivery starts. Whoever lets go of what
// the jobs read without the retiring hand-over (a test's company file, its folder) calls it first.
void finishBackgroundWork();

namespace runner_detail {
// Counts one runInBackground job from its post until its outcome is handled on the UI thread.
class InFlight {
public:
    InFlight();
    ~InFlight() { end(); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    void end();  // once; on the UI thread, or from the destructor of the job's last holder

private:
    bool counted_ = true;
};

template <class T>
struct Job {
    InFlight inFlight;
    std::function<T()> work;                                  // touched by the worker only
    std::function<void(ActionOutcome<T>)> deliver;            // touched on the UI thread only
    QPointer<QObject> guard;                                  // touched on the UI thread only
    bool guarded = false;
    ActionOutcome<T> outcome;                                 // written by the worker before hand-over
};
}  // namespace runner_detail

// Runs `work` on a worker thread. `deliver` then runs on the UI thread with the outcome, unless `guard` was
// given and has been destroyed meanwhile (then nothing is delivered, but the work still ran to its end).
// Call on the UI thread. T is the work's value type (use NoValue for work without one).
template <class T>
void runInBackground(const QObject* guard, std::function<T()> work, std::function<void(ActionOutcome<T>)> deliver) {
    UiDelivery::instance();
    auto job = std::make_shared<runner_detail::Job<T>>();
    job->work = std::move(work);
    job->deliver = std::move(deliver);
    job->guard = const_cast<QObject*>(guard);
    job->guarded = guard != nullptr;
    WorkerPool::shared().post([job]() mutable {
        try {
            job->outcome.value.emplace(job->work());
        } catch (...) {
            job->outcome.value.reset();
            job->outcome.failure = currentActionFailure();
        }
        job->work = nullptr;  // the work's captures end on the worker that used them
        UiDelivery::post([job = std::move(job)]() {
            job->inFlight.end();
            if (job->guarded && job->guard.isNull()) return;
            if (job->deliver) job->deliver(std::move(job->outcome));
        });
    });
}

}  // namespace tesvar
