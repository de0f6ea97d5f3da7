#pragma once
// QueryCache: the synced gateway's short-lived store of master-data reads that came from the server. Only
// reads of a fixed set of slowly changing tables are kept, for 120 seconds and at most 500 rows each; a
// write drops every entry that used the table it writes. Safe to call from several threads.
//
// The cache generation guards against storing a stale result: a reader notes it before its server request
// and offers its rows with it; any invalidation that could drop entries raises it meanwhile, and the offer
// is then refused.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"

namespace tesvar {

// The time source of the synced gateway; tests drive it by hand.
using SyncClock = std::function<std::chrono::steady_clock::time_point()>;
SyncClock steadySyncClock();

class QueryCache {
public:
    static constexpr std::chrono::seconds kTimeToLive{120};
    static constexpr std::size_t kMaxRows = 500;
    static constexpr std::size_t kMaxEntries = 3000;

    using TableSet = std::set<std::string, std::less<>>;

    explicit QueryCache(SyncClock clock = steadySyncClock());

    // A fresh copy of the stored rows, or none when there is no live entry.
    std::optional<Rows> get(const std::string& key);
    // Stores a copy of the rows unless they are empty, too many, the read may not be cached, or the
    // generation moved since the reader noted it.
    void put(const std::string& key, std::string_view sql, const Rows& rows, std::uint64_t generation);
    // Drops what a write with this text can change.
    void invalidateFor(std::string_view writeSql);
    // Drops everything.
    void invalidate();
    std::uint64_t generation() const;
    std::size_t size() const;

    // The cached tables a read uses, or none when the read must not be cached.
    static std::optional<TableSet> cacheableTables(std::string_view sql);
    // The 24 master-data tables whose reads are kept.
    static const TableSet& cachedTables();

private:
    struct Entry {
        std::chrono::steady_clock::time_point storedAt;
        Rows rows;
        TableSet tables;
    };

    SyncClock clock_;
    mutable std::mutex mutex_;  // guards entries_ and generation_
    std::map<std::string, Entry, std::less<>> entries_;
    std::uint64_t generation_ = 0;
};

}  // namespace tesvar
