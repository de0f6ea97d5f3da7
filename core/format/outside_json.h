#pragma once
// The one way an answer of an outside party (a terminal, a ministry, the tax authority, an insurer) becomes a JSON
// value. Its nesting is counted before it is parsed and refused past one shared limit, so neither the parser nor
// any walk, copy or dump of the value afterwards can be driven deep by what the other side sends.

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

#include "core/format/untrusted_text.h"

namespace tesvar {

// Far deeper than any answer the program reads; a few kilobytes of stack at most for any recursion over it.
inline constexpr int kOutsideJsonMaxDepth = 64;

// Whether the text nests objects and lists deeper than kOutsideJsonMaxDepth (strings skipped).
inline bool outsideJsonTooDeep(std::string_view text) {
    return jsonNestingDepth(text, kOutsideJsonMaxDepth) > kOutsideJsonMaxDepth;
}

// The value of a JSON text, or none when it is no JSON or nests too deep. Never throws on content.
template <class Json = nlohmann::json>
std::optional<Json> parseOutsideJson(std::string_view text) {
    if (outsideJsonTooDeep(text)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace tesvar
