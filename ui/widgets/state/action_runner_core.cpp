#include "ui/widgets/state/action_runner_core.h"

#include <QCoreApplication>
#include <QThread>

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
        queue_.push_back(std::move(job));
        if (idleWorkers_ < queue_.size() && threads_.size() < maxThreads_)
            threads_.emplace_back([this] { workerLoop(); });
    }
    wake_.notify_one();
}

void WorkerPool::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void WorkerPool::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleWorkers_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idleWorkers_;
        if (queue_.empty()) return;  // stopping with nothing left to do
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

namespace {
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
