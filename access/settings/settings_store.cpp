/*
 * Keeps the settings table in memory as a map that is replaced whole and never edited in place, so
 * a reader holding a snapshot sees steady values without a lock. The map starts empty and
 * loadSettings fills it; until then the readers give their fallbacks. A save writes the database
 * first, then the map, then the audit log, and listeners are told last, so a failed write leaves
 * the map as it was. The working branch is worked out again from the active branches on a load or
 * a branch change. One mutex guards the store's fields, while queries, load hooks and listeners
 * run outside it.
 */
#include "access/settings/settings_store.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <utility>

#include "access/audit/audit_log.h"
#include "core/log/program_log.h"
#include "core/dates/dates.h"
#include "database/gateway/data_gateway.h"
#include "core/errors/errors.h"
#include "core/secrets/settings_vault.h"

namespace tesvar {

namespace {

// OR REPLACE overwrites a row only on a uniqueness conflict, so this statement relies on k being
// unique in the table.
constexpr const char* kUpsertSetting = "INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)";
constexpr const char* kDefaultCompanyName = "منشأتي";
// Shown in the audit log in place of a secret's value.
constexpr const char* kProtectedValue = "(قيمة محمية)";

// One flag for the whole process, on until a load says otherwise. It is atomic because it is read
// without the store's mutex.
std::atomic<bool> gSoundEnabled{true};

// Strips ASCII blanks only; a no-break space stays and makes the number parsers refuse the text.
// The result is a view into the caller's text, so it must not outlive it.
std::string_view trimAscii(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal number written out in full ("15", "-0.5", "+2", "1e3", blanks around allowed); none otherwise.
std::optional<double> parseDecimal(std::string_view text) {
    text = trimAscii(text);
    // std::from_chars refuses a leading plus sign, so one is dropped first; "++2" still has one
    // left and gives none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text left over after the number refuses the whole value: "12abc" stops at "a" and gives none
    // rather than 12. The finite check is needed because from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Whole numbers only, by the same rules as parseDecimal: " +7 " gives 7, while "7.0", the empty
// text and a value beyond 64 bits give none.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trimAscii(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool endsWith(std::string_view text, std::string_view tail) {
    // The length is compared first because the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Hands back a shared pointer, so the gateway stays alive for the caller's whole operation even if
// setGateway swaps it meanwhile.
std::shared_ptr<DataGateway> requireGateway(const SettingsStore& store) {
    auto gateway = store.gateway();
    if (!gateway) throw DbException(kNoDatabaseMessage);
    return gateway;
}

// Removes branch.id and branch.code from the map and puts back the working branch, when one is found.
void applyCurrentBranch(SettingsMap& map, DataGateway* gateway, const SettingsSession& session,
                        const std::string& deviceCode) noexcept {
    // Both keys go first, so every early return below leaves the map with no working branch
    // instead of an old one.
    map.erase("branch.id");
    map.erase("branch.code");
    if (!gateway) return;
    try {
        const Rows rows = gateway->query("SELECT id, code, name FROM branches WHERE is_active = 1 ORDER BY code");
        if (rows.empty()) return;
        // Gives a pointer into rows, valid only while rows lives. An id that is absent or not
        // among the active branches gives null, which lets the next candidate be tried.
        const auto activeRow = [&](std::optional<std::int64_t> id) -> const Row* {
            if (!id) return nullptr;
            for (const Row& row : rows) {
                if (valueToIntOrZero(row["id"]) == *id) return &row;
            }
            return nullptr;
        };
        std::optional<std::int64_t> deviceChoice;
        if (auto it = map.find(deviceBranchKey(deviceCode)); it != map.end()) deviceChoice = parseInteger(it->second);

        // The first active candidate wins: the session's scoped branch, this device's stored
        // choice, the user's branch, then the sole active branch. With active branches 1 and 2, no
        // scoped branch, a device choice of 3 and a user branch of 2, the choice 3 is passed over
        // and 2 is taken. With several active branches and no match, none is set.
        const Row* chosen = activeRow(session.scopedBranchId);
        if (!chosen) chosen = activeRow(deviceChoice);
        if (!chosen) chosen = activeRow(session.userBranchId);
        if (!chosen && rows.size() == 1) chosen = &rows.front();
        if (!chosen) return;
        map["branch.id"] = std::to_string(valueToIntOrZero((*chosen)["id"]));
        map["branch.code"] = (*chosen)["code"].toText();
    } catch (...) {
        // No readable branch list: the device works for no branch.
        map.erase("branch.id");
        map.erase("branch.code");
    }
}

// Writes one setting without notifying; returns once table, map and audit are done.
void writeOneSetting(SettingsStore& store, std::string_view key, std::string_view value) {
    // The old value must be taken before the map changes, since the audit row needs both sides.
    const SettingsSnapshot before = store.snapshot();
    std::optional<std::string> previous;
    if (auto it = before->find(key); it != before->end()) previous = it->second;
    auto gateway = requireGateway(store);
    // Runs before the map update, so if it throws, the map and the audit log stay untouched.
    gateway->execute(kUpsertSetting, {key, value});
    store.updateMap([&](SettingsMap& map) { map.insert_or_assign(std::string(key), std::string(value)); });
    // Saving the value already held still writes the table but adds no audit row. A key not held
    // before counts as changed, even when the new value is empty.
    if (previous != value) {
        writeAuditLog("settings", {.entity = "settings", .details = settingChangeDetails(key, previous, value)});
    }
}

}  // namespace

// ---- SettingsStore ----

SettingsStore::SettingsStore() : map_(std::make_shared<const SettingsMap>()) {}

SettingsStore::SettingsStore(std::shared_ptr<DataGateway> gateway, std::string deviceCode)
    : gateway_(std::move(gateway)), deviceCode_(std::move(deviceCode)), map_(std::make_shared<const SettingsMap>()) {}

std::shared_ptr<DataGateway> SettingsStore::gateway() const {
    std::lock_guard lock(mutex_);
    return gateway_;
}

// Swaps the connection only; the map keeps its present values until loadSettings reads the new
// database.
void SettingsStore::setGateway(std::shared_ptr<DataGateway> gateway) {
    std::lock_guard lock(mutex_);
    gateway_ = std::move(gateway);
}

std::string SettingsStore::deviceCode() const {
    std::lock_guard lock(mutex_);
    return deviceCode_;
}

void SettingsStore::setDeviceCode(std::string code) {
    std::lock_guard lock(mutex_);
    deviceCode_ = std::move(code);
}

int SettingsStore::profileYear() const {
    std::lock_guard lock(mutex_);
    return profileYear_;
}

void SettingsStore::setProfileYear(int year) {
    std::lock_guard lock(mutex_);
    profileYear_ = year;
}

SettingsSession SettingsStore::session() const {
    std::lock_guard lock(mutex_);
    return session_;
}

// Does not move the working branch by itself: resolveCurrentBranch or loadSettings must run
// afterwards for the new session to count.
void SettingsStore::setSession(SettingsSession session) {
    std::lock_guard lock(mutex_);
    session_ = session;
}

// Copies a pointer, not the map. Later updates put a new map in the store, so the one returned
// here never changes.
SettingsSnapshot SettingsStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return map_;
}

void SettingsStore::replaceMap(SettingsMap map) {
    auto fresh = std::make_shared<const SettingsMap>(std::move(map));
    std::lock_guard lock(mutex_);
    map_ = std::move(fresh);
}

// The change runs with the mutex held, so it should touch only the map it is given and not call
// back into the store. If it throws, the old map stays in place, because the swap comes last.
void SettingsStore::updateMap(const std::function<void(SettingsMap&)>& change) {
    // The copy is made under the lock so two concurrent updates never lose one another's keys.
    std::lock_guard lock(mutex_);
    auto copy = std::make_shared<SettingsMap>(*map_);
    change(*copy);
    map_ = std::move(copy);
}

void SettingsStore::setLoadHooks(SettingsLoadHooks hooks) {
    std::lock_guard lock(mutex_);
    hooks_ = std::move(hooks);
}

SettingsLoadHooks SettingsStore::loadHooks() const {
    std::lock_guard lock(mutex_);
    return hooks_;
}

SettingsStore::ListenerId SettingsStore::addListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    const ListenerId id = nextListener_++;
    // Held by shared pointer so that notifyListeners can copy the list cheaply and a listener that
    // removes itself stays alive until its call ends.
    listeners_.emplace_back(id, std::make_shared<const std::function<void()>>(std::move(listener)));
    return id;
}

void SettingsStore::removeListener(ListenerId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

// Calls the listeners after releasing the mutex, so they may read the store or add and remove
// listeners. One removed after the list was copied can still be called once in this round.
void SettingsStore::notifyListeners() const {
    std::vector<std::shared_ptr<const std::function<void()>>> toCall;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, listener] : listeners_) toCall.push_back(listener);
    }
    for (const auto& listener : toCall) {
        if (*listener) (*listener)();
    }
}

// ---- Readers ----

std::string getSetting(const SettingsMap& settings, std::string_view key, std::string_view fallback) {
    // A key stored with an empty value gives the empty text, not the fallback; settingOr is the
    // reader that treats empty as absent.
    if (auto it = settings.find(key); it != settings.end()) return it->second;
    return std::string(fallback);
}

std::string getSetting(const SettingsStore& store, std::string_view key, std::string_view fallback) {
    return getSetting(*store.snapshot(), key, fallback);
}

// The fallback counts only when the key is absent. A stored value is true for "1" or "true" in any
// ASCII letter case, so "TRUE" is on, while "yes", "0" and the empty text are off even with a true
// fallback.
bool getFlagSetting(const SettingsMap& settings, std::string_view key, bool fallback) {
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    const std::string& value = it->second;
    if (value == "1") return true;
    if (value.size() != 4) return false;
    std::string lower = value;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower == "true";
}

bool getFlagSetting(const SettingsStore& store, std::string_view key, bool fallback) {
    return getFlagSetting(*store.snapshot(), key, fallback);
}

double getSettingNumber(const SettingsMap& settings, std::string_view key, double fallback) {
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    // A stored text that is not a full decimal number, such as "12,5" or the empty text, gives the
    // fallback just as a missing key does.
    return parseDecimal(it->second).value_or(fallback);
}

double getSettingNumber(const SettingsStore& store, std::string_view key, double fallback) {
    return getSettingNumber(*store.snapshot(), key, fallback);
}

std::string settingOr(const SettingsMap& settings, std::string_view key, std::string_view fallback) {
    if (auto it = settings.find(key); it != settings.end() && !it->second.empty()) return it->second;
    return std::string(fallback);
}

std::string settingOr(const SettingsStore& store, std::string_view key, std::string_view fallback) {
    return settingOr(*store.snapshot(), key, fallback);
}

std::string readSettingText(const SettingsMap& settings, std::string_view key) {
    return getSetting(settings, key);
}

std::optional<std::int64_t> currentBranchId(const SettingsMap& settings) {
    const auto id = parseInteger(getSetting(settings, "branch.id"));
    // An absent, empty or non-numeric id and any id below 1 all mean that no branch is set.
    if (!id || *id < 1) return std::nullopt;
    return id;
}

std::optional<std::int64_t> currentBranchId(const SettingsStore& store) {
    return currentBranchId(*store.snapshot());
}

std::string companyName(const SettingsMap& settings) {
    return getSetting(settings, "company.name", kDefaultCompanyName);
}

std::string companyName(const SettingsStore& store) {
    return companyName(*store.snapshot());
}

std::optional<int> currentFiscalYear(const SettingsStore& store) {
    // A date is yyyy-MM-dd, alone or followed by a time; its day must exist in the calendar.
    const std::string start = getSetting(store, "company.fiscal_start");
    // Checks the bounds for each character, so it can run before the length check below; a short
    // text or a non-digit gives none.
    const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (i >= start.size() || start[i] < '0' || start[i] > '9') return std::nullopt;
            value = value * 10 + (start[i] - '0');
        }
        return value;
    };
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const bool shaped = start.size() >= 10 && start[4] == '-' && start[7] == '-' &&
                        (start.size() == 10 || start[10] == 'T' || start[10] == ' ');
    // "2025-07-01T00:00" gives 2025. "2025-02-30" has the right shape but names no real day, so
    // the profile year is used instead, where 0 means none is set.
    if (shaped && year && month && day && isCalendarDay(*year, *month, *day)) return *year;
    if (const int profile = store.profileYear(); profile != 0) return profile;
    return std::nullopt;
}

std::string companyLogoMediaKey(std::string_view logoReference) {
    // Cuts at the last slash of either kind, so "logos\a.png" and "img/a.png" both give
    // "company.logo:a.png". A bare file name is used whole.
    const auto slash = logoReference.find_last_of("/\\");
    return "company.logo:" + std::string(slash == std::string_view::npos ? logoReference : logoReference.substr(slash + 1));
}

std::string deviceBranchKey(std::string_view deviceCode) {
    return "branch.current@" + std::string(deviceCode);
}

// ---- Writers ----

void loadSettings(SettingsStore& store) {
    // A missing gateway or a failed query throws here, before anything is replaced, so the earlier
    // map stays in use.
    auto gateway = requireGateway(store);
    const Rows rows = gateway->query("SELECT k, v FROM settings");
    SettingsMap map;
    for (const Row& row : rows) map.insert_or_assign(row.values()[0].toText(), row.values()[1].toText());
    const std::string deviceCode = store.deviceCode();
    // Overrides any device.code row from the table, so the map names the device the program is
    // running on.
    if (!deviceCode.empty()) map["device.code"] = deviceCode;
    // Needs the table's rows already in the map, because the device's branch choice is one of
    // them.
    applyCurrentBranch(map, gateway.get(), store.session(), deviceCode);
    const auto sound = map.find("system.sound");
    // Only a stored "0" turns the sound off; a missing key or any other value leaves it on.
    setSoundEnabled(sound == map.end() || sound->second != "0");
    store.replaceMap(std::move(map));

    // The hooks run after the new map is in place, so those that read the store see the loaded
    // values. A failure in the first two is logged and the load goes on; an exception from the
    // last one reaches the caller.
    const SettingsLoadHooks hooks = store.loadHooks();
    if (hooks.reloadPaymentMethodLabels) {
        try {
            hooks.reloadPaymentMethodLabels();
        } catch (...) {
            logWarning("payment-method labels not reloaded: " + currentErrorText());
        }
    }
    if (hooks.refreshDisplayCurrency) {
        try {
            hooks.refreshDisplayCurrency();
        } catch (...) {
            logWarning("display currency not refreshed: " + currentErrorText());
        }
    }
    if (hooks.moveServerKeyToSecretStore) hooks.moveServerKeyToSecretStore();
}

void saveSetting(SettingsStore& store, std::string_view key, std::string_view value) {
    writeOneSetting(store, key, value);
    store.notifyListeners();
}

// Writes the values as one batch and notifies once at the end. If "a" already holds "1" and "b" is
// new, saving both sends two statements but writes one audit row, for "b".
void saveSettings(SettingsStore& store, const SettingsMap& values) {
    struct Change {
        std::string key;
        std::optional<std::string> previous;
        std::string value;
    };
    const SettingsSnapshot before = store.snapshot();
    std::vector<Change> changes;
    std::vector<SqlStatement> statements;
    statements.reserve(values.size());
    for (const auto& [key, value] : values) {
        std::optional<std::string> previous;
        if (auto it = before->find(key); it != before->end()) previous = it->second;
        if (previous != value) changes.push_back({key, previous, value});
        statements.emplace_back(kUpsertSetting, Args{key, value});
    }
    auto gateway = requireGateway(store);
    // The map, the audit rows and the notification all come after this call, so an exception from
    // the batch leaves them undone.
    gateway->batch(statements);
    store.updateMap([&](SettingsMap& map) {
        for (const auto& [key, value] : values) map.insert_or_assign(key, value);
    });
    for (const Change& change : changes) {
        writeAuditLog("settings",
                      {.entity = "settings", .details = settingChangeDetails(change.key, change.previous, change.value)});
    }
    store.notifyListeners();
}

void resolveCurrentBranch(SettingsStore& store) noexcept {
    try {
        const auto gateway = store.gateway();
        const SettingsSession session = store.session();
        const std::string deviceCode = store.deviceCode();
        // The query runs outside the store's lock; only the swap of the result is one step.
        SettingsMap map = *store.snapshot();
        applyCurrentBranch(map, gateway.get(), session, deviceCode);
        std::optional<std::string> id, code;
        if (auto it = map.find("branch.id"); it != map.end()) id = it->second;
        if (auto it = map.find("branch.code"); it != map.end()) code = it->second;
        // Carries over only the two branch keys rather than the whole copied map, so other
        // settings saved during the query are kept. When no branch was found, both keys end up
        // absent.
        store.updateMap([&](SettingsMap& current) {
            current.erase("branch.id");
            current.erase("branch.code");
            if (id) current["branch.id"] = *id;
            if (code) current["branch.code"] = *code;
        });
    } catch (...) {
        logWarning("working branch not resolved: " + currentErrorText());
    }
}

void setDeviceBranch(SettingsStore& store, std::optional<std::int64_t> branchId) {
    // No branch is stored as the empty text, which reads back as no device choice. Listeners are
    // told only after the branch is worked out again, so they never see the new choice beside the
    // old branch. A scoped branch in the session still comes before this choice.
    writeOneSetting(store, deviceBranchKey(store.deviceCode()), branchId ? std::to_string(*branchId) : std::string());
    resolveCurrentBranch(store);
    store.notifyListeners();
}

bool isSecretSettingKey(std::string_view key) {
    // Credentials whose names follow none of the patterns below.
    static constexpr std::string_view kCredentialKeys[] = {
        "cloud.api_key",       "portal.token",        "leads.sheet_token",        "hotel.shomoos_secret",
        "gdrive.client_secret", "gdrive.refresh_token", "gdrive.backup_password", "sms.auth_header",
        "wasfaty.auth_header", "intermediary.auth_header",
    };
    // Compared in lower case, so "SMS.Auth_Header" matches the list too. The endings match only at
    // the end of the key, while "password" and "api_key" match anywhere in it.
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::string_view named : kCredentialKeys) {
        if (lower == named) return true;
    }
    for (std::string_view tail : {"_secret", ".secret", "_token", ".token"}) {
        if (endsWith(lower, tail)) return true;
    }
    return lower.find("password") != std::string::npos || lower.find("api_key") != std::string::npos;
}

std::string settingChangeDetails(std::string_view key, const std::optional<std::string>& previous,
                                 std::string_view value) {
    // A value sealed by the vault is a secret whatever its key; its other side is hidden too, so a change
    // between a sealed and a clear form never shows the clear one.
    const bool secret = isSecretSettingKey(key) || isVaultValue(value) || (previous && isVaultValue(*previous));
    // A gateway address may carry a provider key in its query: the audit row keeps the address up to "?".
    const auto shown = [key](std::string_view text) {
        if (key != "sms.url") return std::string(text);
        const std::size_t query = text.find('?');
        return query == std::string_view::npos ? std::string(text) : std::string(text.substr(0, query + 1)) + kProtectedValue;
    };
    std::string details(key);
    // The old value stands before the arrow and the new one after it: turning the sound off gives
    // "system.sound: 1 ← 0". A key not held before shows a dash on the old side, even for a
    // secret, since there is nothing to hide.
    details += ": ";
    details += !previous ? std::string("—") : secret ? std::string(kProtectedValue) : shown(*previous);
    details += " ← ";
    details += secret ? std::string(kProtectedValue) : shown(value);
    return details;
}

bool soundEnabled() { return gSoundEnabled.load(); }
void setSoundEnabled(bool enabled) { gSoundEnabled.store(enabled); }

}  // namespace tesvar
