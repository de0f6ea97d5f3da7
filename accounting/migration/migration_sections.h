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
class MigrationEngine;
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
// A source row whose figures (the REAL and NUMERIC columns of the target's `table`) an older file may keep as
// text: each such text is read as the program's imports read a typed number (core/text/import_numbers.h:
// Arabic-Indic digits, "," between thousands, "٫" as the point; a decimal comma is refused), so "1,000.00" is
// 1 000 and "١٠٠٠" is 1 000, never by SQLite's reading of a text's numeric prefix (1, and nothing); a blank
// text is null. The row with those cells as numbers, or why the row cannot come: the column and the text
// ("آخر تكلفة (last_cost): «abc» ليس رقماً").
struct SourceFigures {
    Row row;
    std::optional<std::string> refusal;
};
SourceFigures readSourceFigures(MigrationEngine& engine, std::string_view table, const Row& row);
// The target id of a source reference: null for a null or 0 reference, or one the map does not hold.
Value mapped(const std::map<std::int64_t, std::int64_t>& ids, const Value& v);

}  // namespace tesvar::migration
