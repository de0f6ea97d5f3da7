#pragma once
// SqlClassifier: the text tests behind every routing decision of the synced gateway. The gateway never
// parses SQL; it decides where a statement runs, whether a result may be cached or shared, and whether an
// insert needs an id it cannot have, by matching the statement text against a fixed set of patterns.
//
// The patterns keep ECMAScript meaning: "\w" and "\b" are ASCII word characters and boundaries, "^" and "$"
// are the ends of the whole text, letter case is ignored unless a test says otherwise. They run on PCRE2
// (compiled once, with JIT where the machine has it), whose matcher keeps its backtracking state on the heap,
// so a statement of several megabytes is matched without deep recursion.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

// The table and the column list of an insert, as its head names them. Columns are missing when the
// statement has no list (DEFAULT VALUES, INSERT … SELECT).
struct InsertTarget {
    std::string table;
    std::optional<std::string> columns;
    std::size_t matchEnd = 0;  // where the matched head ends in the text
};

class SqlClassifier {
public:
    using TableSet = std::set<std::string, std::less<>>;

    static bool isWriteStatement(std::string_view sql);
    static bool hasReturning(std::string_view sql);
    static bool isReadStatement(std::string_view sql);
    static bool hasWriteWords(std::string_view sql);
    static bool readsServerOnlyTables(std::string_view sql);
    static bool isServerPassThrough(std::string_view sql);
    static bool isNonDeterministic(std::string_view sql);
    static bool isSchemaChange(std::string_view sql);
    static bool isUpdateOrDelete(std::string_view sql);
    static bool containsSelect(std::string_view sql);
    static bool isCacheableHead(std::string_view sql);
    static bool multiRowValues(std::string_view sql);
    static bool isUncacheable(std::string_view sql);
    // Letter case matters here.
    static bool isSafeIdentifier(std::string_view name);

    // The text with its RETURNING clause, and everything after it, removed.
    static std::string stripReturning(std::string_view sql);
    // A SELECT or WITH head with no write verb anywhere in the text.
    static bool isPureRead(std::string_view sql);

    // An insert (or REPLACE) whose table may stand in double quotation marks and that has a VALUES list.
    static std::optional<InsertTarget> mirrorInsertTarget(std::string_view sql);
    // A plain INSERT [OR x] INTO t (…) VALUES (: the only shape that can be given an id from a block.
    static std::optional<InsertTarget> blockIdInsertTarget(std::string_view sql);
    // Any INSERT or REPLACE head, with or without a column list.
    static std::optional<InsertTarget> insertTarget(std::string_view sql);
    // The tables named after FROM and JOIN, in order of appearance, as written.
    static std::vector<std::string> readTables(std::string_view sql);
    // The table an INSERT, REPLACE, UPDATE or DELETE writes, as written.
    static std::optional<std::string> writeTarget(std::string_view sql);

    // One item of a column list: trimmed, without double quotation marks, lower case.
    static std::string normalizedColumnName(std::string_view item);
    // True for an insert into one of the id-keyed tables that leaves the id to the database, when no id
    // from the device's block was supplied.
    static bool insertNeedsServerId(std::string_view sql, std::optional<std::int64_t> blockId, const TableSet& idKeyed);

    // The SQL text, U+0000, then the arguments as JSON; none when an argument cannot be written as JSON
    // (a byte string), so such a read is neither cached nor shared.
    static std::optional<std::string> requestKey(std::string_view sql, const Args& args);

    // "name", with any double quotation mark inside doubled.
    static std::string quoteIdentifier(std::string_view name);
    // "name" = ?
    static std::string quotedAssignment(std::string_view name);
};

}  // namespace tesvar
