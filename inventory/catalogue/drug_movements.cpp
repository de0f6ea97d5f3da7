/*
 * Records drug movements as pending rasd_events rows, one at a time or as the whole set for a
 * saved document. The document path totals the drug lines, clears that document's pending events,
 * then hands each matching pack and each unmatched remainder to the single-event insert. The kind
 * check and the dispensed-serial check therefore cover both paths, and an exception from either
 * leaves the rollback to the caller's transaction.
 */
#include "inventory/catalogue/drug_movements.h"

#include <cmath>
#include <utility>

#include "accounting/posting/trade_document.h"
#include "core/format/numbers.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {
namespace {

// The latest event decides; the time recorded orders events of several devices, whose ids come from
// separate blocks, and the id orders events of one moment.
constexpr const char* kLatestEventSql =
    "SELECT event FROM rasd_events WHERE gtin = ? AND serial = ? ORDER BY created_at DESC, id DESC LIMIT 1";

bool isDrugEventKind(std::string_view kind) {
    return kind == "dispense" || kind == "receive" || kind == "return" || kind == "damage";
}

}  // namespace

PackAlreadyDispensed::PackAlreadyDispensed(const std::string& serial)
    : std::runtime_error("هذه العلبة صُرفت من قبل (" + serial + ")") {}

std::int64_t insertDrugEvent(DataGateway& db, std::string_view kind, const DrugPack& pack,
                             std::optional<std::int64_t> itemId, std::optional<std::int64_t> refId,
                             std::string_view refType, double qty, const std::string& now) {
    if (!isDrugEventKind(kind)) throw std::invalid_argument("unknown track-and-trace event kind");
    // Only a dispense can be refused, and only with a serial: packs without one cannot be told
    // apart, so they pass unchecked.
    if (kind == "dispense" && pack.serial && !pack.serial->empty()) {
        const auto latest = queryScalar(db, kLatestEventSql, {pack.gtin, *pack.serial});
        if (latest && latest->toText() == "dispense") throw PackAlreadyDispensed(*pack.serial);
    }
    std::optional<std::int64_t> item = itemId;
    // A GTIN with no drug code leaves the item empty, and the event is still recorded.
    if (!item) item = itemIdForGtin(&db, pack.gtin);
    return db.execute(
        "INSERT INTO rasd_events (event, gtin, serial, batch, expiry, item_id, qty, ref_type, ref_id, status, created_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'pending', ?)",
        {std::string(kind), pack.gtin, Value(pack.serial), Value(pack.batch), Value(pack.expiry), Value(item), qty,
         refType.empty() ? Value() : Value(refType), Value(refId), now});
}

std::int64_t recordInvoiceDrugMovements(DataGateway& db, std::int64_t documentId, const std::vector<DrugPack>& packs,
                                        bool isReturn, const std::string& now) {
    const std::string kind = isReturn ? "return" : "dispense";
    const std::string source = isReturn ? "sale_return" : "sale_invoice";
    // Quantities in thousandths of a base unit, so the packs taken one by one leave an exact remainder.
    std::vector<std::pair<std::pair<std::int64_t, std::string>, std::int64_t>> groups;
    for (const Row& r : db.query(
             "SELECT l.item_id, d.gtin, SUM(CASE WHEN COALESCE(l.base_qty, 0) > 0 THEN l.base_qty "
             "ELSE l.qty * COALESCE(l.unit_factor, 1) END) AS qty "
             "FROM invoice_lines l JOIN drug_codes d ON d.item_id = l.item_id "
             "WHERE l.invoice_id = ? AND d.gtin IS NOT NULL AND d.gtin <> '' "
             "GROUP BY l.item_id, d.gtin ORDER BY l.item_id, d.gtin",
             {documentId}))
        groups.push_back({{r.integer("item_id"), r.text("gtin")}, std::llround(onStockScale(r.number("qty")) * 1000.0)});
    // Must run before the inserts: the dispenses left by the previous save would otherwise still
    // be the latest events of their serials, and saving the same sale again would be refused.
    db.execute("DELETE FROM rasd_events WHERE ref_type = ? AND ref_id = ? AND status = 'pending'", {source, documentId});
    std::int64_t count = 0;
    // Shared by all groups, so a pack taken for one GTIN of an item is not counted again under
    // another.
    std::vector<bool> used(packs.size(), false);
    for (const auto& [key, total] : groups) {
        const auto& [itemId, gtin] = key;
        std::int64_t left = total;
        for (std::size_t i = 0; i < packs.size() && left > 0; ++i) {
            // The match is by item, not by GTIN text; a pack whose GTIN is unknown equals no item
            // and is passed over.
            if (used[i] || itemIdForGtin(&db, packs[i].gtin) != itemId) continue;
            used[i] = true;
            insertDrugEvent(db, kind, packs[i], itemId, documentId, source, 1, now);
            // One pack is 1000 thousandths: a quantity of 2.5 with two packs goes 2500, 1500, 500,
            // and the 500 becomes one event of 0.5 without a serial.
            left -= 1000;
            ++count;
        }
        if (left > 0) {
            insertDrugEvent(db, kind, DrugPack{.gtin = gtin}, itemId, documentId, source, static_cast<double>(left) / 1000.0,
                            now);
            ++count;
        }
    }
    return count;
}

}  // namespace tesvar
