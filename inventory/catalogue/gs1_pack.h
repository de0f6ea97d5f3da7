#pragma once
// Medicine packs: the GS1 barcode printed on a pack (GS1 DataMatrix or GS1-128) read into its GTIN, serial,
// batch and expiry, the GS1 check digit, and the items the registered drug codes map GTINs to. The cashier's
// scan and the pharmacy's dispensing read packs through these same functions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class DataGateway;

struct DrugPack {
    std::string gtin;  // exactly 14 digits
    std::optional<std::string> serial;
    std::optional<std::string> batch;
    std::optional<std::string> expiry;  // "yyyy-MM-dd"
    bool operator==(const DrugPack&) const = default;
};

// The group separator that ends a variable-length value in the raw form.
inline constexpr char kGs1GroupSeparator = '\x1d';

// The pack a scanned text carries: symbology prefixes "]d2", "]C1", "]Q3" cut off; the raw form ("~" and
// "|" count as the group separator) or the bracketed form "(01)…(21)…"; none unless AI 01 holds 14 digits
// with a valid check digit. Also none for a text over 512 characters, a bracketed batch or serial over 20,
// a batch or serial outside GS1's character set 82, or an AI 17 that is no real date. Never throws.
std::optional<DrugPack> parseGs1Barcode(std::string_view text);
// "YYMMDD" → "20YY-MM-DD"; day "00" is the last day of the month; none for anything but six digits, for a
// month outside 1..12 or for a day the month does not have ("250231").
std::optional<std::string> gs1ExpiryToDate(std::optional<std::string_view> text);
// 8 to 14 ASCII digits whose last one is the GS1 mod-10 check digit of the others.
bool isValidGtin(std::string_view text);
// The GS1 mod-10 check digit of the digits (weights 3, 1, 3 … from the right); -1 when a character is not a
// digit or the text is empty.
int gs1CheckDigit(std::string_view digits);
// The same pack: equal GTINs and equal serials.
bool sameDrugPack(const DrugPack& a, const DrugPack& b);

// The GTIN without its leading zeros, the form GTINs are compared in.
std::string gtinKey(std::string_view gtin);
// GTIN (leading zeros removed) → item id, for every drug code with a GTIN. DbException without a gateway.
std::map<std::string, std::int64_t> gtinToItemMap(DataGateway* gateway);
// The item of one GTIN (leading zeros ignored on both sides), read at once; none when no drug code has it.
std::optional<std::int64_t> itemIdForGtin(DataGateway* gateway, std::string_view gtin);

}  // namespace tesvar
