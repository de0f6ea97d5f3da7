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
// - a device copy of the whole database (device_copy.h) follows the server through the change feed
//   (feed_pull.h): reads are answered from it while it was caught up within the last 10 seconds, every write
//   the server accepted is applied to it when that can be done faithfully (else the feed brings the rows and
//   no read uses the copy until it has), and it is replaced by a fresh snapshot only when no server write
//   can be lost by that and no offline work sits in it.
//
// The copy's file and its replacement (DeviceCopyKeeper), the feed (CopyFeed), the replay of offline work
// (OfflineReplay), the pending file of unsettled writes (PendingWrites) and the checked commit
// (CheckedCommit) are parts of their own that work on the gateway's state.
//
// Thread safety: one state mutex guards the flags, counters, the id blocks, the reads in flight and the
// scheduler; the query cache, the status source, the rehearsal connections, the feed's column caches and the
// pending file have their own. No lock is held while a request travels. A transaction's held-back writes
// belong to the thread that runs its body; statements of other threads do not see them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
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

#include "database/gateway/condition_reads.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/gateway/sql_json.h"
#include "database/schema/document_numbering.h"
#include "database/sync/attempt_connections.h"
#include "database/sync/checked_commit.h"
#include "database/sync/copy_feed.h"
#include "database/sync/device_copy_keeper.h"
#include "database/sync/feed_pull.h"
#include "database/sync/id_block_state.h"
#include "database/sync/offline_replay.h"
#include "database/sync/pending_writes.h"
#include "database/sync/query_cache.h"
#include "database/sync/sync_status_source.h"

namespace tesvar {

class DbException;
class LocalDatabase;
class ServerDatabase;
struct TransactionRecorder;

class SyncedDatabase : public DataGateway, public ReadThenWriteNumbering, public ConditionReads, public FillClock {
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
        // The folder device copies live in (branchCopyFolder); empty: no device copy is kept.
        std::function<std::filesystem::path()> branchFolder;
        // The longest a read waits for a pull before it goes to the server instead.
        std::chrono::milliseconds copyPullWait{3000};
        // The most a snapshot may inflate to; a known server size raises no cap above this.
        std::optional<std::size_t> maxSnapshotBytes;
    };

    enum class FeedSupport { unknown, yes, no };
    // What a catch-up of a downloaded snapshot reached (see CopyFeed).
    using CatchUp = FeedCatchUp;

    static constexpr std::size_t kChunk = 2000;
    static constexpr std::chrono::seconds kRefreshPeriod{30 * 60};
    static constexpr std::chrono::seconds kPingAfterQuiet{30};
    static constexpr std::chrono::seconds kIdleLimit{1800};
    // A block is renewed when no more ids than this are left in it and no spare block is held.
    static constexpr std::int64_t kIdBlockReserve = 1000;
    // A write whose reply was lost is sent again with the same request id at most this often, and only while
    // this long has passed since the first loss; the waits before each resend.
    static constexpr int kResends = 3;
    static constexpr std::chrono::seconds kResendWindow{30};
    // A read is answered from the copy only while its last catch-up is at most this old.
    static constexpr std::chrono::seconds kCopyFreshFor{10};
    static constexpr std::chrono::seconds kRefreshRequestGap{60};
    static constexpr std::chrono::seconds kRefreshRetry{120};
    static constexpr std::chrono::seconds kRefreshAfterWrite{2};
    static constexpr int kCatchUpRounds = 4;
    static constexpr int kCatchUpCycles = 1000;
    static constexpr int kCatchUpWaits = 40;
    static constexpr std::chrono::milliseconds kCatchUpWait{50};
    static constexpr std::chrono::milliseconds kResendPauses[kResends] = {std::chrono::milliseconds(1000),
                                                                          std::chrono::milliseconds(4000),
                                                                          std::chrono::milliseconds(10000)};

    explicit SyncedDatabase(std::shared_ptr<ServerDatabase> server);
    SyncedDatabase(std::shared_ptr<ServerDatabase> server, Options options);
    ~SyncedDatabase() override;

    SyncedDatabase(const SyncedDatabase&) = delete;
    SyncedDatabase& operator=(const SyncedDatabase&) = delete;

    Rows query(std::string_view sql, const Args& args = {}) override;
    // Inside an offline save the condition is kept with the save, for its replay.
    Rows queryCondition(std::string_view sql, const Args& args, const OnceOnlyAct& act) override;
    // Online the checked commit reads whether the capacity leaves the need; inside an offline save what is
    // left on the copy is kept with the save, so that its replay asks the server for the need plus what this
    // device's earlier offline acts took.
    bool queryCapacity(std::string_view leftSql, const Args& args, double need, const OnceOnlyAct& act) override;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override;
    void batch(const std::vector<SqlStatement>& statements) override;
    void open() override;
    void close() override;
    bool ping() override;
    std::string describe() const override;
    bool isRemote() const override { return true; }
    bool readsSeeOwnWrites() const override;
    // Online the server's time when this device's clock is far from it; apart from the server the device's.
    std::chrono::system_clock::time_point fillNow() const override;
    // While online.
    bool withServer() const override;
    // Inside an atomic attempt a document number is read and written like any other row, so the server's
    // check of that read makes two devices drawing at once meet as a conflict, and the number is taken in
    // the same commit as the document. Elsewhere the counter is advanced in one statement.
    bool numbersByReadThenWrite() const override;
    // While offline: this device's code as the settings show it ("KV-…"), which every number drawn on the
    // copy carries.
    std::string offlineTerminalCode() const override;

    // Tries the body as an atomic attempt first, like a save with onRetry; when none is possible it runs the
    // body with each of its statements sent on its own as it runs, so that it can read back what it wrote,
    // and gives up all-or-nothing for that. Inside a running transaction it joins that one.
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

    // ----- atomic commit
    // The outcome of one atomic attempt (see CheckedCommit).
    using CommitAttempt = tesvar::CommitAttempt;
    // A save whose attempts keep meeting changes runs at most this often, then fails with nothing saved.
    static constexpr int kConflictAttempts = 32;
    // True when an atomic attempt can be made now: the server commits, the copy follows its feed and is
    // caught up (pulling first when its last catch-up is older than 10 seconds), and an id block is held.
    // `passing` (when given) is set when it is not ready only for now: the pull did not end in time or the
    // copy is behind, so a save waits and asks again rather than going out unchecked.
    bool atomicCommitReady(bool* passing = nullptr);
    // Runs the body on a second connection to the device copy inside a transaction that is always rolled
    // back, recording its reads with their rows and its writes, and sends the record to the server, which
    // applies the writes only while every read still gives the same rows.
    CommitAttempt tryAtomicCommit(const std::function<void()>& body);
    // The connections to the device copy that checked saves rehearse their writes on: opening one reads the
    // whole schema, so they are kept between saves. Taken and given back only while the save counts as a
    // server write in flight, so the copy is never replaced under one; dropped before it is replaced or closed.
    std::unique_ptr<LocalDatabase> takeAttemptConnection(const std::filesystem::path& path, std::uint64_t& generation);
    void giveBackAttemptConnection(std::unique_ptr<LocalDatabase> connection, std::uint64_t generation);
    void dropAttemptConnections();
    // True: committed (or, dry, verified); false: a conflict; none: the server cannot do it. A commit whose
    // reply is lost is sent again with its request id, so the server applies it at most once.
    std::optional<bool> commitSteps(const OrderedJson& steps, bool dry = false, const std::vector<SqlStatement>* carry = nullptr);
    // Requests kept from a lost link that the server later refused (a commit whose reads no longer held):
    // what it said, for the user; none when none was refused.
    std::optional<std::string> lastRefusedPending() const;

    // ----- offline work
    // The server is tried again this often while the gateway works on its copy.
    static constexpr std::chrono::seconds kOfflineRetryPeriod{20};
    // The most changes one upload request carries; more go as several parts of one group.
    static constexpr std::size_t kReplayPart = 2000;
    // Switches to working on the device copy alone (single flight: concurrent callers share one switch).
    // The copy must be open. True when the capture of offline changes is complete: until it is, writes on
    // the copy are refused, and the capture is tried again by the next write and the retry timer.
    bool switchToDeviceCopy();
    bool offlineCaptureReady() const;
    // Sends what was written offline and returns online; true when the gateway is online afterwards.
    bool reconnectAndReplay();
    // A save whose request has waited this long for the server is said to be waiting (SyncStatus), and the
    // clerk may go on with the device's copy instead of waiting on.
    static constexpr std::chrono::seconds kWaitSaidAfter{2};
    // The clerk goes on with the copy: the saves waiting now stop waiting for the server. One whose request
    // had left whole is kept under its request id and settled first when the link is back, and its clerk is
    // told so; one that had not left is not saved, and says so. The gateway works on its copy from then on.
    void goOnWithCopy();
    std::int64_t pendingChangeCount();
    // The net change of every row changed offline, sent in parts of at most kReplayPart changes that the
    // server merges together with the last part: (applied, conflicts).
    std::pair<std::int64_t, std::int64_t> pushOfflineChanges(LocalDatabase& copy);
    // The table of changed rows and three triggers per keyed table; every key is kept as a JSON array of its
    // values, so no key value can be mistaken for another or fail the write.
    static void installChangeCapture(DataGateway& copy);
    // Triggers, the table of changed rows, the offline marker and the upload id, in one batch.
    static void dropChangeCapture(DataGateway& copy);
    static bool rowMatchesExpected(const Row& expected, const Row& row);
    std::optional<std::pair<std::int64_t, std::int64_t>> lastUploadResult() const;

    // ----- the status source
    using SyncStatusListener = SyncStatusSource::Listener;
    // Listeners are called on the thread that published, without the gateway's lock held.
    int addSyncStatusListener(SyncStatusListener listener);
    void removeSyncStatusListener(int handle);
    SyncStatus syncStatus() const;
    void publishSyncStatus();

    // ----- id blocks
    // The blocks held (see IdBlocks); both are kept in the copy.
    using IdBlock = tesvar::IdBlock;
    IdBlock idBlock() const;
    // The block this device was last given, read from the copy (the offline way to a block; never renewed).
    // Shares the single flight of the server load.
    void loadIdBlockFromCopy();
    // The highest id in start..end over every id-keyed table of that database, or start - 1.
    static std::int64_t highestIdInBlock(DataGateway& database, std::int64_t start, std::int64_t end);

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
    // Whether it records a write that returns its rows as well (asked with the same status request).
    bool serverRecordsSelects();

    // The statement as sent: a single-row insert into an id-keyed table that leaves the id to the database
    // is rewritten to carry the next id of this device's block; anything else goes unchanged.
    std::pair<std::optional<std::int64_t>, SqlStatement> withBlockId(std::string_view sql, const Args& args);
    QueryCache& queryCache() { return cache_; }
    ServerDatabase& server() { return *server_; }

    // ----- the device copy
    // The copy file for a suffix (".db", ".base.db"), or none without a branch folder or a safe name.
    std::optional<std::filesystem::path> branchCopyPath(std::string_view suffix);
    // Opens the copy when its file exists; true when it exists.
    bool openDeviceCopy();
    // Downloads a snapshot, catches it up with the feed and swaps it in; true when it was swapped in.
    bool replaceDeviceCopyFromSnapshot();
    // The same, then one pull when it swapped.
    bool refreshDeviceCopy();
    // refreshDeviceCopy in the background, failures ignored, unless one was asked for within 60 seconds.
    void requestCopyRefresh();
    // The open copy, when a read may be answered from it (pulling first when it is not fresh).
    std::shared_ptr<LocalDatabase> localReadCopy(std::string_view sql);
    // Applies statements the server accepted to the copy; never fails.
    void applyToDeviceCopy(const std::vector<SqlStatement>& statements);
    // Whether a statement the server accepted may be applied to a copy that follows the feed.
    bool shouldMirror(LocalDatabase& copy, const SqlStatement& statement);
    void markCopyBehind();
    void waitForExclusiveSlot();
    // ----- the feed
    // Pulls pages after the copy's position; true when the copy reached the end of the feed. A call while
    // a pull runs waits for that one.
    bool pullFeed();
    // Brings a downloaded snapshot up to the end of the feed; none when that cannot be done.
    std::optional<CatchUp> catchUpCopy(DataGateway& database, std::int64_t position, std::string epoch);
    void setFeedPosition(std::optional<std::int64_t> seq, const std::string& epoch);
    // Waits until no background work (refreshes, pulls that reads started) of this gateway runs.
    void waitForBackgroundWork();

    std::shared_ptr<LocalDatabase> deviceCopy() const;
    FeedPosition feedPosition() const;
    FeedSupport feedSupport() const;
    bool copyBehind() const;
    bool copyBroken() const;
    bool commitCapability() const;
    bool refreshRunning() const;

protected:
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override;

private:
    // The running transaction body of this gateway on this thread, or none.
    TransactionRecorder* currentTransactionRecorder() const;
    // The same when it holds its writes back (not write-through).
    TransactionRecorder* plainRecorder() const;
    TransactionRecorder* atomicRecorder() const;
    void runWriteThrough(const std::function<void()>& body);
    void runSave(const std::function<void()>& body, const std::function<void()>& onRetry, bool writeThrough);
    // The wait before the next attempt after a conflict.
    void conflictPause(int attempt);
    // Counts a server write in flight for an attempt's whole run, without moving the write counter.
    void beginAttemptWrite();
    // One more write on its way (under the state mutex); the first starts the wait the status tells of.
    void countServerWrite();
    // The wait before resend number `resends` of a write whose reply was lost; false when the clerk went on
    // with the copy before or while it ran, so that the write is kept instead of sent again.
    bool pauseBeforeResend(int resends);
    // Says in the status that a save waits, once it has waited kWaitSaidAfter (asked by the tick, and about
    // once a second by every request while it waits).
    void noteWaitingSave();
    // Runs (or joins) the one block load: from the server when online, else from the copy.
    void sharedIdBlockLoad(bool fromCopy, bool renew);
    void loadIdBlockFromCopyBody();
    void saveIdBlock(LocalDatabase* into = nullptr);
    void touch();
    void noteServerRequest();
    void invalidateAfterWrite(std::string_view sql);
    void beginServerWrite();
    void endServerWrite();
    Rows sharedServerRead(const std::string& key, const std::function<Rows()>& loader);
    Rows serverSelect(std::string_view sql, const Args& args);
    // Sends the statements as one group: the server applies all of them or none.
    // `checks`: reads the server must find unchanged before it applies them (nothing, else).
    void sendStatements(const std::vector<SqlStatement>& statements, const OrderedJson& checks = OrderedJson::array());
    // `wrote`: the lost request was a write whose reply went missing after it left, so it may be applied.
    [[noreturn]] void onServerLost(const DbException& lost, bool wrote = false);
    // Asks the server whether it answers; keeps (and publishes) what a server that answered but refused
    // this device said, until an answer comes.
    bool pingServer();
    // Keeps and publishes a refusal the server client told (or its end).
    void noteServerRefusal(const std::optional<std::string>& refusal);
    // Sends the write requests in order, each with an id of its own, and gives the last reply. A request
    // whose reply is lost is sent again with the same id (see kResends); when no answer settles it, it and
    // the requests after it are kept in the pending file (when there is one and the server records ids)
    // and the write fails with OfflineSwitchException.
    // `carry`: the statements of a single request, applied to the copy under capture when its fate stays
    // unknown (CarriedOffline is thrown then, with the copy's result).
    // `returnsRows`: a write that returns its rows, whose fate left unknown is told as possibly saved.
    // `forHeldSave`: it is a number taken for a save that holds its writes back, which never leaves when this
    // is unsettled: kept, it is given back at the link-back unless the save made again claims it.
    std::string sendWrites(const std::vector<ServerDatabase::WriteRequest>& requests,
                           const std::vector<SqlStatement>* carry = nullptr, bool returnsRows = false, bool forHeldSave = false);
    struct Unsettled {
        std::string cause;
    };
    // A write whose fate stayed unknown went on on the copy; result: what the copy gave.
    struct CarriedOffline {
        std::int64_t result;
    };
    std::optional<std::int64_t> carryIntoOfflineWork(const ServerDatabase::WriteRequest& request, const std::string& id,
                                                     const std::vector<SqlStatement>& statements);
    // One request with its id and its resends; throws Unsettled when no answer came.
    std::string sendSettling(const ServerDatabase::WriteRequest& request, const std::string& id);
    std::optional<std::int64_t> nextBlockId();
    // The block state as it is, and the same put back: the ids a failed offline save took are unused, its
    // rows rolled back with it (only while no other thread took ids meanwhile).
    struct IdsMark {
        IdBlock block;
        std::uint64_t all = 0;
        std::uint64_t thisThread = 0;
    };
    IdsMark idsMark() const;
    void giveBackIdsSince(const IdsMark& mark);
    void loadIdBlock(bool renew);
    std::optional<std::pair<std::int64_t, std::int64_t>> requestIdBlock(const std::string& device, bool renew);
    void startScheduler();
    void stopScheduler();
    void schedulerLoop();
    bool copiesOn() const { return static_cast<bool>(options_.branchFolder); }
    // Waits for the exclusive slot and counts a server write in flight, in one step.
    void beginServerWriteWaiting();
    // False when the gateway is closed and the job was not started.
    bool runInBackground(std::function<void()> job);
    // What the swap does with the id block; filled in by the id-block work on the copy.
    void carryIdBlockIntoNewCopy(LocalDatabase& copy);
    void runDueTimers();
    std::optional<std::filesystem::path> copyPath();
    // Offline work
    void switchBody();
    bool captureOfflineWork(LocalDatabase& copy);
    // Before a write on the copy: refused while the capture is incomplete, and for schema changes.
    void checkOfflineWrite(std::string_view sql);
    Rows offlineQuery(std::string_view sql, const Args& args);
    std::int64_t offlineExecute(std::string_view sql, const Args& args);
    void offlineBatch(const std::vector<SqlStatement>& statements);
    void runOfflineTransaction(const std::function<void()>& body);
    // The copy, for offline statements; waits for the exclusive slot first. None when the gateway came back
    // online meanwhile (the statement starts over).
    std::shared_ptr<LocalDatabase> offlineCopy();
    // Ends a use that offlineCopy counted.
    void releaseOfflineCopy();

    std::shared_ptr<ServerDatabase> server_;
    Options options_;
    QueryCache cache_;

    mutable std::mutex mutex_;  // guards everything below, the id blocks included
    bool online_ = true;
    std::chrono::steady_clock::time_point lastActivity_;
    std::chrono::steady_clock::time_point serverLastActivity_;
    std::chrono::steady_clock::time_point lastRefresh_;
    std::uint64_t readGeneration_ = 0;
    std::map<std::string, std::shared_future<Rows>, std::less<>> readsInFlight_;
    std::uint64_t sharedReadJoins_ = 0;
    int serverWritesInFlight_ = 0;
    // Since when a save has had its requests on their way (the clock's count; 0 while none is), set under
    // the state mutex, and whether the status says it waits: read without it by the waiting requests.
    std::atomic<std::chrono::steady_clock::rep> writesWaitingSince_{0};
    std::atomic<bool> waitingSaid_{false};
    // The clerk chose the copy while a save waited: no save sends again; cleared when the last one ends.
    std::atomic<bool> wentOnWithCopy_{false};
    std::uint64_t serverWriteCounter_ = 0;
    std::optional<bool> recordsRequests_;
    std::optional<bool> recordsSelects_;
    std::optional<std::string> lastRefusedPending_;
    bool lastPendingSaved_ = false;  // what lastRefusedPending_ tells is that the save was kept, not refused
    std::optional<std::string> serverRefusal_;
    IdBlocks ids_;
    std::uint64_t idsTaken_ = 0;  // ids handed out so far, every thread
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread scheduler_;

    // The device copy and the feed (under mutex_; the column caches are the feed's, see CopyFeed).
    std::shared_ptr<LocalDatabase> copy_;
    std::optional<std::filesystem::path> copyPath_;
    // Offline work
    std::shared_future<bool> switch_;  // the running switch; empty when none runs
    bool captureReady_ = false;
    bool uploading_ = false;
    int offlineTransactions_ = 0;  // offline transactions and statements on the copy in progress
    std::optional<std::string> lastUploadError_;
    std::optional<std::chrono::steady_clock::time_point> offlineRetryDueAt_;
    // The listeners and the status published last (its own lock; mutex_ is never taken inside it).
    SyncStatusSource status_;
    FeedSupport feedSupport_ = FeedSupport::unknown;
    FeedPosition feed_;
    std::optional<std::chrono::steady_clock::time_point> caughtUpAt_;
    std::optional<std::chrono::steady_clock::time_point> lastPullAttempt_;
    std::optional<std::chrono::steady_clock::time_point> lastRefreshRequest_;
    std::optional<std::chrono::steady_clock::time_point> refreshDueAt_;  // the one-shot refresh timer
    std::chrono::steady_clock::time_point feedRefreshDueAt_;            // the half-hourly refresh
    std::shared_future<bool> pull_;  // the running pull; empty when none runs
    bool commitCap_ = false;
    bool copyBehind_ = false;
    bool copyBroken_ = false;
    bool refreshRunning_ = false;
    bool exclusive_ = false;
    std::condition_variable slotFree_;     // the exclusive slot was released
    std::condition_variable writesDone_;   // a server write ended
    std::condition_variable wentOn_;       // the clerk went on with the copy (goOnWithCopy)
    std::condition_variable backgroundDone_;
    int backgroundJobs_ = 0;
    bool closed_ = false;  // no background work starts after close
    // Idle rehearsal connections to the copy and the copy they belong to (see takeAttemptConnection), under
    // their own lock.
    AttemptConnections attempts_;
    // Pulls and applies the feed, and mirrors accepted writes to the copy.
    CopyFeed copyFeed_{*this};
    // Sends the offline work to the server and returns online.
    OfflineReplay replay_{*this};
    // The writes whose fate stayed unknown, kept in the pending file until they are sent again.
    PendingWrites pending_{*this};
    // Rehearses checked saves on the copy, sends them and settles the server's answer.
    CheckedCommit checked_{*this};
    // Finds, opens and replaces the device copy.
    DeviceCopyKeeper copies_{*this};

    friend class CopyFeed;
    friend class OfflineReplay;
    friend class PendingWrites;
    friend class CheckedCommit;
    friend class DeviceCopyKeeper;
};

}  // namespace tesvar
