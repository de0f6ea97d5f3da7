// The synced gateway's device copy: finding its file, opening it (mending its change capture), and replacing
// it with a fresh snapshot caught up with the feed (see device_copy_keeper.h).

#include "database/sync/device_copy_keeper.h"

#include <algorithm>
#include <future>
#include <set>

#include "core/device/device_code.h"
#include "core/errors/errors.h"
#include "core/files/file_io.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "database/sync/device_copy.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMinSnapshotCap = std::size_t{64} << 20;
constexpr std::size_t kSnapshotGrowth = 4;  // a copy may have grown since the server said its size

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Paths and opening

std::optional<fs::path> DeviceCopyKeeper::branchCopyPath(std::string_view suffix) {
    if (!gateway_.copiesOn()) return std::nullopt;
    fs::path folder;
    try {
        folder = gateway_.options_.branchFolder();
        if (folder.empty()) return std::nullopt;
        createFolders(folder, 0700);  // it may have been removed meanwhile
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string device = gateway_.options_.deviceCode ? normalizeDeviceCode(gateway_.options_.deviceCode()) : std::string();
    return deviceCopyFile(folder, gateway_.server_->company(), device, suffix);
}

std::optional<fs::path> DeviceCopyKeeper::copyPath() {
    {
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.copyPath_) return gateway_.copyPath_;
    }
    auto path = branchCopyPath(".db");
    std::lock_guard lock(gateway_.mutex_);
    if (!gateway_.copyPath_) gateway_.copyPath_ = path;
    return gateway_.copyPath_;
}

bool DeviceCopyKeeper::openDeviceCopy() {
    const auto path = copyPath();
    if (!path) return false;
    std::error_code ec;
    if (!fs::exists(*path, ec)) return false;
    {
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.copy_) return true;
    }
    // The copy came from the server: it is opened as any file from outside is.
    auto db = std::make_shared<LocalDatabase>(
        path->string(), LocalDatabase::Options{.separateConnection = true, .onConnect = applyUntrustedFileSettings});
    db->open();
    try {
        mendTextIndexCapture(*db);
    } catch (const DbException&) {
        // Left for the next open; the replay leaves those tables out in any case.
    }
    {
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.copy_) {
            db->close();
            return true;
        }
    }
    gateway_.copyFeed_.loadFeedPosition(*db);
    std::lock_guard lock(gateway_.mutex_);
    if (gateway_.copy_) {
        db->close();
        return true;
    }
    gateway_.copy_ = std::move(db);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Refresh and swap

std::size_t DeviceCopyKeeper::snapshotCap() {
    std::size_t cap = gateway_.options_.maxSnapshotBytes.value_or(gateway_.server_->maxSnapshotBytes());
    try {
        const ServerStatus status = gateway_.server_->fetchStatus();
        if (status.size > 0) {
            const auto known = static_cast<std::size_t>(status.size);
            cap = std::min(cap, std::max(kMinSnapshotCap, known * kSnapshotGrowth));
        }
    } catch (const DbException&) {
        // The size is not known: the configured cap holds.
    }
    return cap;
}

bool DeviceCopyKeeper::replaceDeviceCopyFromSnapshot() {
    if (!gateway_.copiesOn()) return false;
    std::shared_ptr<LocalDatabase> open;
    {
        std::lock_guard lock(gateway_.mutex_);
        if (!gateway_.online_ || gateway_.exclusive_ || gateway_.refreshRunning_) return false;
        open = gateway_.copy_;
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
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.refreshRunning_) return false;
        gateway_.refreshRunning_ = true;
    }
    struct Running {
        SyncedDatabase* g;
        ~Running() {
            std::lock_guard lock(g->mutex_);
            g->refreshRunning_ = false;
        }
    } running{&gateway_};

    std::uint64_t w0 = 0;
    {
        std::unique_lock lock(gateway_.mutex_);
        gateway_.writesDone_.wait(lock, [&] { return gateway_.serverWritesInFlight_ == 0; });
        w0 = gateway_.serverWriteCounter_;
    }
    const fs::path tmp(path->string() + ".tmp");
    SnapshotDownload download;
    try {
        download = gateway_.server_->downloadSnapshotToFile(true, tmp.string(), snapshotCap());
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
    std::optional<SyncedDatabase::CatchUp> result;
    try {
        if (download.seq) {
            try {
                result = gateway_.catchUpCopy(*fresh, *download.seq, download.epoch);
                for (int round = 1; round < SyncedDatabase::kCatchUpRounds && result; ++round) {
                    {
                        std::lock_guard lock(gateway_.mutex_);
                        if (result->writeCounter == gateway_.serverWriteCounter_ && gateway_.serverWritesInFlight_ == 0) break;
                    }
                    result = gateway_.catchUpCopy(*fresh, result->position, result->epoch);
                }
            } catch (const DbException&) {
                result.reset();
            }
        }
        std::shared_future<bool> pull;
        {
            std::lock_guard lock(gateway_.mutex_);
            pull = gateway_.pull_;
        }
        if (pull.valid()) pull.wait();
    } catch (...) {
        fresh->close();
        throw;
    }

    bool feedUsable = false;
    bool swap = false;
    {
        std::lock_guard lock(gateway_.mutex_);
        feedUsable = download.seq.has_value() && gateway_.feedSupport_ != SyncedDatabase::FeedSupport::no;
        const bool current = feedUsable ? (result && result->writeCounter == gateway_.serverWriteCounter_) : gateway_.serverWriteCounter_ == w0;
        if (current && gateway_.serverWritesInFlight_ == 0 && gateway_.online_ && !gateway_.exclusive_) {
            gateway_.exclusive_ = true;
            swap = true;
        }
    }
    auto discard = [&] {
        fresh->close();
        removeDatabaseFiles(tmp);
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.online_) gateway_.refreshDueAt_ = gateway_.options_.clock() + SyncedDatabase::kRefreshRetry;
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
    } slot{&gateway_};
    fresh->close();
    gateway_.copyFeed_.clearFeedPositionInMemory();
    // Whatever is open, the file itself decides: offline work in it, a baseline beside it, or a file that
    // cannot be read all keep it where it is.
    if (offlineWorkMayBePending(*path)) {
        std::shared_ptr<LocalDatabase> still;
        {
            std::lock_guard lock(gateway_.mutex_);
            still = gateway_.copy_;
        }
        if (still) gateway_.copyFeed_.loadFeedPosition(*still);
        return discard();
    }
    std::shared_ptr<LocalDatabase> old;
    {
        std::lock_guard lock(gateway_.mutex_);
        old = std::move(gateway_.copy_);
        gateway_.copy_.reset();
    }
    if (old) old->close();
    gateway_.dropAttemptConnections();
    swapInCopyFile(tmp, *path);
    openDeviceCopy();
    if (feedUsable) gateway_.setFeedPosition(result->position, result->epoch);
    else gateway_.setFeedPosition(std::nullopt, "");
    std::shared_ptr<LocalDatabase> now;
    {
        std::lock_guard lock(gateway_.mutex_);
        now = gateway_.copy_;
        gateway_.copyBroken_ = false;
        gateway_.copyBehind_ = false;
    }
    if (now) gateway_.carryIdBlockIntoNewCopy(*now);
    return true;
}

bool DeviceCopyKeeper::refreshDeviceCopy() {
    const bool swapped = replaceDeviceCopyFromSnapshot();
    bool pull = false;
    {
        std::lock_guard lock(gateway_.mutex_);
        pull = swapped && gateway_.feedSupport_ == SyncedDatabase::FeedSupport::yes && gateway_.feed_.seq && gateway_.copy_;
    }
    if (pull) {
        try {
            gateway_.pullFeed();
        } catch (const std::exception&) {
            // The tick pulls again.
        }
    }
    return swapped;
}

void DeviceCopyKeeper::requestCopyRefresh() {
    if (!gateway_.copiesOn()) return;
    {
        std::lock_guard lock(gateway_.mutex_);
        const auto now = gateway_.options_.clock();
        if (gateway_.lastRefreshRequest_ && now - *gateway_.lastRefreshRequest_ < SyncedDatabase::kRefreshRequestGap) return;
        gateway_.lastRefreshRequest_ = now;
    }
    gateway_.runInBackground([this] { refreshDeviceCopy(); });
}

}  // namespace tesvar
