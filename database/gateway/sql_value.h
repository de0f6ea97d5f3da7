#pragma once
// SQL values and result rows, shared by every gateway variant.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/format/loose_value.h"

namespace tesvar {

using Bytes = std::vector<std::uint8_t>;

// One SQL value: null, a 64-bit integer, a real number, a text (UTF-8) or a byte string.
class Value {
public:
    enum class Kind { null, integer, real, text, bytes };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(std::int64_t{b ? 1 : 0}) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T i) : v_(static_cast<std::int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(Bytes b) : v_(std::move(b)) {}
    template <class T>
    Value(const std::optional<T>& o) {
        if (o) *this = Value(*o);
    }

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool isNull() const noexcept { return kind() == Kind::null; }
    bool isInt() const noexcept { return kind() == Kind::integer; }
    bool isReal() const noexcept { return kind() == Kind::real; }
    bool isNumber() const noexcept { return isInt() || isReal(); }
    bool isText() const noexcept { return kind() == Kind::text; }
    bool isBytes() const noexcept { return kind() == Kind::bytes; }

    // Exact accessors: the value must be of that kind (std::bad_variant_access otherwise).
    std::int64_t intValue() const { return std::get<std::int64_t>(v_); }
    double realValue() const { return std::get<double>(v_); }
    const std::string& textValue() const { return std::get<std::string>(v_); }
    const Bytes& bytesValue() const { return std::get<Bytes>(v_); }

    // The value as text: "" for null, decimal digits for an integer, the shortest round-trip form for a
    // real (always with a fraction or exponent: 5.0, 2.5, 1e+21), the text itself, or the bytes as
    // characters.
    std::string toText() const;

    bool operator==(const Value& other) const = default;

    // The loose value the converters and text helpers take: bytes count as their text. Implicit, so a cell
    // passes straight to toDoubleOrZero and the other loose converters.
    LooseValue loose() const;
    operator LooseValue() const { return loose(); }

private:
    std::variant<std::monostate, std::int64_t, double, std::string, Bytes> v_;
};

using Args = std::vector<Value>;

// One result row: its values in the column order of the result. Rows of one result share their column
// names.
class Row {
public:
    using Columns = std::vector<std::string>;

    Row() : columns_(std::make_shared<Columns>()) {}
    Row(std::shared_ptr<const Columns> columns, std::vector<Value> values)
        : columns_(std::move(columns)), values_(std::move(values)) {}

    std::size_t size() const noexcept { return values_.size(); }
    const Columns& columns() const noexcept { return *columns_; }
    const std::vector<Value>& values() const noexcept { return values_; }
    const Value& operator[](std::size_t i) const { return values_.at(i); }

    // The value of a named column, or nullptr when the row has no such column.
    const Value* find(std::string_view column) const noexcept;
    bool contains(std::string_view column) const noexcept { return find(column) != nullptr; }
    // The value of a named column; a null value when the row has no such column.
    const Value& operator[](std::string_view column) const noexcept;
    const Value& operator[](const char* column) const noexcept { return (*this)[std::string_view(column)]; }
    // Shorthand for the column's text form ("" when null or missing).
    std::string text(std::string_view column) const { return (*this)[column].toText(); }
    // The column's text form, or none when it is null or missing.
    std::optional<std::string> optionalText(std::string_view column) const {
        const Value& v = (*this)[column];
        if (v.isNull()) return std::nullopt;
        return v.toText();
    }

    // Typed reads of a named column. They read a cell as the loose converters do (toIntOrZero,
    // toDoubleOrZero): a null or missing column is 0 or 0.0; a text is read as an integer only when it is one
    // ("12.5" and "1,200" read 0) and as a number without its grouping commas ("1,200" is 1200.0); a text
    // that is no number is 0. The optional forms give none for a null or missing column only; a cell
    // that holds something unreadable still reads 0.
    std::int64_t integer(std::string_view column) const;
    double number(std::string_view column) const;
    std::optional<std::int64_t> optionalInteger(std::string_view column) const;
    std::optional<double> optionalNumber(std::string_view column) const;
    // True only when the column reads as the integer 1: 2, -1, "true" or a null read false.
    bool flag(std::string_view column) const;
    // The column's text form, or the fallback when it is null or missing (an empty text stays empty).
    std::string textOr(std::string_view column, std::string_view fallback) const;
    // The column's text form, or none when it is null, missing or the empty text.
    std::optional<std::string> nonEmptyText(std::string_view column) const;

private:
    std::shared_ptr<const Columns> columns_;
    std::vector<Value> values_;
};

using Rows = std::vector<Row>;

// One cell of a result row read where it lies: its kind and, by kind, its integer, its real number, or its
// text (a byte string's bytes as characters). The text lies in the row's own memory.
struct CellView {
    Value::Kind kind = Value::Kind::null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;

    bool isText() const noexcept { return kind == Value::Kind::text; }
    // The cell as the Value a Row holds for it.
    Value value() const;
    // The cell's text as Value::toText gives it.
    std::string toText() const;
    // The cell read as Row::integer and Row::number read theirs (the loose converters' reading).
    std::int64_t looseInteger() const;
    double looseNumber() const;
};

// The cells of the row a query has stepped to, read in place: nothing of it is copied until asked for. Valid
// only while the callback it is handed to runs; what must outlive it is copied out (value()).
class RowView {
public:
    RowView(const Row::Columns& columns, const CellView* cells, std::size_t size) noexcept
        : columns_(&columns), cells_(cells), size_(size) {}

    std::size_t size() const noexcept { return size_; }
    // The column names, shared by the rows of one result as a Row's are.
    const Row::Columns& columns() const noexcept { return *columns_; }
    // The cell at i; std::out_of_range past the last, as a Row's.
    const CellView& operator[](std::size_t i) const;
    Value value(std::size_t i) const { return (*this)[i].value(); }

private:
    const Row::Columns* columns_;
    const CellView* cells_;
    std::size_t size_;
};

// A view of a Row's cells, kept in `cells` (reused from row to row): valid while the row and `cells` are.
RowView viewOf(const Row& row, std::vector<CellView>& cells);

}  // namespace tesvar
