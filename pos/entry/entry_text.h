#pragma once
// Small text rules of the entry row shared by its state and its services.

#include <string>
#include <string_view>
#include <optional>

#include "core/format/utf8.h"
#include "inventory/catalogue/item.h"

namespace tesvar {

// Arabic-Indic and Extended Arabic-Indic digits become ASCII digits; every other character stays, so a
// typed name keeps its blanks and letters.
using utf8::asciiDigits;
// At least four ASCII digits and nothing else, after trimming.
bool isNumericCode(std::string_view text);
// At least five ASCII digits and nothing else, after trimming: searched as a code prefix.
bool looksLikeVatNumber(std::string_view text);
// The first unit 1..6 whose trimmed barcode equals the trimmed text, when that unit is defined; a barcode
// kept on an undefined unit gives none, and later units are not tried.
std::optional<int> entryUnitForBarcode(const Item& item, std::string_view text);
// Every run of white space made one blank, trimmed.
std::string collapseBlanks(std::string_view text);

}  // namespace tesvar
