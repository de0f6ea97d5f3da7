#pragma once
// A company file with a seller in phase 2 and a device code, the fake gateway on 127.0.0.1 answering the
// onboarding as the authority does, a libcurl client that records what it sends, waits recorded instead of
// slept, and an application folder of its own.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "core/secrets/secret_store.h"
#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/generation/zatca_service.h"

namespace tesvar::testing {

// Sends through libcurl and keeps every request, headers in order.
class RecordingHttpClient : public HttpClient {
public:
    HttpResponse send(const HttpRequest& request) override;
    std::vector<HttpRequest> requests() const;

private:
    CurlHttpClient curl_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

struct Onboarding : ::testing::Test {
    using Options = ZatcaService::Options;

    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    TestCertificate certificate = issueCertificate();
    FakeGateway gateway{certificate.pem, "production-secret"};
    RecordingHttpClient http;
    TempFolder appFolder;
    SettingsMap settings = phaseTwoSettings(kDeviceA);
    std::vector<long> waits;  // milliseconds asked for, in order

    Options options();
    ZatcaService service() { return ZatcaService(file.db(), settings, options()); }
    // A new key and request from the settings, saved as the link run saves them.
    void saveNewRequest(ZatcaService& s);
    // The column of this device's row as the file holds it.
    std::string storedColumn(const std::string& column);
};

}  // namespace tesvar::testing
