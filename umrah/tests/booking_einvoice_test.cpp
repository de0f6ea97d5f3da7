// Bookings in phase 2: the confirmation's sales invoice and the cancellation's sale return are each handed to
// the company's e-invoice queue after their commit and reported to the authority's fake on 127.0.0.1, which
// answers accepted, rejected and not at all in time. Whatever it answers, the booking, its invoice and its
// return stay saved, and the document's row in the queue holds the answer. A document the queue cannot
// prepare is the desk's warning, with the booking saved.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/format/numbers.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/testing/forwarding_gateway.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include "umrah/bookings/umrah_booking_service.h"
#include "umrah/testing/umrah_fixture.h"

namespace tesvar {
namespace {

using testing::DeviceCertificate;
using testing::FakeGateway;
using testing::FakeReply;
using testing::UmrahFixture;

constexpr const char* kDevice = "C1D2E3F4A5B6C7D8E9F0";

// The company file, except that every write to the e-invoice queue's table fails as a full disk would.
class RefusingQueueTable : public testing::ForwardingGateway {
public:
    explicit RefusingQueueTable(DataGateway& inner) : ForwardingGateway(inner, "refusing") {}
    std::int64_t execute(std::string_view sql, const Args& args = {}) override {
        if (sql.find("zatca_docs") != std::string_view::npos) throw std::runtime_error("disk full");
        return ForwardingGateway::execute(sql, args);
    }
    void batch(const std::vector<SqlStatement>& statements) override {
        for (const SqlStatement& s : statements)
            if (s.sql.find("zatca_docs") != std::string::npos) throw std::runtime_error("disk full");
        ForwardingGateway::batch(statements);
    }
};

std::map<std::string, std::string> phaseTwo() {
    return {{"company.name", "وكالة تسفار للعمرة"}, {"zatca.tax_number", "399999999900003"},
            {"zatca.street", "طريق الملك عبدالعزيز"}, {"zatca.building_no", "4321"},
            {"zatca.district", "العزيزية"},           {"zatca.city", "مكة المكرمة"},
            {"zatca.postal_code", "24243"},           {"zatca.reg_number", "4031000000"},
            {"zatca.phase", "phase2"},                {"device.code", kDevice}};
}

TEST(BookingEInvoice, EveryInvoiceAndReturnReachesTheAuthorityAndTheBookingStaysWhateverItAnswers) {
    UmrahFixture f;
    f.company().addStandardChart();
    f.db().execute("INSERT INTO warehouses (id, code, name) VALUES (1, 'W1', 'الرئيسي')");
    for (const auto& [k, v] : phaseTwo()) f.company().setSetting(k, v);
    const std::int64_t package = f.addPackage("باقة رمضان", 4000);
    f.db().execute("UPDATE umr_packages SET vat_rate = 15 WHERE id = ?", {package});
    const std::int64_t departure = f.addDeparture(package);

    MemorySecretStore store;
    ZatcaChainLocks locks;
    const DeviceCertificate device("EGS1-UMRAH");
    const SettingsVault vault(kDevice, store);
    f.db().execute(
        "INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
        "production_secret, device_id, updated_at) VALUES (1, 'csr', ?, ?, ?, ?, ?, ?, '2025-03-01T09:00:00')",
        {sealSettingSecret(vault, device.key), device.certificate, sealSettingSecret(vault, "c"), device.certificate,
         sealSettingSecret(vault, "production-secret"), kDevice});
    FakeGateway gateway(device.certificate, "production-secret");
    CurlHttpClient http;
    ZatcaSendWorker worker;
    const std::map<std::string, std::string> values = phaseTwo();
    SettingsMap settings(values.begin(), values.end());
    // The answer that never comes is held by the fake until the client's own limit has passed; the others
    // are awaited as long as the authority may take.
    auto queueWith = [&](std::chrono::milliseconds limit, std::shared_ptr<DataGateway> file) {
        ZatcaQueue::Options options;
        options.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = gateway.baseUrl(),
                           .sendLimit = limit};
        options.worker = &worker;
        options.log = [](const std::string&) {};
        options.resolver = [](const std::string&, std::chrono::milliseconds) { return true; };
        return std::make_unique<ZatcaQueue>(std::move(file), settings, options);
    };
    const auto patient = queueWith(std::chrono::milliseconds(40000), f.gateway());
    const auto hasty = queueWith(std::chrono::milliseconds(300), f.gateway());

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
    int pilgrims = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UmrahBookingService bookings(f.context(), c.queue);
        // Reports one document to the fake with this case's answer and checks what the queue kept of it.
        auto reported = [&](const char* step, auto write) {
            SCOPED_TRACE(step);
            const std::size_t before = gateway.requests().size();
            gateway.script({c.reply});
            const UmrahHandOver handed = write();
            worker.waitIdle();
            gateway.release();
            EXPECT_FALSE(handed.warning) << "the document was prepared; its answer is the queue's to keep";
            EXPECT_EQ(gateway.requests().size(), before + 1) << "reported once";
            if (gateway.requests().size() > before) {
                EXPECT_TRUE(gateway.requests().back().hashMatches);
                EXPECT_TRUE(gateway.requests().back().signatureVerifies);
            }
            EXPECT_TRUE(handed.documentId);
            const std::int64_t id = handed.documentId.value_or(0);
            const Rows docs = f.db().query("SELECT status FROM zatca_docs WHERE invoice_id = ?", {id});
            EXPECT_EQ(docs.empty() ? std::string("none") : docs.front().text("status"), c.status);
            EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM invoices WHERE id = ? AND is_posted = 1", {id}), 1);
            return id;
        };

        UmrahQuoteInput quote;
        quote.departureId = departure;
        quote.contactName = std::string("حاج ") + c.name;
        quote.pilgrims = {{f.addPilgrim("معتمر", "P" + std::to_string(++pilgrims)), "quad"},
                          {f.addPilgrim("معتمرة", "P" + std::to_string(++pilgrims)), "quad"}};
        const std::int64_t booking = bookings.saveUmrahQuote(quote);

        const std::int64_t invoice = reported("confirmation", [&] { return bookings.confirmUmrahBooking(booking); });
        Row row = f.db().query("SELECT status, invoice_id FROM umr_bookings WHERE id = ?", {booking}).front();
        EXPECT_EQ(row.text("status"), "confirmed");
        EXPECT_EQ(toIntOrZero(row["invoice_id"]), invoice);
        EXPECT_EQ(f.db().query("SELECT kind FROM invoices WHERE id = ?", {invoice}).front().text("kind"), "sale");

        const std::int64_t back = reported("cancellation", [&] { return bookings.cancelUmrahBooking(booking, "ظرف طارئ"); });
        row = f.db().query("SELECT status, invoice_id FROM umr_bookings WHERE id = ?", {booking}).front();
        EXPECT_EQ(row.text("status"), "cancelled");
        EXPECT_EQ(toIntOrZero(row["invoice_id"]), invoice) << "the cancelled booking keeps its invoice";
        const Row ret = f.db().query("SELECT kind, source_doc_id FROM invoices WHERE id = ?", {back}).front();
        EXPECT_EQ(ret.text("kind"), "sale_return");
        EXPECT_EQ(toIntOrZero(ret["source_doc_id"]), invoice);
    }

    // A document the queue cannot prepare (its write to the queue's table fails) is a warning for the desk;
    // the booking and its invoice stay saved and nothing reaches the authority.
    const auto broken = queueWith(std::chrono::milliseconds(40000), std::make_shared<RefusingQueueTable>(f.db()));
    UmrahBookingService bookings(f.context(), broken.get());
    UmrahQuoteInput quote;
    quote.departureId = departure;
    quote.contactName = "حاج";
    quote.pilgrims = {{f.addPilgrim("معتمر", "P" + std::to_string(++pilgrims)), "quad"}};
    const std::int64_t booking = bookings.saveUmrahQuote(quote);
    const std::size_t before = gateway.requests().size();
    const UmrahHandOver handed = bookings.confirmUmrahBooking(booking);
    worker.waitIdle();
    EXPECT_EQ(handed.warning.value_or(""), kUmrahEInvoiceWarning);
    EXPECT_EQ(gateway.requests().size(), before);
    EXPECT_EQ(f.db().query("SELECT status FROM umr_bookings WHERE id = ?", {booking}).front().text("status"), "confirmed");
    ASSERT_TRUE(handed.documentId);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM invoices WHERE id = ? AND is_posted = 1", {*handed.documentId}), 1);
}

}  // namespace
}  // namespace tesvar
