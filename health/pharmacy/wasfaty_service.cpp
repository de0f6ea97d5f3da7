/*
 * Keeps e-prescriptions as rows of ext_prescriptions and moves them through their statuses, each
 * status change being a conditional UPDATE. An import runs permission check, fetch, item mapping
 * and save in that order, so the network call is over before the save opens its transaction. A
 * dispense closes the row first and reports it second, and the report can be repeated while the
 * row stays "unconfirmed". The link's settings and the partner id live in the settings table, and
 * the two methods that write them need the settings store given at construction.
 */
#include "health/pharmacy/wasfaty_service.h"

#include "access/settings/settings_store.h"
#include "accounting/ledger/account_service.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "database/gateway/data_gateway.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "inventory/catalogue/item_search.h"

namespace tesvar {
namespace {

constexpr const char* kWasfatySettingsRight = "clinic.setup";
constexpr const char* kWasfatyPartnerKey = "wasfaty.partner_id";

std::string wasfatyTrimmedText(std::string_view text) { return std::string(utf8::trim(text)); }

// The one active item a query names, or none for no match or two.
std::optional<std::int64_t> singleItem(DataGateway& db, std::string_view sql, const Args& args) {
    const Rows rows = db.query(sql, args);
    // The callers' queries end in LIMIT 2, because a second row is enough to show that the match
    // is ambiguous. With LIMIT 1 two matching items would look like a single one.
    if (rows.size() != 1) return std::nullopt;
    return rows.front().integer("id");
}

}  // namespace

WasfatyPrescription wasfatyPrescriptionFromRow(const Row& row) {
    WasfatyPrescription p;
    p.id = row.integer("id");
    p.extNo = row.text("ext_no");
    p.idNo = row.text("id_no");
    p.patientName = row.optionalText("patient_name");
    p.prescriber = row.optionalText("prescriber");
    p.drugs = wasfatyDrugsFromPayload(row.text("payload"));
    p.status = row.text("status");
    // A NULL dispense_id stays empty instead of becoming 0, so a row not yet dispensed differs
    // from one with an id.
    if (!row["dispense_id"].isNull()) p.dispenseId = row.integer("dispense_id");
    return p;
}

// The store may be null: only wasfatyPartnerId and saveWasfatySettings use it, and both throw
// DbException without it. The other methods work on the context alone.
WasfatyService::WasfatyService(HealthContext context, SettingsStore* settings)
    : context_(std::move(context)), settings_(settings) {}

std::vector<WasfatyPrescription> WasfatyService::listWasfatyPrescriptions(std::string_view status) const {
    std::string sql = "SELECT * FROM ext_prescriptions WHERE source = 'wasfaty'";
    Args args;
    if (!status.empty()) {
        sql += " AND status = ?";
        args.emplace_back(std::string(status));
    }
    // The limit applies after the status filter, so each status can show its own newest 500 rows;
    // older ones are left out of the list but can still be read by id.
    sql += " ORDER BY id DESC LIMIT 500";
    std::vector<WasfatyPrescription> out;
    for (const Row& r : context_.db().query(sql, args)) out.push_back(wasfatyPrescriptionFromRow(r));
    return out;
}

std::optional<WasfatyPrescription> WasfatyService::wasfatyPrescription(std::int64_t id) const {
    const Rows rows = context_.db().query("SELECT * FROM ext_prescriptions WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return wasfatyPrescriptionFromRow(rows.front());
}

// Looks the number up and then updates or inserts inside one transaction. The number alone decides
// which row is meant; the national id is overwritten on an existing row. The status passed in is
// ignored: a saved row is "open".
std::int64_t WasfatyService::saveWasfatyPrescription(const WasfatyPrescription& prescription,
                                                     std::optional<std::int64_t> userId) const {
    const std::string number = wasfatyTrimmedText(prescription.extNo);
    const std::string nationalId = wasfatyTrimmedText(prescription.idNo);
    if (number.empty() || nationalId.empty()) throw StateFailure("رقم الوصفة وهوية المريض مطلوبان");
    const std::string payload = wasfatyDrugsToPayload(prescription.drugs);
    DataGateway& db = context_.db();
    const std::string now = context_.nowText();
    return db.transaction(
        [&]() -> std::int64_t {
            // Should a file hold the same number twice, ORDER BY id makes each save settle on the
            // oldest row.
            const Rows rows = db.query(
                "SELECT id, status FROM ext_prescriptions WHERE source = 'wasfaty' AND ext_no = ? ORDER BY id LIMIT 1", {number});
            if (!rows.empty()) {
                const std::string status = rows.front().text("status");
                // A row in either status has already had its drugs handed out, so reopening it
                // would allow a second dispense of the same prescription.
                if (status == "dispensed" || status == "unconfirmed") throw StateFailure("الوصفة " + number + " صُرفت من قبل");
                const std::int64_t id = rows.front().integer("id");
                // Replaces the patient, prescriber and drugs but keeps created_at and user_id from
                // the first save. The status condition repeats the check above within the
                // statement itself.
                db.execute(
                    "UPDATE ext_prescriptions SET id_no = ?, patient_name = ?, prescriber = ?, payload = ?, status = 'open' "
                    "WHERE id = ? AND status IN ('open', 'cancelled')",
                    {nationalId, Value(prescription.patientName), Value(prescription.prescriber), payload, id});
                return id;
            }
            // For an INSERT the result of execute is used as the new row's id, while the status
            // changes below read it as the number of rows changed.
            return db.execute(
                "INSERT INTO ext_prescriptions (source, ext_no, id_no, patient_name, prescriber, payload, status, created_at, "
                "user_id) VALUES ('wasfaty', ?, ?, ?, ?, ?, 'open', ?, ?)",
                {number, nationalId, Value(prescription.patientName), Value(prescription.prescriber), payload, now,
                 Value(userId)});
        },
        [] {});
}

// Works on a copy and writes nothing, so the caller has to save the result. The code is tried
// before the name, since a name search can hit several items.
WasfatyPrescription WasfatyService::mapWasfatyDrugsToItems(const WasfatyPrescription& prescription) const {
    DataGateway& db = context_.db();
    WasfatyPrescription out = prescription;
    out.status = "open";
    for (WasfatyDrug& drug : out.drugs) {
        // An item already chosen is kept, even if the code would now find another.
        if (drug.itemId) continue;
        const std::string code = wasfatyTrimmedText(drug.sfdaCode.value_or(""));
        // The LEFT JOIN lets an item without any drug_codes row still match by its barcode.
        // DISTINCT matters because one item may have several code rows: an item whose sfda_code
        // and gtin rows both match would otherwise return twice and be taken for two items.
        if (!code.empty())
            drug.itemId = singleItem(db,
                                     "SELECT DISTINCT i.id FROM items i LEFT JOIN drug_codes c ON c.item_id = i.id WHERE i.is_active = 1 "
                                     "AND (c.sfda_code = ? OR c.gtin = ? OR i.barcode1 = ?) LIMIT 2",
                                     {code, code, code});
        const std::string name = wasfatyTrimmedText(drug.drug);
        // Runs when the code was blank or did not lead to exactly one item. The name may stand
        // anywhere in the item's name, so "abc" finding both "abc 10" and "abc 20" gives two rows
        // and the drug stays without an item. Unlike the code search, this one is limited to stock
        // items.
        if (!drug.itemId && !name.empty())
            drug.itemId = singleItem(db,
                                     "SELECT id FROM items WHERE is_active = 1 AND item_type = 'stock' AND name LIKE ? ESCAPE '\\' "
                                     "LIMIT 2",
                                     {"%" + escapeLikeText(name) + "%"});
    }
    return out;
}

std::int64_t WasfatyService::importWasfatyPrescription(const WasfatyClient& client, std::string_view prescriptionNo,
                                                       std::string_view nationalId, std::optional<std::int64_t> userId) const {
    context_.requirePermission("clinic.wasfaty");
    const std::string number = wasfatyTrimmedText(prescriptionNo);
    const std::string id = wasfatyTrimmedText(nationalId);
    if (number.empty() || id.empty()) throw StateFailure("رقم الوصفة وهوية المريض مطلوبان");
    const auto fetched = client.fetchWasfatyPrescription(number, id);
    if (!fetched) throw StateFailure("لم توجد الوصفة " + number + " لهذه الهوية في وصفتي");
    // A prescription without drugs is refused before the save, so it cannot overwrite the drugs of
    // a row stored earlier under the same number.
    if (fetched->drugs.empty()) throw StateFailure("الوصفة " + number + " بلا أدوية قابلة للصرف");
    return saveWasfatyPrescription(mapWasfatyDrugsToItems(*fetched), userId);
}

// The row must be "open" when this is called. Its new status and dispense id are written before
// the report is sent, because confirmWasfatyDispense reads the row again and acts only on
// "unconfirmed".
void WasfatyService::completeWasfatyDispense(std::int64_t id, std::int64_t dispenseId, const WasfatyClient* client,
                                             const std::optional<std::vector<WasfatyDispenseItem>>& items) const {
    const auto row = wasfatyPrescription(id);
    if (!row) throw StateFailure("الوصفة غير موجودة");
    if (row->status != "open") throw StateFailure("الوصفة مغلقة");
    // Guarded by the status, so a second device that dispensed it meanwhile finds it closed.
    const std::int64_t changed = context_.db().execute(
        "UPDATE ext_prescriptions SET status = ?, dispense_id = ?, dispensed_at = ? WHERE id = ? AND status = 'open'",
        {client ? "unconfirmed" : "dispensed", dispenseId, context_.nowText(), id});
    if (changed != 1) throw StateFailure("الوصفة مغلقة");
    if (client) confirmWasfatyDispense(id, *client, items);
}

// If sending throws, the last UPDATE is not reached and the row keeps "unconfirmed", so the call
// can be made again. A missing row or one in another status returns without an error and without
// contacting the platform.
void WasfatyService::confirmWasfatyDispense(std::int64_t id, const WasfatyClient& client,
                                            const std::optional<std::vector<WasfatyDispenseItem>>& items) const {
    const auto row = wasfatyPrescription(id);
    if (!row || row->status != "unconfirmed") return;
    client.sendWasfatyDispense(*row, row->dispenseId.value_or(0), items ? *items : wasfatyItemsOf(*row));
    context_.db().execute("UPDATE ext_prescriptions SET status = 'dispensed' WHERE id = ? AND status = 'unconfirmed'", {id});
}

// The status test sits in the UPDATE, so cancelling a missing, dispensed or already cancelled row
// changes nothing, returns false and leaves no audit entry.
bool WasfatyService::cancelWasfatyPrescription(std::int64_t id) const {
    context_.requirePermission("clinic.pharmacy");
    const std::int64_t changed =
        context_.db().execute("UPDATE ext_prescriptions SET status = 'cancelled' WHERE id = ? AND status = 'open'", {id});
    if (changed != 1) return false;
    context_.writeAudit("cancel", "ext_prescriptions", id, "wasfaty");
    return true;
}

bool WasfatyService::wasfatyDrugMatchedByCode(const WasfatyDrug& drug) const {
    const std::string code = wasfatyTrimmedText(drug.sfdaCode.value_or(""));
    if (!drug.itemId || code.empty()) return false;
    // Counts above 1 are normal here, as the join gives one row per matching code of the item; any
    // match is enough.
    return queryInt(context_.db(),
                    "SELECT COUNT(*) FROM items i LEFT JOIN drug_codes c ON c.item_id = i.id WHERE i.id = ? "
                    "AND (c.sfda_code = ? OR c.gtin = ? OR i.barcode1 = ?)",
                    {*drug.itemId, code, code, code}) > 0;
}

// Reuses the stored id when it is made of digits and the partner still exists; otherwise a new
// partner is made and its id replaces the stored one. For example "12" with partner 12 present
// returns 12, while "12a", or "12" after that partner was deleted, leads to a new partner. Lookup,
// creation and storing share one transaction, which is why the store must sit on the same gateway.
std::int64_t WasfatyService::wasfatyPartnerId() const {
    DataGateway& db = context_.db();
    if (!settings_) throw DbException(kNoDatabaseMessage);
    return db.transaction(
        [&]() -> std::int64_t {
            // The table, not the map: another device may have made the partner since this one loaded.
            const auto stored = queryScalar(db, "SELECT v FROM settings WHERE k = ?", {kWasfatyPartnerKey});
            const std::string text = stored ? wasfatyTrimmedText(stored->toText()) : std::string();
            // Blank text is tested separately because find_first_not_of finds no wrong character
            // in it either.
            if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos &&
                queryInt(db, "SELECT COUNT(*) FROM partners WHERE id = ?", {toIntOrZero(text)}) > 0)
                return toIntOrZero(text);
            Partner partner;
            partner.code = "WASFATY";
            partner.name = "وصفتي — مطالبات الصرف";
            partner.kind = "customer";
            partner.notes = "حساب آجل لوصفات منصة وصفتي — يُسوّى عند سداد المطالبة";
            PartnerAccounts partners(&db, context_.ledgerContext());
            const std::int64_t id = partners.savePartner(partner, true);
            saveSetting(*settings_, kWasfatyPartnerKey, std::to_string(id));
            return id;
        },
        [] {});
}

void WasfatyService::saveWasfatySettings(const WasfatySettingsMap& values) const {
    context_.requirePermission(kWasfatySettingsRight);
    if (!settings_) throw DbException(kNoDatabaseMessage);
    // Keys outside this list are ignored, so a caller cannot change wasfaty.partner_id through
    // here.
    static const char* kKeys[] = {"wasfaty.endpoint",   "wasfaty.pharmacy_id",   "wasfaty.auth_header",
                                  "wasfaty.fetch_path", "wasfaty.dispense_path", "wasfaty.billing"};
    // Taken before anything is written: the comparison and the old values in the audit entries
    // both depend on it.
    const SettingsSnapshot before = settings_->snapshot();
    const WasfatySettings oldSettings(WasfatySettingsMap(before->begin(), before->end()));
    SettingsMap changed;
    for (const char* key : kKeys) {
        const auto it = values.find(key);
        if (it == values.end()) continue;
        const std::string value = wasfatyTrimmedText(it->second);
        const auto old = before->find(key);
        // Compares after trimming, so " 77 " over a stored "77" is no change. A key not stored yet
        // counts as changed even when its new value is empty.
        if (old == before->end() || old->second != value) changed[key] = value;
    }
    if (changed.empty()) return;
    DataGateway& db = context_.db();
    db.transaction([&] {
        for (const auto& [key, value] : changed)
            db.execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {key, value});
    });
    // The map follows the table, so a failed transaction that throws leaves the map with the
    // values it had.
    settings_->updateMap([&](SettingsMap& map) {
        for (const auto& [key, value] : changed) map[key] = value;
    });
    const SettingsSnapshot after = settings_->snapshot();
    const WasfatySettings newSettings(WasfatySettingsMap(after->begin(), after->end()));
    for (const auto& [key, value] : changed) {
        if (key == "wasfaty.endpoint" || key == "wasfaty.auth_header") continue;
        const auto old = before->find(key);
        context_.writeAudit("update", "settings", std::nullopt,
                            settingChangeDetails(key, old == before->end() ? std::nullopt : std::optional<std::string>(old->second),
                                                 value));
    }
    // The key header may hold what the key is made of, and the address its path: only the hosts are kept.
    if (changed.count("wasfaty.endpoint") || changed.count("wasfaty.auth_header")) {
        const std::string oldHost = oldSettings.wasfatyKeyHost();
        const std::string newHost = newSettings.wasfatyKeyHost();
        context_.writeAudit("update", "settings", std::nullopt,
                            "wasfaty.endpoint: " + (oldHost.empty() ? std::string("—") : oldHost) + " ← " +
                                (newHost.empty() ? std::string("—") : newHost));
    }
    // Comes last, so listeners run when the table, the map and the audit entries are done. A save
    // that changes nothing returns earlier and does not notify them.
    settings_->notifyListeners();
}

}  // namespace tesvar
