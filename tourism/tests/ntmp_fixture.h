#pragma once
// A company file with the full schema, the fake ministry on loopback https, a settings map pointing at it,
// a manual steady clock and this device's own secret store: what every ministry client test starts from.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "access/audit/audit_log.h"
#include "access/settings/settings_store.h"
#include "core/device/device_code.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/schema/schema.h"
#include "tourism/ntmp/ntmp_client.h"
#include "tourism/testing/fake_ministry.h"

namespace tesvar::testing {

inline constexpr const char* kDeviceA = "KV-1A2B-3C4D-5E6F-7A8B-9C0D";
inline constexpr const char* kDeviceB = "KV-FFFF-3C4D-5E6F-7A8B-9C0D";
// Device A's code as cards store it.
inline std::string deviceA() { return normalizeDeviceCode(kDeviceA); }

// Every request the client hands to the real HTTP client, in order and as built (header order included).
class RecordingHttp : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        return inner_.send(request);
    }
    std::vector<HttpRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    CurlHttpClient inner_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> sent_;
};

inline const std::string& ntmpTemplateFile() {
    static TempFolder folder;
    static const std::string path = [] {
        std::string p = folder.file("template.db");
        LocalDatabase db(p, {.sharedFolder = false, .separateConnection = true});
        db.open();
        ensureSchema(db);
        db.close();
        return p;
    }();
    return path;
}

struct NtmpCompany {
    TempFolder folder;
    std::shared_ptr<LocalDatabase> db;
    FakeMinistry ministry{folder.path().string()};
    SettingsMap settings;
    MemorySecretStore secrets;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
    std::shared_ptr<RecordingHttp> http = std::make_shared<RecordingHttp>();
    std::vector<std::string> resolved;  // hosts the injected probe was asked about
    bool reachable = true;

    NtmpCompany() {
        const std::string path = folder.file("company.db");
        std::filesystem::copy_file(ntmpTemplateFile(), path);
        db = std::make_shared<LocalDatabase>(path);
        db->open();
        settings["device.code"] = kDeviceA;
        settings["ntmp.enabled"] = "1";
        settings["ntmp.base_url"] = ministry.baseUrl();
        ministry.addFacility("F-1", "S3cr3t");
        setAuditGateway(db);
    }
    ~NtmpCompany() { setAuditGateway(nullptr); }

    NtmpClientOptions options(std::chrono::milliseconds requestLimit = std::chrono::seconds(20)) {
        NtmpClientOptions o;
        o.http = http;
        o.caFile = ministry.caFile();
        o.steadyNow = [this] { return now; };
        o.requestTimeout = requestLimit;
        o.tokenTimeout = std::chrono::seconds(20);
        o.resolves = [this](const std::string& host) {
            resolved.push_back(host);
            return reachable;
        };
        o.secretStore = &secrets;
        return o;
    }
    NtmpClient client(std::chrono::milliseconds requestLimit = std::chrono::seconds(20)) {
        return NtmpClient(db, settings, options(requestLimit));
    }
    // A card for the branch stored as the dialog stores it (secret sealed on this device).
    void card(std::int64_t branch, const std::string& facilityId, const std::string& secret,
              const std::string& licence = "") {
        client().saveFacilityCard(branch, facilityId, secret, licence);
    }
    Rows cards() { return db->query("SELECT * FROM ntmp_facilities ORDER BY branch_id"); }
};

}  // namespace tesvar::testing
