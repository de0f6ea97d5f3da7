#include "trade/bnpl/bnpl_settings.h"

#include <set>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/files/preferences.h"
#include "core/format/numbers.h"
#include "core/format/utf8.h"
#include "core/secrets/secret_store.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {

namespace {

constexpr const char* kDemoPreference = "bnpl.demo";

std::string text(const BnplTextMap& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::string() : found->second;
}

std::string marks(std::size_t n) {
    std::string m;
    for (std::size_t i = 0; i < n; ++i) m += i ? ", ?" : "?";
    return m;
}

}  // namespace

std::vector<BnplExclusion> listBnplExclusions(DataGateway& gateway) {
    const Rows rows = gateway.query(
        "SELECT e.kind, e.ref_id, COALESCE(i.name, g.name, s.name) AS name FROM bnpl_excluded e "
        "LEFT JOIN items i ON e.kind = 'item' AND i.id = e.ref_id "
        "LEFT JOIN item_groups g ON e.kind = 'group' AND g.id = e.ref_id "
        "LEFT JOIN service_catalog s ON e.kind = 'service' AND s.id = e.ref_id ORDER BY e.kind, name");
    std::vector<BnplExclusion> list;
    for (const auto& row : rows) {
        BnplExclusion e;
        e.kind = row.text("kind");
        e.refId = row.integer("ref_id");
        const auto name = row.optionalText("name");
        e.name = name ? *name : "#" + std::to_string(e.refId);
        list.push_back(std::move(e));
    }
    return list;
}

void setBnplExcluded(DataGateway& gateway, const std::string& kind, std::int64_t refId, bool excluded) {
    if (kind != "item" && kind != "group" && kind != "service") return;
    if (excluded)
        gateway.execute("INSERT OR IGNORE INTO bnpl_excluded (kind, ref_id) VALUES (?, ?)", {kind, refId});
    else
        gateway.execute("DELETE FROM bnpl_excluded WHERE kind = ? AND ref_id = ?", {kind, refId});
}

std::string bnplExclusionKindLabel(const std::string& kind) {
    if (kind == "item") return "صنف";
    if (kind == "group") return "مجموعة أصناف";
    if (kind == "service") return "خدمة طبية";
    return kind;
}

std::vector<std::string> bnplExcludedServiceNames(DataGateway& gateway, const std::vector<std::int64_t>& serviceIds) {
    const std::set<std::int64_t> distinct(serviceIds.begin(), serviceIds.end());
    if (distinct.empty()) return {};
    Args args;
    for (const auto id : distinct) args.emplace_back(id);
    const Rows rows = gateway.query("SELECT s.name FROM service_catalog s JOIN bnpl_excluded e ON e.kind = 'service' "
                                    "AND e.ref_id = s.id WHERE s.id IN (" +
                                        marks(distinct.size()) + ") ORDER BY s.name",
                                    args);
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.text("name"));
    return names;
}

std::vector<std::int64_t> bnplExcludedServiceIds(DataGateway& gateway) {
    std::vector<std::int64_t> ids;
    for (const auto& row : gateway.query("SELECT ref_id FROM bnpl_excluded WHERE kind = 'service' ORDER BY ref_id"))
        ids.push_back(row.integer("ref_id"));
    return ids;
}

std::vector<BnplExclusionCandidate> findBnplExclusionCandidates(DataGateway& gateway, const std::string& kind,
                                                                const std::string& typed) {
    const std::string pattern = "%" + typed + "%";
    Rows rows;
    if (kind == "item")
        rows = gateway.query("SELECT id, name, code AS sub FROM items WHERE is_active = 1 AND (name LIKE ? OR code LIKE ?)"
                             " ORDER BY name LIMIT 100",
                             {pattern, pattern});
    else if (kind == "group")
        rows = gateway.query(
            "SELECT id, name, NULL AS sub FROM item_groups WHERE 1 = 1 AND (name LIKE ?) ORDER BY name LIMIT 100", {pattern});
    else if (kind == "service")
        rows = gateway.query("SELECT id, name, code AS sub FROM service_catalog WHERE 1 = 1 AND (name LIKE ? OR code LIKE ?)"
                             " ORDER BY name LIMIT 100",
                             {pattern, pattern});
    std::vector<BnplExclusionCandidate> list;
    for (const auto& row : rows) list.push_back({row.integer("id"), row.text("name"), row.text("sub")});
    return list;
}

std::string bnplExclusionPickerTitle(const std::string& kind) {
    if (kind == "item") return "استثناء صنف من التقسيط";
    if (kind == "group") return "استثناء مجموعة أصناف من التقسيط";
    return "استثناء خدمة طبية من التقسيط";
}

std::int64_t pendingRasdEventCount(DataGateway& gateway) {
    return queryInt(gateway, "SELECT COUNT(*) FROM rasd_events WHERE status = 'pending'");
}

std::vector<BnplProviderLine> bnplProviderLines(const BnplTextMap& settings, const BnplTextMap& credentials) {
    const bool demo = isBnplDemo(settings);
    std::vector<BnplProviderLine> lines;
    for (const auto& [key, label] : bnplProviders()) {
        BnplProviderLine line;
        line.key = key;
        line.title = label;
        line.enabled = text(settings, key + ".enabled") == "1";
        BnplConfig config{settings, credentials};
        const bool secretSet = !config.secret(key == "tabby" ? kTabbySecretName : kTamaraSecretName).empty();
        if (!line.enabled) {
            line.subtitle = "غير مفعّل";
            line.tone = BnplLineTone::off;
        } else if (demo) {
            line.subtitle = "مفعّل — وضع التجربة (بلا مال حقيقي)";
            line.tone = BnplLineTone::ready;
        } else if (secretSet) {
            line.subtitle = "مفعّل ومربوط";
            line.tone = BnplLineTone::ready;
        } else {
            line.subtitle = "مفعّل — المفتاح غير مضبوط على هذا الجهاز";
            line.tone = BnplLineTone::missingSecret;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

bool deviceBnplDemo() { return devicePreferences().text(kDemoPreference).value_or("") == "1"; }

void setDeviceBnplDemo(bool on) { devicePreferences().setText(kDemoPreference, on ? "1" : "0"); }

BnplTextMap bnplSettingsForDevice(const BnplTextMap& companySettings) {
    BnplTextMap settings = companySettings;
    settings[kDemoPreference] = deviceBnplDemo() ? "1" : "0";
    return settings;
}

std::string bnplSecretStoreKey(const std::string& name) { return "bnpl." + name; }

void storeBnplSecret(const std::string& name, const std::string& value) {
    const std::string secret(utf8::trim(value));
    if (secret.empty()) return;
    deviceSecretStore().writeSecret(bnplSecretStoreKey(name), secret);
    try {
        devicePreferences().remove("secret." + name);
    } catch (...) {
        // The store holds the new secret; an old preference left behind is moved at the next load.
    }
}

BnplSetupValues bnplSetupFrom(const BnplTextMap& settings, bool demo, const BnplTextMap& credentials) {
    BnplSetupValues v;
    for (const char* key : kBnplSetupKeys) v.fields[key] = text(settings, key);
    v.tabbyOn = text(settings, "tabby.enabled") == "1";
    v.tamaraOn = text(settings, "tamara.enabled") == "1";
    v.region = text(settings, "tabby.region") == "ae" ? "ae" : "sa";
    v.sandbox = text(settings, "tamara.sandbox") != "0";
    v.demo = demo;
    v.buyerDetails = text(settings, kBnplBuyerDetailsKey) == "1";
    BnplConfig config{settings, credentials};
    v.tabbySecretSet = !config.secret(kTabbySecretName).empty();
    v.tamaraSecretSet = !config.secret(kTamaraSecretName).empty();
    return v;
}

BnplTextMap bnplSetupSettings(const BnplSetupValues& v) {
    BnplTextMap out;
    for (const char* key : kBnplSetupKeys) out[key] = std::string(utf8::trim(text(v.fields, key)));
    out["tabby.enabled"] = v.tabbyOn ? "1" : "0";
    out["tabby.region"] = v.region == "ae" ? "ae" : "sa";
    out["tamara.enabled"] = v.tamaraOn ? "1" : "0";
    out["tamara.sandbox"] = v.sandbox ? "1" : "0";
    out[kBnplBuyerDetailsKey] = v.buyerDetails ? "1" : "0";
    return out;
}

void saveBnplSetup(SettingsStore& store, const BnplSetupValues& values, bool mayEdit,
                   const std::function<void()>& reloadSecrets) {
    if (!mayEdit) throw ValidationError(kBnplSetupNotAllowed);
    if (!store.gateway()) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    const BnplTextMap settings = bnplSetupSettings(values);
    saveSettings(store, SettingsMap(settings.begin(), settings.end()));
    const bool wasDemo = deviceBnplDemo();
    if (wasDemo != values.demo) {
        setDeviceBnplDemo(values.demo);
        writeAuditLogForState(store, values.demo ? "bnpl_demo_on" : "bnpl_demo_off",
                              AuditFields{.entity = std::string("settings"), .details = store.deviceCode()});
    }
    bool stored = false;
    if (!utf8::trim(values.tabbySecret).empty()) {
        storeBnplSecret(kTabbySecretName, values.tabbySecret);
        stored = true;
    }
    if (!utf8::trim(values.tamaraSecret).empty()) {
        storeBnplSecret(kTamaraSecretName, values.tamaraSecret);
        stored = true;
    }
    if (stored && reloadSecrets) reloadSecrets();
}

std::string tabbyApiHost(bool uae) { return uae ? "api.tabby.ai" : "api.tabby.sa"; }

}  // namespace tesvar
