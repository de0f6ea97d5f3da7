/*
 * Reads database cells as text, numbers and flags, whether they are owned (Value in a Row) or
 * borrowed (CellView in a RowView). The named Row readers all go through find, where a missing
 * column looks the same as a null one. Numeric readers pass the cell through loose() to the shared
 * lenient number functions. viewOf links the two forms by laying borrowed cells over an existing
 * row.
 */
#include "database/gateway/sql_value.h"

#include "core/format/numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tesvar {

std::string Value::toText() const {
    switch (kind()) {
    case Kind::null:
        return {};
    case Kind::integer:
        return std::to_string(intValue());
    case Kind::real:
        return realText(realValue());
    case Kind::text:
        return textValue();
    case Kind::bytes: {
        const Bytes& b = bytesValue();
        return std::string(b.begin(), b.end());
    }
    }
    return {};
}

// Names are compared exactly, letter case included, and the first of two equal names wins. The
// pointer refers into this row and must not outlive it.
const Value* Row::find(std::string_view column) const noexcept {
    const Columns& cols = *columns_;
    for (std::size_t i = 0; i < cols.size() && i < values_.size(); ++i) {
        if (cols[i] == column) return &values_[i];
    }
    return nullptr;
}

const Value& Row::operator[](std::string_view column) const noexcept {
    // One shared null stands for every missing column, so the returned reference is valid even
    // when nothing was found.
    static const Value kNull;
    const Value* v = find(column);
    return v ? *v : kNull;
}

std::int64_t Row::integer(std::string_view column) const { return toIntOrZero((*this)[column].loose()); }

double Row::number(std::string_view column) const { return toDoubleOrZero((*this)[column].loose()); }

std::optional<std::int64_t> Row::optionalInteger(std::string_view column) const {
    const Value& v = (*this)[column];
    // Only a null or missing cell gives none; any other cell goes through the lenient conversion
    // and gives a number.
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v.loose());
}

std::optional<double> Row::optionalNumber(std::string_view column) const {
    const Value& v = (*this)[column];
    if (v.isNull()) return std::nullopt;
    return toDoubleOrZero(v.loose());
}

// Exactly 1 counts as set; 2 or -1 does not.
bool Row::flag(std::string_view column) const { return integer(column) == 1; }

std::string Row::textOr(std::string_view column, std::string_view fallback) const {
    const Value& v = (*this)[column];
    // The fallback replaces null only: a stored empty text comes back empty, whereas nonEmptyText
    // treats it as none.
    return v.isNull() ? std::string(fallback) : v.toText();
}

std::optional<std::string> Row::nonEmptyText(std::string_view column) const {
    const Value& v = (*this)[column];
    if (v.isNull()) return std::nullopt;
    std::string text = v.toText();
    if (text.empty()) return std::nullopt;
    return text;
}


LooseValue Value::loose() const {
    switch (kind()) {
    case Kind::null:
        return {};
    case Kind::integer:
        return intValue();
    case Kind::real:
        return realValue();
    case Kind::text:
        return textValue();
    case Kind::bytes:
        // Bytes are handed on as characters, so the bytes 0x31 0x32 are read like the text "12".
        return toText();
    }
    return {};
}

Value CellView::value() const {
    switch (kind) {
    case Value::Kind::null:
        return {};
    case Value::Kind::integer:
        return Value(integer);
    case Value::Kind::real:
        return Value(real);
    case Value::Kind::text:
        // The cell only borrows its characters, so they are copied here and the Value can outlive
        // the row behind the view.
        return Value(std::string(text));
    case Value::Kind::bytes: {
        const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
        return Value(Bytes(p, p + text.size()));
    }
    }
    return {};
}

std::string CellView::toText() const {
    if (kind == Value::Kind::text) return std::string(text);
    return kind == Value::Kind::null ? std::string() : value().toText();
}

std::int64_t CellView::looseInteger() const {
    // An integer cell is answered directly, without building a Value; other kinds take the same
    // lenient path as Row::integer.
    return kind == Value::Kind::integer ? integer : toIntOrZero(value().loose());
}

double CellView::looseNumber() const {
    if (kind == Value::Kind::real) return real;
    if (kind == Value::Kind::integer) return static_cast<double>(integer);
    return toDoubleOrZero(value().loose());
}

const CellView& RowView::operator[](std::size_t i) const {
    if (i >= size_) throw std::out_of_range("row view: no cell " + std::to_string(i));
    return cells_[i];
}

// The returned view points into `cells`, and the text and byte cells point into `row`. Both must
// stay alive and unchanged while the view is used, and filling the same `cells` for another row
// ends the earlier view.
RowView viewOf(const Row& row, std::vector<CellView>& cells) {
    cells.resize(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Value& v = row[i];
        CellView& c = cells[i];
        // The vector may be reused, so each cell is reset first; otherwise a number or text of the
        // previous row would remain in the fields this kind does not set.
        c = CellView{v.kind()};
        switch (v.kind()) {
        case Value::Kind::null:
            break;
        case Value::Kind::integer:
            c.integer = v.intValue();
            break;
        case Value::Kind::real:
            c.real = v.realValue();
            break;
        case Value::Kind::text:
            c.text = v.textValue();
            break;
        case Value::Kind::bytes:
            // Bytes share the text field as a raw view, zero bytes included; only the kind tells
            // them from text.
            c.text = std::string_view(reinterpret_cast<const char*>(v.bytesValue().data()), v.bytesValue().size());
            break;
        }
    }
    return RowView(row.columns(), cells.data(), cells.size());
}

}  // namespace tesvar
