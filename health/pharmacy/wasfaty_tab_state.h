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

}  // namespace tesvar
