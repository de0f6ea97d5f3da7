#pragma once
// OfflineReplay: the way back from offline work. When the server answers again, the rows the device copy
// captured offline are read once each, in the order of their first change, and sent to the server in parts
// of one group that it merges with the last part; the once-only acts whose condition broke meanwhile are
// left out, the balances the offline work moved follow the merge as changes on the server's values, and the
// gateway returns online.
//
// It works for one SyncedDatabase, which owns it and forwards its replay calls here: the online state, the
// copy and the exclusive slot it takes are the gateway's, under the gateway's state mutex, which also guards
// the upload result kept here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "database/gateway/data_gateway.h"

namespace tesvar {

class LocalDatabase;
class SyncedDatabase;

class OfflineReplay {
public:
    explicit OfflineReplay(SyncedDatabase& gateway) : gateway_(gateway) {}
    OfflineReplay(const OfflineReplay&) = delete;
    OfflineReplay& operator=(const OfflineReplay&) = delete;

    // Sends what was written offline and returns online; true when the gateway is online afterwards.
    bool reconnectAndReplay();
    // The rows changed offline and not yet sent; 0 without offline work.
    std::int64_t pendingChangeCount();
    // The net change of every row changed offline, sent in parts of at most SyncedDatabase::kReplayPart
    // changes that the server merges together with the last part: (applied, conflicts).
    std::pair<std::int64_t, std::int64_t> pushOfflineChanges(LocalDatabase& copy);
    static bool rowMatchesExpected(const Row& expected, const Row& row);
    std::optional<std::pair<std::int64_t, std::int64_t>> lastUploadResult() const;

private:
    // The amounts the offline work moved balances by, added on the server once after the merge.
    void pushBalanceChanges(LocalDatabase& copy, const std::vector<SqlStatement>& changes);
    // Settles a balance group an earlier link-back left unsettled, and takes it into the baseline.
    void settleKeptBalances(LocalDatabase& copy);
    void sendBalanceGroup(const std::vector<SqlStatement>& changes, const std::string& id);
    // One part of an upload (part of parts, in the group; no group for a single part): the server's
    // (applied, conflicts), which only the last part's reply carries.
    // `acts`: the conditions of the once-only acts the merge must find still holding, and the acts refused,
    // as members of the upload's body (sent with the last part); `changed` is set when a condition no longer
    // held at the merge, which then merged nothing.
    std::pair<std::int64_t, std::int64_t> postSyncPart(const std::string& device, const std::string& uploadId,
                                                       const std::string& changes, const std::string& group,
                                                       std::size_t part, std::size_t parts, const std::string& acts = {},
                                                       bool* changed = nullptr, nlohmann::json* unmoved = nullptr);

    SyncedDatabase& gateway_;
    std::optional<std::pair<std::int64_t, std::int64_t>> lastUploadResult_;  // under the gateway's state mutex
};

}  // namespace tesvar
