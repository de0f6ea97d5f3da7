#pragma once
// Cell readers and source reads the migration sections share; nothing outside this topic includes them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/migration/migration_internal.h"
#include "core/errors/errors.h"
#include "database/gateway/sql_value.h"

namespace tesvar {
class LocalDatabase;
}

namespace tesvar::migration {

// The rows of a source read; a table the source lacks gives no rows, any other failure is thrown.
Rows readSourceTable(LocalDatabase& source, std::string_view sql, const Args& args = {});
bool isMissingTableError(const DbException& e);
// A record's code in its text form; none when it is null, empty or only blanks.
std::optional<std::string> codeOf(const Row& row, std::string_view column);
// "بلا رمز — لم يُرحَّل: " and the row's name.
std::string noCodeNote(const Row& row);
Value storedOr(const Row& row, std::string_view column, Value fallback);
Value asReal(const Row& row, std::string_view column);
Value asInt(const Row& row, std::string_view column);
// Why a source row cannot come over: the first of its numbers the program would refuse as input (not finite,
// or beyond the largest amount), with the column named; none when every number is one the program takes.
// Every amount and quantity the migration reads passes this, so no row of it is stored with infinity or a
// figure no count of halalas holds.
std::optional<std::string> refusedNumberIn(const Row& row);
// The same test of one figure, named by `what`.
std::optional<std::string> refusedAmount(std::string_view what, double value);
// The target id of a source reference: null for a null or 0 reference, or one the map does not hold.
Value mapped(const std::map<std::int64_t, std::int64_t>& ids, const Value& v);

}  // namespace tesvar::migration
