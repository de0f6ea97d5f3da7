// Window invoices in phase 2: each is handed to the company's e-invoice queue after its commit and reported to
// the authority's fake on 127.0.0.1, which answers accepted, rejected and not at all in time. Whatever it
// answers, the invoice and the stamp of its lines stay.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "core/dates/dates.h"
#include "core/format/money.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/generation/tests/generation_fixture.h"
#include "einvoice/queue/zatca_queue.h"
#include "hotel/folio/folio_service.h"
#include "hotel/setup/hotel_setup_service.h"
#include "hotel/testing/hotel_fixture.h"
#include "hotel/tests/folio_test_support.h"

namespace tesvar {
namespace {

using testing::DeviceCertificate;
using testing::FakeGateway;
using testing::FakeReply;
using testing::HotelFixture;

constexpr const char* kDevice = "B7C8D9E0F1A2B3C4D5E6";

std::map<std::string, std::string> phaseTwo() {
    return {{"company.name", "فندق تسفار"},       {"zatca.tax_number", "399999999900003"},
            {"zatca.street", "طريق الملك فهد"},    {"zatca.building_no", "1234"},
            {"zatca.district", "العليا"},           {"zatca.city", "الرياض"},
            {"zatca.postal_code", "12345"},         {"zatca.reg_number", "1010010000"},
            {"zatca.phase", "phase2"},              {"device.code", kDevice}};
}

// A hotel company in phase 2 whose device is linked, and the authority's fake on loopback.
struct PhaseTwoHotel {
    PhaseTwoHotel() {
        testing::seedCompany(hotel);
        for (const auto& [k, v] : phaseTwo()) {
            hotel.setSetting(k, v);
            hotel.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {k, v});
        }
        const SettingsVault vault(kDevice, store);
        hotel.db().execute(
            "INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
            "production_secret, device_id, updated_at) VALUES (1, 'csr', ?, ?, ?, ?, ?, ?, '2026-03-01T09:00:00')",
            {sealSettingSecret(vault, device.key), device.certificate, sealSettingSecret(vault, "c"), device.certificate,
             sealSettingSecret(vault, "production-secret"), kDevice});
    }
    // The answer that never comes is held by the fake until the client's own limit has passed; the others
    // are awaited as long as the authority may take.
    std::unique_ptr<ZatcaQueue> queueWith(std::chrono::milliseconds limit) {
        ZatcaQueue::Options options;
        options.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = gateway.baseUrl(),
                           .sendLimit = limit};
        options.worker = &worker;
        options.log = [](const std::string&) {};
        options.resolver = [](const std::string&, std::chrono::milliseconds) { return true; };
        const std::map<std::string, std::string> values = phaseTwo();
        return std::make_unique<ZatcaQueue>(hotel.gateway(), SettingsMap(values.begin(), values.end()), options);
    }

    HotelFixture hotel;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const DeviceCertificate device{"EGS1-HOTEL"};
    FakeGateway gateway{device.certificate, "production-secret"};
    CurlHttpClient http;
    ZatcaSendWorker worker;
};

TEST(FolioEInvoice, EveryWindowInvoiceReachesTheAuthorityAndStaysWhateverItAnswers) {
    PhaseTwoHotel desk;
    HotelFixture& hotel = desk.hotel;
    FakeGateway& gateway = desk.gateway;
    ZatcaSendWorker& worker = desk.worker;
    const auto patient = desk.queueWith(std::chrono::milliseconds(40000));
    const auto hasty = desk.queueWith(std::chrono::milliseconds(300));

    const std::int64_t type = hotel.addRoomType("STD", 300);
    struct Case {
        const char* name;
        FakeReply reply;
        const char* status;
        ZatcaQueue* queue;
    };
    const Case cases[] = {
        {"accepted", {200, "{}"}, "accepted", patient.get()},
        {"rejected",
         {400, R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"x"}]}})"},
         "rejected",
         patient.get()},
        {"no answer in time", {200, "{}", /*hold=*/true}, "failed", hasty.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t stay = hotel.addStay({.guest = c.name, .status = "in_house", .typeId = type,
                                                 .arrival = "2024-03-04", .departure = "2024-03-06"});
        FolioService folios(hotel.context(), c.queue);
        folios.postCharge(HotelSetupService(hotel.context()).transactionCodeByCode("BRKF"), stay, 115);
        const std::int64_t window = folios.listFolioWindows(stay)[0].id;
        const std::size_t before = gateway.requests().size();
        gateway.script({c.reply});
        const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
        worker.waitIdle();
        gateway.release();
        ASSERT_TRUE(invoice);
        EXPECT_FALSE(invoice->einvoiceWarning) << "the document was prepared; its answer is the queue's to keep";
        ASSERT_EQ(gateway.requests().size(), before + 1) << "reported once";
        EXPECT_TRUE(gateway.requests().back().hashMatches);
        EXPECT_TRUE(gateway.requests().back().signatureVerifies);
        EXPECT_EQ(hotel.db().query("SELECT status FROM zatca_docs WHERE invoice_id = ?", {invoice->invoiceId})[0].text("status"),
                  c.status);
        EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM invoices WHERE id = ? AND is_posted = 1", {invoice->invoiceId}), 1);
        EXPECT_EQ(queryInt(hotel.db(), "SELECT COUNT(*) FROM htl_folio_lines WHERE folio_id = ? AND invoice_id = ?",
                           {window, invoice->invoiceId}),
                  1);
    }
}

// A tax-inclusive night that no net reaches once its VAT is rounded again: the guest paid 100.09 (87.03 and
// 13.06 of VAT) and the invoice carries the folio's VAT, so it asks 100.09 with no rounding and no added
// charge, and the text the authority received passes its schema and both rule sets.
TEST(FolioEInvoice, ATaxInclusiveNightIsInvoicedWithTheVatItsFolioCharged) {
    PhaseTwoHotel desk;
    HotelFixture& hotel = desk.hotel;
    // Issued today: a simplified invoice is reported within a day of its issue.
    hotel.today = todayIsoDate();
    hotel.now = hotel.today + "T10:00:00";
    hotel.setSetting("hotel.rates_include_vat", "1");
    hotel.setSetting("hotel.muni_rate", "0");
    const auto queue = desk.queueWith(std::chrono::milliseconds(40000));
    const std::int64_t type = hotel.addRoomType("STD", 300);
    const std::int64_t stay = hotel.addStay({.guest = "ضيف", .status = "in_house", .typeId = type,
                                             .arrival = hotel.today, .departure = addDaysIso(hotel.today, 1)});
    FolioService folios(hotel.context(), queue.get());
    folios.postCharge(HotelSetupService(hotel.context()).transactionCodeByCode("ROOM"), stay, 100.09,
                      {.description = "إقامة ليلة", .byAudit = true, .businessDate = hotel.today,
                       .actor = HotelActor::system});
    const std::int64_t window = folios.listFolioWindows(stay)[0].id;
    desk.gateway.script({{200, "{}"}});
    const std::optional<WindowInvoice> invoice = folios.invoiceFolioWindow(window);
    desk.worker.waitIdle();
    ASSERT_TRUE(invoice);
    const Row head = hotel.db().query("SELECT * FROM invoices WHERE id = ?", {invoice->invoiceId})[0];
    EXPECT_EQ(toHalalas(head["net_total"].realValue()), 10009);
    EXPECT_EQ(toHalalas(head["rounding_value"].realValue()), 0);
    EXPECT_EQ(toHalalas(head["extra_value"].realValue()), 0);
    EXPECT_EQ(toHalalas(head["tax_value"].realValue()), 1306);
    const Rows docs = hotel.db().query("SELECT xml, status FROM zatca_docs WHERE invoice_id = ?", {invoice->invoiceId});
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].text("status"), "accepted");
    const std::string xml = docs[0].text("xml");
    EXPECT_NE(xml.find(">100.09</cbc:TaxInclusiveAmount>"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">13.06</cbc:TaxAmount>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("PayableRoundingAmount"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">100.09</cbc:PayableAmount>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<cbc:ChargeIndicator>true</cbc:ChargeIndicator>"), std::string::npos) << "no added charge";
    testing::expectAuthorityRulesPass({xml});
}

}  // namespace
}  // namespace tesvar
