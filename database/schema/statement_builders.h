#pragma once
// The shared builders that turn a map of column values into an INSERT or UPDATE statement, the save-by-id on
// top of them, the statement that stores one setting, and the time stamp text records carry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_statement.h"
#include "core/dates/dates.h"  // nowIsoText, the time stamp the builders' callers write

namespace tesvar {

class DataGateway;

// Column name → value, in the order the caller put the columns in; the builders keep that order.
using ValueMap = std::vector<std::pair<std::string, Value>>;

// True for a name that may be written into SQL text as it stands: a letter or "_", then letters, digits or
// "_" (ASCII only).
bool isSafeIdentifier(std::string_view name) noexcept;

// "INSERT INTO <table> (<c1>, <c2>, …) VALUES (?, ?, …)" with the map's values. Names are written without
// quotation marks, so a table or column name that is not a safe identifier, or an empty map, is refused
// with a DbException before any SQL is built.
SqlStatement buildInsertStatement(std::string_view table, const ValueMap& values);

// "UPDATE <table> SET <c1> = ?, … WHERE <where>" with the map's values followed by the where arguments.
// The where text is the caller's own SQL (with "?" placeholders), never outside input.
SqlStatement buildUpdateStatement(std::string_view table, const ValueMap& values, std::string_view where,
                                  const Args& whereArgs = {});

// Updates the row with the given id (returning that id, whether or not a row had it), or inserts a new row
// when there is no id or it is 0 (returning what the gateway returns for the insert: the new row id).
std::int64_t saveRowById(DataGateway& gateway, std::string_view table, std::optional<std::int64_t> id,
                         const ValueMap& values);

// "INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)".
SqlStatement settingStatement(std::string_view key, const Value& value);

// A stored sum of money in a query, rounded to halalas as code rounds it (toHalalas): to the seventh decimal, then
// half away from zero at the second decimal (1.005 → 1.01, 100.005 - 100 → 0.01), so a query compares amounts
// to the halala without a tolerance: "something is owed" is sqlRoundedAmount("net_total - paid_amount") + " > 0".
// The expression is the caller's own SQL text; NULL stays NULL. SQLite's ROUND(x, 2) alone would not do: since
// 3.43 it rounds the binary value (1.005 → 1.00), before it the value plus half a halala in long double, so a
// company file answered differently by release. The figure is scaled to halalas and rounded to the fifth decimal of
// a halala first, which both do alike, and then to a whole halala, which both do by adding a half.
std::string sqlRoundedAmount(std::string_view expression);


}  // namespace tesvar
