// Rent invoices in phase 2: an instalment invoiced by a collection and one issued on its own are each handed
// to the company's e-invoice queue after their commit and reported to the authority's fake on 127.0.0.1,
// which answers accepted, rejected and not at all in time. Whatever it answers, the rent row stays invoiced
// and the document's row in the queue holds the answer. A document the queue cannot prepare is the caller's
// to learn of, with the invoice saved; an action that rolls back hands nothing over.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/net/http_client.h"
#include "core/secrets/secret_store.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/local_database.h"
#include "database/testing/forwarding_gateway.h"
#include "einvoice/generation/tests/fake_gateway.h"
#include "einvoice/queue/zatca_queue.h"
#include "property/invoicing/property_invoicer.h"
#include "property/leases/lease_service.h"
#include "property/testing/property_fixture.h"

namespace tesvar {
namespace {

using testing::DeviceCertificate;
using testing::FakeGateway;
using testing::FakeReply;
using testing::PropertyFixture;

constexpr const char* kDevice = "D4E5F6A7B8C9D0E1F2A3";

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
    return {{"company.name", "تسفار للأملاك"},    {"zatca.tax_number", "399999999900003"},
            {"zatca.street", "طريق الملك فهد"},   {"zatca.building_no", "2468"},
            {"zatca.district", "الملز"},           {"zatca.city", "الرياض"},
            {"zatca.postal_code", "12629"},        {"zatca.reg_number", "1010020000"},
            {"zatca.phase", "phase2"},             {"device.code", kDevice}};
}

class RentEInvoice : public ::testing::Test {
protected:
    void SetUp() override {
        f.addWarehouse();
        building = f.addBuilding("برج النخيل", "NK");
        for (const auto& [k, v] : phaseTwo()) f.company().setSetting(k, v);
        f.db().execute(
            "INSERT INTO zatca_certs (id, csr, private_key, compliance_cert, compliance_secret, production_cert, "
            "production_secret, device_id, updated_at) VALUES (1, 'csr', ?, ?, ?, ?, ?, ?, '2025-03-01T09:00:00')",
            {sealSettingSecret(vault, device.key), device.certificate, sealSettingSecret(vault, "c"), device.certificate,
             sealSettingSecret(vault, "production-secret"), kDevice});
    }

    // The answer that never comes is held by the fake until the client's own limit has passed; the others
    // are awaited as long as the authority may take.
    std::shared_ptr<ZatcaQueue> queueWith(std::chrono::milliseconds limit, std::shared_ptr<DataGateway> file) {
        ZatcaQueue::Options options;
        options.service = {.secretStore = &store, .chainLocks = &locks, .http = &http, .baseUrl = gateway.baseUrl(),
                           .sendLimit = limit};
        options.worker = &worker;
        options.log = [](const std::string&) {};
        options.resolver = [](const std::string&, std::chrono::milliseconds) { return true; };
        return std::make_shared<ZatcaQueue>(std::move(file), settings, options);
    }

    // A commercial monthly lease of 12,000 a year on a unit of its own: 1,000 + 15 % VAT an instalment.
    std::int64_t lease() {
        const std::int64_t unit = f.addUnit(building, "U" + std::to_string(++units), {.rent = 12000});
        return f.addLease({.unitId = unit, .startDate = "2025-01-01", .endDate = "2025-12-31", .annualRent = 12000,
                           .commercial = true});
    }
    std::int64_t row(std::int64_t leaseId, int no) {
        return queryInt(f.db(), "SELECT id FROM prop_rent_schedule WHERE lease_id = ? AND no = ?", {leaseId, no});
    }
    std::int64_t invoiceOf(std::int64_t rowId) {
        return queryInt(f.db(), "SELECT COALESCE(invoice_id, 0) FROM prop_rent_schedule WHERE id = ?", {rowId});
    }
    std::string docStatus(std::int64_t invoiceId) {
        const Rows docs = f.db().query("SELECT status FROM zatca_docs WHERE invoice_id = ?", {invoiceId});
        return docs.empty() ? std::string("none") : docs.front().text("status");
    }
    // The context with the queue, the failures it reports kept in `failures`.
    PropertyContext contextWith(std::shared_ptr<ZatcaQueue> queue) {
        PropertyContext context = f.context();
        context.einvoice = std::move(queue);
        context.einvoiceFailed = [this](std::int64_t id, const std::string& failure) { failures.emplace_back(id, failure); };
        return context;
    }

    PropertyFixture f;
    std::int64_t building = 0;
    int units = 0;
    MemorySecretStore store;
    ZatcaChainLocks locks;
    const DeviceCertificate device{"EGS1-PROPERTY"};
    const SettingsVault vault{kDevice, store};
    FakeGateway gateway{device.certificate, "production-secret"};
    CurlHttpClient http;
    ZatcaSendWorker worker;
    const std::map<std::string, std::string> values = phaseTwo();
    SettingsMap settings{values.begin(), values.end()};
    std::vector<std::pair<std::int64_t, std::string>> failures;
};

TEST_F(RentEInvoice, EveryRentInvoiceReachesTheAuthorityOnceAndTheRowStaysInvoicedWhateverItAnswers) {
    const auto patient = queueWith(std::chrono::milliseconds(40000), f.gateway());
    const auto hasty = queueWith(std::chrono::milliseconds(300), f.gateway());
    struct Case {
        const char* name;
        FakeReply reply;
        const char* status;
        std::shared_ptr<ZatcaQueue> queue;
    };
    const Case cases[] = {
        {"accepted", {200, "{}"}, "accepted", patient},
        {"rejected",
         {400, R"({"validationResults":{"errorMessages":[{"code":"BR-01","message":"x"}]}})"},
         "rejected",
         patient},
        {"no answer in time", {200, "{}", /*hold=*/true}, "failed", hasty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyContext context = contextWith(c.queue);
        const std::int64_t l = lease();
        // Runs one write that invoices `rowId` with this case's answer and checks what reached the authority
        // and what the queue kept of it.
        auto reported = [&](const char* step, std::int64_t rowId, const std::function<void()>& write) {
            SCOPED_TRACE(step);
            const std::size_t before = gateway.requests().size();
            gateway.script({c.reply});
            write();
            worker.waitIdle();
            gateway.release();
            EXPECT_TRUE(failures.empty()) << "the document was prepared; its answer is the queue's to keep";
            EXPECT_EQ(gateway.requests().size(), before + 1) << "reported once";
            if (gateway.requests().size() > before) {
                EXPECT_TRUE(gateway.requests().back().hashMatches);
                EXPECT_TRUE(gateway.requests().back().signatureVerifies);
            }
            const std::int64_t invoice = invoiceOf(rowId);
            EXPECT_NE(invoice, 0) << "the row keeps its invoice";
            EXPECT_EQ(docStatus(invoice), c.status);
            EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM invoices WHERE id = ? AND is_posted = 1 AND kind = 'sale'",
                               {invoice}),
                      1);
            EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM zatca_docs WHERE invoice_id = ?", {invoice}), 1);
            return invoice;
        };

        // The collection invoices the first instalment inside its own transaction and pays it whole.
        const std::int64_t first = row(l, 1);
        std::int64_t payment = 0;
        reported("collection", first, [&] { payment = LeaseService(context).collectRent(l, "cash", "", 1150); });
        const Row paid = f.db().query("SELECT status, paid, vat FROM prop_rent_schedule WHERE id = ?", {first}).front();
        EXPECT_EQ(paid.text("status"), "paid");
        EXPECT_DOUBLE_EQ(toDoubleOrZero(paid["paid"]), 1150);
        EXPECT_DOUBLE_EQ(toDoubleOrZero(paid["vat"]), 150);
        EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM prop_payments WHERE id = ? AND lease_id = ?", {payment, l}), 1);

        // The second instalment issued on its own, then asked for again: the stored invoice, nothing resent.
        const std::int64_t second = row(l, 2);
        const std::int64_t invoice =
            reported("issue", second, [&] { LeaseService(context).issueRentInvoice(second); });
        const std::size_t before = gateway.requests().size();
        EXPECT_EQ(LeaseService(context).issueRentInvoice(second), invoice);
        worker.waitIdle();
        EXPECT_EQ(gateway.requests().size(), before) << "an invoiced row is never reported again";
        EXPECT_EQ(f.db().query("SELECT status FROM prop_rent_schedule WHERE id = ?", {second}).front().text("status"),
                  "invoiced");
    }
}

TEST_F(RentEInvoice, AnActionThatRollsBackHandsNothingOver) {
    const PropertyContext context = contextWith(queueWith(std::chrono::milliseconds(40000), f.gateway()));
    const std::int64_t l = lease();
    const std::string before = f.invoicingFootprint();
    const std::size_t sent = gateway.requests().size();
    EXPECT_THROW(withPropertyEInvoices(context,
                                       [&](PendingEInvoices& pending) {
                                           LeaseService(context).issueRentInvoice(row(l, 1), &pending);
                                           throw ValidationError("later step failed");
                                       }),
                 ValidationError);
    worker.waitIdle();
    EXPECT_EQ(gateway.requests().size(), sent);
    EXPECT_EQ(f.count("zatca_docs"), 0);
    EXPECT_EQ(f.invoicingFootprint(), before);
    EXPECT_TRUE(failures.empty());
}

// A document the queue cannot prepare (its write to the queue's table fails): the rent row keeps its invoice,
// the caller is told which invoice failed, and nothing reaches the authority. The queue's resend takes it up
// once the file can be written again.
TEST_F(RentEInvoice, ADocumentTheQueueCannotPrepareIsReportedAndTheInvoiceStays) {
    const PropertyContext context =
        contextWith(queueWith(std::chrono::milliseconds(40000), std::make_shared<RefusingQueueTable>(f.db())));
    const std::int64_t l = lease();
    const std::size_t before = gateway.requests().size();

    const std::int64_t issued = LeaseService(context).issueRentInvoice(row(l, 1));
    worker.waitIdle();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].first, issued);
    EXPECT_FALSE(failures[0].second.empty());
    EXPECT_EQ(invoiceOf(row(l, 1)), issued);
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM invoices WHERE id = ? AND is_posted = 1", {issued}), 1);

    // The collection invoices the next instalment in its transaction: it is saved and paid, and reported too.
    const std::int64_t payment = LeaseService(context).collectRent(l, "cash", "", 2300);
    worker.waitIdle();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1].first, invoiceOf(row(l, 2)));
    EXPECT_NE(invoiceOf(row(l, 2)), 0);
    EXPECT_EQ(f.db().query("SELECT status FROM prop_rent_schedule WHERE id = ?", {row(l, 2)}).front().text("status"), "paid");
    EXPECT_EQ(queryInt(f.db(), "SELECT COUNT(*) FROM prop_payments WHERE id = ?", {payment}), 1);
    EXPECT_EQ(gateway.requests().size(), before);
    EXPECT_EQ(f.count("zatca_docs"), 0);
}

}  // namespace
}  // namespace tesvar
