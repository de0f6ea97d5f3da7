#pragma once
// A linked device's company file for the queue's tests: the whole schema in a temporary folder, the test
// certificate as production certificate sealed for the device, the fake gateway on 127.0.0.1, the queue's own
// send worker, a resolver the test switches, and the queue's log kept.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/queue/zatca_queue.h"

namespace tesvar::testing {

struct LinkedCompany {
    CompanyFile file;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    TestCertificate certificate = issueCertificate();
    FakeGateway gateway{certificate.pem, "production-secret"};
    CurlHttpClient http;
    ZatcaSendWorker worker;
    SettingsMap settings = phaseTwoSettings();
    std::atomic<bool> reachable{true};
    std::atomic<int> lookups{0};
    std::mutex logMutex;
    std::vector<std::string> logged;

    LinkedCompany() { writeCredentialRow(*file.db(), store, linkedRow(certificate), true); }
    ~LinkedCompany() { worker.waitIdle(); }

    // The fixture's sales are of 2026-03-05; "today" is 2026-03-20 unless the test says otherwise.
    ZatcaQueue::Options options(const std::string& base = "", std::string today = "2026-03-20") {
        ZatcaQueue::Options o;
        o.service = {.secretStore = &store, .chainLocks = &locks, .http = &http,
                     .baseUrl = base.empty() ? gateway.baseUrl() : base, .sendLimit = std::chrono::seconds(40)};
        o.worker = &worker;
        o.today = [today] { return today; };
        o.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            logged.push_back(line);
        };
        o.resolver = [this](const std::string&, std::chrono::milliseconds) {
            ++lookups;
            return reachable.load();
        };
        return o;
    }
};

}  // namespace tesvar::testing
