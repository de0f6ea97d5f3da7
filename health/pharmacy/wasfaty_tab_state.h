#pragma once
// What the «وصفتي ورصد» tab decides without widgets: which actions it offers (by the link and the user's
// rights, and per row by its status), the link's settings as the settings dialog edits them, the client a
// fetch or a confirmation goes through, and a prescription typed in by hand (its drug lines read one by one,
// each drug given the one stock item its name finds).
//
// Typing a prescription in stays open to every pharmacy user and is audited by the row's id only; the
// platform is reached only by holders of clinic.wasfaty, and the link is set by holders of clinic.setup.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "health/common/health_context.h"
#include "health/pharmacy/wasfaty_client.h"
#include "health/pharmacy/rasd_store.h"
#include "health/pharmacy/wasfaty_records.h"

namespace tesvar {

class HttpClient;
class PharmacyService;

// How the link reaches the platform: the environment the key is read from (none: the process's), the
// transport and its options (tests name their loopback fake's authority here).
struct WasfatyLinkOptions {
    std::optional<EnvironmentMap> environment = std::nullopt;
    WasfatyClientOptions client = {};
    std::shared_ptr<HttpClient> http = {};  // none: a CurlHttpClient

    WasfatySettings settingsOf(const WasfatySettingsMap& map) const;
    // The client of a linked setting (an https endpoint); none otherwise.
    std::shared_ptr<const WasfatyClient> clientFor(const WasfatySettings& settings) const;
};

struct WasfatyTabOffer {
    bool fetch = false;     // linked, and the user holds clinic.wasfaty
    bool manual = true;     // always
    bool settings = false;  // clinic.setup
};
WasfatyTabOffer wasfatyTabOffer(const HealthContext& context, const WasfatySettings& settings);

struct WasfatyRowActions {
    bool dispense = false;  // "open", and the user may dispense
    bool cancel = false;    // "open"
    bool confirm = false;   // "unconfirmed": shown
    bool confirmEnabled = false;  // ... and enabled with clinic.wasfaty
};
WasfatyRowActions wasfatyRowActions(const HealthContext& context, std::string_view status);

struct WasfatySettingField {
    const char* key;
    const char* label;
};
// The five keys of the settings dialog in their order, with their labels.
const std::vector<WasfatySettingField>& wasfatySettingFields();
inline constexpr const char* kWasfatyBillingKey = "wasfaty.billing";
// What the dialog shows for a key: the stored value when the map has the key, else the setting's default.
std::string wasfatySettingShown(const WasfatySettingsMap& map, std::string_view key);
// The five texts trimmed and the billing choice ("account" or "patient").
WasfatySettingsMap wasfatySettingsToSave(const std::vector<std::string>& texts, std::string_view billing);

struct WasfatyManualEntry {
    std::string extNo;
    std::string idNo;
    std::string patientName;
    std::string prescriber;
    std::string drugLines;  // one drug per line: "name × quantity"
};
// The prescription the entry describes: each non-blank line a drug (no code, no dose) whose item is the one
// stock item its name finds, else none; a blank patient name or prescriber is none.
WasfatyPrescription manualWasfatyPrescription(const PharmacyService& pharmacy, const WasfatyManualEntry& entry);
// Saves it for the signed-in user (clinic.pharmacy), audited "create" on ext_prescriptions by id; its id.
// Without a drug line StateFailure "أدخل دواءً واحداً على الأقل".
std::int64_t saveManualWasfatyPrescription(const HealthContext& context, const WasfatyManualEntry& entry);

class SettingsStore;

// The tab's lists: the prescriptions waiting for their confirmation, then the open ones; the track-and-trace
// events not yet exported.
struct WasfatyRasdLists {
    std::vector<WasfatyPrescription> prescriptions;
    std::vector<RasdEventRow> pending;
};

// The tab's reads and writes, worker side.
WasfatyRasdLists readWasfatyRasdLists(const HealthContext& context);
// Fetches a prescription from the platform (an unlinked setting is refused first) and returns it as stored.
WasfatyPrescription fetchWasfatyPrescription(const HealthContext& context, const WasfatySettings& settings,
                                             const std::shared_ptr<const WasfatyClient>& client, const std::string& number,
                                             const std::string& nationalId);
// Saves the link's settings through the store (none: no database).
void saveWasfatyLinkSettings(const HealthContext& context, SettingsStore* target, const WasfatySettingsMap& values);
bool cancelWasfatyDispense(const HealthContext& context, std::int64_t id);
// Reports a dispense still waiting for its confirmation to the platform (clinic.wasfaty; a prescription no
// longer waiting is refused).
void confirmWasfatyDispense(const HealthContext& context, const WasfatySettings& settings,
                            const std::shared_ptr<const WasfatyClient>& client, std::int64_t id);
// Writes the events to the workbook at the path and marks them exported; how many.
std::size_t exportPendingRasdEvents(const HealthContext& context, const std::vector<RasdEventRow>& events, const std::string& path);

}  // namespace tesvar
