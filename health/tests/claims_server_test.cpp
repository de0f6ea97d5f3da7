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

// Each test builds its own server and two devices, acts through the devices and then judges the
// outcome by reading the server's tables. `direct` talks to the server without going through
// either device's copy, so it serves both for seeding rows and for checking what really arrived
// there. Declaration order matters: members are initialised from top to bottom, and `devices`,
// `first`, `second` and `direct` all draw on members above them.
struct TwoDevices {
    testing::TestHome home;
    TestDataServer server;
    // Two PCs with their own device codes and copies, so each takes its ids from its own block.
    testing::ServerDevicePair devices{server};
    std::shared_ptr<DataGateway> first = devices[0], second = devices[1];
    ServerDatabase direct{server.url(), TestDataServer::kKey, TestDataServer::kCompany};
    std::int64_t claim = 0, payer = 0, bank = 0, discounts = 0;

    TwoDevices() {
        // Has to run before the inserts below: `direct` creates no tables itself and writes
        // straight into the schema's tables.
        for (auto* device : {&first, &second}) ensureSchema(**device);
        bank = direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('1321', 'البنك', 3, 'asset')");
        discounts = direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('5105', 'خصومات', 3, 'expense')");
        // The account, partner and payer form a chain: the payer names the partner and the partner
        // names this receivable account. Each insert needs the id returned by the one before it.
        const std::int64_t receivable =
            direct.execute("INSERT INTO accounts (code, name, level, category) VALUES ('1231', 'ذمم بوبا', 3, 'asset')");
        const std::int64_t partner = direct.execute(
            "INSERT INTO partners (code, name, kind, account_id) VALUES ('INS-B1', 'بوبا', 'customer', ?)", {receivable});
        payer = direct.execute("INSERT INTO payers (code, name, gateway, partner_id) VALUES ('B1', 'بوبا', 'manual', ?)", {partner});
        const std::int64_t patient = direct.execute("INSERT INTO patients (file_no, name) VALUES ('F-1', 'سارة')");
        const std::int64_t coverage = direct.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, member_no) VALUES (?, ?, 'M-1')", {patient, payer});
        // Starts out `ready` with 1000 plus 150 VAT, so 1150 in all. Tests that need another state
        // overwrite it through `direct`.
        claim = direct.execute(
            "INSERT INTO claims (claim_no, patient_id, coverage_id, payer_id, status, total, vat, created_at) VALUES ('CL1', "
            "?, ?, ?, 'ready', 1000, 150, '2025-06-01T10:00:00.000')",
            {patient, coverage, payer});
    }
    // Grants every permission, so a refusal in these tests comes from the state of the claim and
    // not from the user's rights. The contexts for the two devices differ only in their gateway.
    HealthContext on(const std::shared_ptr<DataGateway>& device) const {
        HealthContext context;
        context.gateway = device;
        context.hasPermission = [](std::string_view) { return true; };
        context.userId = 1;
        return context;
    }
};

// A refused claim corrected on one device and readied from both counts one corrected sending; once it waits to
// go, neither device corrects it any more.
TEST(ClaimsOnTheServer, ARefusedClaimIsCorrectedAndReadiedOnceFromTwoDevices) {
    TwoDevices d;
    // No WHERE is needed here or in the claim updates below, because the constructor seeds exactly
    // one patient and one claim.
    d.direct.execute("UPDATE patients SET id_no = '1012345678', birth_date = '1990-01-01', gender = 'female'");
    const std::int64_t doctor = d.direct.execute("INSERT INTO doctors (name, license_no) VALUES ('د. سالم', '10-RM-1')");
    const std::int64_t visit = d.direct.execute(
        "INSERT INTO visits (patient_id, doctor_id, visit_date) VALUES ((SELECT id FROM patients), ?, '2025-06-01')", {doctor});
    d.direct.execute("UPDATE claims SET status = 'rejected', visit_id = ?, response_note = 'Wrong code'", {visit});
    d.direct.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, net, payer_share) VALUES "
                     "(?, 1, 'sbs', '1001', 'Consult', 1, 1000, 1000)",
                     {d.claim});
    d.direct.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, 1, 'Z00.0', 'Exam', 1)",
                     {d.claim});

    ClaimStore first(d.on(d.first)), second(d.on(d.second));
    // The correction starts from what is stored, then one line's code is changed and the diagnoses
    // are replaced as a whole. `at(0)` throws if no line was loaded, which fails the test instead
    // of reading past the end.
    ClaimCorrection correction = first.loadClaimCorrection(d.claim);
    correction.lines.at(0).stdCode = "83600-00-10";
    correction.diagnoses = {{.code = "J02.9", .display = "Pharyngitis", .primary = true}};
    first.saveClaimCorrection(d.claim, correction);
    // The device that did not save the correction readies the claim first, so it has to work from
    // what the other one saved. The second call must also come back empty, yet leave
    // `resubmission` at 1 and not raise it to 2.
    EXPECT_TRUE(second.makeClaimReady(d.claim).empty());
    EXPECT_TRUE(first.makeClaimReady(d.claim).empty());
    const Row claim = d.direct.query("SELECT status, resubmission FROM claims WHERE id = ?", {d.claim}).front();
    EXPECT_EQ(claim.text("status") + "|" + claim.text("resubmission"), "ready|1");
    EXPECT_EQ(d.direct.query("SELECT std_code FROM claim_items").front().text("std_code"), "83600-00-10");
    EXPECT_EQ(d.direct.query("SELECT code FROM claim_diagnoses").front().text("code"), "J02.9");
    try {
        second.saveClaimCorrection(d.claim, correction);
        // Reached only if the save did not throw; without it a correction that went through would
        // pass unnoticed.
        ADD_FAILURE() << "a claim waiting to go was corrected";
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), kClaimNotCorrectable);
    }
}

// A partly accepted claim's refused item is claimed again once, whichever device saves the correction first;
// the second finds it claimed again and writes nothing.
TEST(ClaimsOnTheServer, APartlyAcceptedClaimsRefusedItemsAreClaimedAgainOnceFromTwoDevices) {
    TwoDevices d;
    // The approved 575 is the first item's 500 plus 75 VAT; the refused second item accounts for
    // the other 575 of the 1150.
    d.direct.execute("UPDATE claims SET status = 'partial', approved_total = 575, total = 1000, vat = 150");
    d.direct.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, net, payer_share, vat, adjudication) "
                     "VALUES (?, 1, 'sbs', '1001', 'Consult', 1, 500, 500, 75, 'approved'), (?, 2, 'sbs', '1002', 'X-ray', 1, 500, "
                     "500, 75, 'rejected')",
                     {d.claim, d.claim});
    d.direct.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, 1, 'Z00.0', 'Exam', 1)",
                     {d.claim});
    ClaimStore first(d.on(d.first)), second(d.on(d.second));
    const ClaimCorrection correction = first.loadClaimCorrection(d.claim);
    // Loaded before the first device saves, so `late` still holds the refused item as open.
    // Loading it after that save would no longer test a correction prepared from outdated data.
    const ClaimCorrection late = second.loadClaimCorrection(d.claim);
    ASSERT_EQ(correction.lines.size(), 1u);
    // For a partly accepted claim the save returns the id of a new follow-up claim. The ASSERT
    // below stops the test before an empty optional is dereferenced.
    const std::optional<std::int64_t> followUp = first.saveClaimCorrection(d.claim, correction);
    ASSERT_TRUE(followUp.has_value());
    try {
        second.saveClaimCorrection(d.claim, late);
        ADD_FAILURE() << "the refused item was claimed twice";
    } catch (const BusinessRuleError& e) {
        EXPECT_STREQ(e.what(), kClaimNotCorrectable);
    }
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM claims WHERE related_claim_id = ?", {d.claim}), 1);
    const Row made = d.direct.query("SELECT claim_no, status, total, vat FROM claims WHERE id = ?", {*followUp}).front();
    // The follow-up carries the refused item alone, 500 plus 75 VAT, and starts as a draft while
    // the first claim stays `partial`.
    EXPECT_EQ(made.text("claim_no") + "|" + made.text("status") + "|" + made.text("total") + "|" + made.text("vat"),
              claimNumberFor(*followUp) + "|draft|500.0|75.0");
    EXPECT_EQ(d.direct.query("SELECT status FROM claims WHERE id = ?", {d.claim}).front().text("status"), "partial");
    // The refused item is the follow-up's on the server too: the other device counts it open on the first
    // claim no more, and proposes no deduction for it.
    EXPECT_EQ(queryInt(d.direct, "SELECT claimed_again_in FROM claim_items WHERE claim_id = ? AND seq = 2", {d.claim}), *followUp);
    const std::optional<ClaimListRow> row = second.claimRow(d.claim);
    ASSERT_TRUE(row);
    // In halalas, 100 to the riyal: 1150 less the 575 now claimed in the follow-up leaves 575.00,
    // or 57500.
    EXPECT_EQ(row->openHalalas(), 57500);
    EXPECT_EQ(paymentDefaultsFor(*row), (PaymentDefaults{"575.00", "0.00"}));
}

// Follows one claim from sending to settlement, with the second device repeating each step after
// the first has completed it.
TEST(ClaimsOnTheServer, SubmittedOnceAndPaidOnceFromTwoDevices) {
    TwoDevices d;
    EXPECT_EQ(submitClaim(d.on(d.first), d.claim).status, "submitted");
    try {
        // The first submission moved the claim out of `ready`, so this one is refused, and the
        // single outbox row checked below shows that it queued nothing.
        submitClaim(d.on(d.second), d.claim);
        ADD_FAILURE() << "the second device sent the claim again";
    } catch (const BusinessRuleError& e) {
        EXPECT_EQ(std::string(e.what()), kClaimNotReady);
    }
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM insurance_outbox"), 1);
    EXPECT_EQ(d.direct.query("SELECT status, attempts FROM insurance_outbox").front().text("status"), "done");

    // Stands in for the payer's answer, which a claim under the `manual` gateway does not receive
    // in this test.
    d.direct.execute("UPDATE claims SET status = 'accepted', approved_total = 1000");
    // The 1000 and the 150 together make up the claim's 1150 with VAT, so this one line settles it
    // in full.
    const std::vector<PayerPaymentLine> lines{{1000, d.claim, 150}};
    const std::int64_t recon =
        ClaimStore(d.on(d.first)).postPayerPayment(d.bank, "2025-07-01", lines, d.payer, std::string("TRX-1"), 1, d.discounts);
    // Repeats the same lines and reference from the other device. The counts that follow must
    // still be 1, so a refused posting may not leave a journal or a reconciliation behind.
    EXPECT_THROW(
        ClaimStore(d.on(d.second)).postPayerPayment(d.bank, "2025-07-01", lines, d.payer, std::string("TRX-1"), 1, d.discounts),
        BusinessRuleError);
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM journals"), 1);
    EXPECT_EQ(queryInt(d.direct, "SELECT COUNT(*) FROM payment_reconciliations"), 1);
    const Row j = d.direct.query("SELECT is_auto, source_type, source_id, total_debit FROM journals").front();
    // The journal points back to its reconciliation through `source_id`, which must be the id that
    // the first posting returned.
    EXPECT_EQ(j.text("is_auto") + "|" + j.text("source_type") + "|" + j.text("source_id"), "1|ins_payment|" + std::to_string(recon));
    EXPECT_DOUBLE_EQ(toDoubleOrZero(j["total_debit"]), 1150);
    const Row c = d.direct.query("SELECT status, paid_total, adjusted_total FROM claims").front();
    EXPECT_EQ(c.text("status"), "paid");
    // Paid and adjusted amounts are compared as a sum, which must equal the journal's debit of
    // 1150.
    EXPECT_DOUBLE_EQ(toDoubleOrZero(c["paid_total"]) + toDoubleOrZero(c["adjusted_total"]), 1150);
}

}  // namespace
}  // namespace tesvar
