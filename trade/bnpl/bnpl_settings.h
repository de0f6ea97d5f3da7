#pragma once
// What a company sets up before Tabby and Tamara are offered: the providers' settings, this device's demo
// switch, the provider secrets (device secret store only, never the company file, never shown) and the
// items, item groups and medical services that are never paid by instalments.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "trade/bnpl/bnpl_client.h"

namespace tesvar {

class DataGateway;
class SettingsStore;

// ---- Exclusions (bnpl_excluded) ----

struct BnplExclusion {
    std::int64_t refId = 0;
    std::string kind;  // "item", "group" or "service"
    std::string name;  // "#" + id when what it names no longer exists
};

// Groups first, then items, then services, each by name.
std::vector<BnplExclusion> listBnplExclusions(DataGateway& gateway);
// Adding twice leaves one row; removing what is not listed changes nothing.
void setBnplExcluded(DataGateway& gateway, const std::string& kind, std::int64_t refId, bool excluded);
// «صنف», «مجموعة أصناف», «خدمة طبية»; an unknown kind as its code.
std::string bnplExclusionKindLabel(const std::string& kind);
// The names of the excluded services among the given ids, and the ids of every excluded service.
std::vector<std::string> bnplExcludedServiceNames(DataGateway& gateway, const std::vector<std::int64_t>& serviceIds);
std::vector<std::int64_t> bnplExcludedServiceIds(DataGateway& gateway);

struct BnplExclusionCandidate {
    std::int64_t id = 0;
    std::string name;
    std::string sub;
};
// The picker's rows for a kind: at most 100, by name, the search text matched anywhere.
std::vector<BnplExclusionCandidate> findBnplExclusionCandidates(DataGateway& gateway, const std::string& kind,
                                                                const std::string& text);
std::string bnplExclusionPickerTitle(const std::string& kind);

// Drug track-and-trace events waiting for upload.
std::int64_t pendingRasdEventCount(DataGateway& gateway);

// ---- The provider lines of the settings screen ----

enum class BnplLineTone { ready, missingSecret, off };
struct BnplProviderLine {
    std::string key;
    std::string title;
    std::string subtitle;
    bool enabled = false;
    BnplLineTone tone = BnplLineTone::off;
};
std::vector<BnplProviderLine> bnplProviderLines(const BnplTextMap& settings, const BnplTextMap& credentials);

// ---- Demo mode: this device's own switch ----

// Demo mode belongs to the device, not to the company: a company-wide switch would let every device book
// simulated approvals. Read from the device preferences; the company setting of the same name is ignored.
bool deviceBnplDemo();
void setDeviceBnplDemo(bool on);
// The company settings with this device's demo switch laid over them: what every client is made from.
BnplTextMap bnplSettingsForDevice(const BnplTextMap& companySettings);

// ---- Secrets ----

// Writes the trimmed secret to the device secret store under "bnpl." + name and removes the old
// preference "secret." + name. The caller then reloads the stored secrets.
void storeBnplSecret(const std::string& name, const std::string& value);
std::string bnplSecretStoreKey(const std::string& name);

// ---- The set-up dialog's values ----

inline constexpr const char* kBnplSetupKeys[] = {"tabby.enabled",  "tabby.region",     "tabby.merchant_code",
                                                 "tabby.terminal", "tabby.email",      "tamara.enabled",
                                                 "tamara.sandbox", "tamara.country",   "tamara.store_code",
                                                 "tamara.device_id", "tamara.instalments"};
inline constexpr const char* kBnplBuyerDetailsKey = "bnpl.buyer_details";

struct BnplSetupValues {
    BnplTextMap fields;  // every key of kBnplSetupKeys, as typed
    bool tabbyOn = false;
    bool tamaraOn = false;
    std::string region = "sa";
    bool sandbox = true;
    bool demo = false;
    bool buyerDetails = false;
    bool tabbySecretSet = false;
    bool tamaraSecretSet = false;
    std::string tabbySecret;   // typed for this device; empty keeps the stored one
    std::string tamaraSecret;
};
BnplSetupValues bnplSetupFrom(const BnplTextMap& settings, bool demo, const BnplTextMap& credentials);
// The settings to save: every field trimmed, with the switches laid over them. The demo switch is not
// among them (it is this device's).
BnplTextMap bnplSetupSettings(const BnplSetupValues& values);

inline constexpr const char* kBnplSetupNotAllowed = "لا تملك صلاحية إعداد الدفع بالتقسيط";
// Saves the set-up: the right is tested here, the settings in one batch (audited per changed key), the
// device's demo switch (audited when it changes), then each typed secret into the device secret store.
// `reloadSecrets` runs after a secret was stored.
void saveBnplSetup(SettingsStore& store, const BnplSetupValues& values, bool mayEdit,
                   const std::function<void()>& reloadSecrets);

// The two API hosts Tabby's region choice names.
std::string tabbyApiHost(bool uae);

}  // namespace tesvar
