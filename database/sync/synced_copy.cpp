// The synced gateway's device copy and its feed: the background work, pulling the feed, answering reads
// from the copy and applying the server's writes to it. Opening and replacing the copy is DeviceCopyKeeper's.

#include <algorithm>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/sync/device_copy.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------------
// Paths, opening, refresh and swap (see DeviceCopyKeeper)

std::optional<fs::path> SyncedDatabase::branchCopyPath(std::string_view suffix) { return copies_.branchCopyPath(suffix); }

std::optional<fs::path> SyncedDatabase::copyPath() { return copies_.copyPath(); }

bool SyncedDatabase::openDeviceCopy() { return copies_.openDeviceCopy(); }

bool SyncedDatabase::replaceDeviceCopyFromSnapshot() { return copies_.replaceDeviceCopyFromSnapshot(); }

bool SyncedDatabase::refreshDeviceCopy() { return copies_.refreshDeviceCopy(); }

void SyncedDatabase::requestCopyRefresh() { copies_.requestCopyRefresh(); }

// ---------------------------------------------------------------------------------------------------------
// Background work

bool SyncedDatabase::runInBackground(std::function<void()> job) {
    {
        // The closed check and the count are one step: once close() or the destructor has set
        // closed_, the number of jobs can only fall.
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        ++backgroundJobs_;
    }
    // The thread is detached, so backgroundJobs_ is the one way to know that it has ended.
    std::thread([this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            // Background work never fails anyone.
        }
        // The last touch of this object: whoever waits for the count may destroy it once the lock is free.
        std::lock_guard lock(mutex_);
        --backgroundJobs_;
        backgroundDone_.notify_all();
    }).detach();
    return true;
}

// Must not be called from a job given to runInBackground: that job is still counted and would wait
// for itself.
void SyncedDatabase::waitForBackgroundWork() {
    std::unique_lock lock(mutex_);
    backgroundDone_.wait(lock, [&] { return backgroundJobs_ == 0; });
}

// Waits but claims nothing: the slot may be taken again as soon as this returns. beginServerWrite,
// in contrast, counts its write under the same lock as the wait.
void SyncedDatabase::waitForExclusiveSlot() {
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return !exclusive_; });
}

// With the flag set, localReadCopy pulls the feed first, and gives out no copy while the flag is
// still set after that pull.
void SyncedDatabase::markCopyBehind() {
    std::lock_guard lock(mutex_);
    copyBehind_ = true;
    caughtUpAt_.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Feed pull (see CopyFeed)

bool SyncedDatabase::pullFeed() { return copyFeed_.pullFeed(); }

std::optional<SyncedDatabase::CatchUp> SyncedDatabase::catchUpCopy(DataGateway& database, std::int64_t position,
                                                                   std::string epoch) {
    return copyFeed_.catchUpCopy(database, position, std::move(epoch));
}

void SyncedDatabase::setFeedPosition(std::optional<std::int64_t> seq, const std::string& epoch) {
    copyFeed_.setFeedPosition(seq, epoch);
}

bool SyncedDatabase::shouldMirror(LocalDatabase& copy, const SqlStatement& statement) {
    return copyFeed_.shouldMirror(copy, statement);
}

void SyncedDatabase::applyToDeviceCopy(const std::vector<SqlStatement>& statements) {
    copyFeed_.applyToDeviceCopy(statements);
}






// ---------------------------------------------------------------------------------------------------------
// Routing with a copy

std::shared_ptr<LocalDatabase> SyncedDatabase::localReadCopy(std::string_view sql) {
    // A null result from here on means that query() goes on to its cache and the server, so each
    // doubt about the copy ends in null.
    if (!copiesOn()) return nullptr;
    bool pullFirst = false;
    {
        std::lock_guard lock(mutex_);
        if (feedSupport_ == FeedSupport::no || !feed_.seq || copyBroken_ || !copy_ || exclusive_) return nullptr;
    }
    // The text tests run without the mutex, and only after the cheap state checks have passed.
    if (!SqlClassifier::isReadStatement(sql) || SqlClassifier::hasWriteWords(sql) || SqlClassifier::readsServerOnlyTables(sql))
        return nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.clock();
        // A copy that never caught up counts as stale, while one whose age is exactly
        // kCopyFreshFor is still fresh.
        pullFirst = copyBehind_ || !caughtUpAt_ || now - *caughtUpAt_ > kCopyFreshFor;
    }
    if (pullFirst) {
        const std::shared_future<bool> pull = copyFeed_.startPull(true);
        // The wait is bounded so that a slow pull delays a read by copyPullWait at most.
        if (pull.wait_for(options_.copyPullWait) != std::future_status::ready) return nullptr;  // it goes on alone
        try {
            // get() rethrows what the pull threw; a failed pull and a false one both send the read
            // elsewhere.
            if (!pull.get()) return nullptr;
        } catch (...) {
            return nullptr;
        }
    }
    std::lock_guard lock(mutex_);
    // Checked again because the lock was free during the tests and the pull, when a swap may have
    // begun or the copy fallen behind. The shared pointer returned keeps the object alive even if
    // copy_ is replaced meanwhile.
    if (copyBehind_ || copyBroken_ || exclusive_ || !feed_.seq) return nullptr;
    return copy_;
}



// ---------------------------------------------------------------------------------------------------------
// Timers and state

void SyncedDatabase::runDueTimers() {
    if (!copiesOn()) return;
    bool refresh = false;
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.clock();
        if (refreshDueAt_ && now >= *refreshDueAt_) {
            // Cleared before the refresh starts, so one request leads to one refresh and later
            // ticks do not repeat it.
            refreshDueAt_.reset();
            refresh = true;
        }
        if (now >= feedRefreshDueAt_) {
            // Counted from now, not from the missed time: after three periods without a tick, one
            // refresh is due, not three. It moves on even when the feed makes the refresh
            // needless.
            feedRefreshDueAt_ = now + kRefreshPeriod;
            if (feedSupport_ != FeedSupport::yes) refresh = true;
        }
    }
    // Started after the lock is released, since runInBackground locks mutex_ itself. Once the
    // gateway is closed it returns false and nothing starts.
    if (refresh) runInBackground([this] { refreshDeviceCopy(); });
}

// Null until a copy is open, and again after close(), so callers test the result.
std::shared_ptr<LocalDatabase> SyncedDatabase::deviceCopy() const {
    std::lock_guard lock(mutex_);
    return copy_;
}

FeedPosition SyncedDatabase::feedPosition() const {
    std::lock_guard lock(mutex_);
    return feed_;
}

SyncedDatabase::FeedSupport SyncedDatabase::feedSupport() const {
    std::lock_guard lock(mutex_);
    return feedSupport_;
}

// Like the other getters here, this answers for one moment only: a decision that needs several of
// these values together reads them under one lock, as localReadCopy does.
bool SyncedDatabase::copyBehind() const {
    std::lock_guard lock(mutex_);
    return copyBehind_;
}

bool SyncedDatabase::copyBroken() const {
    std::lock_guard lock(mutex_);
    return copyBroken_;
}

bool SyncedDatabase::commitCapability() const {
    std::lock_guard lock(mutex_);
    return commitCap_;
}

bool SyncedDatabase::refreshRunning() const {
    std::lock_guard lock(mutex_);
    return refreshRunning_;
}

}  // namespace tesvar
