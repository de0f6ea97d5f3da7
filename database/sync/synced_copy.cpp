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

std::string syncedCopyLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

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
    loadFeedPosition(*db);
    std::lock_guard lock(mutex_);
    if (copy_) {
        db->close();
        return true;
    }
    copy_ = std::move(db);
    return true;
}

void SyncedDatabase::loadFeedPosition(LocalDatabase& copy) {
    const FeedPosition stored = readStoredFeedPosition(copy);
    {
        std::lock_guard lock(columnMutex_);
        columnCache_.clear();
        keyColumnCache_.clear();
    }
    std::lock_guard lock(mutex_);
    caughtUpAt_.reset();
    feed_ = stored;
}

void SyncedDatabase::clearFeedPositionInMemory() {
    std::lock_guard lock(mutex_);
    feed_ = {};
    caughtUpAt_.reset();
}

void SyncedDatabase::setFeedPosition(std::optional<std::int64_t> seq, const std::string& epoch) {
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(columnMutex_);
        columnCache_.clear();
        keyColumnCache_.clear();
    }
    {
        std::lock_guard lock(mutex_);
        feed_ = {seq, epoch};
        feedSupport_ = seq ? FeedSupport::yes : FeedSupport::no;
        caughtUpAt_.reset();
        copyBehind_ = false;
        copy = copy_;
    }
    if (!copy) return;
    try {
        if (seq) {
            copy->batch({{"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kFeedSeqKey, std::to_string(*seq)}},
                         {"INSERT OR REPLACE INTO sync_meta (k, v) VALUES (?, ?)", {kFeedEpochKey, epoch}}});
        } else {
            copy->batch({{"DELETE FROM sync_meta WHERE k IN (?, ?)", {kFeedSeqKey, kFeedEpochKey}}});
        }
    } catch (const std::exception&) {
        // A position the copy does not hold is never trusted: the next tick asks for a new copy.
        std::lock_guard lock(mutex_);
        feed_ = {};
    }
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
    clearFeedPositionInMemory();
    // Whatever is open, the file itself decides: offline work in it, a baseline beside it, or a file that
    // cannot be read all keep it where it is.
    if (offlineWorkMayBePending(*path)) {
        std::shared_ptr<LocalDatabase> still;
        {
            std::lock_guard lock(mutex_);
            still = copy_;
        }
        if (still) loadFeedPosition(*still);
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
// Feed pull

std::shared_future<bool> SyncedDatabase::startPull(bool inBackground) {
    std::shared_ptr<std::promise<bool>> mine;
    std::shared_future<bool> flight;
    {
        std::lock_guard lock(mutex_);
        if (pull_.valid() && pull_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return pull_;
        mine = std::make_shared<std::promise<bool>>();
        flight = pull_ = mine->get_future().share();
    }
    auto run = [this, mine] {
        try {
            mine->set_value(pullBody());
        } catch (...) {
            mine->set_exception(std::current_exception());
        }
    };
    if (!inBackground) run();
    else if (!runInBackground(run)) mine->set_value(false);  // closed: no pull starts any more
    return flight;
}

bool SyncedDatabase::pullFeed() {
    const std::shared_future<bool> flight = startPull(false);
    try {
        return flight.get();
    } catch (const ServerUnreachableException& e) {
        throw ServerUnreachableException(e);
    } catch (const DbException& e) {
        throw DbException(e);
    }
}

void SyncedDatabase::dropCachedReadsOf(const FeedPage& page) {
    std::set<std::string> tables;
    for (const FeedChange& change : page.rows) tables.insert(change.table);
    for (const std::string& t : tables) invalidateAfterWrite("UPDATE " + t);
}

bool SyncedDatabase::pullBody() {
    std::shared_ptr<LocalDatabase> copy;
    FeedSupport support = FeedSupport::unknown;
    std::optional<std::int64_t> seq;
    {
        std::lock_guard lock(mutex_);
        lastPullAttempt_ = options_.clock();
        if (!online_ || feedSupport_ == FeedSupport::no || !copy_ || refreshRunning_ || exclusive_) return false;
        copy = copy_;
        support = feedSupport_;
        seq = feed_.seq;
    }
    if (!seq) {
        if (support == FeedSupport::unknown) {
            noteServerRequest();
            const auto probe = requestFeedPage(*server_, 0, "");
            std::lock_guard lock(mutex_);
            feedSupport_ = probe ? FeedSupport::yes : FeedSupport::no;
            support = feedSupport_;
        }
        if (support == FeedSupport::yes) requestCopyRefresh();
        return false;
    }
    for (int n = 0; n < kPagesPerPull; ++n) {
        std::uint64_t w = 0;
        std::int64_t position = 0;
        std::string epoch;
        {
            std::lock_guard lock(mutex_);
            if (serverWritesInFlight_ > 0 || !feed_.seq) return false;
            w = serverWriteCounter_;
            position = *feed_.seq;
            epoch = feed_.epoch;
        }
        noteServerRequest();
        const auto page = requestFeedPage(*server_, position, epoch);
        {
            std::lock_guard lock(mutex_);
            if (!page) {
                feedSupport_ = FeedSupport::no;
                return false;
            }
            feedSupport_ = FeedSupport::yes;
            commitCap_ = std::find(page->caps.begin(), page->caps.end(), "commit") != page->caps.end();
        }
        std::optional<std::vector<SqlStatement>> statements;
        if (!page->reset && page->schemaVersion == localSchemaVersion(*copy)) {
            std::lock_guard lock(columnMutex_);
            statements = feedPageStatements(*copy, *page, columnCache_, position, epoch);
        }
        if (!statements) {
            // Nothing of the page is applied; the copy is replaced instead.
            clearFeedPositionInMemory();
            requestCopyRefresh();
            return false;
        }
        {
            std::lock_guard apply(copyApplyMutex_);
            {
                std::lock_guard lock(mutex_);
                // A write sent while the page travelled may be older than the page or newer: its mirror and
                // the next page settle it, never this page.
                if (serverWriteCounter_ != w || serverWritesInFlight_ > 0 || !online_ || exclusive_ || copy_ != copy)
                    return false;
            }
            if (!statements->empty()) copy->batch(*statements);
        }
        dropCachedReadsOf(*page);
        {
            std::lock_guard lock(mutex_);
            feed_ = {page->to, page->epoch};
            if (page->more) continue;
            if (serverWriteCounter_ != w) return false;
            caughtUpAt_ = options_.clock();
            copyBehind_ = false;
            return true;
        }
    }
    return false;
}

std::optional<SyncedDatabase::CatchUp> SyncedDatabase::catchUpCopy(DataGateway& database, std::int64_t position,
                                                                   std::string epoch) {
    const auto schema = localSchemaVersion(database);
    FeedColumnCache columns;
    int waits = 0;
    for (int cycle = 0; cycle < kCatchUpCycles; ++cycle) {
        std::uint64_t w = 0;
        bool busy = false;
        {
            std::lock_guard lock(mutex_);
            w = serverWriteCounter_;
            busy = serverWritesInFlight_ > 0;
        }
        noteServerRequest();
        const auto page = requestFeedPage(*server_, position, epoch);
        {
            std::lock_guard lock(mutex_);
            if (!page) {
                feedSupport_ = FeedSupport::no;
                return std::nullopt;
            }
            feedSupport_ = FeedSupport::yes;
            commitCap_ = std::find(page->caps.begin(), page->caps.end(), "commit") != page->caps.end();
        }
        if (page->reset || page->schemaVersion != schema) return std::nullopt;
        const auto statements = feedPageStatements(database, *page, columns, position, epoch);
        if (!statements) return std::nullopt;
        if (!statements->empty()) database.batch(*statements);
        position = page->to;
        epoch = page->epoch;
        if (page->more) continue;
        if (!busy) return CatchUp{epoch, w, position};
        if (++waits > kCatchUpWaits) return std::nullopt;
        // The write in flight lands in the feed when it ends: wait for that, at most one short pause.
        std::unique_lock lock(mutex_);
        writesDone_.wait_for(lock, kCatchUpWait, [&] { return serverWritesInFlight_ == 0; });
    }
    return std::nullopt;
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
        const std::shared_future<bool> pull = startPull(true);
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

bool SyncedDatabase::shouldMirror(LocalDatabase& copy, const SqlStatement& statement) {
    const std::string& sql = statement.sql;
    if (SqlClassifier::isSchemaChange(sql)) {
        std::lock_guard lock(columnMutex_);
        keyColumnCache_.clear();
        return true;
    }
    if (SqlClassifier::containsSelect(sql)) return false;
    if (SqlClassifier::isUpdateOrDelete(sql)) return true;
    const auto target = SqlClassifier::mirrorInsertTarget(sql);
    if (!target || !target->columns) return false;
    const std::string table = syncedCopyLowerAscii(target->table);
    std::vector<std::string> keys;
    {
        std::lock_guard lock(columnMutex_);
        if (auto it = keyColumnCache_.find(table); it != keyColumnCache_.end()) {
            keys = it->second;
        } else {
            try {
                // The name is bound, never written into the statement.
                for (const Row& r : copy.query("SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table}))
                    keys.push_back(syncedCopyLowerAscii(r.text("name")));
            } catch (const DbException&) {
                keys.clear();
            }
            keyColumnCache_.emplace(table, keys);
        }
    }
    if (keys.empty()) return false;
    std::set<std::string> named;
    std::string_view list = *target->columns;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        named.insert(SqlClassifier::normalizedColumnName(
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return named.count(k) > 0; });
}

void SyncedDatabase::applyToDeviceCopy(const std::vector<SqlStatement>& statements) {
    if (!copiesOn()) return;
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(mutex_);
        copy = copy_;
        if (!copy) {
            // The first write of a device without a copy asks for one, a little later and at most once a minute.
            const auto now = options_.clock();
            if (!lastRefreshRequest_ || now - *lastRefreshRequest_ >= kRefreshRequestGap) {
                lastRefreshRequest_ = now;
                const auto due = now + kRefreshAfterWrite;
                refreshDueAt_ = refreshDueAt_ ? std::min(*refreshDueAt_, due) : due;
            }
            return;
        }
    }
    if (statements.empty()) return;
    if (std::any_of(statements.begin(), statements.end(), [](const SqlStatement& s) { return SqlClassifier::isSchemaChange(s.sql); })) {
        std::lock_guard lock(columnMutex_);
        columnCache_.clear();
    }
    bool follows = false;
    {
        std::lock_guard lock(mutex_);
        follows = feedSupport_ == FeedSupport::yes && feed_.seq.has_value();
    }
    std::vector<SqlStatement> kept;
    kept.reserve(statements.size());
    for (const SqlStatement& s : statements)
        if (!follows || shouldMirror(*copy, s)) kept.push_back(s);
    if (kept.size() < statements.size()) markCopyBehind();  // the feed brings those rows
    if (kept.empty()) return;
    std::lock_guard apply(copyApplyMutex_);
    try {
        copy->batch(kept);
    } catch (const std::exception&) {
        // The server has the data; the copy only stops being trusted.
        if (follows) {
            markCopyBehind();
        } else {
            std::lock_guard lock(mutex_);
            copyBroken_ = true;
        }
    }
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
