/*
 * Builds SQL text in which names are written directly and values travel beside it as bound
 * arguments. The insert and update builders first pass the table and columns through one shared
 * name check, and the save-by-id picks one of the two and runs it on the gateway. Nothing here
 * keeps state, so a caller may build statements in any order.
 */
#include "database/schema/statement_builders.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"

namespace tesvar {

namespace {

void requireSafeIdentifier(std::string_view name) {
    if (!isSafeIdentifier(name)) throw DbException("اسم جدول أو عمود غير صالح: " + std::string(name));
}

void requireColumns(std::string_view table, const ValueMap& values) {
    requireSafeIdentifier(table);
    if (values.empty()) throw DbException("لا توجد أعمدة لحفظها في الجدول " + std::string(table));
    for (const auto& [column, value] : values) requireSafeIdentifier(column);
}

}  // namespace

bool isSafeIdentifier(std::string_view name) noexcept {
    if (name.empty()) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name.front())) return false;
    // The first character is tested again here, which changes nothing; digits are let in only
    // after it, so "_a1" passes and "1a" has already been refused.
    for (char c : name) {
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
}

SqlStatement buildInsertStatement(std::string_view table, const ValueMap& values) {
    requireColumns(table, values);
    std::string sql = "INSERT INTO ";
    sql.append(table).append(" (");
    std::string marks;
    Args args;
    args.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) {
            sql += ", ";
            marks += ", ";
        }
        sql += values[i].first;
        marks += '?';
        args.push_back(values[i].second);
    }
    sql.append(") VALUES (").append(marks).append(")");
    return {std::move(sql), std::move(args)};
}

SqlStatement buildUpdateStatement(std::string_view table, const ValueMap& values, std::string_view where,
                                  const Args& whereArgs) {
    requireColumns(table, values);
    std::string sql = "UPDATE ";
    sql.append(table).append(" SET ");
    Args args;
    args.reserve(values.size() + whereArgs.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) sql += ", ";
        sql.append(values[i].first).append(" = ?");
        args.push_back(values[i].second);
    }
    sql.append(" WHERE ").append(where);
    // The "?" marks are filled by position, and the WHERE text comes after SET, so its arguments
    // must follow the column values: two columns and id 7 give {v1, v2, 7}.
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    return {std::move(sql), std::move(args)};
}

std::int64_t saveRowById(DataGateway& gateway, std::string_view table, std::optional<std::int64_t> id,
                         const ValueMap& values) {
    if (id && *id != 0) {
        const SqlStatement st = buildUpdateStatement(table, values, "id = ?", {*id});
        gateway.execute(st.sql, st.args);
        return *id;
    }
    const SqlStatement st = buildInsertStatement(table, values);
    return gateway.execute(st.sql, st.args);
}

SqlStatement settingStatement(std::string_view key, const Value& value) {
    return {"INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value}};
}

std::string sqlRoundedAmount(std::string_view expression) {
    // The inner parentheses keep "a - b" from becoming "a - b * 100", and the outer ones let the
    // result stand inside a larger expression.
    return "(ROUND(ROUND((" + std::string(expression) + ") * 100, 5)) / 100.0)";
}

}  // namespace tesvar
