#pragma once
// What the offline capture and the offline replay of the synced gateway share: the keys they keep in the
// copy's sync_meta, the JSON form of a captured key value, and the verdict on the once-only acts saved
// offline. Internal to the synced gateway.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "database/gateway/data_gateway.h"
#include "database/gateway/sql_json.h"

namespace tesvar {

class LocalDatabase;
class SyncedDatabase;

namespace sync_detail {

inline constexpr const char* kSyncIdKey = "branch.sync_id";
// The request id of the balance changes of the upload: kept with the capture, so that a replay that runs
// again after a cut-off sends them under the same id and the server applies them once.
inline constexpr const char* kBalanceIdKey = "branch.balance_id";
// The statements of that group as they were sent (a JSON array), so that a later link-back settles exactly
// that group before it sends what the device moved since.
inline constexpr const char* kBalanceBodyKey = "branch.balance_body";
// The acts the server refused at the first try of this upload: a replay sent again after a lost reply keeps
// them, since its own merged rows would now fail the same conditions.
inline constexpr const char* kRefusedActsKey = "branch.refused_acts";

Value valueOfJson(const nlohmann::json& v);
nlohmann::json jsonOfValue(const Value& v);

// What the replay does with the acts saved offline.
struct ActsVerdict {
    std::set<std::pair<std::string, std::string>> withheld;  // rows (table, captured key) not sent
    std::vector<SqlStatement> takenBack;                     // the amounts refused acts moved, taken back
    OrderedJson checks = OrderedJson::array();               // conditions the merge must still find holding
    OrderedJson refused = OrderedJson::array();              // the refused acts, for the conflicts list
    bool any() const { return !checks.empty() || !refused.empty(); }
};

// Reads each act's conditions on the baseline and on the server: an act whose rows another device changed
// meanwhile is refused, with every act that wrote one of its rows.
ActsVerdict settleOfflineActs(SyncedDatabase& gateway, LocalDatabase& copy, LocalDatabase* base);

}  // namespace sync_detail
}  // namespace tesvar
