// The credential row of a device, its cache and the owner of the link.
#include <array>
#include <exception>

#include "core/device/device_code.h"
#include "core/files/app_folders.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "einvoice/generation/zatca_service.h"

namespace tesvar {

namespace {

std::atomic<std::int64_t> generationCounter{0};

constexpr std::array<const char*, 3> kSecretColumns = {"private_key", "compliance_secret", "production_secret"};

struct CacheEntry {
    std::weak_ptr<DataGateway> gateway;  // the entry disappears with its gateway
    std::chrono::steady_clock::time_point storedAt;
    std::int64_t generation = 0;
    std::string deviceCode;
    ZatcaCredentials credentials;
};

// At most one entry per open gateway. An entry whose gateway is gone is never used: the address may have
// been taken by a new gateway.
struct CredentialCache {
    std::mutex mutex;
    std::map<const DataGateway*, CacheEntry> entries;

    std::optional<ZatcaCredentials> find(const std::shared_ptr<DataGateway>& gateway, std::string_view deviceCode,
                                         std::chrono::steady_clock::time_point now) {
        std::lock_guard lock(mutex);
        auto it = entries.find(gateway.get());
        if (it == entries.end()) return std::nullopt;
        const CacheEntry& e = it->second;
        if (e.gateway.lock() != gateway) {
            entries.erase(it);
            return std::nullopt;
        }
        if (e.deviceCode != deviceCode || e.generation != generationCounter.load()) return std::nullopt;
        if (now < e.storedAt || now - e.storedAt > std::chrono::seconds(120)) return std::nullopt;
        return e.credentials;
    }

    void store(const std::shared_ptr<DataGateway>& gateway, CacheEntry entry) {
        std::lock_guard lock(mutex);
        for (auto it = entries.begin(); it != entries.end();) {
            it = it->second.gateway.expired() ? entries.erase(it) : std::next(it);
        }
        entries[gateway.get()] = std::move(entry);
    }
};

CredentialCache& credentialCache() {
    static CredentialCache cache;
    return cache;
}

ZatcaCredentials rowToCredentials(const Row& row) {
    ZatcaCredentials out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const Value& v = row[i];
        out[row.columns()[i]] = v.isNull() ? std::nullopt : std::optional<std::string>(v.toText());
    }
    return out;
}

}  // namespace

std::string credentialText(const ZatcaCredentials& credentials, std::string_view column) {
    auto it = credentials.find(column);
    return it == credentials.end() ? std::string() : it->second.value_or(std::string());
}

std::string certificateInUse(const ZatcaCredentials& credentials) {
    std::string production = credentialText(credentials, "production_cert");
    return production.empty() ? credentialText(credentials, "compliance_cert") : production;
}

std::int64_t credentialsGeneration() { return generationCounter.load(); }
void bumpCredentialsGeneration() { generationCounter.fetch_add(1); }

ZatcaChainLocks& ZatcaChainLocks::shared() {
    static ZatcaChainLocks locks;
    return locks;
}

std::mutex& ZatcaChainLocks::lockFor(std::string_view deviceCode) {
    std::lock_guard lock(mutex_);
    auto it = locks_.find(deviceCode);
    if (it == locks_.end()) it = locks_.emplace(std::string(deviceCode), std::make_unique<std::mutex>()).first;
    return *it->second;
}

ZatcaService::ZatcaService(std::shared_ptr<DataGateway> gateway, SettingsMap settings)
    : ZatcaService(std::move(gateway), std::move(settings), Options{}) {}

ZatcaService::ZatcaService(std::shared_ptr<DataGateway> gateway, SettingsMap settings, Options options)
    : gateway_(std::move(gateway)), settings_(std::move(settings)), options_(std::move(options)) {
    if (!options_.secretStore) options_.secretStore = &deviceSecretStore();
    if (!options_.clock) options_.clock = [] { return std::chrono::steady_clock::now(); };
    if (!options_.chainLocks) options_.chainLocks = &ZatcaChainLocks::shared();
    if (options_.recoveryFolder.empty()) options_.recoveryFolder = appSupportFolder();
    deviceCode_ = normalizeDeviceCode(settingOr(settings_, "device.code"));
}

ZatcaCredentials ZatcaService::loadZatcaCredentials() {
    // A production certificate an earlier save could not store is stored now, before anything reads the row.
    retryProductionRecovery();
    if (auto cached = credentialCache().find(gateway_, deviceCode_, options_.clock())) return *cached;
    const std::int64_t generation = generationCounter.load();
    ZatcaCredentials result = loadZatcaCredentialRow();
    // A map read while a credential save was running may be half old: it is used once, never kept.
    if (!result.empty() && generationCounter.load() == generation) {
        credentialCache().store(gateway_, CacheEntry{gateway_, options_.clock(), generation, deviceCode_, result});
    }
    return result;
}

ZatcaCredentials ZatcaService::loadZatcaCredentialRow() {
    DataGateway& db = *gateway_;
    Rows rows = deviceCode_.empty() ? db.query("SELECT * FROM zatca_certs ORDER BY id LIMIT 1")
                                    : db.query("SELECT * FROM zatca_certs WHERE device_id = ?", {deviceCode_});
    if (rows.empty() && !deviceCode_.empty()) {
        Rows unclaimed =
            db.query("SELECT * FROM zatca_certs WHERE device_id IS NULL OR device_id = '' ORDER BY id LIMIT 1");
        if (!unclaimed.empty()) {
            const std::int64_t id = valueToIntOrZero(unclaimed.front()["id"]);
            bool claimed = false;
            try {
                // The emptiness test is part of the update: of two devices claiming at once, one wins.
                claimed = db.execute("UPDATE zatca_certs SET device_id = ? WHERE id = ? "
                                     "AND (device_id IS NULL OR device_id = '')",
                                     {deviceCode_, id}) == 1;
            } catch (const std::exception&) {
                claimed = false;
            }
            if (claimed) {
                try {
                    // Only documents of invoices issued here join this device's chain: a document another
                    // device made before it had a code stays that device's to send.
                    db.execute("UPDATE zatca_docs SET egs = ? WHERE egs IS NULL AND invoice_id IN "
                               "(SELECT id FROM invoices WHERE COALESCE(device, '') = '' OR device = ?)",
                               {deviceCode_, deviceCode_});
                } catch (const std::exception&) {
                }
            }
            rows = db.query("SELECT * FROM zatca_certs WHERE device_id = ?", {deviceCode_});
            if (rows.empty() && !claimed) rows = std::move(unclaimed);  // the claim failed: this load still uses it
        }
    }
    if (rows.empty()) return {};
    ZatcaCredentials credentials = rowToCredentials(rows.front());
    const std::string owner = credentialText(credentials, "device_id");
    if (!deviceCode_.empty()) {
        if (!owner.empty() && owner != deviceCode_) return {};
        credentials["device_id"] = deviceCode_;
    }

    const SettingsVault vault(deviceCode_, *options_.secretStore);
    const Value rowId = rows.front()["id"];
    for (const char* column : kSecretColumns) {
        const std::string stored = credentialText(credentials, column);
        if (stored.empty()) {
            credentials[column] = std::string();
            continue;
        }
        std::optional<std::string> opened = openSettingSecret(vault, stored);
        if (!opened) return {};  // sealed on another device, or damaged: this device has no link
        // A value an older version wrote in the clear, or sealed without binding it to the device, is sealed
        // at once bound to this device, so the key does not stay readable in the file and its copies and a
        // sealed value moved into another device's row does not open there. The comparison keeps a newer
        // save intact.
        if (!deviceCode_.empty() && !isDeviceBoundValue(stored)) {
            try {
                const std::string sealed = sealDeviceBoundSecret(vault, *opened);
                db.execute(std::string("UPDATE zatca_certs SET ") + column + " = ? WHERE id = ? AND " + column + " = ?",
                           {sealed, rowId, stored});
            } catch (const std::exception&) {
                // The next load tries again; this one still has the value.
            }
        }
        credentials[column] = std::move(*opened);
    }
    return credentials;
}

std::string ZatcaService::zatcaLinkOwnerDevice() {
    const Rows rows = gateway_->query(
        "SELECT device_id FROM zatca_certs WHERE device_id IS NOT NULL AND device_id <> '' "
        "ORDER BY CASE WHEN device_id = ? THEN 0 ELSE 1 END, id LIMIT 1",
        {deviceCode_});
    return rows.empty() ? std::string() : rows.front().text("device_id");
}

bool ZatcaService::isLinkOfAnotherDevice() {
    if (deviceCode_.empty()) return false;
    if (credentialCache().find(gateway_, deviceCode_, options_.clock())) return false;
    const std::string owner = zatcaLinkOwnerDevice();
    return !owner.empty() && owner != deviceCode_;
}

}  // namespace tesvar
