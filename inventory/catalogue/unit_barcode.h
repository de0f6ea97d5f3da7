#pragma once
// A new barcode for one unit of an item, typed at the till: the right is tested at the moment of the change,
// the barcode may not be any other item's code or barcode, and the change goes to the audit trail. One write
// for every screen that changes a unit's barcode.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inventory/catalogue/inventory_context.h"

namespace tesvar {

class DataGateway;

inline constexpr std::string_view kUnknownUnit = "وحدة غير معروفة";
inline constexpr std::string_view kBarcodeUsedElsewhere = "«{}» مستعمَل في «{}» ({})";
inline constexpr std::string_view kNoBarcodeEditRight = "لا تملك صلاحية تعديل الباركود";
inline constexpr std::string_view kBarcodeItemMissing = "الصنف غير موجود";
inline constexpr std::string_view kBarcodeSaveFailed = "تعذّر حفظ الباركود: ";

// Stores `barcode` (trimmed, Arabic-Indic digits made ASCII; empty clears it) as the barcode of unit
// 1..6 of the item: refused without "pos.barcode_edit", for an unknown unit or item, or for a barcode
// another item uses as code or barcode (checked and written in one transaction); audited "item_barcode"
// with the old and new values. The refusal or failure text, none when stored.
std::optional<std::string> saveLineUnitBarcode(DataGateway& db, const InventoryContext& context, std::int64_t itemId,
                                               int unit, std::string_view barcode);

}  // namespace tesvar
