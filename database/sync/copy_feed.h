#pragma once
// CopyFeed: how the device copy follows the server. It pulls pages of the change feed after the copy's
// position and applies them, brings a downloaded snapshot up to the end of the feed, keeps the copy's feed
// position, and applies to the copy the writes the server accepted when that can be done faithfully (else
// the copy counts as behind and the feed brings the rows).
//
// It works for one SyncedDatabase, which owns it and forwards its feed calls here: the copy, the feed
// position, the write counters and the running pull it reads and sets are the gateway's, under the gateway's
// state mutex.
//
// Thread safety: the column caches have their own mutex; the gateway's state mutex is never taken inside it.
// The apply mutex is held for the whole of applying a feed page or a mirrored write to the copy, taken before
// the state mutex and never inside it, so that a page fetched before a write can never land after that
// write's mirror.

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/gateway/data_gateway.h"
#include "database/sync/feed_pull.h"

namespace tesvar {

class LocalDatabase;
class SyncedDatabase;

// What a catch-up of a downloaded snapshot reached: the feed position and the server write counter that
// held when the end of the feed was seen.
struct FeedCatchUp {
    std::string epoch;
    std::uint64_t writeCounter = 0;
    std::int64_t position = 0;
};

class CopyFeed {
public:
    explicit CopyFeed(SyncedDatabase& gateway) : gateway_(gateway) {}
    CopyFeed(const CopyFeed&) = delete;
    CopyFeed& operator=(const CopyFeed&) = delete;

    // Pulls pages after the copy's position; true when the copy reached the end of the feed. A call while
    // a pull runs waits for that one.
    bool pullFeed();
    // Starts the one pull (or joins the running one), here or in the background.
    std::shared_future<bool> startPull(bool inBackground);
    // Brings a downloaded snapshot up to the end of the feed; none when that cannot be done.
    std::optional<FeedCatchUp> catchUpCopy(DataGateway& database, std::int64_t position, std::string epoch);
    // Keeps the position in memory and in the copy; a position the copy cannot store is dropped.
    void setFeedPosition(std::optional<std::int64_t> seq, const std::string& epoch);
    // Takes the position the copy holds, forgetting the columns read for another copy.
    void loadFeedPosition(LocalDatabase& copy);
    void clearFeedPositionInMemory();
    // Applies statements the server accepted to the copy; never fails.
    void applyToDeviceCopy(const std::vector<SqlStatement>& statements);
    // Whether a statement the server accepted may be applied to a copy that follows the feed.
    bool shouldMirror(LocalDatabase& copy, const SqlStatement& statement);

private:
    bool pullBody();
    void dropCachedReadsOf(const FeedPage& page);

    SyncedDatabase& gateway_;
    // Taken for the whole of applying a feed page or a mirrored write to the copy (before the gateway's state
    // mutex, never inside it).
    std::mutex copyApplyMutex_;
    std::mutex columnMutex_;  // guards columnCache_ and keyColumnCache_
    FeedColumnCache columnCache_;
    std::map<std::string, std::vector<std::string>, std::less<>> keyColumnCache_;
};

}  // namespace tesvar
