#pragma once
// A count with its noun, as a reader says it. An Arabic noun agrees with its number: one and two are said by
// the noun alone ("مادة واحدة", "مادتان"), three to ten take the plural ("3 مواد"), eleven to ninety-nine the
// singular in the accusative ("11 سنداً") and a round hundred the plain singular ("100 سند"); past a hundred
// the last two digits decide again ("103 مواد", "111 مادة"). English takes the singular for one and the
// plural for every other count.

#include <cstdint>
#include <string>
#include <string_view>

namespace tesvar {

struct CountNoun {
    std::string_view one;       // "مادة واحدة"
    std::string_view two;       // "مادتان"
    std::string_view plural;    // "مواد", for 3 to 10
    std::string_view accusative;  // "مادة", "سنداً": for 11 to 99
    std::string_view singular;    // "مادة", "سند": for 0, 100, 101, 102, 200 …
    std::string_view englishOne;   // "item"
    std::string_view englishMany;  // "items"
};

// The nouns the screens count.
inline constexpr CountNoun kItemsNoun{"مادة واحدة", "مادتان", "مواد", "مادة", "مادة", "item", "items"};
inline constexpr CountNoun kPartiesNoun{"جهة واحدة", "جهتان", "جهات", "جهة", "جهة", "party", "parties"};
inline constexpr CountNoun kVouchersNoun{"سند واحد", "سندان", "سندات", "سنداً", "سند", "voucher", "vouchers"};
inline constexpr CountNoun kDocumentsNoun{"مستند واحد", "مستندان", "مستندات", "مستنداً", "مستند", "document", "documents"};
inline constexpr CountNoun kInvoicesNoun{"فاتورة واحدة", "فاتورتان", "فواتير", "فاتورة", "فاتورة", "invoice", "invoices"};
inline constexpr CountNoun kReturnsNoun{"مرتجع واحد", "مرتجعان", "مرتجعات", "مرتجعاً", "مرتجع", "return", "returns"};
inline constexpr CountNoun kChangesNoun{"تغيير واحد", "تغييران", "تغييرات", "تغييراً", "تغيير", "change", "changes"};
inline constexpr CountNoun kLinesNoun{"سطر واحد", "سطران", "أسطر", "سطراً", "سطر", "line", "lines"};
inline constexpr CountNoun kStockItemsNoun{"صنف واحد", "صنفان", "أصناف", "صنفاً", "صنف", "item", "items"};
inline constexpr CountNoun kSessionsNoun{"جلسة واحدة", "جلستان", "جلسات", "جلسة", "جلسة", "session", "sessions"};
inline constexpr CountNoun kStockTakesNoun{"جلسة جرد واحدة", "جلستا جرد", "جلسات جرد", "جلسة جرد", "جلسة جرد",
                                           "stock count session", "stock count sessions"};
inline constexpr CountNoun kEmployeesNoun{"موظف واحد", "موظفان", "موظفين", "موظفاً", "موظف", "employee", "employees"};
inline constexpr CountNoun kPilgrimsNoun{"معتمر واحد", "معتمران", "معتمرين", "معتمراً", "معتمر", "pilgrim", "pilgrims"};
inline constexpr CountNoun kNightsNoun{"ليلة واحدة", "ليلتان", "ليالٍ", "ليلة", "ليلة", "night", "nights"};

std::string arabicCount(std::int64_t n, const CountNoun& noun);
std::string englishCount(std::int64_t n, const CountNoun& noun);
// The one of the two for the interface language.
std::string countText(std::int64_t n, const CountNoun& noun, bool english);
// The same in the language the interface speaks now (defined beside tr, in core).
std::string countText(std::int64_t n, const CountNoun& noun);

}  // namespace tesvar
