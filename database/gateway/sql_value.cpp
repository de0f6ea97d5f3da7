#include "database/gateway/sql_value.h"

#include "core/format/numbers.h"

#include <charconv>
#include <cmath>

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

const Value* Row::find(std::string_view column) const noexcept {
    const Columns& cols = *columns_;
    for (std::size_t i = 0; i < cols.size() && i < values_.size(); ++i) {
        if (cols[i] == column) return &values_[i];
    }
    return nullptr;
}

const Value& Row::operator[](std::string_view column) const noexcept {
    static const Value kNull;
    const Value* v = find(column);
    return v ? *v : kNull;
}

std::int64_t Row::integer(std::string_view column) const { return toIntOrZero((*this)[column].loose()); }

double Row::number(std::string_view column) const { return toDoubleOrZero((*this)[column].loose()); }

std::optional<std::int64_t> Row::optionalInteger(std::string_view column) const {
    const Value& v = (*this)[column];
    if (v.isNull()) return std::nullopt;
    return toIntOrZero(v.loose());
}

std::optional<double> Row::optionalNumber(std::string_view column) const {
    const Value& v = (*this)[column];
    if (v.isNull()) return std::nullopt;
    return toDoubleOrZero(v.loose());
}

bool Row::flag(std::string_view column) const { return integer(column) == 1; }

std::string Row::textOr(std::string_view column, std::string_view fallback) const {
    const Value& v = (*this)[column];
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
        return toText();
    }
    return {};
}

}  // namespace tesvar
