#pragma once

#include <string>
#include <string_view>

#include "database/gateway/sql_value.h"

namespace tesvar {

// One SQL text with positional "?" placeholders and the values bound to them in order. The unit of
// batches, transactions and server requests; never changed once built.
struct SqlStatement {
    std::string sql;
    Args args;

    SqlStatement() = default;
    SqlStatement(std::string sqlText, Args arguments = {}) : sql(std::move(sqlText)), args(std::move(arguments)) {}
    bool operator==(const SqlStatement&) const = default;
};

enum class StatementKind { insert, update, delete_, other };

// The kind of a statement: its first word after leading white space (ASCII and Unicode blanks, the
// byte-order mark), compared without letter case. Only the start is tested, so "INSERT OR IGNORE" is an
// insert while "REPLACE INTO", "WITH …" and a statement behind a comment are other.
StatementKind statementKind(std::string_view sql) noexcept;

// The text after the leading white space that statementKind skips.
std::string_view skipLeadingSqlWhiteSpace(std::string_view sql) noexcept;

}  // namespace tesvar
