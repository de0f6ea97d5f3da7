#pragma once
// PendingWrites: the writes whose reply was lost and whose fate no resend settled, kept (mode 0600) in the
// gateway's pending file until they are sent again, in order and each with its own request id, before any
// other write at the next contact with the server (also after a restart). A save carried into the offline
// work is kept with the rows it made there, so that they leave the replay when the server turns out to have
// applied it.
//
// It works for one SyncedDatabase, which owns it: the resends, the server write count and the copy's state
// it sets are the gateway's.
//
// Thread safety: one look at the pending file at a time, under its own mutex, which is taken before the
// gateway's state mutex and never inside it.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/gateway/server_database.h"

namespace tesvar {

class SyncedDatabase;

class PendingWrites {
public:
    explicit PendingWrites(SyncedDatabase& gateway) : gateway_(gateway) {}
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    // Keeps requests[from..] (the first under `id`, the others under new ids; `carried`: the rows a carried
    // save made on the copy; `giveBack`: a number taken for a save that never left, given back when it is
    // settled unless a save made again claims it); false when there is no pending file, the server does not
    // record ids, or the file cannot be written.
    bool keepPending(const std::vector<ServerDatabase::WriteRequest>& requests, std::size_t from, const std::string& id,
                     const nlohmann::json& carried = nullptr, bool giveBack = false);
    // Sends what the pending file holds, in order; it stays for what is still unsettled. `repeat`: a write
    // about to be sent; when a kept one is the same request, its reply is given and `repeat` is not sent.
    std::optional<std::string> flushPending(const ServerDatabase::WriteRequest* repeat = nullptr);

private:
    // Whether every row a carried save added on the copy is on the server (true when none waits in a replay).
    bool serverHoldsCarried(const nlohmann::json& carried);
    // The server applied a carried save: the baseline takes the same writes and the rows leave the replay.
    void settleCarried(const nlohmann::json& carried);
    // A number `taken` (with the server's reply) that no save uses goes back to its series.
    void giveBackTaken(const ServerDatabase::WriteRequest& taken, const std::string& reply);

    SyncedDatabase& gateway_;
    std::mutex pendingMutex_;
};

}  // namespace tesvar
