#pragma once
// Settling one card of _sync_conflicts where the company's truth is: inside the transaction that deletes,
// restores or keeps the record, on the database that holds the cards (the data server's company file, or a
// local file that holds them). The checks run on the rows as they are at that moment, by the dependency list
// the merge keeps acts whole by (database/schema/row_dependencies.h):
// - taking a delete is refused while any row not of the card's act now hangs on a record it deletes, and
//   the refusal names that row in words (a sale by its number, the device that made it);
// - taking a delete is refused, once, when the record changed since the card showed it (the `seen` text):
//   the card is given the record as it now stands, so the edit that would go with it is said before
//   anything goes;
// - restoring the branch's record is refused while a record it hangs on is gone and does not come back;
// - a rule of the file that refuses a statement refuses the whole settlement in its own words.
// Every refusal leaves the rows as they were. Names of tables and columns come from a card, that is from a
// device: only plain identifiers are used, every value travels as an argument.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

class DataGateway;

inline constexpr const char* kSettledAlready = "حُسم هذا التضارب من قبل";

struct SettleRequest {
    std::int64_t conflict = 0;
    bool branchSide = false;
    std::string by;  // who settles, and on which side, as the card's record keeps it
    std::string at;  // the local moment, ISO 8601
    std::vector<std::int64_t> twins;  // the same edit listed under other records, settled with it
    // The server's side as the card showed it (its `server` text); none: as the card row holds it.
    std::optional<std::string> seen;
};

struct SettleVerdict {
    enum class Kind { settled, settledAlready, refused };
    Kind kind = Kind::refused;
    std::string sentence;  // why, for a refusal
    bool cardChanged = false;  // the card now says more than it showed: load it again
};

// Settles in the caller's transaction on `db`. A statement that fails other than by a rule (a lost
// connection, a time budget) reaches the caller as its exception.
SettleVerdict settleConflictIn(DataGateway& db, const SettleRequest& request);

// Why the branch's side of the card cannot be taken on the rows `db` holds now, in words; none when it can.
// On a device's own copy this is only a hint for the card: the settlement decides on the server.
std::optional<std::string> settlementRefusal(DataGateway& db, const Row& conflict);

// The label of a table ("فاتورة", "حساب"), or its own name.
std::string settlementTableLabel(std::string_view table);
// The label of a column ("السعر", "حدّ الائتمان"), or its own name.
std::string settlementColumnLabel(std::string_view column);

}  // namespace tesvar
