#pragma once
// The one trimming rule of the NPHIES settings, messages and replies: ASCII white space at both ends.

#include <string>
#include <string_view>

namespace tesvar {

inline bool isNphiesBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

inline std::string nphiesTrim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isNphiesBlank(text[begin])) ++begin;
    while (end > begin && isNphiesBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace tesvar
