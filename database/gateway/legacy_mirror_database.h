#pragma once
// LegacyMirrorDatabase: the gateway of a device still on the older branch link. Everything runs on a local
// mirror file; each write to a user table is also recorded in the file's sync_queue. Nothing sends that queue
// any more, so the device works on its own file until it is moved to the server link.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/local_database.h"
#include "database/gateway/server_database.h"

namespace tesvar {

// Whether a statement is recorded in the queue: an INSERT, UPDATE or DELETE that does not mention sync_queue,
// sync_conflicts or sync_meta (in any letter case).
bool isQueuedWrite(std::string_view sql);

// The table a queued statement writes to: the first name after INTO, UPDATE or FROM (letters and "_" only),
// or none.
std::optional<std::string> queuedEntity(std::string_view sql);

// The queue rows of one mirror file.
class MirrorQueue {
public:
    MirrorQueue(std::shared_ptr<LocalDatabase> mirror, std::shared_ptr<ServerDatabase> server);

    // One sync_queue row per statement, consecutive seq values, one created_at; all rows or none.
    void enqueue(const std::vector<SqlStatement>& statements);
    // The device identifier stored in sync_meta; made (10 characters) and stored the first time.
    std::string deviceId();
    std::int64_t nextSeq();

private:
    std::shared_ptr<LocalDatabase> mirror_;
    std::shared_ptr<ServerDatabase> server_;  // kept with the queue; nothing sends it
    std::mutex mutex_;  // one queuing call at a time per mirror: seq is read and written without interleaving
};

class LegacyMirrorDatabase : public DataGateway {
public:
    LegacyMirrorDatabase(std::string mirrorPath, std::shared_ptr<ServerDatabase> server);

    LocalDatabase& mirror() { return *mirror_; }
    ServerDatabase& server() { return *server_; }
    MirrorQueue& queue() { return queue_; }

    Rows query(std::string_view sql, const Args& args = {}) override;
    // The mirror's result; a queued write is recorded after it succeeded.
    std::int64_t execute(std::string_view sql, const Args& args = {}) override;
    // All statements on the mirror in one transaction, then the queued ones in a second batch.
    void batch(const std::vector<SqlStatement>& statements) override;
    // Opens the mirror (its failure is passed on), then pings the server and ignores the answer.
    void open() override;
    void close() override;
    bool ping() override;
    std::string describe() const override;
    bool isRemote() const override { return false; }

protected:
    // The mirror file's own transaction: the body's statements and their queue rows commit or roll back together.
    void runTransaction(const std::function<void()>& body, const std::function<void()>& onRetry) override;

private:
    std::shared_ptr<LocalDatabase> mirror_;
    std::shared_ptr<ServerDatabase> server_;
    MirrorQueue queue_;
};

}  // namespace tesvar
