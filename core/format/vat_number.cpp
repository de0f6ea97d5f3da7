/*
 * The checks run on the normalised text, never on the raw input.
 */
#include "core/format/vat_number.h"

#include <algorithm>

#include "core/format/numbers.h"

namespace tesvar {

std::string normalizedVatNumber(std::string_view text) { return normalizeDigits(text); }

std::optional<std::string_view> saudiVatNumberError(std::string_view text) {
    const std::string n = normalizedVatNumber(text);
    if (n.size() != 15 || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kVatNumberLengthError;
    // The size test above has passed, so front() and back() are never called on an empty string.
    if (n.front() != '3' || n.back() != '3') return kVatNumberShapeError;
    return std::nullopt;
}

}  // namespace tesvar
