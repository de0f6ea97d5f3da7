#include "einvoice/onboarding/tests/onboarding_fixture.h"

#include "einvoice/onboarding/device_link_run.h"

namespace tesvar::testing {

HttpResponse RecordingHttpClient::send(const HttpRequest& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    return curl_.send(request);
}

std::vector<HttpRequest> RecordingHttpClient::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

ZatcaService::Options Onboarding::options() {
    Options o;
    o.secretStore = &store;
    o.chainLocks = &locks;
    o.http = &http;
    o.gatewayOrigin = gateway.origin();
    o.wait = [this](std::chrono::milliseconds pause) { waits.push_back(static_cast<long>(pause.count())); };
    o.hasPermission = [](std::string_view key) { return key == "zatca.manage" || key == "zatca.send"; };
    o.recoveryFolder = appFolder.path();
    return o;
}

void Onboarding::saveNewRequest(ZatcaService& s) {
    saveNewCsrRequest(s, csrProfileFromSettings(settings, /*freshDevice=*/true), {});
}

std::string Onboarding::storedColumn(const std::string& column) {
    const Rows rows = file.db()->query("SELECT " + column + " FROM zatca_certs WHERE device_id = ?", {std::string(kDeviceA)});
    return rows.empty() ? std::string() : rows.front().text(column);
}

}  // namespace tesvar::testing
