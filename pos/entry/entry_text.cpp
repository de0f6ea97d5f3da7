/*
 * Text rules for what the cashier types or scans: testing for codes made of digits alone, finding
 * the unit a barcode belongs to, and joining broken white space. Texts are trimmed before they are
 * judged, so blanks around a scan do not matter.
 */
#include "pos/entry/entry_text.h"

#include <algorithm>

#include "core/format/utf8.h"

namespace tesvar {
namespace {
// Tests the text as given, so callers trim first. With least 4, "1234" passes while "123" and
// "12a4" fail.
bool digitsOnly(std::string_view t, std::size_t least) {
    if (t.size() < least) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}
}  // namespace

bool isNumericCode(std::string_view text) { return digitsOnly(utf8::trim(text), 4); }
bool looksLikeVatNumber(std::string_view text) { return digitsOnly(utf8::trim(text), 5); }

std::optional<int> entryUnitForBarcode(const Item& item, std::string_view text) {
    const std::string_view wanted = utf8::trim(text);
    // An empty text would otherwise equal a blank stored barcode.
    if (wanted.empty()) return std::nullopt;
    const auto defined = itemUnitNumbers(item);
    for (int unit = 1; unit <= 6; ++unit) {
        const auto& code = item.barcode(unit);
        if (!code || utf8::trim(*code) != wanted) continue;
        if (std::find(defined.begin(), defined.end(), unit) != defined.end()) return unit;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string collapseBlanks(std::string_view text) {
    std::string out;
    bool blank = false;
    // A blank is only remembered here and written before the next visible character, so "a \t b"
    // becomes "a b" and no blank is left at the end.
    for (char c : utf8::trim(text)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

}  // namespace tesvar
