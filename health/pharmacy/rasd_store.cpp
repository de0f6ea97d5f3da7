/*
 * Appends pack movements to rasd_events, answers whether a pack is dispensed and hands pending
 * events to the export. A pack's state is worked out from its latest event, so a new event changes
 * it without an earlier row being edited. Events are read with listPendingRasdEvents, and
 * markRasdExported is called with their ids once they have been sent out.
 */
#include "health/pharmacy/rasd_store.h"

#include <stdexcept>

#include "core/format/numbers.h"
#include "core/text/translation.h"
#include "database/gateway/data_gateway.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "inventory/catalogue/drug_movements.h"

namespace tesvar {
namespace {

// The latest event decides; the time recorded orders events of several devices, whose ids come from
// separate blocks, and the id orders events of one moment.
constexpr const char* kRasdLatestEventSql =
    "SELECT event FROM rasd_events WHERE gtin = ? AND serial = ? ORDER BY created_at DESC, id DESC LIMIT 1";

}  // namespace

bool isRasdEventKind(std::string_view kind) {
    return kind == "dispense" || kind == "receive" || kind == "return" || kind == "damage";
}

// These Arabic names are also the keys rasdEventCaption looks up for translation, so a changed
// name needs its translation entries changed with it.
std::string rasdEventName(std::string_view kind) {
    if (kind == "dispense") return "صرف";
    if (kind == "receive") return "استلام";
    if (kind == "return") return "إرجاع";
    if (kind == "damage") return "إتلاف";
    return std::string(kind);
}

std::string rasdEventCaption(std::string_view kind) {
    if (!isRasdEventKind(kind)) return std::string(kind);
    // "صرف" alone is other words elsewhere; the pharmacy's sense has its own entry.
    return kind == "dispense" ? tesvar::tr("pharmacy", rasdEventName(kind)) : tesvar::tr(rasdEventName(kind));
}

RasdStore::RasdStore(HealthContext context) : context_(std::move(context)) {}

std::int64_t RasdStore::recordRasdEvent(std::string_view kind, const DrugPack& pack, std::optional<std::int64_t> itemId,
                                        std::optional<std::int64_t> refId, std::string_view refType, double qty) const {
    // The kind is checked here because rasdEventName passes unknown values through and would not
    // stop a misspelt one.
    if (!isRasdEventKind(kind)) throw std::invalid_argument("unknown track-and-trace event kind");
    DataGateway& db = context_.db();
    const std::string now = context_.nowText();
    return db.transaction(
        [&]() -> std::int64_t {
            // The shared insert reports a repeated dispense with its own exception type, which is
            // turned here into the pharmacy's refusal with its translated text. Other exceptions
            // pass through unchanged.
            try {
                return insertDrugEvent(db, kind, pack, itemId, refId, refType, qty, now);
            } catch (const PackAlreadyDispensed& e) {
                throw StateFailure(e.what());
            }
        },
        [] {});
}

bool RasdStore::isPackDispensed(std::string_view gtin, std::string_view serial) const {
    // Without a serial, one pack cannot be told from another of the same GTIN, so no earlier event
    // can be held against it.
    if (serial.empty()) return false;
    // A dispense at 09:00 followed by a return at 10:00 gives false, and a further dispense at
    // 11:00 gives true. A pack with no events gives no value and so false.
    const auto latest = queryScalar(context_.db(), kRasdLatestEventSql, {gtin, serial});
    return latest && latest->toText() == "dispense";
}

std::optional<std::int64_t> RasdStore::itemIdForGtin(std::string_view gtin) const {
    // The qualified name is needed: inside the class, the plain name finds this one-argument
    // member and hides the free function.
    return tesvar::itemIdForGtin(&context_.db(), gtin);
}

void RasdStore::markRasdExported(const std::vector<std::int64_t>& ids) const {
    // An empty list returns before the gateway is asked for.
    if (ids.empty()) return;
    DataGateway& db = context_.db();
    const std::string now = context_.nowText();
    std::vector<SqlStatement> statements;
    statements.reserve(ids.size());
    // The status condition keeps the first export time: an event sent at 10:00 and passed again at
    // 11:00 still shows 10:00.
    for (const std::int64_t id : ids)
        statements.push_back(
            {"UPDATE rasd_events SET status = 'exported', sent_at = ? WHERE id = ? AND status = 'pending'", {now, id}});
    db.batch(statements);
}

std::vector<RasdEventRow> RasdStore::listPendingRasdEvents() const {
    std::vector<RasdEventRow> out;
    // The left join keeps events whose item is unknown. With 700 pending, the first call gives the
    // newest 500, and the other 200 appear once those are marked exported.
    for (const Row& r : context_.db().query(
             "SELECT r.id, r.event, r.gtin, r.serial, r.batch, r.expiry, r.item_id, r.qty, r.created_at, i.name AS item_name "
             "FROM rasd_events r LEFT JOIN items i ON i.id = r.item_id WHERE r.status = 'pending' ORDER BY r.id DESC LIMIT 500")) {
        RasdEventRow row;
        row.id = r.integer("id");
        row.event = r.text("event");
        row.gtin = r.text("gtin");
        row.serial = r.text("serial");
        row.batch = r.text("batch");
        row.expiry = r.text("expiry");
        // A null item leaves the optional empty, so an unknown item is not mistaken for one with
        // an id.
        if (!r["item_id"].isNull()) row.itemId = r.integer("item_id");
        row.itemName = r.text("item_name");
        row.qty = r.number("qty");
        row.createdAt = r.text("created_at");
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace tesvar
