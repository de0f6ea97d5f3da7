// Prior-authorisation replies through the synced gateway of two devices sharing one data server: the first
// reply is written, the second device's late one (typed by hand or read from NPHIES) changes nothing.
#include <gtest/gtest.h>

#include "company/profiles/gateway_for_profile.h"
#include "core/errors/errors.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/insurance/claim_records.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/prior_auth_replies.h"

namespace tesvar {
namespace {

using testing::TestDataServer;

// One device of the company on the server, with every right.
HealthContext deviceOf(TestDataServer& server) {
    // Each call opens a separate gateway, so two contexts made here meet only on the server. The
    // callers close the gateways themselves.
    std::shared_ptr<DataGateway> gateway = gatewayForProfile(
        {.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = TestDataServer::kKey, .company = TestDataServer::kCompany});
    gateway->open();
    HealthContext context;
    context.gateway = gateway;
    context.hasPermission = [](std::string_view) { return true; };
    return context;
}

TEST(PriorAuthRepliesOnTheServer, TheSecondDevicesLateReplyChangesNothing) {
    testing::TestHome home;
    TestDataServer server;
    const auto device = [&] { return deviceOf(server); };
    HealthContext first = device();
    // The tables must exist before the second device opens and before the direct inserts below.
    ensureSchema(*first.gateway);
    HealthContext second = device();
    // A plain connection that goes past both devices' gateways; it seeds the records and later
    // shows what the server really holds.
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    const std::int64_t payer = direct.execute("INSERT INTO payers (name, gateway) VALUES ('بوبا', 'nphies')");
    const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'سارة')");
    const std::int64_t coverage =
        direct.execute("INSERT INTO patient_coverages (patient_id, payer_id, member_no) VALUES (?, ?, 'M-1')", {patient, payer});
    const std::int64_t request = direct.execute(
        "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested) VALUES ('PA-1', ?, ?, 'sent', 900)",
        {patient, coverage});
    const std::int64_t service = direct.execute("INSERT INTO service_catalog (code, name, price) VALUES ('S', 'S', 900)");
    direct.execute("INSERT INTO prior_auth_items (prior_auth_id, service_id, qty, amount) VALUES (?, ?, 1, 900)", {request, service});

    // Lets the second device read the request while it is still 'sent', before the first one
    // records its reply. Without this order the test would not cover a device acting on an
    // outdated view.
    ASSERT_EQ(PriorAuthorizationStore(second).listPriorAuthorizations().size(), 1u);
    // The three middle fields are left empty, yet the row read at the end shows 900.0 approved: an
    // approval without amounts stands for the full 900 requested, and the item is marked approved
    // with it.
    PriorAuthorizationStore(first).recordPriorAuthReply(request, {"approved", std::nullopt, std::nullopt, std::nullopt, "A-1"});
    try {
        PriorAuthorizationStore(second).recordPriorAuthReply(request, {"rejected", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        ADD_FAILURE() << "the late reply was written";
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), kNphiesLateReply);
    }
    NphiesOutcome pended;
    pended.outcome = "queued";
    // Lateness is answered in two ways: the store throws a BusinessRuleError, while the NPHIES
    // service returns the status "late". Either way nothing may be written.
    EXPECT_EQ(NphiesService(second).applyPriorAuthReply(request, pended).status, "late");
    // The join brings the request and its one item together, so a change to either by the late
    // replies would show in the comparison.
    const Row row = direct.query("SELECT a.status, a.payer_ref, a.total_approved, i.status AS item FROM prior_auths a JOIN "
                                 "prior_auth_items i ON i.prior_auth_id = a.id WHERE a.id = ?",
                                 {request})
                        .front();
    EXPECT_EQ(row.text("status") + "|" + row.text("payer_ref") + "|" + row.text("total_approved") + "|" + row.text("item"),
              "approved|A-1|900.0|approved");
    first.gateway->close();
    second.gateway->close();
}

// A payer's partial answer typed by hand with its refused line, on one device, and a late answer on the other:
// the first is written with its line, the second refused, nothing written twice.
TEST(ClaimRepliesOnTheServer, APartialAnswerByHandLandsWholeAndALateOneChangesNothing) {
    testing::TestHome home;
    TestDataServer server;
    const auto device = [&] { return deviceOf(server); };
    HealthContext first = device();
    ensureSchema(*first.gateway);
    HealthContext second = device();
    ServerDatabase direct(server.url(), TestDataServer::kKey, TestDataServer::kCompany);
    const std::int64_t payer = direct.execute("INSERT INTO payers (name, gateway) VALUES ('بوبا', 'manual')");
    const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'سارة')");
    const std::int64_t coverage =
        direct.execute("INSERT INTO patient_coverages (patient_id, payer_id, member_no) VALUES (?, ?, 'M-1')", {patient, payer});
    const std::int64_t claim = direct.execute(
        "INSERT INTO claims (claim_no, claim_type, patient_id, coverage_id, payer_id, status, total, vat) VALUES ('CL1', "
        "'professional', ?, ?, ?, 'submitted', 200, 30)",
        {patient, coverage, payer});
    // With VAT the lines come to 160 + 24 = 184 and 40 + 6 = 46. The amounts differ, so the
    // approved total tells which line was refused.
    direct.execute("INSERT INTO claim_items (claim_id, seq, std_code, display, qty, unit_price, net, payer_share, vat) VALUES "
                   "(?, 1, '1001', 'Consultation', 1, 160, 160, 160, 24), (?, 2, '11700-00-00', 'ECG', 1, 40, 40, 40, 6)",
                   {claim, claim});

    ClaimStore(first).applyPayerReply(claim, {.status = "partial", .refusedItems = {2}});
    try {
        // The claim is 'partial' by now, and a reply is taken only while a claim is 'submitted',
        // so the second device gets the exception even though the first answer was recorded
        // elsewhere.
        ClaimStore(second).applyPayerReply(claim, {.status = "accepted"});
        ADD_FAILURE() << "the late answer was written";
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), kReplyOnlyWhenSubmitted);
    }
    const Row row = direct.query("SELECT status, approved_total FROM claims WHERE id = ?", {claim}).front();
    EXPECT_EQ(row.text("status") + "|" + row.text("approved_total"), "partial|184.0");
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND adjudication = 'rejected' AND seq = 2", {claim}),
              1);
    EXPECT_EQ(queryInt(direct, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND adjudication IS NOT NULL", {claim}), 1);
    first.gateway->close();
    second.gateway->close();
}

}  // namespace
}  // namespace tesvar
