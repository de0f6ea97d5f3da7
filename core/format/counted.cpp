/*
 * Joins a number to the noun form that agrees with it, through separate Arabic and English rules
 * between which countText chooses.
 */
#include "core/format/counted.h"

namespace tesvar {

std::string arabicCount(std::int64_t n, const CountNoun& noun) {
    if (n == 1) return std::string(noun.one);
    if (n == 2) return std::string(noun.two);
    // The sign is dropped before the remainder is taken. 111 gives 11, the accusative; 102 gives
    // 2, the singular, since the dual form was returned above only for exactly 2.
    const std::int64_t lastTwo = (n < 0 ? -n : n) % 100;
    const std::string_view word = lastTwo >= 3 && lastTwo <= 10 ? noun.plural
                                  : lastTwo >= 11               ? noun.accusative
                                                                : noun.singular;
    return std::to_string(n) + " " + std::string(word);
}

std::string englishCount(std::int64_t n, const CountNoun& noun) {
    return std::to_string(n) + " " + std::string(n == 1 ? noun.englishOne : noun.englishMany);
}

std::string countText(std::int64_t n, const CountNoun& noun, bool english) {
    return english ? englishCount(n, noun) : arabicCount(n, noun);
}

}  // namespace tesvar
