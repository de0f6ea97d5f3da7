#include "ui/widgets/state/action_runner_core.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cassert>
#include <chrono>

namespace tesvar {

WorkerPool::WorkerPool(std::size_t maxThreads) : maxThreads_(maxThreads == 0 ? 1 : maxThreads) {}

WorkerPool::~WorkerPool() {
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
        stopping_ = true;
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool pool;
    return pool;
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t number = nextNumber_++;
        unfinished_.insert(number);
        queue_.push_back({number, std::move(job)});
        if (idleWorkers_ < queue_.size() && threads_.size() < maxThreads_)
            threads_.emplace_back([this] { workerLoop(); });
    }
    wake_.notify_one();
}

void WorkerPool::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::whenIdle(std::function<void()> then) {
    if (!then) return;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() || running_ != 0) {
            whenIdle_.push_back(std::move(then));
            return;
        }
    }
    then();
}

void WorkerPool::keepUntilQueuedJobsEnd(std::shared_ptr<const void> object) {
    if (!object) return;
    std::unique_lock lock(mutex_);
    if (unfinished_.empty()) {
        lock.unlock();
        object.reset();  // nothing can still reach it through the pool
        return;
    }
    kept_.push_back({nextNumber_, std::move(object)});
}

std::vector<std::shared_ptr<const void>> WorkerPool::takeReleasable() {
    const std::uint64_t oldest = unfinished_.empty() ? nextNumber_ : *unfinished_.begin();
    std::vector<std::shared_ptr<const void>> out;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->before <= oldest) {
            out.push_back(std::move(it->object));
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idleWorkers_;
        if (queue_.empty()) return;  // stopping with nothing left to do
        Queued queued = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        std::shared_ptr<Hold> hold = hold_;
        lock.unlock();
        if (hold) hold->pass();
        hold.reset();
        queued.job();
        queued.job = nullptr;
        lock.lock();
        unfinished_.erase(queued.number);
        std::vector<std::shared_ptr<const void>> released = takeReleasable();
        if (!released.empty()) {
            // This may be the last owner: its destructor runs without the pool's lock, and the job counts as
            // running until it has, so waitIdle also waits for it.
            lock.unlock();
            released.clear();
            lock.lock();
        }
        if (queue_.empty() && running_ == 1 && !whenIdle_.empty()) {
            // The last job has ended: those waiting for the pool to be idle go on from here, and the job counts
            // as running until they have, so waitIdle also waits for them.
            std::vector<std::function<void()>> idle;
            idle.swap(whenIdle_);
            lock.unlock();
            for (auto& then : idle) then();
            idle.clear();
            lock.lock();
        }
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

std::shared_ptr<WorkerPool::Hold> WorkerPool::holdJobs() {
    std::shared_ptr<Hold> hold(new Hold(*this));
    std::lock_guard lock(mutex_);
    hold_ = hold;
    return hold;
}

WorkerPool::Hold::~Hold() { release(); }

void WorkerPool::Hold::pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
}

void WorkerPool::Hold::waitHeld(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
}

std::size_t WorkerPool::Hold::held() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

void WorkerPool::Hold::release() {
    {
        std::lock_guard poolLock(pool_.mutex_);
        if (pool_.hold_.get() == this) pool_.hold_.reset();
    }
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

namespace {
std::atomic<std::size_t> gInFlight{0};
std::mutex gDeliveryMutex;
UiDelivery* gDelivery = nullptr;                    // guarded by gDeliveryMutex
std::deque<std::function<void()>> gDeliveryQueue;   // guarded by gDeliveryMutex
bool gDrainPosted = false;                          // guarded by gDeliveryMutex
}  // namespace

UiDelivery::UiDelivery() : QObject(QCoreApplication::instance()) {}

UiDelivery::~UiDelivery() {
    std::lock_guard lock(gDeliveryMutex);
    if (gDelivery == this) gDelivery = nullptr;
    gDeliveryQueue.clear();
    gDrainPosted = false;
}

UiDelivery* UiDelivery::instance() {
    std::lock_guard lock(gDeliveryMutex);
    if (!gDelivery) {
        assert(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        gDelivery = new UiDelivery();
    }
    return gDelivery;
}

void UiDelivery::post(std::function<void()> closure) {
    std::unique_lock lock(gDeliveryMutex);
    if (!gDelivery) return;  // the application has ended; nobody is left to show anything
    gDeliveryQueue.push_back(std::move(closure));
    if (!gDrainPosted) {
        gDrainPosted = true;
        QMetaObject::invokeMethod(gDelivery, "drain", Qt::QueuedConnection);
    }
}

std::size_t UiDelivery::pending() {
    std::lock_guard lock(gDeliveryMutex);
    return gDeliveryQueue.size();
}

std::size_t UiDelivery::inFlight() { return gInFlight.load(); }

namespace runner_detail {
InFlight::InFlight() { ++gInFlight; }

void InFlight::end() {
    if (!counted_) return;
    counted_ = false;
    --gInFlight;
}
}  // namespace runner_detail

void UiDelivery::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(gDeliveryMutex);
        batch.swap(gDeliveryQueue);
        gDrainPosted = false;
    }
    for (auto& closure : batch) {
        closure();
        closure = nullptr;
    }
}

void finishBackgroundWork() {
    for (;;) {
        WorkerPool::shared().waitIdle();
        UiDelivery* delivery = nullptr;
        {
            std::lock_guard lock(gDeliveryMutex);
            delivery = gDelivery;
        }
        // Without the delivery object no outcome comes back: a job's record then ends with the job itself.
        if (!delivery) return;
        assert(QThread::currentThread() == delivery->thread());
        delivery->drain();
        // A delivery may have started the next job; done only when none is queued, running or on its way.
        if (UiDelivery::pending() == 0 && UiDelivery::inFlight() == 0) return;
    }
}

ActionFailure currentActionFailure() {
    try {
        throw;
    } catch (const ValidationError& e) {
        return {e.message(), true};
    } catch (...) {
        return {currentErrorText(), false};
    }
}

}  // namespace tesvar

// Unmangled doors for the test helpers, which every test program includes whether it links this library or
// not (ui/testing/background_work.h reaches them through weak references).
extern "C" void tesvar_finish_background_work() { tesvar::finishBackgroundWork(); }
extern "C" std::size_t tesvar_background_jobs_in_flight() { return tesvar::UiDelivery::inFlight(); }
