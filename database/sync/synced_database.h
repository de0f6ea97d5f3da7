#pragma once
// SyncedDatabase: the gateway of a company database that lives on the data server. Every statement of every
// module reaches it; it sends the work to the server through a ServerDatabase and adds what a bare server
// link cannot give:
// - a save of many statements reaches the server whole or not at all: a transaction holds its writes back and
//   sends them after its body as one batch group, which the server applies with its last part or never;
// - master-data reads are kept for a short time in a QueryCache and dropped by writes to their tables, and
//   identical reads running at the same time share one server request;
// - a lost server becomes an OfflineSwitchException with a text for the user, never a half-done save;
// - every write carries a request id; when its reply is lost it is sent again with that id to a server that
//   records ids (which answers a repeat from its record), so a cut link never applies a write twice, and a
//   write whose fate stays unknown is reported as unconfirmed rather than as unsaved.
//
// No device copy is kept yet, so every read goes to the server and a lost server cannot be worked around.
//
// Thread safety: one state mutex guards the flags, counters, the reads in flight and the scheduler; the
// query cache has its own. No lock is held while a request travels. A transaction's held-back writes belong
// to the thread that runs its body; statements of other threads do not see them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/sync/query_cache.h"

namespace tesvar {

class DbException;
class ServerDatabase;
struct TransactionRecorder;

class SyncedDatabase : public DataGateway {
public:
    struct Options {
        SyncClock clock = steadySyncClock();
        // The one-second tick and the half-hourly refresh run on a thread the gateway owns from open to
        // close. Tests that drive the tick by hand leave it off.
        bool scheduler = true;
        std::chrono::milliseconds tickPeriod{1000};
        // This device's normalised device code. The server grants each device a block of ids for its new
        // records; without a code (or when the server grants none) ids are left to the server.
        std::function<std::string()> deviceCode;
        // The wait between sends of a write whose reply was lost; empty: the thread sleeps. Tests move their
        // clock instead.
        std::function<void(std::chrono::milliseconds)> pause;
        // Where a write whose fate stayed unknown is kept (mode 0600) until it is sent again, before any
        // other write, at the next contact with the server (also after a restart); empty: nowhere.
        std::string pendingFile;
    };

    static constexpr std::size_t kChunk = 2000;
    static constexpr std::chrono::seconds kRefreshPeriod{30 * 60};
    static constexpr std::chrono::seconds kPingAfterQuiet{30};
    static constexpr std::chrono::seconds kIdleLimit{1800};
    // A block is renewed when no more ids than this are left in it.
    static constexpr std::int64_t kIdBlockReserve = 1000;
    // A write whose reply was lost is sent again with the same request id at most this often, and only while
    // this long has passed since the first loss; the waits before each resend.
    static constexpr int kResends = 3;
    static constexpr std::chrono::seconds kResendWindow{30};
    static constexpr std::chrono::milliseconds kResendPauses[kResends] = {std::chrono::milliseconds(1000),
                                                                          std::chrono::milliseconds(4000),
                                                                          std::chrono::milliseconds(10000)};

    explicit SyncedDatabase(std::shared_ptr<ServerDatabase> server);
    SyncedDatabase(std::shared_ptr<ServerDatabase> server, Options options);
    ~SyncedDatabase() override;

    SyncedDatabase(const SyncedDatabase&) = delete;
    SyncedDatabase& operator=(const SyncedDatabase&) = delete;

    Rows query(std::string_view sql, const Args& args = {}) override;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override;
    void batch(const std::vector<SqlStatement>& statements) override;
    void open() override;
    void close() override;
    bool ping() override;
    std::string describe() const override;
    bool isRemote() const override { return true; }
    bool readsSeeOwnWrites() const override;

    // Runs the body with each of its statements sent on its own as it runs, so that it can read back what it
    // wrote; it gives up all-or-nothing for that. Inside a running transaction it joins that one.
    template <class Body>
    std::invoke_result_t<Body> transactionWriteThrough(Body&& body) {
        using R = std::invoke_result_t<Body>;
        if constexpr (std::is_void_v<R>) {
            runWriteThrough([&] { body(); });
        } else {
            std::optional<R> result;
            runWriteThrough([&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // One run of the tick; the scheduler calls it every second, tests call it by hand.
    void syncTick();
    // True when a ping is due: online, the server link has been quiet for more than 30 seconds, and the
    // gateway has been used within the last 30 minutes.
    bool shouldPingServer() const;
    // The pause between feed pulls after this much time without activity: 3, 15 or 300 seconds.
    static std::chrono::seconds pullInterval(std::chrono::steady_clock::duration idle);

    bool online() const;
    // Raised by every write sent to the server.
    std::uint64_t serverWriteCounter() const;
    int serverWritesInFlight() const;
    // Reads that joined an identical read already on its way to the server.
    std::uint64_t sharedReadJoins() const;
    bool schedulerRunning() const;
    // False once the gateway knows it gets no id blocks (no device code, or a server without them).
    bool idBlocksOn() const;
    // True when the server answers a repeated request id from its record, so that a write whose reply was
    // lost may be sent again; asked of the server once, at open or at the first lost reply.
    bool serverRecordsRequests();

    // The statement as sent: a single-row insert into an id-keyed table that leaves the id to the database
    // is rewritten to carry the next id of this device's block; anything else goes unchanged.
    std::pair<std::optional<std::int64_t>, SqlStatement> withBlockId(std::string_view sql, const Args& args);
    QueryCache& queryCache() { return cache_; }
    ServerDatabase& server() { return *server_; }

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override;

private:
    // The running transaction body of this gateway on this thread, or none.
    TransactionRecorder* currentTransactionRecorder() const;
    // The same when it holds its writes back (not write-through).
    TransactionRecorder* plainRecorder() const;
    void runWriteThrough(const std::function<void()>& body);
    void touch();
    void noteServerRequest();
    void invalidateAfterWrite(std::string_view sql);
    void beginServerWrite();
    void endServerWrite();
    Rows sharedServerRead(const std::string& key, const std::function<Rows()>& loader);
    Rows serverSelect(std::string_view sql, const Args& args);
    // Sends the statements as one group: the server applies all of them or none.
    void sendStatements(const std::vector<SqlStatement>& statements);
    [[noreturn]] void onServerLost(const DbException& lost);
    // Sends the write requests in order, each with an id of its own, and gives the last reply. A request
    // whose reply is lost is sent again with the same id (see kResends); when no answer settles it, it and
    // the requests after it are kept in the pending file (when there is one and the server records ids)
    // and the write fails with OfflineSwitchException.
    std::string sendWrites(const std::vector<ServerDatabase::WriteRequest>& requests);
    struct Unsettled;
    // One request with its id and its resends; throws Unsettled when no answer came.
    std::string sendSettling(const ServerDatabase::WriteRequest& request, const std::string& id);
    bool keepPending(const std::vector<ServerDatabase::WriteRequest>& requests, std::size_t from, const std::string& id);
    // Sends what the pending file holds, in order; it stays for what is still unsettled.
    void flushPending();
    std::optional<std::int64_t> nextBlockId();
    void loadIdBlock(bool renew);
    std::optional<std::pair<std::int64_t, std::int64_t>> requestIdBlock(const std::string& device, bool renew);
    std::int64_t highestIdInBlock(std::int64_t start, std::int64_t end);
    void startScheduler();
    void stopScheduler();
    void schedulerLoop();

    std::shared_ptr<ServerDatabase> server_;
    Options options_;
    QueryCache cache_;

    mutable std::mutex mutex_;  // guards everything below
    bool online_ = true;
    std::chrono::steady_clock::time_point lastActivity_;
    std::chrono::steady_clock::time_point serverLastActivity_;
    std::chrono::steady_clock::time_point lastRefresh_;
    std::uint64_t readGeneration_ = 0;
    std::map<std::string, std::shared_future<Rows>, std::less<>> readsInFlight_;
    std::uint64_t sharedReadJoins_ = 0;
    int serverWritesInFlight_ = 0;
    std::uint64_t serverWriteCounter_ = 0;
    bool idBlocksOn_ = true;
    std::optional<bool> recordsRequests_;
    std::int64_t nextId_ = 0;
    std::int64_t blockStart_ = 0;
    std::int64_t blockEnd_ = -1;  // -1: no block held
    std::shared_future<void> idBlockLoad_;  // the running load, shared by every caller; empty when none runs
    bool stopping_ = false;
    std::condition_variable wake_;
    std::mutex pendingMutex_;  // one look at the pending file at a time; taken before mutex_, never inside it
    std::thread scheduler_;
};

}  // namespace tesvar
