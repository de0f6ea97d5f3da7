// The device copy's side of the change feed: pulling and applying its pages, catching up a snapshot, the
// feed position, and mirroring the server's accepted writes.

#include "database/sync/copy_feed.h"

#include <algorithm>
#include <set>

#include "core/errors/errors.h"
#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"
#include "database/schema/text_indexes.h"
#include "database/sync/sql_classifier.h"
#include "database/sync/synced_database.h"

namespace tesvar {

namespace {

using FeedSupport = SyncedDatabase::FeedSupport;

// Only the bytes A to Z change, so UTF-8 text outside ASCII passes through untouched. Key columns
// and the names in an insert must be folded alike, or shouldMirror would not find them equal.
std::string syncedCopyLowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// The stored position is read before either lock is taken, and the two mutexes are held one after
// the other, never nested. caughtUpAt_ is emptied because holding a position does not show that
// the feed's end was reached; a pull has to establish that again.
void CopyFeed::loadFeedPosition(LocalDatabase& copy) {
    const FeedPosition stored = readStoredFeedPosition(copy);
    {
        std::lock_guard lock(columnMutex_);
        columnCache_.clear();
        keyColumnCache_.clear();
    }
    std::lock_guard lock(gateway_.mutex_);
    gateway_.caughtUpAt_.reset();
    gateway_.feed_ = stored;
}

// Only memory is cleared; the rows in sync_meta stay. With no seq, the next pullBody cannot ask
// for a page and turns to requesting a new copy.
void CopyFeed::clearFeedPositionInMemory() {
    std::lock_guard lock(gateway_.mutex_);
    gateway_.feed_ = {};
    gateway_.caughtUpAt_.reset();
}

// An empty seq means a copy that does not follow the feed: support becomes `no`, pullBody then
// returns at its first check, and the stored keys are deleted so that a later load does not find
// them.
void CopyFeed::setFeedPosition(std::optional<std::int64_t> seq, const std::string& epoch) {
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(columnMutex_);
        columnCache_.clear();
        keyColumnCache_.clear();
    }
    {
        std::lock_guard lock(gateway_.mutex_);
        gateway_.feed_ = {seq, epoch};
        gateway_.feedSupport_ = seq ? FeedSupport::yes : FeedSupport::no;
        gateway_.caughtUpAt_.reset();
        gateway_.copyBehind_ = false;
        // The shared pointer keeps this copy alive for the writes below, which run without the
        // state mutex even if the gateway takes another copy meanwhile.
        copy = gateway_.copy_;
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
        std::lock_guard lock(gateway_.mutex_);
        // feedSupport_ was set to yes above, so the next pull skips the probe and goes straight to
        // the refresh request.
        gateway_.feed_ = {};
    }
}

// The check for a running pull and the storing of the new future happen under one lock; otherwise
// two callers could both find none and start two. A caller that joins gets the running pull's
// future, whatever it passed for inBackground.
std::shared_future<bool> CopyFeed::startPull(bool inBackground) {
    std::shared_ptr<std::promise<bool>> mine;
    std::shared_future<bool> flight;
    {
        std::lock_guard lock(gateway_.mutex_);
        if (gateway_.pull_.valid() && gateway_.pull_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return gateway_.pull_;
        // A promise cannot be copied, so it is shared between the lambda and the closed case
        // below, which must fill it too or the joined callers would get no result.
        mine = std::make_shared<std::promise<bool>>();
        flight = gateway_.pull_ = mine->get_future().share();
    }
    auto run = [this, mine] {
        try {
            mine->set_value(pullBody());
        } catch (...) {
            // The exception goes into the future, so callers that joined see the same failure as
            // the one that started the pull.
            mine->set_exception(std::current_exception());
        }
    };
    if (!inBackground) run();
    else if (!gateway_.runInBackground(run)) mine->set_value(false);  // closed: no pull starts any more
    return flight;
}

// Callers waiting on one shared future are given the same exception object. Throwing a new one of
// the same type gives each thread its own.
bool CopyFeed::pullFeed() {
    const std::shared_future<bool> flight = startPull(false);
    try {
        return flight.get();
    } catch (const ServerUnreachableException& e) {
        throw ServerUnreachableException(e);
    } catch (const DbException& e) {
        throw DbException(e);
    }
}

// The set makes one call for each table: three changes to `sales` and one to `items` give two
// calls, with "UPDATE sales" and "UPDATE items" standing in for a real write.
void CopyFeed::dropCachedReadsOf(const FeedPage& page) {
    std::set<std::string> tables;
    for (const FeedChange& change : page.rows) tables.insert(change.table);
    for (const std::string& t : tables) gateway_.invalidateAfterWrite("UPDATE " + t);
}

// True means the end of the feed was seen with no server write in between. False is no failure:
// the pull may be barred, may have stopped for a write, or may have applied pages with more to
// come.
bool CopyFeed::pullBody() {
    std::shared_ptr<LocalDatabase> copy;
    FeedSupport support = FeedSupport::unknown;
    std::optional<std::int64_t> seq;
    {
        std::lock_guard lock(gateway_.mutex_);
        // Stamped before the checks, so an attempt that is turned away counts as an attempt too.
        gateway_.lastPullAttempt_ = gateway_.options_.clock();
        if (!gateway_.online_ || gateway_.feedSupport_ == FeedSupport::no || !gateway_.copy_ || gateway_.refreshRunning_ ||
            gateway_.exclusive_)
            return false;
        copy = gateway_.copy_;
        support = gateway_.feedSupport_;
        seq = gateway_.feed_.seq;
    }
    if (!seq) {
        if (support == FeedSupport::unknown) {
            gateway_.noteServerRequest();
            // The probe only learns whether the server has a feed. Its rows are dropped, because
            // changes cannot be laid on a copy whose own position is unknown.
            const auto probe = requestFeedPage(*gateway_.server_, 0, "");
            std::lock_guard lock(gateway_.mutex_);
            gateway_.feedSupport_ = probe ? FeedSupport::yes : FeedSupport::no;
            support = gateway_.feedSupport_;
        }
        if (support == FeedSupport::yes) gateway_.requestCopyRefresh();
        return false;
    }
    // The bound keeps one pull from running on through a long backlog. Pages already applied have
    // moved feed_, so the next pull goes on from there.
    for (int n = 0; n < kPagesPerPull; ++n) {
        std::uint64_t w = 0;
        std::int64_t position = 0;
        std::string epoch;
        {
            std::lock_guard lock(gateway_.mutex_);
            if (gateway_.serverWritesInFlight_ > 0 || !gateway_.feed_.seq) return false;
            // The counter is compared again after the page arrives. If it read 7 here and 8 then,
            // the page is dropped, the position stays, and a later pull asks for the same changes
            // again.
            w = gateway_.serverWriteCounter_;
            position = *gateway_.feed_.seq;
            epoch = gateway_.feed_.epoch;
        }
        gateway_.noteServerRequest();
        const auto page = requestFeedPage(*gateway_.server_, position, epoch);
        {
            std::lock_guard lock(gateway_.mutex_);
            if (!page) {
                gateway_.feedSupport_ = FeedSupport::no;
                return false;
            }
            gateway_.feedSupport_ = FeedSupport::yes;
            gateway_.commitCap_ = std::find(page->caps.begin(), page->caps.end(), "commit") != page->caps.end();
        }
        std::optional<std::vector<SqlStatement>> statements;
        // No value and an empty list differ: no value means the page cannot be applied and the
        // copy must be replaced, while an empty list writes nothing but still moves the position.
        if (!page->reset && page->schemaVersion == localSchemaVersion(*copy)) {
            std::lock_guard lock(columnMutex_);
            statements = feedPageStatements(*copy, *page, columnCache_, position, epoch);
        }
        if (!statements) {
            // Nothing of the page is applied; the copy is replaced instead.
            clearFeedPositionInMemory();
            gateway_.requestCopyRefresh();
            return false;
        }
        {
            // The check and the batch share this lock. If it were released between them, a
            // mirrored write could land first and the older page would then overwrite it.
            std::lock_guard apply(copyApplyMutex_);
            {
                std::lock_guard lock(gateway_.mutex_);
                // A write sent while the page travelled may be older than the page or newer: its mirror and
                // the next page settle it, never this page.
                if (gateway_.serverWriteCounter_ != w || gateway_.serverWritesInFlight_ > 0 || !gateway_.online_ ||
                    gateway_.exclusive_ || gateway_.copy_ != copy)
                    return false;
            }
            if (!statements->empty()) copy->batch(*statements);
        }
        // This comes after the batch; done earlier, a read in between could cache the old rows
        // again.
        dropCachedReadsOf(*page);
        {
            std::lock_guard lock(gateway_.mutex_);
            // The position moves only once the batch has succeeded. If the batch throws, feed_
            // still points before this page and the page is fetched again.
            gateway_.feed_ = {page->to, page->epoch};
            if (page->more) continue;
            // The page is applied and its position kept, but a write since the request means the
            // end seen here may no longer be the end.
            if (gateway_.serverWriteCounter_ != w) return false;
            gateway_.caughtUpAt_ = gateway_.options_.clock();
            gateway_.copyBehind_ = false;
            return true;
        }
    }
    return false;
}

// Works on a database that need not be the gateway's copy, so it keeps its own column cache and
// carries the position in its parameters, leaving feed_ alone. Errors from the request or the
// batch pass to the caller.
std::optional<FeedCatchUp> CopyFeed::catchUpCopy(DataGateway& database, std::int64_t position, std::string epoch) {
    const auto schema = localSchemaVersion(database);
    FeedColumnCache columns;
    int waits = 0;
    for (int cycle = 0; cycle < SyncedDatabase::kCatchUpCycles; ++cycle) {
        std::uint64_t w = 0;
        bool busy = false;
        {
            std::lock_guard lock(gateway_.mutex_);
            // Read before the request: a write already finished by now can be in the page, while
            // one still running may be missing from it.
            w = gateway_.serverWriteCounter_;
            busy = gateway_.serverWritesInFlight_ > 0;
        }
        gateway_.noteServerRequest();
        const auto page = requestFeedPage(*gateway_.server_, position, epoch);
        {
            std::lock_guard lock(gateway_.mutex_);
            if (!page) {
                gateway_.feedSupport_ = FeedSupport::no;
                return std::nullopt;
            }
            gateway_.feedSupport_ = FeedSupport::yes;
            gateway_.commitCap_ = std::find(page->caps.begin(), page->caps.end(), "commit") != page->caps.end();
        }
        if (page->reset || page->schemaVersion != schema) return std::nullopt;
        const auto statements = feedPageStatements(database, *page, columns, position, epoch);
        if (!statements) return std::nullopt;
        if (!statements->empty()) database.batch(*statements);
        position = page->to;
        epoch = page->epoch;
        if (page->more) continue;
        if (!busy) return FeedCatchUp{epoch, w, position};
        // With a limit of 3, the fourth end of feed seen during a write gives up. Each pause also
        // uses up one of the cycles.
        if (++waits > SyncedDatabase::kCatchUpWaits) return std::nullopt;
        // The write in flight lands in the feed when it ends: wait for that, at most one short pause.
        std::unique_lock lock(gateway_.mutex_);
        // The wait releases the state mutex, so writes can finish. Running out of time is no
        // error: the next cycle reads the counters afresh.
        gateway_.writesDone_.wait_for(lock, SyncedDatabase::kCatchUpWait,
                                      [&] { return gateway_.serverWritesInFlight_ == 0; });
    }
    return std::nullopt;
}

// Decides whether a statement would give the same rows on the copy as on the server. When that is
// not certain the answer is false, and the feed brings the rows.
bool CopyFeed::shouldMirror(LocalDatabase& copy, const SqlStatement& statement) {
    const std::string& sql = statement.sql;
    if (SqlClassifier::isSchemaChange(sql)) {
        std::lock_guard lock(columnMutex_);
        keyColumnCache_.clear();
        return true;
    }
    // The upkeep of a text index works on the lists and rows of the database it runs on: on the copy it
    // takes in what the copy noted, which the feed never brings.
    if (const auto target = SqlClassifier::writeTarget(sql); target && isTextIndexTable(*target)) return true;
    // A SELECT reads the rows of the database it runs on, and the copy may lag: a MAX(n) + 1 could
    // give 41 on the server and 40 here.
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
            // An empty list is kept as well, for a table without a declared key or one that could
            // not be read; its inserts are left to the feed until the cache is cleared.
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
    // Every key column must be named, or the copy might choose a key of its own: an insert naming
    // only `total` could become row 120 on the server and 95 here. With a key of two columns,
    // naming one is not enough.
    return std::all_of(keys.begin(), keys.end(), [&](const std::string& k) { return named.count(k) > 0; });
}

// A copy that follows the feed takes only what shouldMirror allows; one that does not takes every
// statement, as nothing else would bring the rows. feed_ is not moved here, so the feed still
// delivers these writes.
void CopyFeed::applyToDeviceCopy(const std::vector<SqlStatement>& statements) {
    if (!gateway_.copiesOn()) return;
    std::shared_ptr<LocalDatabase> copy;
    {
        std::lock_guard lock(gateway_.mutex_);
        copy = gateway_.copy_;
        if (!copy) {
            // The first write of a device without a copy asks for one, a little later and at most once a minute.
            const auto now = gateway_.options_.clock();
            if (!gateway_.lastRefreshRequest_ || now - *gateway_.lastRefreshRequest_ >= SyncedDatabase::kRefreshRequestGap) {
                gateway_.lastRefreshRequest_ = now;
                const auto due = now + SyncedDatabase::kRefreshAfterWrite;
                // The earlier time wins, so a refresh already due sooner is not put off by this
                // write.
                gateway_.refreshDueAt_ = gateway_.refreshDueAt_ ? std::min(*gateway_.refreshDueAt_, due) : due;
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
        std::lock_guard lock(gateway_.mutex_);
        follows = gateway_.feedSupport_ == FeedSupport::yes && gateway_.feed_.seq.has_value();
    }
    std::vector<SqlStatement> kept;
    kept.reserve(statements.size());
    for (const SqlStatement& s : statements)
        if (!follows || shouldMirror(*copy, s)) kept.push_back(s);
    if (kept.size() < statements.size()) gateway_.markCopyBehind();  // the feed brings those rows
    if (kept.empty()) return;
    std::lock_guard apply(copyApplyMutex_);
    try {
        copy->batch(kept);
    } catch (const std::exception&) {
        // The server has the data; the copy only stops being trusted.
        if (follows) {
            gateway_.markCopyBehind();
        } else {
            std::lock_guard lock(gateway_.mutex_);
            // Without a feed nothing will bring the missed write later, so being behind is not
            // enough and the copy is marked broken.
            gateway_.copyBroken_ = true;
        }
    }
}

}  // namespace tesvar
