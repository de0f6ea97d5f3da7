/*
 * Reads comma-separated ids into a set, one piece at a time.
 */
#include "access/users/id_list.h"

#include <charconv>

namespace tesvar {

std::optional<std::set<std::int64_t>> parseIdSet(std::string_view text) {
    std::set<std::int64_t> ids;
    while (true) {
        const auto comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
        // from_chars does not accept a leading plus, so "+7" is cut to "7"; "+-7" keeps its plus
        // and is dropped.
        if (piece.size() > 1 && piece.front() == '+' && piece[1] != '-') piece.remove_prefix(1);
        std::int64_t id = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        // The end check refuses "12x" and ec refuses overflow, so "3, 7,x,3" gives {3, 7}.
        if (!piece.empty() && ec == std::errc() && end == piece.data() + piece.size()) ids.insert(id);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    if (ids.empty()) return std::nullopt;
    return ids;
}

}  // namespace tesvar
