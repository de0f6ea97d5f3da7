/*
 * Reads and replaces the drug code rows and looks up stock items together with them. An item need
 * not have a code row: the item queries use a left join, so such an item is still found, without
 * an SFDA code and with the authorisation flag off. Texts are trimmed before they are stored or
 * searched for, so stray spaces do not defeat the equality tests.
 */
#include "health/pharmacy/pharmacy_service.h"

#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {
namespace {

std::optional<std::string> pharmacyTrimmedOrNone(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

}  // namespace

std::string codeDashName(const StockDrug& drug) { return drug.code + " — " + drug.name; }

std::string stockDrugSubtitle(const StockDrug& drug) {
    std::string out;
    // Both tests are needed: a present but empty code would otherwise leave a bare "SFDA" and
    // separator before the balance.
    if (drug.sfdaCode && !drug.sfdaCode->empty()) out = "SFDA " + *drug.sfdaCode + " · ";
    return out + tr("الرصيد") + " " + formatNumberTrimmed(drug.onHand);
}

PharmacyService::PharmacyService(HealthContext context) : context_(std::move(context)) {}

std::optional<DrugCode> PharmacyService::drugCode(std::int64_t itemId) const {
    const Rows rows = context_.db().query(
        "SELECT item_id, sfda_code, gtin, generic_name, needs_auth FROM drug_codes WHERE item_id = ?", {itemId});
    if (rows.empty()) return std::nullopt;
    const Row& r = rows.front();
    return DrugCode{itemId, r.optionalText("sfda_code"), r.optionalText("gtin"),
                    r.optionalText("generic_name"), r.integer("needs_auth") == 1};
}

void PharmacyService::saveDrugCode(std::int64_t itemId, std::string_view sfdaCode, std::string_view gtin,
                                   std::string_view genericName, bool needsAuth) const {
    // INSERT OR REPLACE removes the conflicting row and inserts a new one, so a column added to
    // the table must be listed here too, or each save resets it to its default. It replaces only
    // if item_id is unique in the table.
    context_.db().execute(
        "INSERT OR REPLACE INTO drug_codes (item_id, sfda_code, gtin, generic_name, needs_auth) VALUES (?, ?, ?, ?, ?)",
        {itemId, Value(pharmacyTrimmedOrNone(sfdaCode)), Value(pharmacyTrimmedOrNone(gtin)),
         Value(pharmacyTrimmedOrNone(genericName)), needsAuth ? 1 : 0});
}

std::vector<StockDrug> PharmacyService::searchStockDrugs(std::string_view text) const {
    const std::string t(utf8::trim(text));
    // The balance is summed in a subquery, so an item stocked in several warehouses still gives
    // one row. An item without stock rows shows 0.
    std::string sql =
        "SELECT i.id, i.code, i.name, c.sfda_code, COALESCE((SELECT SUM(qty) FROM stock s WHERE s.item_id = i.id), 0) AS "
        "on_hand FROM items i LEFT JOIN drug_codes c ON c.item_id = i.id WHERE i.is_active = 1 AND i.item_type = 'stock'";
    Args args;
    // A blank text adds no condition and binds nothing, so the picker opens on the first 100 items
    // by name.
    if (!t.empty()) {
        // Names match anywhere, literally; codes, the first barcode and the SFDA code only as a whole.
        sql += " AND (i.name LIKE ? ESCAPE '\\' OR i.code = ? OR i.barcode1 = ? OR c.sfda_code = ? OR c.generic_name LIKE ? "
               "ESCAPE '\\')";
        const std::string pattern = "%" + escapeLikeText(t) + "%";
        // Five values for five placeholders, in their order: the pattern serves the two names, the
        // plain text the three codes.
        args = {pattern, t, t, t, pattern};
    }
    sql += " ORDER BY i.name LIMIT 100";
    std::vector<StockDrug> out;
    for (const Row& r : context_.db().query(sql, args))
        out.push_back(StockDrug{r.integer("id"), r.text("code"), r.text("name"), r.optionalText("sfda_code"),
                                r.number("on_hand")});
    return out;
}

std::optional<PharmacyItemInfo> PharmacyService::pharmacyItemInfo(std::int64_t itemId) const {
    const Rows rows = context_.db().query(
        "SELECT i.id, i.name, COALESCE(c.needs_auth, 0) AS needs_auth FROM items i LEFT JOIN drug_codes c ON c.item_id = i.id "
        "WHERE i.id = ?",
        {itemId});
    // No row means the item itself is missing; an item that merely lacks a drug code still returns
    // its name, with the flag off.
    if (rows.empty()) return std::nullopt;
    return PharmacyItemInfo{itemId, rows.front().text("name"), rows.front().integer("needs_auth") == 1};
}

}  // namespace tesvar
