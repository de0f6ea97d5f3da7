#pragma once
// The change feed as the device copy reads it: one page of /api/pull, read into a FeedPage, and the local
// statements that apply a page to a database together with the new feed position.
//
// A page is outside input. Its table and column names are used only when they are plain identifiers, name
// a table and columns that exist in the target, and are not the copy's own bookkeeping tables; they are
// always written in double quotation marks, with any quotation mark doubled. A page that breaks any of
// these rules is refused whole: no row of it is applied.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/gateway/data_gateway.h"

namespace tesvar {

class ServerDatabase;

struct FeedChange {
    std::string table;
    std::vector<std::pair<std::string, Value>> key;
    // The whole row after the change, in the page's column order; none when the row was deleted.
    std::optional<std::vector<std::pair<std::string, Value>>> row;
};

struct FeedPage {
    std::vector<FeedChange> rows;
    std::int64_t to = 0;
    bool more = false;
    bool reset = false;
    std::string epoch;
    std::optional<std::int64_t> schemaVersion;
    std::vector<std::string> caps;
};

// Where a copy stands in the feed: a sequence number (none when unknown) and its epoch (empty when none).
struct FeedPosition {
    std::optional<std::int64_t> seq;
    std::string epoch;
};

// For each table, its column names in lower case, as the target database has them.
using FeedColumnCache = std::map<std::string, std::set<std::string>, std::less<>>;

inline constexpr std::int64_t kFeedPageLimit = 500;
inline constexpr int kPagesPerPull = 100;
inline constexpr const char* kFeedSeqKey = "feed.seq";
inline constexpr const char* kFeedEpochKey = "feed.epoch";

// Reads a reply object of /api/pull; `after` stands in for a missing "to".
FeedPage parseFeedPage(const std::string& replyJson, std::int64_t after);

// One page after the position; none when the server has no feed (404). Other statuses fail as the reply
// check says (DbException), a lost link with ServerUnreachableException; a page whose reply was lost is
// asked for again a few times first.
std::optional<FeedPage> requestFeedPage(ServerDatabase& server, std::int64_t after, const std::string& epoch);

// The statements that apply the page and then store its position, or none when the page cannot be applied
// to that database. An empty list when the page changes nothing, not even the position.
std::optional<std::vector<SqlStatement>> feedPageStatements(DataGateway& db, const FeedPage& page,
                                                            FeedColumnCache& columns, std::optional<std::int64_t> position,
                                                            const std::string& epoch);

// app_meta's schema_version: a number as it is, text read as a whole number; none when missing,
// unreadable or when the query fails.
std::optional<std::int64_t> localSchemaVersion(DataGateway& db);

// The position stored in sync_meta; any failure gives no position and an empty epoch.
FeedPosition readStoredFeedPosition(DataGateway& db);

// The tables a page may never write: the copy's own bookkeeping (the offline marker, the id block and the
// feed position live there) and SQLite's internal tables.
bool isRefusedFeedTable(std::string_view table);

}  // namespace tesvar
