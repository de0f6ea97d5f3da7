#pragma once
// ServerDatabase: the gateway whose statements run on the data server, as HTTP requests with JSON bodies.
//
// Transport rules every request keeps: the key travels only over TLS with the certificate checked (plain
// http only to this computer's loopback addresses, or to an address the profile explicitly allows, which
// then never receives the key); redirects are never followed, so no header reaches another host; every
// request has a real time limit; replies are size-limited and snapshots are inflated with an output cap.
// At most six statement requests of one object are in flight; further ones wait in order of arrival.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/fill_clock.h"

namespace tesvar {

struct CommitResult {
    bool ok = false;
    std::int64_t conflicts = 0;
    bool unsupported = false;
};

struct ServerStatus {
    bool empty = false;
    std::int64_t size = 0;
    std::optional<std::int64_t> schemaVersion;
    std::vector<std::string> caps;  // what the server can do beyond the basic requests
};

// The server capability of answering a repeated x-request-id from its record instead of applying it again.
inline constexpr const char* kRequestIdCap = "request_id";
// The same for a write that returns its rows (sent as a select); a server without it applies a resend again.
inline constexpr const char* kSelectRequestIdCap = "select_request_id";

// The link failed after the request may have reached the server (a time-out, a reset, an empty reply): the
// server may have applied it. Only a request the server recognises by its id may be sent again.
class ReplyLostException : public ServerUnreachableException {
public:
    using ServerUnreachableException::ServerUnreachableException;
};

struct DatabaseSnapshot {
    Bytes bytes;                       // a whole SQLite database file
    std::string epoch;                 // empty when none
    std::optional<std::int64_t> seq;   // the feed position of the copy
};

// A snapshot that was inflated into a file as it arrived.
struct SnapshotDownload {
    std::int64_t size = 0;             // bytes of the SQLite file written
    std::string epoch;                 // empty when none
    std::optional<std::int64_t> seq;   // the feed position of the copy
};

struct RestoreUploadResult {
    std::string aside;
    std::int64_t size = 0;
    std::optional<std::int64_t> schemaVersion;
};

// A received HTTP reply: status, headers (names in lower case) and the body bytes.
struct HttpReply {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (lower case), or none.
    std::optional<std::string> header(std::string_view name) const;
};

class ServerDatabase : public DataGateway, public FillClock {
public:
    struct Options {
        // Lets a plain http:// address that is not a loopback address be used. The access key is still never
        // sent over it.
        bool allowPlainHttp = false;
        // Replaces every time limit (tests use a short one).
        std::optional<std::chrono::milliseconds> timeLimit;
        std::size_t maxReplyBytes = std::size_t{256} << 20;
        std::size_t maxSnapshotBytes = std::size_t{4} << 30;
        // Extra trusted certificate authorities (PEM file), besides the system store.
        std::string caFile;
        // This device's calendar clock, against which the server's time on its replies is read; empty: the
        // system clock (tests set a device clock of their own).
        std::function<std::chrono::system_clock::time_point()> wallClock;
    };

    static constexpr int kMaxInFlight = 6;
    static constexpr std::size_t kBatchPiece = 2000;

    ServerDatabase(std::string baseUrl, std::string apiKey, std::string company);
    ServerDatabase(std::string baseUrl, std::string apiKey, std::string company, Options options);
    ~ServerDatabase() override;

    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    const std::string& baseUrl() const noexcept { return baseUrl_; }
    const std::string& company() const noexcept { return company_; }

    Rows query(std::string_view sql, const Args& args = {}) override;
    std::int64_t execute(std::string_view sql, const Args& args = {}) override;
    // With a request id (empty: none): a server that records requests applies it at most once.
    std::int64_t execute(std::string_view sql, const Args& args, const std::string& requestId);

    // A write request as it travels, so that it can be kept and sent again later.
    struct WriteRequest {
        std::string path;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // besides the fixed ones and the request id
    };
    static WriteRequest execRequest(std::string_view sql, const Args& args);
    // A write that returns its rows (UPDATE … RETURNING), which travels as a select.
    static WriteRequest selectRequest(std::string_view sql, const Args& args);
    // The rows a select reply (JSON text) gives.
    static Rows selectRows(const std::string& replyJson);
    // `checks` (a JSON array of reads with the rows they gave; empty: none) go with the last piece: the server
    // applies the group only while every one still gives those rows.
    static WriteRequest batchPieceRequest(const std::vector<SqlStatement>& statements, const std::string& groupId,
                                          std::size_t part, const std::string& checks = {});
    // Sends it with the request id (empty: none); the reply object as JSON text, or the failure it stands for.
    std::string sendWrite(const WriteRequest& request, const std::string& requestId);
    // The number an exec reply gives.
    static std::int64_t execResult(const std::string& replyJson);
    // Pieces of at most 2,000 statements, sent one after another. A batch of several pieces is one group on
    // the server (each piece carries the group id and its part number): it is applied with its last piece or
    // not at all.
    void batch(const std::vector<SqlStatement>& statements) override;
    // One piece (counted from 0) of such a batch, with its own request id (empty: none).
    void sendBatchPiece(const std::vector<SqlStatement>& statements, const std::string& groupId, std::size_t part,
                        const std::string& requestId);
    static std::size_t batchPieces(std::size_t statements);
    static std::string newBatchGroupId();
    // 128 random bits as 32 hex digits.
    static std::string newRequestId();
    // Only checks that the server answers.
    void open() override;
    void close() override;
    bool ping() override;
    std::string describe() const override;
    bool isRemote() const override { return true; }

    // The JSON request of the statement endpoints; the reply object as JSON text.
    std::string postJson(const std::string& path, const std::string& bodyJson);
    CommitResult commit(const std::string& stepsJson, bool dry);
    CommitResult commit(const std::string& stepsJson, bool dry, const std::string& requestId);
    DatabaseSnapshot downloadSnapshot(bool feed);
    // The same download inflated straight into the file at `path` as the body arrives (created or
    // truncated, mode 0600, never through a link), so no copy of the database is held in memory. More than
    // `cap` inflated bytes, a damaged stream or a body that is not an SQLite file fail with DbException and
    // leave a file that must not be used. The file is flushed to disk before this returns.
    SnapshotDownload downloadSnapshotToFile(bool feed, const std::string& path, std::size_t cap);
    std::size_t maxSnapshotBytes() const noexcept { return options_.maxSnapshotBytes; }
    ServerStatus fetchStatus();
    // None when the server answers the ping; else a text for the user. Never fails.
    std::optional<std::string> connectionProblem();
    // The same, and whether the server itself answered with a refusal (a key it no longer takes, a company
    // it cannot open) rather than not being reached at all.
    struct ConnectionCheck {
        std::optional<std::string> problem;
        bool answered = false;
    };
    ConnectionCheck checkConnection();
    // How far the server's clock is ahead of this device's (negative: behind), in seconds, as the last reply
    // that carried the server's time said; none before any did (an older server sends none).
    std::optional<std::int64_t> serverClockAhead() const;
    // Dates and times the program fills in are read off the server's clock once this device's clock is
    // further than this from it (the status bar warns from the same distance on).
    static constexpr std::int64_t kClockTolerance = 5 * 60;
    // This device's calendar clock (Options::wallClock, else the system clock).
    std::chrono::system_clock::time_point deviceNow() const;
    // The device's clock, or the server's time (as its last reply gave it, carried forward on the device's
    // clock) while the two differ by more than kClockTolerance.
    std::chrono::system_clock::time_point fillNow() const override;
    bool withServer() const override { return true; }
    // Told when a reply refuses this device's key (401: replaced or withdrawn), with the sentence the
    // connection check gives for it, and told again with none once a reply answers (2xx); a refusal the
    // connection check finds (a company file the server cannot open) and its end are told the same way. A
    // request that never reached the server changes nothing. Each change is told once, on the thread of the
    // request, with no lock of this object held but the listener's own, so setting it anew waits for a call
    // under way.
    using RefusalListener = std::function<void(const std::optional<std::string>&)>;
    void setRefusalListener(RefusalListener listener);
    // The refusal told last (none while the server answers).
    std::optional<std::string> refusal() const;
    RestoreUploadResult uploadRestore(const Bytes& bytes);
    // The same, read from the file piece by piece as it is sent (never whole in memory).
    RestoreUploadResult uploadRestoreFile(const std::filesystem::path& file);
    // The seed upload of an empty company database.
    void uploadSeed(const Bytes& bytes);
    // The same, read from the file piece by piece as it is sent (never whole in memory).
    void uploadSeedFile(const std::filesystem::path& file);
    // A JSON request that takes no request slot, read with readServerReply (ids, sync).
    std::string postJsonUnslotted(const std::string& path, const std::string& bodyJson,
                                  std::chrono::milliseconds limit, long* status = nullptr,
                                  const std::vector<std::pair<std::string, std::string>>& extraHeaders = {});
    // A JSON request in a request slot, read with readServerReply (pull); 404 comes back as none.
    std::optional<std::string> postJsonSlotted(const std::string& path, const std::string& bodyJson,
                                               std::chrono::milliseconds limit);
    std::chrono::steady_clock::duration idleTime() const;
    // Every request on its way now stops waiting for its reply within about a second and fails as a link
    // that went silent does: ReplyLostException when it had left whole, else ServerUnreachableException.
    // Requests sent after this wait as ever.
    void giveUpWaiting();
    // Called about once a second on the thread of every request while it waits (none: nobody is told), so
    // that a caller can say a request is taking long while the thread that sent it is held.
    void setWaitingListener(std::function<void()> listener);

    // The request address: baseUrl with one trailing "/" removed, then the path.
    std::string endpointUri(const std::string& path) const;
    // The request headers in their fixed order.
    std::vector<std::pair<std::string, std::string>> requestHeaders() const;
    // 30 seconds plus one second per whole 25,000 characters of the body.
    static std::chrono::milliseconds jsonTimeLimit(std::size_t bodyLength);

    class Transport;

protected:
    // The plain server client cannot roll anything back: the body simply runs and its statements take effect
    // one by one. Grouping on the server belongs to the synced gateway.
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override;

private:
    std::optional<std::string> connectionProblemText(bool* answered);
    // Reads the server's time off a reply.
    void noteServerTime(const HttpReply& reply);
    // Reads whether a reply refuses the key (or answers) and tells a change to the listener.
    void noteRefusal(const HttpReply& reply);
    void setRefusal(const std::optional<std::string>& refusal);
    HttpReply send(const std::string& method, const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& headers, const std::string* body,
                   std::chrono::milliseconds limit, const char* unreachableMessage, std::size_t maxBytes = 0,
                   const std::function<void(HttpReply&, const char*, std::size_t)>* stream = nullptr,
                   int bodyFd = -1, std::int64_t bodyFileSize = 0);
    std::chrono::milliseconds limitFor(std::chrono::milliseconds natural) const;
    void touch();
    // One statement request in a request slot; the reply as received.
    HttpReply postStatement(const std::string& path, const std::string& bodyJson,
                            const std::vector<std::pair<std::string, std::string>>& extraHeaders);

    // The first-in-first-out request-slot limiter: a finishing request hands its slot to the first waiter.
    void acquireSlot();
    void releaseSlot();

    std::string baseUrl_;
    std::string apiKey_;
    std::string company_;
    Options options_;
    bool keyAllowed_;
    std::unique_ptr<Transport> transport_;

    std::atomic<std::uint64_t> giveUps_{0};  // raised by giveUpWaiting
    std::mutex waitingMutex_;                 // guards waitingListener_
    std::function<void()> waitingListener_;
    std::atomic<std::int64_t> serverAhead_{0};
    std::atomic<bool> serverTimeKnown_{false};

    mutable std::mutex refusalMutex_;  // guards refusal_
    std::optional<std::string> refusal_;
    // Held while the listener is set or called; a listener whose own work makes a request that changes
    // the refusal again tells that on the same thread.
    std::recursive_mutex listenerMutex_;
    RefusalListener refusalListener_;

    mutable std::mutex activityMutex_;
    std::chrono::steady_clock::time_point lastActivity_;

    struct Waiter {
        bool granted = false;
    };
    std::mutex slotMutex_;  // guards inFlight_ and waiters_
    std::condition_variable slotFree_;
    int inFlight_ = 0;
    std::deque<Waiter*> waiters_;
};

// Reads a reply as a JSON object (text), or fails: the object when the status is 2xx and it has no "error";
// else DbException with the error text, or "الخادم أعاد الحالة " and the status.
std::string readServerReply(const HttpReply& reply);

// True for 127.0.0.1 (any 127.x address), localhost and ::1.
bool isLoopbackHost(std::string_view host);

}  // namespace tesvar
