/*
 * Changes the barcode of one unit of an item and returns a refusal text, or nothing on success.
 * The permission and unit number are tested before the database is touched; the item lookup, the
 * clash check and the update then share one transaction. A refusal found inside is carried out
 * through a captured variable, and the audit entry is written after the transaction.
 */
#include "inventory/catalogue/unit_barcode.h"

#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {
// Replaces the first {} alone, so nested calls fill the placeholders from left to right, the
// innermost call first.
std::string filled(std::string text, std::string_view value) {
    if (const auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}
}  // namespace

std::optional<std::string> saveLineUnitBarcode(DataGateway& db, const InventoryContext& context, std::int64_t itemId,
                                               int unit, std::string_view barcodeText) {
    if (!context.allowed("pos.barcode_edit")) return std::string(kNoBarcodeEditRight);
    // Column names cannot be bound as parameters, so this range check is what limits the names
    // built below to existing units: 2 gives barcode2 and unit2.
    if (unit < 1 || unit > 6) return std::string(kUnknownUnit);
    const std::string barcode = utf8::asciiDigits(utf8::trim(barcodeText));
    const std::string column = "barcode" + std::to_string(unit);
    std::optional<std::string> refusal;
    std::string name, unitName, oldValue;
    try {
        db.transaction([&] {
            const Rows rows = db.query("SELECT name, " + column + " AS old, " +
                                           (unit == 1 ? std::string("unit1") : "unit" + std::to_string(unit)) +
                                           " AS unit_name FROM items WHERE id = ?",
                                       {itemId});
            if (rows.empty()) {
                refusal = std::string(kBarcodeItemMissing);
                // This leaves just the lambda, before any write; the refusal is returned after the
                // transaction call.
                return;
            }
            name = rows.front().text("name");
            oldValue = rows.front().text("old");
            unitName = rows.front().text("unit_name");
            if (!barcode.empty()) {
                // Seven copies of the barcode match the code and six barcode columns, and the item
                // id fills the eighth placeholder. The item's own columns are left out of the
                // comparison.
                Args args(7, Value(barcode));
                args.emplace_back(itemId);
                const Rows other = db.query("SELECT name, code FROM items WHERE (code = ? OR barcode1 = ? OR barcode2 = ? OR "
                                            "barcode3 = ? OR barcode4 = ? OR barcode5 = ? OR barcode6 = ?) AND id <> ? LIMIT 1",
                                            args);
                if (!other.empty()) {
                    refusal = filled(filled(filled(std::string(kBarcodeUsedElsewhere), barcode), other.front().text("name")),
                                     other.front().text("code"));
                    return;
                }
            }
            // An empty barcode is stored as a default Value rather than as empty text, and it
            // skips the clash check above.
            db.execute("UPDATE items SET " + column + " = ? WHERE id = ?", {barcode.empty() ? Value() : Value(barcode), itemId});
        });
    } catch (...) {
        return std::string(kBarcodeSaveFailed) + currentErrorText();
    }
    if (refusal) return refusal;
    context.ledger.writeAudit("item_barcode", "items", itemId,
                              name + " — " + unitName + ": " + (oldValue.empty() ? "—" : oldValue) + " ← " +
                                  (barcode.empty() ? "—" : barcode));
    return std::nullopt;
}

}  // namespace tesvar
