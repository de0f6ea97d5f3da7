#pragma once
// The JSON forms of values and statements: what server requests and transaction steps carry.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "database/gateway/sql_statement.h"

namespace tesvar {

using OrderedJson = nlohmann::ordered_json;

// null, integer, real (written with a fraction), text; a byte string as a list of its byte values.
OrderedJson valueToJson(const Value& value);
// The reverse: JSON integers stay integers, other numbers are reals, a list of integers 0..255 is a byte
// string. Objects, other lists and booleans (as 0/1) are accepted loosely; an object becomes its text.
Value valueFromJson(const OrderedJson& json);
// Rows as a list of objects, each column by its name in the row's order: the rows a checked read saw.
OrderedJson rowsToJson(const Rows& rows);

// {"sql": text, "args": [...]}, in this member order.
OrderedJson sqlStatementToMap(const SqlStatement& statement);
SqlStatement sqlStatementFromJson(const OrderedJson& json);

// A whole number the server sent as text (a header, a string member): blanks around it and one leading "+"
// allowed, nothing else; none when it is not one or does not fit.
std::optional<std::int64_t> decimalInteger(std::string_view text);
// A JSON number as a whole number: a real is cut toward zero and held inside the int64 range, NaN is 0.
std::int64_t truncatedJsonNumber(const OrderedJson& number);

}  // namespace tesvar
