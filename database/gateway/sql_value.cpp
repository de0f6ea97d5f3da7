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
