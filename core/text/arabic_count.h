#pragma once
// The one way the screens put a count before its noun. Arabic agrees the noun with its number: one and two are
// said by the noun alone ("صنف واحد", "صنفان"), three to ten take the plural ("3 أصناف"), eleven to ninety-nine
// the singular in the accusative ("11 صنفاً"), a round hundred the plain singular ("100 صنف"), and past a
// hundred the last two digits decide again ("103 أصناف", "111 صنفاً"). English takes the singular for one and
// the plural otherwise. The rules live with CountNoun in core/format/counted.h; this is their name for the
// screens, which hand a noun of their own and get the text in the interface's language.

#include <cstdint>
#include <string>

#include "core/format/counted.h"

namespace tesvar {

// A noun's five Arabic forms and its two English ones.
using CountedNoun = CountNoun;

// The count and its noun in the language the interface speaks now ("1 أصناف" never comes out).
inline std::string countedText(std::int64_t n, const CountedNoun& noun) { return countText(n, noun); }

// The nouns counted on the clinic, HR and accounts screens beside those of counted.h.
inline constexpr CountedNoun kDrugsNoun{"صنف واحد", "صنفان", "أصناف", "صنفاً", "صنف", "item", "items"};
inline constexpr CountedNoun kDaysNoun{"يوم واحد", "يومان", "أيام", "يوماً", "يوم", "day", "days"};
inline constexpr CountedNoun kJournalsNoun{"قيد واحد", "قيدان", "قيود", "قيداً", "قيد", "journal", "journals"};
inline constexpr CountedNoun kClaimsNoun{"مطالبة واحدة", "مطالبتان", "مطالبات", "مطالبة", "مطالبة", "claim", "claims"};

}  // namespace tesvar
