// The synced gateway's device copy and its feed: opening the copy, swapping in a fresh snapshot, pulling the
// feed, answering reads from the copy and applying the server's writes to it.

#include <algorithm>
#include <set>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/device_copy.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMinSnapshotCap = std::size_t{64} << 20;
constexpr std::size_t kSnapshotGrowth = 4;  // a copy may have grown since the server said its size

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Paths and opening

std::optional<fs::path> SyncedDatabase::branchCopyPath(std::string_view suffix) {
    if (!copiesOn()) return std::nullopt;
    fs::path folder;
    try {
        folder = options_.branchFolder();
        if (folder.empty()) return std::nullopt;
        createFolders(folder, 0700);  // it may have been removed meanwhile
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string device = options_.deviceCode ? normalizeDeviceCode(options_.deviceCode()) : std::string();
    return deviceCopyFile(folder, server_->company(), device, suffix);
}

std::optional<fs::path> SyncedDatabase::copyPath() {
    {
        std::lock_guard lock(mutex_);
        if (copyPath_) return copyPath_;
    }
    auto path = branchCopyPath(".db");
    std::lock_guard lock(mutex_);
    if (!copyPath_) copyPath_ = path;
    return copyPath_;
}

bool SyncedDatabase::openDeviceCopy() {
    const auto path = copyPath();
    if (!path) return false;
    std::error_code ec;
    if (!fs::exists(*path, ec)) return false;
    {
        std::lock_guard lock(mutex_);
        if (copy_) return true;
    }
    // The copy came from the server: it is opened as any file from outside is.
    auto db = std::make_shared<LocalDatabase>(
        path->string(), LocalDatabase::Options{.separateConnection = true, .onConnect = applyUntrustedFileSettings});
    db->open();
    try {
        mendShadowTableCapture(*db);
    } catch (const DbException&) {
        // Left for the next open; the replay leaves those tables out in any case.
    }
    {
        std::lock_guard lock(mutex_);
        if (copy_) {
            db->close();
            return true;
        }
    }
    copyFeed_.loadFeedPosition(*db);
    std::lock_guard lock(mutex_);
    if (copy_) {
        db->close();
        return true;
    }
    copy_ = std::move(db);
    return true;
}




// ---------------------------------------------------------------------------------------------------------
// Refresh and swap

std::size_t SyncedDatabase::snapshotCap() {
    std::size_t cap = options_.maxSnapshotBytes.value_or(server_->maxSnapshotBytes());
    try {
        const ServerStatus status = server_->fetchStatus();
        if (status.size > 0) {
            const auto known = static_cast<std::size_t>(status.size);
            cap = std::min(cap, std::max(kMinSnapshotCap, known * kSnapshotGrowth));
        }
    } catch (const DbException&) {
        // The size is not known: the configured cap holds.
    }
    return cap;
}

bool SyncedDatabase::replaceDeviceCopyFromSnapshot() {
    if (!copiesOn()) return false;
    std::shared_ptr<LocalDatabase> open;
    {
        std::lock_guard lock(mutex_);
        if (!online_ || exclusive_ || refreshRunning_) return false;
        open = copy_;
    }
    // A copy that still holds offline changes is never replaced; one that cannot be asked is treated alike.
    if (open) {
        try {
            if (hasOfflineMarker(*open)) return false;
        } catch (const DbException&) {
            return false;
        }
    }
    const auto path = copyPath();
    if (!path) return false;
    {
        std::lock_guard lock(mutex_);
        if (refreshRunning_) return false;
        refreshRunning_ = true;
    }
    struct Running {
        SyncedDatabase* g;
        ~Running() {
            std::lock_guard lock(g->mutex_);
            g->refreshRunning_ = false;
        }
    } running{this};

    std::uint64_t w0 = 0;
    {
        std::unique_lock lock(mutex_);
        writesDone_.wait(lock, [&] { return serverWritesInFlight_ == 0; });
        w0 = serverWriteCounter_;
    }
    const fs::path tmp(path->string() + ".tmp");
    SnapshotDownload download;
    try {
        download = server_->downloadSnapshotToFile(true, tmp.string(), snapshotCap());
    } catch (...) {
        removeDatabaseFiles(tmp);  // what arrived of a refused copy is of no use
        throw;
    }
    std::shared_ptr<LocalDatabase> fresh;
    try {
        fresh = openCheckedSnapshot(tmp, kCoreSchemaVersion);
    } catch (...) {
        removeDatabaseFiles(tmp);
        throw;
    }
    std::optional<CatchUp> result;
    try {
        if (download.seq) {
            try {
                result = catchUpCopy(*fresh, *download.seq, download.epoch);
                for (int round = 1; round < kCatchUpRounds && result; ++round) {
                    {
                        std::lock_guard lock(mutex_);
                        if (result->writeCounter == serverWriteCounter_ && serverWritesInFlight_ == 0) break;
                    }
                    result = catchUpCopy(*fresh, result->position, result->epoch);
                }
            } catch (const DbException&) {
                result.reset();
            }
        }
        std::shared_future<bool> pull;
        {
            std::lock_guard lock(mutex_);
            pull = pull_;
        }
        if (pull.valid()) pull.wait();
    } catch (...) {
        fresh->close();
        throw;
    }

    bool feedUsable = false;
    bool swap = false;
    {
        std::lock_guard lock(mutex_);
        feedUsable = download.seq.has_value() && feedSupport_ != FeedSupport::no;
        const bool current = feedUsable ? (result && result->writeCounter == serverWriteCounter_) : serverWriteCounter_ == w0;
        if (current && serverWritesInFlight_ == 0 && online_ && !exclusive_) {
            exclusive_ = true;
            swap = true;
        }
    }
    auto discard = [&] {
        fresh->close();
        removeDatabaseFiles(tmp);
        std::lock_guard lock(mutex_);
        if (online_) refreshDueAt_ = options_.clock() + kRefreshRetry;
        return false;
    };
    if (!swap) return discard();

    struct Slot {
        SyncedDatabase* g;
        ~Slot() {
            {
                std::lock_guard lock(g->mutex_);
                g->exclusive_ = false;
            }
            g->slotFree_.notify_all();
        }
    } slot{this};
    fresh->close();
    copyFeed_.clearFeedPositionInMemory();
    // Whatever is open, the file itself decides: offline work in it, a baseline beside it, or a file that
    // cannot be read all keep it where it is.
    if (offlineWorkMayBePending(*path)) {
        std::shared_ptr<LocalDatabase> still;
        {
            std::lock_guard lock(mutex_);
            still = copy_;
        }
        if (still) copyFeed_.loadFeedPosition(*still);
        return discard();
    }
    std::shared_ptr<LocalDatabase> old;
    {
        std::lock_guard lock(mutex_);
        old = std::move(copy_);
        copy_.reset();
    }
    if (old) old->close();
    dropAttemptConnections();
    swapInCopyFile(tmp, *path);
    openDeviceCopy();
    if (feedUsable) setFeedPosition(result->position, result->epoch);
    else setFeedPosition(std::nullopt, "");
    std::shared_ptr<LocalDatabase> now;
    {
        std::lock_guard lock(mutex_);
        now = copy_;
        copyBroken_ = false;
        copyBehind_ = false;
    }
    if (now) carryIdBlockIntoNewCopy(*now);
    return true;
}

bool SyncedDatabase::refreshDeviceCopy() {
    const bool swapped = replaceDeviceCopyFromSnapshot();
    bool pull = false;
    {
        std::lock_guard lock(mutex_);
        pull = swapped && feedSupport_ == FeedSupport::yes && feed_.seq && copy_;
    }
    if (pull) {
        try {
            pullFeed();
        } catch (const std::exception&) {
            // The tick pulls again.
        }
    }
    return swapped;
}

void SyncedDatabase::requestCopyRefresh() {
    if (!copiesOn()) return;
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.clock();
        if (lastRefreshRequest_ && now - *lastRefreshRequest_ < kRefreshRequestGap) return;
        lastRefreshRequest_ = now;
    }
    runInBackground([this] { refreshDeviceCopy(); });
}

bool SyncedDatabase::runInBackground(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        ++backgroundJobs_;
    }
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

void SyncedDatabase::waitForBackgroundWork() {
    std::unique_lock lock(mutex_);
    backgroundDone_.wait(lock, [&] { return backgroundJobs_ == 0; });
}

void SyncedDatabase::waitForExclusiveSlot() {
    std::unique_lock lock(mutex_);
    slotFree_.wait(lock, [&] { return !exclusive_; });
}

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
    if (!copiesOn()) return nullptr;
    bool pullFirst = false;
    {
        std::lock_guard lock(mutex_);
        if (feedSupport_ == FeedSupport::no || !feed_.seq || copyBroken_ || !copy_ || exclusive_) return nullptr;
    }
    if (!SqlClassifier::isReadStatement(sql) || SqlClassifier::hasWriteWords(sql) || SqlClassifier::readsServerOnlyTables(sql))
        return nullptr;
    {
        std::lock_guard lock(mutex_);
        const auto now = options_.clock();
        pullFirst = copyBehind_ || !caughtUpAt_ || now - *caughtUpAt_ > kCopyFreshFor;
    }
    if (pullFirst) {
        const std::shared_future<bool> pull = copyFeed_.startPull(true);
        if (pull.wait_for(options_.copyPullWait) != std::future_status::ready) return nullptr;  // it goes on alone
        try {
            if (!pull.get()) return nullptr;
        } catch (...) {
            return nullptr;
        }
    }
    std::lock_guard lock(mutex_);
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
            refreshDueAt_.reset();
            refresh = true;
        }
        if (now >= feedRefreshDueAt_) {
            feedRefreshDueAt_ = now + kRefreshPeriod;
            if (feedSupport_ != FeedSupport::yes) refresh = true;
        }
    }
    if (refresh) runInBackground([this] { refreshDeviceCopy(); });
}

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
