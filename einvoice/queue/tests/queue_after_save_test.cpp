// The queue behind the trading documents' save, as a new user meets it: phase 2 with a linked device, the
// gateway down while ten sales are saved (each stays saved, its document prepared and marked failed), then
// up again — the next tick sends each one once, as it was stored, and reports the ten (the shell's notice says "… 10 فاتورة …").
#include <gtest/gtest.h>

#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "core/net/http_client.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include "trade/documents/tests/trade_fixture.h"

namespace tesvar {
namespace {

using namespace testing;

// Used in the settings, as the vault's device and in the credential row, so that all three speak
// of the same device.
constexpr const char* kDevice = "A1B2C3D4E5F60718293A";

std::map<std::string, std::string> phaseTwo() {
    return {{"company.name", "شركة تسفار التجارية"}, {"zatca.tax_number", "399999999900003"},
            {"zatca.street", "طريق الملك فهد"},      {"zatca.building_no", "1234"},
            {"zatca.district", "العليا"},             {"zatca.city", "الرياض"},
            {"zatca.postal_code", "12345"},           {"zatca.reg_number", "1010010000"},
            {"zatca.phase", "phase2"},                {"device.code", kDevice}};
}

TEST(QueueAfterSave, TenSalesWhileTheGatewayIsDownThenTheNextTickSendsThemOnce) {
    TradeBook book(phaseTwo());
    const std::int64_t item = book.addItem("A", {{"tax_rate", 15.0}});
    book.receive(item, 100, 10);
    // The store, the chain locks and the worker are shared by every queue below, so the queues
    // differ only in the address they send to.
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const DeviceCertificate device;
    const SettingsVault vault(kDevice, store);
    // The certificate and the production secret are the ones the fake gateway is built with; its
    // credentialsMatch check depends on that. The key and secrets are sealed with the same store
    // the service later opens them with.
    book.db().execute("INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
                      "production_secret, device_id, updated_at) VALUES (1, 'csr', ?, ?, ?, ?, ?, ?, '2026-03-01T09:00:00')",
                      {sealSettingSecret(vault, device.key), device.certificate, sealSettingSecret(vault, "c"),
                       device.certificate, sealSettingSecret(vault, "production-secret"), kDevice});
    FakeGateway gateway(device.certificate, "production-secret");
    CurlHttpClient http;
    ZatcaSendWorker worker;
    // The empty deleter makes this a borrowed pointer: the book owns the database and must outlive
    // every queue.
    const std::shared_ptr<DataGateway> db(&book.db(), [](DataGateway*) {});
    SettingsMap settings;
    for (const auto& [k, v] : phaseTwo()) settings[k] = v;
    auto options = [&](const std::string& base) {
        ZatcaQueue::Options o;
        o.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = base};
        o.worker = &worker;
        o.log = [](const std::string&) {};
        // Name lookup succeeds in both phases, so the failure while down comes from the refused
        // connection and not from the resolver.
        o.resolver = [](const std::string&, std::chrono::milliseconds) { return true; };  // the name resolves
        return o;
    };

    // Down: nothing listens where the gateway should be.
    ZatcaQueue down(db, settings, options(refusingBaseUrl()));
    // The service gets the queue by address, so the queue is a named variable declared before it
    // and outlives it.
    const auto service = book.service(nullptr, &down);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 10; ++i) {
        TradeDocument sale = doc("sale", {itemLine(item, 1, 100, 15)});
        ids.push_back(service->saveTradeDocument(sale, std::nullopt));
    }
    // Sending happens on the worker after each save returns; without this wait the statuses below
    // could be read before the attempts have ended.
    worker.waitIdle();
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 10) << "every sale stays saved";
    std::vector<std::string> uuids;
    for (const std::int64_t id : ids) {
        const Rows doc = book.rows("SELECT status, uuid FROM zatca_docs WHERE invoice_id = ?", {id});
        // Stops the test here if the row is missing, because front() on an empty result is
        // undefined.
        ASSERT_EQ(doc.size(), 1u);
        EXPECT_EQ(doc.front().text("status"), "failed");
        uuids.push_back(doc.front().text("uuid"));
    }
    // A failed document still counts as waiting, which is what lets the next tick pick it up.
    EXPECT_EQ(down.countWaitingZatcaDocuments(), 10);

    // Up again: the shell's next tick.
    std::vector<std::string> notices;
    // No wait follows, so the tick has to finish its sends before it returns for the checks below
    // to hold.
    ZatcaQueue(db, settings, options(gateway.baseUrl())).autoResendZatcaTick([&](int n) { notices.push_back(std::to_string(n)); });
    // One call carrying the total is expected, not ten calls of one.
    EXPECT_EQ(notices, (std::vector<std::string>{"10"}));
    ASSERT_EQ(gateway.requests().size(), 10u);
    for (const FakeGatewayRequest& r : gateway.requests()) {
        EXPECT_TRUE(r.credentialsMatch);
        EXPECT_TRUE(r.hashMatches);
        EXPECT_TRUE(r.signatureVerifies);
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Rows doc = book.rows("SELECT status, uuid FROM zatca_docs WHERE invoice_id = ?", {ids[i]});
        EXPECT_EQ(doc.front().text("status"), "accepted");
        // An equal uuid shows that the stored document was sent rather than a newly built one.
        EXPECT_EQ(doc.front().text("uuid"), uuids[i]) << "sent as it was stored";
    }
    // With all ten accepted nothing is left to send: the callback stays silent and the gateway's
    // request count remains 10.
    ZatcaQueue(db, settings, options(gateway.baseUrl())).autoResendZatcaTick([&](int n) { notices.push_back(std::to_string(n)); });
    EXPECT_EQ(notices.size(), 1u) << "each invoice is reported once";
    EXPECT_EQ(gateway.requests().size(), 10u);
}

}  // namespace
}  // namespace tesvar
