// Claims of one company worked from two devices through the synced gateway of a server profile: a claim
// goes out once whichever device submits it, and a payer's payment is posted once, journal, reconciliation
// and claim together.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/nphies/insurance_outbox.h"
#include "health/tests/server_device_pair.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

struct TwoDevices {
    testing::TestHome home;
    TestDataServer server;
    // Two PCs with their own device codes and copies, so each takes its ids from its own block.
    testing::ServerDevicePair devices{server};
    std::shared_ptr<DataGateway> first = devices[0], second = devices[1];
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    std::int64_t claim = 0, payer = 0, bank = 0, discounts = 0;

    TwoDevices() {
        for (auto* device : {&first, &second}) ensureSchema(**device);
        bank = direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('1321', 'البنك', 3, 'asset')");
        discounts = direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('5105', 'خصومات', 3, 'expense')");
        const std::int64_t receivable =
            direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('1231', 'ذمم بوبا', 3, 'asset')");
        const std::int64_t partner = direct.execute(
            "INSERT INTO partners (code, name, kind, account_id) VALUES ('INS-B1', 'بوبا', 'customer', ?)", {receivable});
        payer = direct.execute("INSERT INTO payers (code, name, gateway, partner_id) VALUES ('B1', 'بوبا', 'manual', ?)", {partner});
        const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'سارة')");
        const std::int64_t coverage = direct.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, member_no) VALUES (?, ?, 'M-1')", {patient, payer});
        claim = direct.execute(
            "INSERT INTO claims (claim_no, patient_id, coverage_id, payer_id, status, total, vat, created_at) VALUES ('CL1', "
            "?, ?, ?, 'ready', 1000, 150, '2025-06-01T10:00:00.000')",
            {patient, coverage, payer});
    }
    HealthContext on(const std::shared_ptr<DataGateway>& device) const {
        HealthContext context;
        context.gateway = device;
        context.hasPermission = [](std::string_view) { return true; };
        context.userId = 1;
        return context;
    }
};

TEST(ClaimsOnTheServer, SubmittedOnceAndPaidOnceFromTwoDevices) {
    TwoDevices d;
    EXPECT_EQ(submitClaim(d.on(d.first), d.claim).status, "submitted");
    try {
        submitClaim(d.on(d.second), d.claim);
        ADD_FAILURE() << "the second device sent the claim again";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kClaimNotReady);
    }
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM insurance_outbox"), 1);
    EXPECT_EQ(d.direct.query("SELECT status, attempts FROM insurance_outbox").front().text("status"), "done");

    d.direct.execute("UPDATE claims SET status = 'accepted', approved_total = 1000");
    const std::vector<PayerPaymentLine> lines{{1000, d.claim, 150}};
    const std::int64_t recon =
        ClaimStore(d.on(d.first)).postPayerPayment(d.bank, "2025-07-01", lines, d.payer, std::string("TRX-1"), 1, d.discounts);
    EXPECT_THROW(
        ClaimStore(d.on(d.second)).postPayerPayment(d.bank, "2025-07-01", lines, d.payer, std::string("TRX-1"), 1, d.discounts),
        BusinessRuleError);
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM journals"), 1);
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM payment_reconciliations"), 1);
    const Row j = d.direct.query("SELECT is_auto, source_type, source_id, total_debit FROM journals").front();
    EXPECT_EQ(j.text("is_auto") + "|" + j.text("source_type") + "|" + j.text("source_id"), "1|ins_payment|" + std::to_string(recon));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(j["total_debit"]), 1150);
    const Row c = d.direct.query("SELECT status, paid_total, adjusted_total FROM claims").front();
    EXPECT_EQ(c.text("status"), "paid");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(c["paid_total"]) + toDoubleOrZero(c["adjusted_total"]), 1150);
}

}  // namespace
}  // namespace tesvar
