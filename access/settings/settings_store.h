#pragma once
// The company settings: text pairs in the table settings, and while a company database is open the same
// pairs in memory, from which every screen and service reads. Changes go through saveSetting and
// saveSettings, which write the table and the map together and audit every changed value.
//
// The map is handed out as an immutable snapshot. A load or save builds a new map and swaps it in under the
// store's mutex, so a worker thread that holds a snapshot never sees a half-written map, and a service that
// asks the store again sees every later save. Statements run outside that mutex: a save called from inside a
// running transaction of another thread can never deadlock on the store.
//
// Three keys exist only in memory: device.code (this device's code), branch.id and branch.code (the branch
// this device works for, see resolveCurrentBranch).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class DataGateway;

using SettingsMap = std::map<std::string, std::string, std::less<>>;
using SettingsSnapshot = std::shared_ptr<const SettingsMap>;

// What the signed-in session tells the settings about the user. Sign-in fills it, sign-out empties it.
struct SettingsSession {
    std::optional<std::int64_t> userId = std::nullopt;
    // The signed-in user's own branch (administrators included).
    std::optional<std::int64_t> userBranchId = std::nullopt;
    // The branch a restricted user is bound to: set only for a user who is not an administrator and whose
    // branch is 1 or more.
    std::optional<std::int64_t> scopedBranchId = std::nullopt;
};

// Steps of loadSettings that belong to other areas (payment-method labels, the second display currency,
// moving a data-server key into the device secret store). Each runs after the map is in place.
struct SettingsLoadHooks {
    std::function<void()> reloadPaymentMethodLabels = {};  // failures ignored
    std::function<void()> refreshDisplayCurrency = {};     // failures ignored
    std::function<void()> moveServerKeyToSecretStore = {};  // failures reach the caller of loadSettings
};

class SettingsStore {
public:
    using ListenerId = std::uint64_t;

    SettingsStore();
    explicit SettingsStore(std::shared_ptr<DataGateway> gateway, std::string deviceCode = {});
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The open company database; none while no company is open.
    std::shared_ptr<DataGateway> gateway() const;
    void setGateway(std::shared_ptr<DataGateway> gateway);

    // This device's normalised code; empty when not known.
    std::string deviceCode() const;
    void setDeviceCode(std::string code);

    // The year of the open connection profile; 0 when the profile has none.
    int profileYear() const;
    void setProfileYear(int year);

    SettingsSession session() const;
    void setSession(SettingsSession session);

    // The current settings. Never null.
    SettingsSnapshot snapshot() const;
    // Replaces the whole map (closing a company empties it this way). Does not notify.
    void replaceMap(SettingsMap map);
    // Applies a change to a copy of the current map and swaps the copy in, as one step.
    void updateMap(const std::function<void(SettingsMap&)>& change);

    void setLoadHooks(SettingsLoadHooks hooks);
    SettingsLoadHooks loadHooks() const;

    // Listeners are called on the thread that saved, after the change is in place, outside every lock.
    ListenerId addListener(std::function<void()> listener);
    void removeListener(ListenerId id);
    void notifyListeners() const;

private:
    mutable std::mutex mutex_;  // guards every field below
    std::shared_ptr<DataGateway> gateway_;
    std::string deviceCode_;
    int profileYear_ = 0;
    SettingsSession session_;
    SettingsSnapshot map_;
    SettingsLoadHooks hooks_;
    ListenerId nextListener_ = 1;
    std::vector<std::pair<ListenerId, std::shared_ptr<const std::function<void()>>>> listeners_;
};

// ---- Readers: synchronous, in memory only, never fail. ----

// The stored text when the key is present (also when it is the empty text); else the default.
std::string getSetting(const SettingsMap& settings, std::string_view key, std::string_view fallback = {});
std::string getSetting(const SettingsStore& store, std::string_view key, std::string_view fallback = {});
// The default when the key is absent; else yes exactly when the value is "1" or, lower-cased, "true"
// (no trimming: " 1" is no).
bool getFlagSetting(const SettingsMap& settings, std::string_view key, bool fallback = false);
bool getFlagSetting(const SettingsStore& store, std::string_view key, bool fallback = false);
// The value read as a decimal number; the default when absent or not a number.
double getSettingNumber(const SettingsMap& settings, std::string_view key, double fallback);
double getSettingNumber(const SettingsStore& store, std::string_view key, double fallback);
// The stored text when present and not empty; else the fallback.
std::string settingOr(const SettingsMap& settings, std::string_view key, std::string_view fallback = {});
std::string settingOr(const SettingsStore& store, std::string_view key, std::string_view fallback = {});
// The value as text; the empty text when absent.
std::string readSettingText(const SettingsMap& settings, std::string_view key);
// branch.id as an integer; none when absent, not an integer, or below 1.
std::optional<std::int64_t> currentBranchId(const SettingsMap& settings);
std::optional<std::int64_t> currentBranchId(const SettingsStore& store);
// company.name, "منشأتي" when the key is absent (a stored empty name stays empty).
std::string companyName(const SettingsMap& settings);
std::string companyName(const SettingsStore& store);
// The year of company.fiscal_start when it reads as a date; else the profile's year when not 0; else none.
std::optional<int> currentFiscalYear(const SettingsStore& store);

// The media key of the company logo: "company.logo:" followed by the last path component of the reference,
// so two references that end in the same file name give the same key.
std::string companyLogoMediaKey(std::string_view logoReference);

// The per-device key of this device's working branch: "branch.current@" followed by the device code.
std::string deviceBranchKey(std::string_view deviceCode);

// ---- Writers. Without a gateway each throws DbException(kNoDatabaseMessage) and changes nothing. ----

// Replaces the map with the table (NULL values as the empty text), adds device.code when known, resolves
// the working branch, sets the sound switch from system.sound, then runs the load hooks. Does not notify:
// the caller switches the stage or notifies.
void loadSettings(SettingsStore& store);
// Writes one setting to the table and the map, audits it when the value changed, notifies.
void saveSetting(SettingsStore& store, std::string_view key, std::string_view value);
// Writes every entry as one batch, merges them into the map, audits each changed value, notifies. A failed
// batch leaves the table and the map as they were.
void saveSettings(SettingsStore& store, const SettingsMap& values);
// Recomputes branch.id and branch.code in the map from the active branches. Never throws; does not notify.
void resolveCurrentBranch(SettingsStore& store) noexcept;
// Records this device's branch choice (none: no choice), recomputes the working branch, notifies.
void setDeviceBranch(SettingsStore& store, std::optional<std::int64_t> branchId);

// The audit details of one settings change: key, ": ", the previous value or "—", " ← ", the new value.
// Both values are replaced by "(قيمة محمية)" for a secret key and whenever either value is sealed by the
// settings vault.
std::string settingChangeDetails(std::string_view key, const std::optional<std::string>& previous,
                                 std::string_view value);

// Keys that hold credentials: the named credential keys, keys ending in "_secret", ".secret", "_token" or
// ".token", and keys containing "password" or "api_key". The word "key" alone is no sign: the shortcut
// settings (key.*, pos.key_*, acc.key_balance) and the terminal's field names (terminal.key_*) are not secrets.
bool isSecretSettingKey(std::string_view key);

// The process-wide sound switch read by the success and error sounds; on unless system.sound is "0".
bool soundEnabled();
void setSoundEnabled(bool enabled);

}  // namespace tesvar
