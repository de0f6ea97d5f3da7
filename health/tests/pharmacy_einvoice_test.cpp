// A covered dispense in phase 2: both of its sales are handed to the company's e-invoice queue after the
// commit and reported to the authority's fake on 127.0.0.1, which answers accepted, rejected and not at all
// in time. Whatever it answers, the dispense, both invoices, the stock and the claim stay.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "core/format/numbers.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include "health/pharmacy/dispense_posting.h"
#include "health/testing/health_fixture.h"
#include "trade/documents/document_service.h"

namespace tesvar {
namespace {

using testing::DeviceCertificate;
using testing::FakeGateway;
using testing::FakeReply;

// Posts three dispenses through PharmacyPosting in one company file, then compares what the fake
// gateway received with what the tables hold. The settings map feeds both the file's settings and
// the queues, and its device code also names the vault and the certificate row, so these have to
// stay in step. Each case scripts its replies, posts, waits for the worker and lets held replies
// go before it checks anything. The cases share one book and one gateway: stock falls from case to
// case and the list of requests grows, so every check is relative to the state before that post.
constexpr const char* kPharmacyDevice = "C1D2E3F4A5B6C7D8E9F0";

std::map<std::string, std::string> pharmacyPhaseTwo() {
    return {{"company.name", "صيدلية تسفار"},    {"zatca.tax_number", "399999999900003"},
            {"zatca.street", "طريق الملك فهد"}, {"zatca.building_no", "1234"},
            {"zatca.district", "العليا"},        {"zatca.city", "الرياض"},
            {"zatca.postal_code", "12345"},      {"zatca.reg_number", "1010010000"},
            {"zatca.phase", "phase2"},           {"device.code", kPharmacyDevice}};
}

// A pharmacy with one taxed drug in stock and a patient whose insurer pays 80 %.
struct PharmacyEInvoiceBook {
    testing::HealthCompany file;
    std::int64_t item = 0, visit = 0;

    // The order matters: the chart comes first because the partner hangs under account 121, the
    // item before its price, and the purchase before any dispense so that there is something to
    // take from stock. The purchase brings in 20 units; three cases of 3 leave 11.
    PharmacyEInvoiceBook() {
        file.addStandardChart();
        file.db().execute("INSERT INTO warehouses (code, name) VALUES ('1', 'الصيدلية')");
        item = file.db().execute("INSERT INTO items (code, name, item_type, unit1, tax_rate) VALUES ('AMX', 'Amoxil 500', 'stock', 'علبة', 15)");
        file.db().execute("INSERT INTO item_prices (item_id, level, price) VALUES (?, 1, 12.5)", {item});
        InventoryContext inventory;
        inventory.ledger = file.context().ledgerContext();
        TradeDocument purchase;
        purchase.kind = "purchase";
        purchase.doc_date = "2025-06-01";
        purchase.warehouse_id = 1;
        DocumentLine line;
        line.item_id = item;
        line.qty = 20;
        line.price = 5;
        line.unit_name = "علبة";
        line.item_name = "Amoxil 500";
        purchase.lines = {line};
        DocumentService(&file.db(), inventory).saveTradeDocument(purchase, std::nullopt);
        const auto payer = file.addPayer({.partnerId = file.addPartner("BUPA", "customer", "121")});
        const auto policy = file.addPolicy(payer);
        // The class puts 20 % on the patient and leaves 80 % to the payer, so both shares are
        // above zero and each dispense yields two invoices.
        const auto cls = file.addClass(policy, {.copayPct = 20});
        const auto patient = file.addPatient("F-1");
        const auto coverage = file.addCoverage({.patientId = patient, .payerId = payer, .policyId = policy, .classId = cls});
        visit = file.addVisit(patient, "2025-06-15", coverage);
    }
};

TEST(PharmacyEInvoice, BothSalesOfADispenseReachTheAuthorityAndStayWhateverItAnswers) {
    PharmacyEInvoiceBook book;
    for (const auto& [k, v] : pharmacyPhaseTwo()) {
        book.file.setSetting(k, v);
        // The same pair is also written straight into the table; OR REPLACE lets it take the place
        // of a row that already has the key instead of failing.
        book.file.db().execute("INSERT OR REPLACE INTO settings (k, v) VALUES (?, ?)", {k, v});
    }
    // The store, the locks, the HTTP client and the worker are handed to the queues as plain
    // pointers. They are declared before the queues so that they are destroyed after them.
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const DeviceCertificate device("EGS1-PHARMACY");
    const SettingsVault vault(kPharmacyDevice, store);
    // The private key and both secrets go in sealed, the certificates as they are. The production
    // secret and certificate must be the ones the fake gateway is built with below.
    book.file.db().execute(
        "INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
        "production_secret, device_id, updated_at) VALUES (1, 'csr', ?, ?, ?, ?, ?, ?, '2026-03-01T09:00:00')",
        {sealSettingSecret(vault, device.key), device.certificate, sealSettingSecret(vault, "c"), device.certificate,
         sealSettingSecret(vault, "production-secret"), kPharmacyDevice});
    FakeGateway gateway(device.certificate, "production-secret");
    CurlHttpClient http;
    ZatcaSendWorker worker;
    const std::map<std::string, std::string> values = pharmacyPhaseTwo();
    const SettingsMap settings(values.begin(), values.end());
    // The answer that never comes is held by the fake until the client's own limit has passed; the others
    // are awaited as long as the authority may take.
    auto queueWith = [&](std::chrono::milliseconds limit) {
        ZatcaQueue::Options options;
        options.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = gateway.baseUrl(),
                           .sendLimit = limit};
        // Both queues share one worker, so a single waitIdle covers whichever queue a case uses.
        options.worker = &worker;
        options.log = [](const std::string&) {};
        // The resolver says yes to any host without looking it up, which leaves the outcome to the
        // scripted reply and the send limit.
        options.resolver = [](const std::string&, std::chrono::milliseconds) { return true; };
        return std::make_unique<ZatcaQueue>(book.file.context().gateway, settings, options);
    };
    const auto patient = queueWith(std::chrono::milliseconds(40000));
    const auto hasty = queueWith(std::chrono::milliseconds(300));

    struct Case {
        const char* name;
        FakeReply reply;
        const char* status;
        // Not owned: it points into one of the two queues above, which live until the test ends.
        ZatcaQueue* queue;
    };
    // The held reply is a 200 that would count as accepted if it came in time. Its expected status
    // is failed, so that case shows the limit deciding and not the content of the reply.
    const Case cases[] = {
        {"accepted", {200, "{}"}, "accepted", patient.get()},
        {"rejected", {400, R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"x"}]}})"}, "rejected", patient.get()},
        {"no answer in time", {200, "{}", /*hold=*/true}, "failed", hasty.get()},
    };
    // Read once and then lowered by hand after each case (20, 17, 14, 11), so a dispense lost or
    // posted twice shows up as a wrong quantity.
    double stock = queryDouble(book.file.db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {book.item});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rx = book.file.db().execute("INSERT INTO prescriptions (visit_id, rx_no) VALUES (?, ?)", {book.visit, c.name});
        // The line asks for 3, the same quantity the request hands out, so the prescription ends
        // as dispensed and not as partial.
        const auto rxLine = book.file.db().execute(
            "INSERT INTO prescription_lines (prescription_id, drug_name, qty) VALUES (?, 'Amoxil', 3)", {rx});
        PharmacyDispenseRequest request;
        request.lines = {{book.item, 3, rxLine}};
        request.prescriptionId = rx;
        // The patient's share with VAT: 3 × 12.5 = 37.50, 20 % of it is 7.50, and 15 % VAT makes
        // 8.625, rounded to 8.63.
        request.paidNow = 8.63;
        const std::size_t before = gateway.requests().size();
        // Two replies, because one dispense reports two invoices: the patient's and the payer's.
        gateway.script({c.reply, c.reply});
        const auto r = PharmacyPosting(book.file.context(), c.queue).postPharmacyDispense(request);
        // Wait first, release afterwards. Releasing earlier would let the held 200 reach the
        // client within its 300 ms and the case would no longer be a timeout.
        worker.waitIdle();
        gateway.release();
        // These three are dereferenced below, so the test has to stop here if one is missing.
        ASSERT_TRUE(r.patientInvoiceId && r.payerInvoiceId && r.claimId);
        EXPECT_TRUE(r.warnings.empty()) << "both documents were prepared; their answers are the queue's to keep";
        ASSERT_EQ(gateway.requests().size(), before + 2) << "each sale reported once";
        // Starts at the count taken before the post, since the gateway still lists the requests of
        // earlier cases.
        for (std::size_t i = before; i < before + 2; ++i) {
            EXPECT_TRUE(gateway.requests()[i].hashMatches);
            EXPECT_TRUE(gateway.requests()[i].signatureVerifies);
        }
        // The answer is kept in zatca_docs only; the invoice itself must still be posted even when
        // its status there is rejected or failed.
        for (const std::int64_t invoice : {*r.patientInvoiceId, *r.payerInvoiceId}) {
            EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM zatca_docs WHERE invoice_id = ?", {invoice})->toText(), c.status);
            EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM invoices WHERE id = ? AND is_posted = 1", {invoice}), 1);
        }
        EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM pharmacy_dispenses WHERE id = ?", {r.dispenseId}), 1);
        EXPECT_EQ(queryInt(book.file.db(), "SELECT COUNT(*) FROM claims WHERE id = ?", {*r.claimId}), 1);
        EXPECT_EQ(queryScalar(book.file.db(), "SELECT status FROM prescriptions WHERE id = ?", {rx})->toText(), "dispensed");
        stock -= 3;
        EXPECT_DOUBLE_EQ(queryDouble(book.file.db(), "SELECT qty FROM stock WHERE item_id = ? AND warehouse_id = 1", {book.item}), stock);
    }
}

}  // namespace
}  // namespace tesvar
