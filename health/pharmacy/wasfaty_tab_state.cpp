/*
 * Turns the link's settings, the user's rights and a row's status into what the tab can do, and
 * carries out its reads and writes. The functions hold no state of their own: each builds the
 * services it needs from the given context. Hand-typed and fetched prescriptions both end in the
 * same save in WasfatyService. Calls that reach the platform take a client made beforehand by
 * clientFor, which is null when the settings are not linked.
 */
#include "health/pharmacy/wasfaty_tab_state.h"

#include <filesystem>

#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/format/utf8.h"
#include "core/net/http_client.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/pharmacy_lists.h"
#include "health/pharmacy/pharmacy_service.h"
#include "health/pharmacy/rasd_export.h"
#include "health/pharmacy/wasfaty_service.h"

namespace tesvar {

WasfatySettings WasfatyLinkOptions::settingsOf(const WasfatySettingsMap& map) const { return WasfatySettings(map, environment); }

std::shared_ptr<const WasfatyClient> WasfatyLinkOptions::clientFor(const WasfatySettings& settings) const {
    if (!settings.isWasfatyLinked()) return nullptr;
    // Without a given transport each call makes a new CurlHttpClient; a given one is shared by the
    // clients built from it.
    return std::make_shared<const WasfatyClient>(settings, http ? http : std::make_shared<CurlHttpClient>(), client);
}

WasfatyTabOffer wasfatyTabOffer(const HealthContext& context, const WasfatySettings& settings) {
    WasfatyTabOffer offer;
    offer.fetch = settings.isWasfatyLinked() && context.allowed(kPharmacyWasfatyRight);
    offer.settings = context.allowed("clinic.setup");
    return offer;
}

// Statuses other than these two, such as "dispensed" or "cancelled", get no action at all. Cancel
// is offered without a look at the rights, as cancelWasfatyPrescription checks them itself.
WasfatyRowActions wasfatyRowActions(const HealthContext& context, std::string_view status) {
    WasfatyRowActions actions;
    if (status == "open") {
        actions.dispense = context.allowed(kPharmacyDispenseRight);
        actions.cancel = true;
    } else if (status == "unconfirmed") {
        actions.confirm = true;
        actions.confirmEnabled = context.allowed(kPharmacyWasfatyRight);
    }
    return actions;
}

const std::vector<WasfatySettingField>& wasfatySettingFields() {
    // The order is part of the contract: wasfatySettingsToSave pairs the dialog's texts with these
    // keys by position.
    static const std::vector<WasfatySettingField> fields = {
        {"wasfaty.endpoint", "عنوان واجهة وصفتي (أو الوسيط المعتمد)"},
        {"wasfaty.pharmacy_id", "رقم الصيدلية في وصفتي"},
        {"wasfaty.auth_header", "ترويسة المفتاح (مثل Authorization: Bearer {key})"},
        {"wasfaty.fetch_path", "مسار جلب الوصفة — {rx} {id} {pharmacy}"},
        {"wasfaty.dispense_path", "مسار تأكيد الصرف — {rx} {id} {pharmacy}"},
    };
    return fields;
}

// A key stored as empty text is shown empty, although WasfatySettings reads the default for an
// empty path or header. The default appears here only when the key is absent.
std::string wasfatySettingShown(const WasfatySettingsMap& map, std::string_view key) {
    if (const auto it = map.find(key); it != map.end()) return it->second;
    return WasfatySettings().wasfatySetting(key);
}

WasfatySettingsMap wasfatySettingsToSave(const std::vector<std::string>& texts, std::string_view billing) {
    WasfatySettingsMap out;
    const auto& fields = wasfatySettingFields();
    for (std::size_t i = 0; i < fields.size(); ++i)
        out[fields[i].key] = i < texts.size() ? std::string(utf8::trim(texts[i])) : std::string();
    // Anything but exactly "patient" becomes "account", the same rule by which the setting is
    // read.
    out[kWasfatyBillingKey] = billing == "patient" ? "patient" : "account";
    return out;
}

// Builds the prescription without saving it or checking that number and national id are filled;
// the save does that.
WasfatyPrescription manualWasfatyPrescription(const PharmacyService& pharmacy, const WasfatyManualEntry& entry) {
    WasfatyPrescription p;
    p.extNo = std::string(utf8::trim(entry.extNo));
    p.idNo = std::string(utf8::trim(entry.idNo));
    const std::string name(utf8::trim(entry.patientName));
    const std::string prescriber(utf8::trim(entry.prescriber));
    if (!name.empty()) p.patientName = name;
    if (!prescriber.empty()) p.prescriber = prescriber;
    std::string_view rest = entry.drugLines;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Steps past the line break. "a\nb" gives "a", then "b"; at the last line no break is
        // found, so the rest becomes empty and the loop ends. A break at the very end adds no
        // further line.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto read = parseWasfatyDrugLine(line);
        // A line that does not parse is skipped without an error, so the entry may yield fewer
        // drugs than it has lines, or none.
        if (!read) continue;
        WasfatyDrug drug;
        drug.drug = read->first;
        drug.qty = read->second;
        const std::vector<StockDrug> found = pharmacy.searchStockDrugs(drug.drug);
        // With no match or several, the item stays empty and the drug is still kept under its
        // typed name.
        if (found.size() == 1) drug.itemId = found.front().id;
        p.drugs.push_back(std::move(drug));
    }
    return p;
}

// The right is checked before the stock search and the save. No settings store is passed to the
// service, as saving a prescription does not use one.
std::int64_t saveManualWasfatyPrescription(const HealthContext& context, const WasfatyManualEntry& entry) {
    context.requirePermission(kPharmacyDispenseRight);
    const WasfatyPrescription p = manualWasfatyPrescription(PharmacyService(context), entry);
    // Also catches an entry whose lines were all skipped. It runs before the save, which would
    // otherwise accept an empty list and could replace the drugs of an open row with the same
    // number.
    if (p.drugs.empty()) throw StateFailure("أدخل دواءً واحداً على الأقل");
    const std::int64_t id = WasfatyService(context).saveWasfatyPrescription(p, context.userId);
    context.writeAudit("create", "ext_prescriptions", id, "wasfaty manual");
    return id;
}

WasfatyRasdLists readWasfatyRasdLists(const HealthContext& context) {
    WasfatyRasdLists out;
    WasfatyService wasfaty(context);
    // Two separate queries keep the waiting rows ahead of the open ones, newest first within each
    // group. Each has its own limit of 500, so up to 1000 prescriptions can come back.
    out.prescriptions = wasfaty.listWasfatyPrescriptions("unconfirmed");
    for (auto& p : wasfaty.listWasfatyPrescriptions("open")) out.prescriptions.push_back(std::move(p));
    out.pending = RasdStore(context).listPendingRasdEvents();
    return out;
}

WasfatyPrescription fetchWasfatyPrescription(const HealthContext& context, const WasfatySettings& settings,
                                             const std::shared_ptr<const WasfatyClient>& client, const std::string& number,
                                             const std::string& nationalId) {
    if (!client) settings.requireWasfatyConfigured();
    const WasfatyService wasfaty(context);
    const std::int64_t id = wasfaty.importWasfatyPrescription(*client, number, nationalId, context.userId);
    // The import returns just the row id, so the row is read again to give the caller the trimmed
    // number and the items found by the mapping.
    const auto stored = wasfaty.wasfatyPrescription(id);
    if (!stored) throw StateFailure("الوصفة غير موجودة");
    return *stored;
}

void saveWasfatyLinkSettings(const HealthContext& context, SettingsStore* target, const WasfatySettingsMap& values) {
    if (!target) throw DbException(kNoDatabaseMessage);
    WasfatyService(context, target).saveWasfatySettings(values);
}

// Despite the name it cancels an open prescription, not a dispense; false means the row was not
// open.
bool cancelWasfatyDispense(const HealthContext& context, std::int64_t id) { return WasfatyService(context).cancelWasfatyPrescription(id); }

void confirmWasfatyDispense(const HealthContext& context, const WasfatySettings& settings,
                            const std::shared_ptr<const WasfatyClient>& client, std::int64_t id) {
    context.requirePermission(kPharmacyWasfatyRight);
    if (!client) settings.requireWasfatyConfigured();
    const auto row = WasfatyService(context).wasfatyPrescription(id);
    // The service's own confirm passes over such a row in silence; checking here tells the user
    // that there is nothing left to confirm.
    if (!row || row->status != "unconfirmed") throw StateFailure("الوصفة ليست بانتظار التأكيد");
    PharmacyPosting(context).confirmWasfatyReport(id, *client);
}

std::size_t exportPendingRasdEvents(const HealthContext& context, const std::vector<RasdEventRow>& events, const std::string& path) {
    return exportRasdEvents(RasdStore(context), events, std::filesystem::path(path));
}

}  // namespace tesvar
