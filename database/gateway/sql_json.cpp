/*
 * Translates values, rows and statements to JSON and back, with valueToJson and valueFromJson
 * doing the work for each single value. No state is kept between calls. JSON has no byte type, so
 * a byte string travels as a list of numbers and the reading side recognises it by its content.
 * The last two functions read whole numbers, one strictly from text, the other by cutting and
 * clamping a JSON number.
 */
#include "database/gateway/sql_json.h"

#include <charconv>
#include <cmath>

namespace tesvar {

OrderedJson valueToJson(const Value& value) {
    switch (value.kind()) {
    case Value::Kind::null:
        return nullptr;
    case Value::Kind::integer:
        return value.intValue();
    case Value::Kind::real:
        return value.realValue();
    case Value::Kind::text:
        return value.textValue();
    case Value::Kind::bytes: {
        OrderedJson list = OrderedJson::array();
        for (std::uint8_t b : value.bytesValue()) list.push_back(b);
        return list;
    }
    }
    return nullptr;
}

OrderedJson rowsToJson(const Rows& rows) {
    OrderedJson out = OrderedJson::array();
    for (const Row& r : rows) {
        OrderedJson row = OrderedJson::object();
        // Members are set by column name, so two columns of one name leave a single member with
        // the later value.
        for (std::size_t i = 0; i < r.size(); ++i) row[r.columns()[i]] = valueToJson(r[i]);
        out.push_back(std::move(row));
    }
    return out;
}

Value valueFromJson(const OrderedJson& json) {
    if (json.is_null()) return {};
    if (json.is_boolean()) return Value(json.get<bool>());
    if (json.is_number_integer()) {
        // is_number_integer also holds for unsigned numbers. One above INT64_MAX, such as
        // 9223372036854775809, would wrap to a negative int64, so it becomes a real and may lose
        // its last digits.
        if (json.is_number_unsigned() && json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return Value(json.get<double>());
        return Value(json.get<std::int64_t>());
    }
    if (json.is_number()) return Value(json.get<double>());
    if (json.is_string()) return Value(json.get<std::string>());
    if (json.is_array()) {
        Bytes bytes;
        bytes.reserve(json.size());
        for (const auto& e : json) {
            // One element outside 0..255 drops the bytes gathered so far and turns the whole list
            // into its JSON text: [1,300] gives the text "[1,300]". An empty list never gets here
            // and gives an empty byte string.
            if (!e.is_number_integer() || e.get<std::int64_t>() < 0 || e.get<std::int64_t>() > 255) return Value(json.dump());
            bytes.push_back(static_cast<std::uint8_t>(e.get<int>()));
        }
        return Value(std::move(bytes));
    }
    return Value(json.dump());
}

OrderedJson sqlStatementToMap(const SqlStatement& statement) {
    OrderedJson out = OrderedJson::object();
    out["sql"] = statement.sql;
    OrderedJson args = OrderedJson::array();
    for (const Value& v : statement.args) args.push_back(valueToJson(v));
    out["args"] = std::move(args);
    return out;
}

// A missing member or one of another type leaves that part of the statement empty instead of
// failing.
SqlStatement sqlStatementFromJson(const OrderedJson& json) {
    SqlStatement st;
    if (auto it = json.find("sql"); it != json.end() && it->is_string()) st.sql = it->get<std::string>();
    if (auto it = json.find("args"); it != json.end() && it->is_array()) {
        for (const auto& a : *it) st.args.push_back(valueFromJson(a));
    }
    return st;
}

std::optional<std::int64_t> decimalInteger(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars accepts a leading "-" but no "+", so the plus is taken off first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end check refuses trailing characters: "42.5" parses 42, stops at the dot and gives
    // none.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::int64_t truncatedJsonNumber(const OrderedJson& number) {
    if (number.is_number_integer()) return number.get<std::int64_t>();
    const double d = number.get<double>();
    if (std::isnan(d)) return 0;
    // Casting a double outside the int64 range is undefined, so both ends are cut off a little
    // inside 2^63 (about 9.22e18). Between them -3.7 gives -3.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

}  // namespace tesvar
