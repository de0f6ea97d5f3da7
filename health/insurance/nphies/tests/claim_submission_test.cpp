// Claims on their way out: submission through the insurance outbox (one unit with the claim's move, the send
// after it), the failures kept with their retry times, resends that take up cut-short sends and never send
// an answered claim again, the poll that applies late replies, the send queue's lists and the claims
// workspace's export and send run. Against the fake NPHIES over TLS on loopback where a platform answers.
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/data_gateway.h"
#include "health/insurance/insurance_store.h"
#include "health/insurance/nphies/claims_state.h"
#include "health/insurance/nphies/insurance_outbox.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/testing/fake_nphies.h"
#include "health/insurance/nphies/tests/nphies_test_support.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::FakeNphies;
using testing::FakeNphiesFailure;
using testing::FakeClaimResponse;

constexpr const char* kOutboxKeyPassword = "s3cret-pass";

// One patient of a payer reached through NPHIES (or by hand), with a ready claim "CL1" (total 100, VAT 15).
struct Outbox {
    testing::ScopedTimeZone zone{"Asia/Riyadh"};
    testing::TempFolder folder;
    testing::HealthCompany company;
    std::int64_t payer = 0, coverage = 0, patient = 0, claim = 0;

    explicit Outbox(const char* gateway = "nphies") {
        company.setNow("2024-05-17 12:00:00");
        for (const auto& [k, v] : std::map<std::string, std::string>{{"nphies.provider_id", "10000"},
                                                                     {"nphies.provider_name", "Dar Al Shifa Clinic"},
                                                                     {"nphies.base_url", "https://dar-alshifa.example/fhir"},
                                                                     {"nphies.practice_code", "08.00"}})
            company.setSetting(k, v);
        DataGateway& db = company.db();
        payer = db.execute("INSERT INTO payers (code, name, name_en, nphies_id, gateway) VALUES ('B1', 'بوبا العربية', "
                           "'Bupa Arabia', '7000001', ?)",
                           {gateway});
        patient = db.execute(
            "INSERT INTO patients (file_no, name, name_en, id_type, id_no, gender, birth_date) VALUES "
            "('F-1', 'أحمد علي سالم', 'Ahmad Ali Saleh', 'iqama', '2123456789', 'male', '1985-03-02')");
        coverage = db.execute(
            "INSERT INTO patient_coverages (patient_id, payer_id, member_no, start_date, expiry_date) VALUES (?, ?, 'M-3001', "
            "'2024-01-01', '2024-12-31')",
            {patient, payer});
        // The drug's registration number and the GTIN the medication code system names it by.
        db.execute("INSERT INTO drug_codes (item_id, sfda_code, gtin) VALUES (1, '0412-220-03', '06285101000249')");
        claim = addClaim("ready");
    }
    std::int64_t addClaim(const std::string& status) {
        DataGateway& db = company.db();
        const std::int64_t id = db.execute(
            "INSERT INTO claims (claim_type, patient_id, coverage_id, payer_id, status, total, vat, created_at) VALUES "
            "('pharmacy', ?, ?, ?, ?, 100, 15, '2024-05-16T18:00:00.000')",
            {patient, coverage, payer, status});
        db.execute("UPDATE claims SET claim_no = ? WHERE id = ?", {"CL" + std::to_string(id), id});
        db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, vat) "
                   "VALUES (?, 1, 'sfda', '0412-220-03', 'Amoxicillin', 1, 100, 100, 100, 15)",
                   {id});
        return id;
    }

    // The claim billed on a visit of a licensed doctor, with its main diagnosis: what the check asks for.
    void onVisit(std::int64_t id) {
        DataGateway& db = company.db();
        if (doctor == 0) doctor = db.execute("INSERT INTO doctors (name, license_no) VALUES ('د. سالم', '10-RM-123')");
        const std::int64_t visit = db.execute(
            "INSERT INTO visits (visit_no, patient_id, doctor_id, visit_date) VALUES (?, ?, ?, '2024-05-16')",
            {"V-" + std::to_string(id), patient, doctor});
        db.execute("UPDATE claims SET visit_id = ? WHERE id = ?", {visit, id});
        db.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, 1, 'J02.9', 'Acute pharyngitis', 1)",
                   {id});
    }
    std::int64_t doctor = 0;

    testing::FacilityCertificates facility() { return testing::makeFacilityCertificates(folder.path(), kOutboxKeyPassword); }
    void pointAt(const FakeNphies& fake, const testing::FacilityCertificates& certs) {
        company.setSetting("nphies.endpoint", fake.url());
        company.setSetting("nphies.cert_path", certs.certFile);
        company.setSetting("nphies.key_path", certs.keyFile);
    }
    // Generous limits unless a stall is meant to run out.
    NphiesExchangeOptions options(const FakeNphies& fake, std::chrono::seconds stall = std::chrono::seconds(60)) {
        NphiesExchangeOptions o;
        o.transport.caFile = fake.caFile();
        o.transport.connectTimeout = std::chrono::milliseconds(60000);
        o.transport.stallTimeout = stall;
        o.transport.totalTimeout = std::chrono::milliseconds(120000);
        o.environment = EnvironmentMap{{kNphiesKeyPasswordVariable, kOutboxKeyPassword}};
        o.random = testing::countingBytes();
        return o;
    }
    std::string claimText(std::int64_t id, const std::string& columns) {
        const Row r = company.db().query("SELECT " + columns + " FROM claims WHERE id = ?", {id}).front();
        std::string out;
        for (std::size_t i = 0; i < r.values().size(); ++i) out += (i ? "|" : "") + r.values()[i].toText();
        return out;
    }
    std::string outboxText(const std::string& columns) {
        std::string out;
        for (const Row& r : company.db().query("SELECT " + columns + " FROM insurance_outbox ORDER BY id")) {
            if (!out.empty()) out += "\n";
            for (std::size_t i = 0; i < r.values().size(); ++i) out += (i ? "|" : "") + r.values()[i].toText();
        }
        return out;
    }
};

TEST(ClaimSubmission, ManualPayerGoesOnceAndOnlyWhenReady) {
    Outbox x("manual");
    const GatewayOutcome out = submitClaim(x.company.context(), x.claim);
    EXPECT_EQ(out.status, "submitted");
    EXPECT_EQ(x.claimText(x.claim, "status"), "submitted");
    EXPECT_EQ(x.outboxText("entity, entity_id, action, status, attempts, created_at"),
              "claim|" + std::to_string(x.claim) + "|submit|done|1|2024-05-17T12:00:00.000");
    // A second submission of the same claim, or one of a draft: refused, nothing written.
    const std::int64_t draft = x.addClaim("draft");
    const std::string before = x.company.dump();
    for (const std::int64_t id : {x.claim, draft, std::int64_t{999}}) {
        try {
            submitClaim(x.company.context(), id);
            ADD_FAILURE() << id;
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), kClaimNotReady);
        }
    }
    EXPECT_THROW(submitClaim(x.company.context(std::set<std::string>{"ins.claims"}), draft), BusinessRuleError);
    EXPECT_EQ(x.company.dump(), before);
    // The manual gateway on its own does not mark sent a claim that is not waiting to go.
    EXPECT_THROW(ManualGateway(x.company.context()).sendClaim(draft), BusinessRuleError);
    EXPECT_EQ(x.claimText(draft, "status"), "draft");
}

// The Claim a request carried.
FhirJson claimOfRequest(const testing::FakeNphiesRequest& request) {
    const FhirJson bundle = FhirJson::parse(request.body);
    for (const FhirJson& entry : bundle.at("entry"))
        if (entry.at("resource").value("resourceType", "") == "Claim") return entry.at("resource");
    ADD_FAILURE() << "no Claim in " << request.event;
    return FhirJson::object();
}

TEST(ClaimResubmission, ARefusedClaimCorrectedGoesAgainUnderItsOwnIdentifierNamingTheRefusedOne) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    // The platform takes a claim identifier once: the corrected claim must not go as the refused one again.
    fake.setDuplicateDetection(true);
    DataGateway& db = x.company.db();
    const std::int64_t doctor = db.execute("INSERT INTO doctors (name, license_no) VALUES ('د. سالم', '10-RM-123')");
    const std::int64_t visit =
        db.execute("INSERT INTO visits (visit_no, patient_id, doctor_id, visit_date) VALUES ('V-1', ?, ?, '2024-05-16')", {x.patient, doctor});
    db.execute("UPDATE claims SET visit_id = ? WHERE id = ?", {visit, x.claim});
    db.execute("INSERT INTO claim_diagnoses (claim_id, seq, code, display, is_primary) VALUES (?, 1, 'Z00.0', 'General exam', 1)",
               {x.claim});

    fake.setClaimResponse({.adjudication = "rejected", .benefit = std::nullopt, .disposition = "Diagnosis does not support the drug"});
    EXPECT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "rejected");
    ClaimsState claims(x.company.context(), x.options(fake));
    claims.setFilter(std::nullopt);
    claims.reload();
    ASSERT_EQ(claims.claims().size(), 1u);
    EXPECT_NE(ClaimsState::rowSubtitle(claims.claims()[0]).find("Diagnosis does not support the drug"), std::string::npos);

    ClaimStore store(x.company.context());
    ClaimCorrection correction = store.loadClaimCorrection(x.claim);
    correction.lines.at(0).display = "Amoxicillin 500 mg capsules";
    correction.diagnoses = {{.code = "J02.9", .display = "Acute pharyngitis", .primary = true}};
    store.saveClaimCorrection(x.claim, correction);
    // Still refused until its check passes; then it waits to go, the payer's old note no longer on its card.
    EXPECT_EQ(x.claimText(x.claim, "status, resubmission"), "rejected|0");
    EXPECT_TRUE(store.makeClaimReady(x.claim).empty());
    EXPECT_EQ(x.claimText(x.claim, "status, resubmission"), "ready|1");
    claims.reload();
    EXPECT_EQ(ClaimsState::rowSubtitle(claims.claims()[0]).find("Diagnosis does not support"), std::string::npos);

    fake.setClaimResponse({.adjudication = "approved", .benefit = 115.0, .identifier = "PAYER-2"});
    const GatewayOutcome resent = submitClaim(x.company.context(), x.claim, x.options(fake));
    EXPECT_EQ(resent.status, "accepted") << resent.note;
    EXPECT_EQ(x.claimText(x.claim, "status, approved_total, payer_ref"), "accepted|115.0|PAYER-2");
    claims.reload();
    EXPECT_EQ(ClaimsState::rowSubtitle(claims.claims()[0]).find("Diagnosis does not support"), std::string::npos);

    const std::vector<testing::FakeNphiesRequest> requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) EXPECT_TRUE(request.problems.empty()) << request.problems.front();
    const FhirJson first = claimOfRequest(requests[0]);
    const FhirJson second = claimOfRequest(requests[1]);
    EXPECT_EQ(first.at("identifier").at(0).value("value", ""), "CL" + std::to_string(x.claim));
    EXPECT_FALSE(first.contains("related"));
    EXPECT_EQ(first.at("diagnosis").dump().find("J02.9"), std::string::npos);
    // The corrected content, under an identifier of its own that names the refused sending as its prior claim.
    EXPECT_EQ(second.at("identifier").at(0).value("value", ""), "CL" + std::to_string(x.claim) + "-1");
    ASSERT_TRUE(second.contains("related"));
    const FhirJson& related = second.at("related").at(0);
    EXPECT_EQ(related.at("claim").at("identifier").value("value", ""), "CL" + std::to_string(x.claim));
    EXPECT_EQ(related.at("claim").at("identifier").value("system", ""), first.at("identifier").at(0).value("system", ""));
    EXPECT_EQ(related.at("relationship").at("coding").at(0).value("code", ""), "prior");
    EXPECT_NE(second.at("diagnosis").dump().find("J02.9"), std::string::npos);
    EXPECT_EQ(second.at("diagnosis").dump().find("Z00.0"), std::string::npos);
    EXPECT_NE(second.at("item").dump().find("Amoxicillin 500 mg capsules"), std::string::npos);
    // What the payer decided on the refused sending's lines went with it; the new decision's lines are its own.
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND adjudication = 'rejected'", {x.claim}), 0);
}

TEST(ClaimResubmission, APollReplyFindsTheClaimByTheSendingItNames) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    DataGateway& db = x.company.db();
    const std::int64_t resent = x.addClaim("submitted");
    db.execute("UPDATE claims SET resubmission = 2 WHERE id = ?", {resent});
    const std::string number = "CL" + std::to_string(resent);
    // Answers of the sendings before the last one answer nothing that is still asked.
    fake.queuePollReply(number, {.benefit = 100.0});
    fake.queuePollReply(number + "-1", {.benefit = 100.0});
    const NphiesPollResult late = pollAllGatewaysChecked(x.company.context(), x.options(fake));
    EXPECT_EQ(late.applied, 0);
    EXPECT_EQ(x.claimText(resent, "status"), "submitted");
    // Told as answers to an earlier sending of the claim, never as answers to a claim we do not have.
    EXPECT_TRUE(late.unmatched.empty());
    const std::string told = earlierSendingText(number, number + "-2");
    EXPECT_EQ(told, "يجيب إرسالاً سابقاً للمطالبة " + number + " — أُرسلت بعده مصحّحة برقم " + number + "-2");
    EXPECT_EQ(late.notes, (std::vector<std::string>{pollRefusalText(number, told), pollRefusalText(number + "-1", told)}));
    fake.queuePollReply(number + "-2", {.benefit = 90.0});
    EXPECT_EQ(pollAllGateways(x.company.context(), x.options(fake)), 1);
    EXPECT_EQ(x.claimText(resent, "status, approved_total"), "accepted|90.0");
}

// The Claim requests the fake received, in order.
std::vector<FhirJson> claimsSent(const FakeNphies& fake) {
    std::vector<FhirJson> out;
    for (const auto& request : fake.requests()) {
        EXPECT_TRUE(request.problems.empty()) << request.problems.front();
        if (request.event == "claim-request") out.push_back(claimOfRequest(request));
    }
    return out;
}
std::string identifierOf(const FhirJson& claim) { return claim.at("identifier").at(0).value("value", ""); }
std::string relatedOf(const FhirJson& claim) {
    if (!claim.contains("related")) return "";
    const FhirJson& related = claim.at("related").at(0);
    return related.at("claim").at("identifier").value("value", "") + " " +
           related.at("relationship").at("coding").at(0).value("code", "");
}

// One poll carries a payer's claim approval in dollars and another's prior-authorisation approval in riyals:
// the dollar answer alone is refused (told, kept in the poll's log row), the riyal one is applied.
TEST(ClaimOutbox, ARefusedAnswerInAPollRefusesThatAnswerAlone) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    DataGateway& db = x.company.db();
    const std::int64_t sent = x.addClaim("submitted");
    const std::string number = "CL" + std::to_string(sent);
    const std::int64_t auth = db.execute(
        "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested) VALUES ('PA7', ?, ?, 'pending', 300)",
        {x.patient, x.coverage});
    fake.queuePollReply(number, {.benefit = 115.0, .items = {{1, 115.0}}, .currency = "USD"});
    fake.queuePollReply("PA7", {.adjudication = "approved", .benefit = 250.50, .preAuthRef = "AUTH-7"});
    const NphiesPollResult result = pollAllGatewaysChecked(x.company.context(), x.options(fake));
    EXPECT_EQ(result.applied, 1);
    EXPECT_EQ(result.refused, (std::vector<std::string>{pollRefusalText(number, std::string(kNphiesReplyOtherCurrency) + "USD")}));
    const Row pa = db.query("SELECT status, total_approved, payer_ref FROM prior_auths WHERE id = ?", {auth}).front();
    EXPECT_EQ(pa.text("status") + "|" + pa["total_approved"].toText() + "|" + pa.text("payer_ref"), "approved|250.5|AUTH-7");
    EXPECT_EQ(x.claimText(sent, "status, approved_total"), "submitted|0.0") << "no dollar amount taken as riyals";
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND approved_amount IS NOT NULL", {sent}), 0);
    EXPECT_EQ(queryScalar(db, "SELECT status FROM nphies_messages WHERE message_type = 'poll-response'")->toText(), "refused");
}

// A dollar answer is marked on the record it names however it comes: straight away, in a poll's reply, or
// carried in a message of its own by a poll for a claim first answered "queued". The claim is then sent with
// the refusal as its note and may be answered by hand or corrected and checked again; the prior
// authorisation so answered waits with the refusal as its note; the poll's log row stays "refused".
TEST(ClaimOutbox, ARefusedAnswerIsMarkedOnItsRecordHoweverItComes) {
    enum class Way { straightAway, inThePoll, carriedByThePoll };
    for (const Way way : {Way::straightAway, Way::inThePoll, Way::carriedByThePoll}) {
        SCOPED_TRACE(way == Way::straightAway ? "straight away" : way == Way::inThePoll ? "in the poll" : "carried by the poll");
        Outbox x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        DataGateway& db = x.company.db();
        x.onVisit(x.claim);
        const std::string number = "CL" + std::to_string(x.claim);
        const std::string refusal = std::string(kNphiesReplyOtherCurrency) + "USD";
        const FakeClaimResponse dollars{.benefit = 115.0, .items = {{1, 115.0}}, .currency = "USD"};
        const std::int64_t auth = db.execute(
            "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested, response_note) VALUES ('PA7', "
            "?, ?, 'pending', 300, 'Under medical review')",
            {x.patient, x.coverage});
        ClaimsState claims(x.company.context(), x.options(fake));
        claims.setFilter(std::nullopt);
        claims.reload();
        if (way == Way::straightAway) {
            fake.setClaimResponse(dollars);
            EXPECT_EQ(claims.sendClaims({x.claim}).notes, std::vector<std::string>{number + ": " + refusal});
        } else {
            fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt,
                                   .disposition = "Queued for adjudication"});
            EXPECT_EQ(claims.sendClaims({x.claim}).sent, 1);
            EXPECT_EQ(x.claimText(x.claim, "status, response_note"), "submitted|Queued for adjudication");
            if (way == Way::inThePoll) {
                fake.queuePollReply(number, dollars);
                fake.queuePollReply("PA7", {.adjudication = "approved", .benefit = 250.0, .preAuthRef = "AUTH-7",
                                            .currency = "USD"});
            } else {
                fake.queueCarriedPollReply(number, dollars);
                fake.queueCarriedPollReply("PA7", {.adjudication = "approved", .benefit = 250.0, .preAuthRef = "AUTH-7",
                                                   .currency = "USD"});
            }
            const NphiesPollResult polled = pollAllGatewaysChecked(x.company.context(), x.options(fake));
            EXPECT_EQ(polled.applied, 0);
            EXPECT_EQ(polled.refused, (std::vector<std::string>{pollRefusalText(number, refusal), pollRefusalText("PA7", refusal)}));
            EXPECT_EQ(queryScalar(db, "SELECT status FROM nphies_messages WHERE message_type = 'poll-response'")->toText(), "refused");
            const Row pa = db.query("SELECT status, response_note, total_approved FROM prior_auths WHERE id = ?", {auth}).front();
            EXPECT_EQ(pa.text("status") + "|" + pa.text("response_note") + "|" + pa["total_approved"].toText(),
                      "pending|" + refusal + "|0.0");
            // Polled again, the answer is not there any more: what it said stays on the records.
            EXPECT_EQ(pollAllGatewaysChecked(x.company.context(), x.options(fake)).refused, std::vector<std::string>{});
        }
        EXPECT_EQ(x.claimText(x.claim, "status, approved_total, response_note"), "submitted|0.0|" + refusal);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND approved_amount IS NOT NULL", {x.claim}), 0);
        claims.reload();
        const std::optional<ClaimListRow> row = ClaimStore(x.company.context()).claimRow(x.claim);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->replyRefused);
        EXPECT_TRUE(claims.canReply(*row)) << "«ردّ الشركة»";
        EXPECT_TRUE(claims.canCorrect(*row)) << "«تصحيح»";
        EXPECT_NE(ClaimsState::rowSubtitle(*row).find(refusal), std::string::npos);
        EXPECT_EQ(ClaimsState::checkResultTitle(claims.checkClaims({x.claim})), "نتيجة الفحص — جاهزة 1 · فيها ملاحظات 0");
        EXPECT_EQ(x.claimText(x.claim, "status, resubmission"), "ready|1");
    }
}

// A claim whose answer came but in dollars is sent, not waiting to go: its outbox row is done, a resend sends
// nothing, and the user either records the payer's decision by hand or sends it again corrected, under a new
// identifier that names the first.
TEST(ClaimSubmission, AnAnswerReceivedButRefusedMarksTheClaimSentAndNeverSendsItAgain) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setDuplicateDetection(true);
    DataGateway& db = x.company.db();
    const std::int64_t other = x.addClaim("ready");
    x.onVisit(other);
    fake.setClaimResponse({.benefit = 115.0, .currency = "USD"});
    ClaimsState claims(x.company.context(), x.options(fake));
    claims.setFilter(std::nullopt);
    claims.reload();
    const std::string refusal = std::string(kNphiesReplyOtherCurrency) + "USD";
    const ClaimSendSummary summary = claims.sendClaims({x.claim, other});
    EXPECT_EQ(summary.sent, 2);
    EXPECT_TRUE(summary.failures.empty()) << summary.failures.front();
    EXPECT_EQ(summary.notes, (std::vector<std::string>{"CL" + std::to_string(x.claim) + ": " + refusal,
                                                       "CL" + std::to_string(other) + ": " + refusal}));
    for (const std::int64_t id : {x.claim, other})
        EXPECT_EQ(x.claimText(id, "status, approved_total, response_note"), "submitted|0.0|" + refusal);
    EXPECT_EQ(x.outboxText("status, attempts"), "done|1\ndone|1");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM nphies_messages WHERE direction = 'in' AND status = 'refused'"), 2);
    EXPECT_EQ(InsuranceOutboxStore(x.company.context(), x.options(fake)).retryFailedOutbox(), 0);
    EXPECT_EQ(claimsSent(fake).size(), 2u) << "each claim went once";

    claims.reload();
    for (const ClaimListRow& row : claims.claims()) {
        EXPECT_TRUE(row.replyRefused) << row.claimNo;
        EXPECT_TRUE(claims.canReply(row)) << row.claimNo;
        EXPECT_TRUE(claims.canCorrect(row)) << row.claimNo;
        EXPECT_NE(ClaimsState::rowSubtitle(row).find(refusal), std::string::npos) << "the card says why it waits";
    }
    // By hand: the payer's decision as it came.
    claims.applyPayerReply(x.claim, {.status = "accepted", .payerRef = std::string("PAYER-1")});
    EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), "accepted|115.0");
    // Corrected and sent again: ready only after the check, which says so of it, under its next identifier.
    ClaimCorrection correction = claims.loadCorrection(other);
    correction.lines.at(0).display = "Amoxicillin 500 mg capsules";
    EXPECT_FALSE(claims.saveCorrection(other, correction).has_value());
    const ClaimCheckResult check = claims.checkClaims({other});
    EXPECT_EQ(ClaimsState::checkResultTitle(check), "نتيجة الفحص — جاهزة 1 · فيها ملاحظات 0");
    EXPECT_EQ(x.claimText(other, "status, resubmission"), "ready|1");
    fake.setClaimResponse({.benefit = 115.0, .identifier = "PAYER-2"});
    claims.reload();
    EXPECT_EQ(claims.sendClaims({other}).sent, 1);
    EXPECT_EQ(x.claimText(other, "status, approved_total, payer_ref"), "accepted|115.0|PAYER-2");
    const std::vector<FhirJson> requests = claimsSent(fake);
    ASSERT_EQ(requests.size(), 3u);
    const std::string first = "CL" + std::to_string(other);
    EXPECT_EQ(identifierOf(requests[2]), first + "-1");
    EXPECT_EQ(relatedOf(requests[2]), first + " prior");
}

// A partly accepted claim: ticking it and checking never calls it ready; its refused item goes again, corrected,
// in a new claim of that item alone that names the first as its prior claim, while the accepted part stays.
TEST(ClaimResubmission, APartlyRejectedClaimsRefusedItemsGoAgainInAClaimOfTheirOwn) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    DataGateway& db = x.company.db();
    db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, vat, "
               "patient_share) VALUES (?, 2, 'sfda', '0412-220-03', 'Paracetamol', 1, 50, 50, 50, 7.5, 0), (?, 3, 'sfda', "
               "'0412-220-03', 'Ibuprofen', 2, 40, 80, 60, 9, 20)",
               {x.claim, x.claim});
    db.execute("UPDATE claims SET total = 210, vat = 31.5, patient_share = 20 WHERE id = ?", {x.claim});
    x.onVisit(x.claim);
    fake.setClaimResponse({.adjudication = "partial", .benefit = 172.5, .items = {{1, 115.0}, {2, 57.5}, {3, 0.0}}});
    EXPECT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "partial");
    const std::string number = "CL" + std::to_string(x.claim);

    ClaimsState claims(x.company.context(), x.options(fake));
    claims.setFilter(std::nullopt);
    claims.reload();
    claims.setSelected(x.claim, true);
    ClaimCheckResult check = claims.checkClaims(claims.idsToCheck());
    EXPECT_EQ(ClaimsState::checkResultTitle(check), "نتيجة الفحص — جاهزة 0 · فيها ملاحظات 1");
    ASSERT_EQ(check.issues.size(), 1u);
    EXPECT_EQ(check.issues[0].first, number);
    EXPECT_EQ(check.issues[0].second, (std::vector<std::string>{*notReadiedReason(claims.claims()[0])}));
    ASSERT_TRUE(claims.canCorrect(claims.claims()[0]));

    // Only the refused item is offered, and only it goes again.
    ClaimCorrection correction = claims.loadCorrection(x.claim);
    ASSERT_EQ(correction.lines.size(), 1u);
    EXPECT_EQ(correction.lines[0].display, "Ibuprofen");
    correction.lines[0].display = "Ibuprofen 400 mg tablets";
    const std::string before = x.claimText(x.claim, "status, total, vat, approved_total, resubmission");
    const std::optional<std::int64_t> followUp = claims.saveCorrection(x.claim, correction);
    ASSERT_TRUE(followUp.has_value());
    EXPECT_EQ(x.claimText(x.claim, "status, total, vat, approved_total, resubmission"), before) << "the accepted part stays settled";
    EXPECT_EQ(before, "partial|210.0|31.5|172.5|0");
    EXPECT_EQ(x.claimText(*followUp, "claim_no, status, total, vat, patient_share, related_claim_id, payer_id, coverage_id"),
              "CL" + std::to_string(*followUp) + "|draft|60.0|9.0|20.0|" + std::to_string(x.claim) + "|" + std::to_string(x.payer) +
                  "|" + std::to_string(x.coverage));
    const Row item = db.query("SELECT seq, display, qty, payer_share, adjudication FROM claim_items WHERE claim_id = ?", {*followUp}).front();
    EXPECT_EQ(item.text("seq") + "|" + item.text("display") + "|" + item.text("payer_share") + "|" + item.text("adjudication"),
              "1|Ibuprofen 400 mg tablets|60.0|");
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ?", {*followUp}), 1);

    // Claimed again once: the first is no longer offered, and a check of it says where its items went.
    claims.reload();
    const auto listed = [&](std::int64_t id) {
        return *std::find_if(claims.claims().begin(), claims.claims().end(), [id](const ClaimListRow& r) { return r.id == id; });
    };
    EXPECT_FALSE(claims.canCorrect(listed(x.claim)));
    EXPECT_EQ(notReadiedReason(listed(x.claim)), "مقبولة جزئياً — بنودها المرفوضة طولب بها في CL" + std::to_string(*followUp));
    EXPECT_THROW(claims.saveCorrection(x.claim, correction), BusinessRuleError);
    check = claims.checkClaims({x.claim, *followUp});
    EXPECT_EQ(ClaimsState::checkResultTitle(check), "نتيجة الفحص — جاهزة 1 · فيها ملاحظات 1");
    EXPECT_EQ(x.claimText(*followUp, "status"), "ready");

    fake.setClaimResponse({.benefit = 69.0, .identifier = "PAYER-3"});
    EXPECT_EQ(submitClaim(x.company.context(), *followUp, x.options(fake)).status, "accepted");
    EXPECT_EQ(x.claimText(*followUp, "status, approved_total"), "accepted|69.0");
    EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), "partial|172.5");
    const std::vector<FhirJson> requests = claimsSent(fake);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(identifierOf(requests[1]), "CL" + std::to_string(*followUp));
    EXPECT_EQ(relatedOf(requests[1]), number + " prior");
    ASSERT_EQ(requests[1].at("item").size(), 1u);
    EXPECT_NE(requests[1].at("item").dump().find("Ibuprofen 400 mg tablets"), std::string::npos);
}

// A later decision on a partly accepted claim whose refused item a follow-up claim has claimed again, carried
// by a poll either way: what it grants that item is not taken a second time. The first claim keeps its part
// and its follow-up and says what came; what the payer owes and what the year's limit has used count the item
// once, in the follow-up.
TEST(ClaimResubmission, ALaterDecisionOnAClaimAlreadyCorrectedIsNotCountedTwice) {
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "carried by the poll" : "in the poll's reply");
        Outbox x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        DataGateway& db = x.company.db();
        db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, "
                   "vat, patient_share) VALUES (?, 2, 'sfda', '0412-220-03', 'Paracetamol', 1, 50, 50, 50, 7.5, 0), (?, 3, "
                   "'sfda', '0412-220-03', 'Ibuprofen', 2, 40, 80, 60, 9, 20)",
                   {x.claim, x.claim});
        db.execute("UPDATE claims SET total = 210, vat = 31.5, patient_share = 20 WHERE id = ?", {x.claim});
        const std::int64_t policyClass =
            db.execute("INSERT INTO policy_classes (policy_id, name, annual_limit) VALUES (1, 'VIP', 1000)");
        db.execute("UPDATE patient_coverages SET class_id = ? WHERE id = ?", {policyClass, x.coverage});
        x.onVisit(x.claim);
        fake.setClaimResponse({.adjudication = "partial", .benefit = 172.5, .items = {{1, 115.0}, {2, 57.5}, {3, 0.0}},
                               .created = "2024-05-17T10:00:00+03:00"});
        EXPECT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "partial");
        ClaimsState claims(x.company.context(), x.options(fake));
        claims.setFilter(std::nullopt);
        claims.reload();
        const std::optional<std::int64_t> followUp = claims.saveCorrection(x.claim, claims.loadCorrection(x.claim));
        ASSERT_TRUE(followUp);
        const std::string followUpNo = "CL" + std::to_string(*followUp);
        claims.checkClaims({*followUp});
        fake.setClaimResponse({.benefit = 69.0, .identifier = "PAYER-3", .created = "2024-05-17T11:00:00+03:00"});
        EXPECT_EQ(submitClaim(x.company.context(), *followUp, x.options(fake)).status, "accepted");

        const FakeClaimResponse later{.benefit = 241.5, .items = {{1, 115.0}, {2, 57.5}, {3, 69.0}},
                                      .created = "2024-05-18T09:00:00+03:00"};
        if (carried) fake.queueCarriedPollReply("CL" + std::to_string(x.claim), later);
        else fake.queuePollReply("CL" + std::to_string(x.claim), later);
        const NphiesPollResult polled = pollAllGatewaysChecked(x.company.context(), x.options(fake));
        const std::string told = claimedAgainText(69.0, followUpNo);
        EXPECT_EQ(polled.applied, 1);
        EXPECT_EQ(polled.notes, std::vector<std::string>{"CL" + std::to_string(x.claim) + ": " + told}) << "not without a word";
        EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), "partial|172.5");
        EXPECT_NE(x.claimText(x.claim, "response_note").find(told), std::string::npos);
        EXPECT_EQ(x.claimText(*followUp, "status, approved_total"), "accepted|69.0");
        const Row third = db.query("SELECT adjudication, approved_amount FROM claim_items WHERE claim_id = ? AND seq = 3", {x.claim}).front();
        EXPECT_EQ(third.text("adjudication") + "|" + third["approved_amount"].toText(), "rejected|0.0");
        const std::optional<ClaimListRow> first = ClaimStore(x.company.context()).claimRow(x.claim);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->followUpNo, followUpNo) << "the first claim still shows its follow-up";
        EXPECT_FALSE(isClaimCorrectable(*first));

        // 172.50 owed on the first and 69.00 on the follow-up: 241.50 for 241.50 of services.
        const Rows aging = ClaimStore(x.company.context()).payerAgingBalances();
        ASSERT_EQ(aging.size(), 1u);
        EXPECT_EQ(toHalalas(aging.front().number("balance")), 24150);
        EXPECT_EQ(toHalalas(aging.front().number("d30")), 24150);
        const std::optional<PatientCoverage> coverage = InsuranceStore(x.company.context()).getPatientCoverageById(x.coverage);
        ASSERT_TRUE(coverage);
        EXPECT_EQ(toHalalas(*InsuranceStore(x.company.context()).remainingAnnualLimit(*coverage, "2024-05-16")), 79000);

        // Once the payment deducts the refused item from the first claim, it is not taken off a second time.
        db.execute("UPDATE claims SET paid_total = 172.5, adjusted_total = 69, status = 'paid' WHERE id = ?", {x.claim});
        EXPECT_EQ(toHalalas(ClaimStore(x.company.context()).payerAgingBalances().front().number("balance")), 6900);
        db.execute("UPDATE claims SET status = 'partial' WHERE id = ?", {x.claim});
        EXPECT_EQ(toHalalas(ClaimStore(x.company.context()).payerAgingBalances().front().number("balance")), 6900);
    }
}

// A claim numbered elsewhere with dashes of its own is found by its whole number first: an answer to it is
// applied, one to its first sending after a corrected one is said to be that, and one to the corrected
// sending is applied too.
TEST(ClaimOutbox, AClaimNumberWithDashesIsReadWholeFirst) {
    struct Case {
        const char* name;
        std::int64_t resubmission;
        const char* answered;
        int applied;
        const char* note;  // none: no note
    };
    const Case cases[] = {
        {"its only sending", 0, "CL-2026-0060", 1, nullptr},
        {"its first sending after a corrected one", 1, "CL-2026-0060", 0, "CL-2026-0060-1"},
        {"its corrected sending", 1, "CL-2026-0060-1", 1, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Outbox x;
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        const std::int64_t id = x.addClaim("submitted");
        x.company.db().execute("UPDATE claims SET claim_no = 'CL-2026-0060', resubmission = ? WHERE id = ?", {k.resubmission, id});
        fake.queuePollReply(k.answered, {.benefit = 115.0});
        const NphiesPollResult polled = pollAllGatewaysChecked(x.company.context(), x.options(fake));
        EXPECT_EQ(polled.applied, k.applied);
        EXPECT_TRUE(polled.unmatched.empty()) << polled.unmatched.front();
        if (k.note)
            EXPECT_EQ(polled.notes,
                      std::vector<std::string>{pollRefusalText(k.answered, earlierSendingText("CL-2026-0060", k.note))});
        else
            EXPECT_TRUE(polled.notes.empty()) << polled.notes.front();
        EXPECT_EQ(x.claimText(id, "status"), k.applied ? "accepted" : "submitted");
    }
    // Straight away: the answer names the number as it went.
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    x.company.db().execute("UPDATE claims SET claim_no = 'CL-2026-0060' WHERE id = ?", {x.claim});
    x.onVisit(x.claim);
    fake.setClaimResponse({.benefit = 115.0});
    EXPECT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "accepted");
    EXPECT_EQ(identifierOf(claimsSent(fake).at(0)), "CL-2026-0060");
}

// A payer linked by hand answers in part: the lines it refused are marked with the answer, and «تصحيح» then
// claims them again in a follow-up claim, as it does for an exchange's answer. Without an amount typed the
// accepted amount is what the other lines claim; every line refused, or one not on the claim, is refused.
TEST(ClaimResubmission, AManualPayersPartialAnswerMarksItsRefusedLinesForCorrection) {
    struct Case {
        const char* name;
        std::optional<double> amount;
        std::vector<std::int64_t> refused;
        const char* error;  // none: recorded
        const char* stored;
    };
    const Case cases[] = {
        {"the amount typed", 184.0, {2}, nullptr, "partial|184.0|رفض تخطيط القلب لعدم الموافقة المسبقة"},
        {"the amount left to the lines", std::nullopt, {2}, nullptr, "partial|184.0|رفض تخطيط القلب لعدم الموافقة المسبقة"},
        {"every line refused", std::nullopt, {1, 2}, kRefusedItemsAll, "submitted|0.0|"},
        {"a line not on the claim", 184.0, {7}, kRefusedItemUnknown, "submitted|0.0|"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Outbox x("manual");
        DataGateway& db = x.company.db();
        const std::int64_t id = x.addClaim("submitted");
        db.execute("UPDATE claim_items SET display = 'Consultation', payer_share = 160, vat = 24 WHERE claim_id = ?", {id});
        db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, vat) "
                   "VALUES (?, 2, 'sbs', '11700-00-00', 'ECG', 1, 40, 40, 40, 6)",
                   {id});
        db.execute("UPDATE claims SET total = 200, vat = 30 WHERE id = ?", {id});
        x.onVisit(id);
        ClaimsState claims(x.company.context());
        claims.setFilter(std::nullopt);
        claims.reload();
        const PayerReply reply{.status = "partial", .approvedAmount = k.amount,
                               .note = std::string("رفض تخطيط القلب لعدم الموافقة المسبقة"), .refusedItems = k.refused};
        if (k.error) {
            try {
                claims.applyPayerReply(id, reply);
                ADD_FAILURE();
            } catch (const BusinessRuleError& e) {
                EXPECT_STREQ(e.what(), k.error);
            }
        } else {
            claims.applyPayerReply(id, reply);
        }
        EXPECT_EQ(x.claimText(id, "status, approved_total, IFNULL(response_note, '')"), k.stored);
        if (k.error) {
            EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items WHERE claim_id = ? AND adjudication IS NOT NULL", {id}), 0);
            continue;
        }
        const std::optional<ClaimListRow> row = ClaimStore(x.company.context()).claimRow(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->rejectedItems, 1);
        EXPECT_TRUE(claims.canCorrect(*row)) << "«تصحيح» is offered";
        ClaimCorrection correction = claims.loadCorrection(id);
        ASSERT_EQ(correction.lines.size(), 1u);
        EXPECT_EQ(correction.lines[0].display, "ECG");
        const std::optional<std::int64_t> followUp = claims.saveCorrection(id, correction);
        ASSERT_TRUE(followUp);
        EXPECT_EQ(x.claimText(*followUp, "status, total, vat, related_claim_id"), "draft|40.0|6.0|" + std::to_string(id));
        EXPECT_EQ(x.claimText(id, "status, approved_total"), "partial|184.0") << "the accepted part stays";
    }
}

// Any other claim a check leaves as it was is listed with its state, never counted ready.
TEST(ClaimsWorkspace, ACheckNeverCallsReadyAClaimItLeavesAsItWas) {
    Outbox x("manual");
    struct Case {
        std::string status;
        int ready;
    };
    for (const Case& c : {Case{"queued", 0}, Case{"submitted", 0}, Case{"accepted", 0}, Case{"ready", 1}, Case{"draft", 1}}) {
        const std::int64_t id = x.addClaim(c.status);
        x.onVisit(id);
        ClaimsState claims(x.company.context());
        claims.setFilter(std::nullopt);
        claims.reload();
        const ClaimCheckResult check = claims.checkClaims({id});
        EXPECT_EQ(check.ready, c.ready) << c.status;
        if (c.ready == 0) {
            ASSERT_EQ(check.issues.size(), 1u) << c.status;
            EXPECT_EQ(check.issues[0].second,
                      (std::vector<std::string>{"حالتها «" + claimStatusLabel(c.status) +
                                                "» — لا تُجهَّز للإرسال إلا المسودة والمرفوضة والمُرسلة التي لم يُطبَّق ردّها"}));
            EXPECT_EQ(x.claimText(id, "status"), c.status);
        }
    }
}

TEST(ClaimOutbox, FailuresWaitLongerAndDieAtTheSixth) {
    EXPECT_EQ(outboxRetryDelay(0), std::chrono::minutes(2));
    const std::pair<int, int> delays[] = {{1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 32}, {6, 64}, {10, 1024}, {12, 1024}};
    for (const auto& [attempts, minutes] : delays) EXPECT_EQ(outboxRetryDelay(attempts), std::chrono::minutes(minutes));

    Outbox x;
    const std::int64_t row = x.company.db().execute(
        "INSERT INTO insurance_outbox (entity, entity_id, action, status, created_at) VALUES ('claim', ?, 'submit', 'queued', "
        "'2024-05-17T12:00:00.000')",
        {x.claim});
    InsuranceOutboxStore store(x.company.context());
    const char* expected[] = {"failed|1|نفيس: لا اتصال|2024-05-17T12:02:00.000", "failed|2|نفيس: لا اتصال|2024-05-17T12:04:00.000",
                              "failed|3|نفيس: لا اتصال|2024-05-17T12:08:00.000", "failed|4|نفيس: لا اتصال|2024-05-17T12:16:00.000",
                              "failed|5|نفيس: لا اتصال|2024-05-17T12:32:00.000", "dead|6|نفيس: لا اتصال|2024-05-17T13:04:00.000"};
    for (const char* state : expected) {
        store.recordOutboxFailure(row, NphiesException("لا اتصال"));
        EXPECT_EQ(x.outboxText("status, attempts, last_error, next_try_at"), state);
    }
}

TEST(ClaimOutbox, SendTimingOutIsKeptAndTheResendPasses) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setFailure(FakeNphiesFailure::stall);
    try {
        submitClaim(x.company.context(), x.claim, x.options(fake, std::chrono::seconds(1)));
        ADD_FAILURE() << "a stalled send reported success";
    } catch (const NphiesException& e) {
        EXPECT_EQ(errorText(e), "نفيس: انتهت مهلة الاتصال");
    }
    EXPECT_EQ(x.claimText(x.claim, "status"), "queued");
    EXPECT_EQ(x.outboxText("status, attempts, last_error"), "failed|1|نفيس: انتهت مهلة الاتصال");

    fake.setFailure(FakeNphiesFailure::none);
    fake.setClaimResponse({});
    EXPECT_EQ(InsuranceOutboxStore(x.company.context(), x.options(fake)).retryFailedOutbox(), 1);
    EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), "accepted|80.46");
    EXPECT_EQ(x.outboxText("status, attempts"), "done|2");
    EXPECT_EQ(InsuranceOutboxStore(x.company.context(), x.options(fake)).retryFailedOutbox(), 0) << "a done row is never resent";
}

TEST(ClaimOutbox, ResendTakesCutShortSendsAndNeverResendsAnAnsweredClaim) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setDuplicateDetection(true);
    DataGateway& db = x.company.db();
    // The first send of CL1 reached the platform, but the program closed before the row was updated.
    submitClaim(x.company.context(), x.claim, x.options(fake));
    EXPECT_EQ(x.claimText(x.claim, "status"), "accepted");
    db.execute("UPDATE insurance_outbox SET status = 'queued', attempts = 0, created_at = '2024-05-17T11:40:00.000'");
    const std::int64_t stalled = x.addClaim("queued"), fresh = x.addClaim("queued"), dead = x.addClaim("queued"),
                       failed = x.addClaim("queued"), held = x.addClaim("queued");
    const auto add = [&db](std::int64_t claim, const char* status, const char* created) {
        db.execute("INSERT INTO insurance_outbox (entity, entity_id, action, status, attempts, created_at) VALUES ('claim', ?, "
                   "'submit', ?, 1, ?)",
                   {claim, status, created});
    };
    add(stalled, "queued", "2024-05-17T11:49:00.000");  // cut short 11 minutes ago
    add(fresh, "queued", "2024-05-17T11:55:00.000");    // still being sent elsewhere
    add(dead, "dead", "2024-05-17T09:00:00.000");
    // Being resent by another device, which holds it until 12:05.
    add(held, "queued", "2024-05-17T09:00:00.000");
    db.execute("UPDATE insurance_outbox SET next_try_at = '2024-05-17T12:05:00.000' WHERE entity_id = ?", {held});
    add(failed, "failed", "2024-05-17T09:00:00.000");
    // The rows older than ten minutes, the cut-short CL1 first: its claim was answered, so it is closed
    // unsent (a resend would have drawn the platform's duplicate error and sent an accepted claim to draft).
    EXPECT_EQ(InsuranceOutboxStore(x.company.context(), x.options(fake)).retryFailedOutbox(), 2);
    EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), "accepted|80.46");
    EXPECT_EQ(x.outboxText("entity_id, status, attempts"),
              std::to_string(x.claim) + "|done|0\n" + std::to_string(stalled) + "|done|2\n" + std::to_string(fresh) + "|queued|1\n" +
                  std::to_string(dead) + "|dead|1\n" + std::to_string(held) + "|queued|1\n" + std::to_string(failed) +
                  "|done|2");
    EXPECT_EQ(fake.requests().size(), 3u) << "CL1 once at first, then the stalled and the failed claim";
    EXPECT_EQ(x.claimText(fresh, "status"), "queued");

    // A duplicate answer on the decided claim, whatever route it comes by, leaves it accepted.
    db.execute("UPDATE claims SET status = 'queued' WHERE id = ?", {x.claim});
    NphiesService(x.company.context(), false, x.options(fake)).sendClaim(x.claim);
    EXPECT_EQ(x.claimText(x.claim, "status"), "draft") << "a queued claim takes the duplicate error";
    db.execute("UPDATE claims SET status = 'accepted' WHERE id = ?", {x.claim});
    EXPECT_EQ(NphiesService(x.company.context(), false, x.options(fake)).sendClaim(x.claim).status, "late");
    EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), "accepted|80.46");
}

TEST(ClaimOutbox, PollAppliesClaimAndPriorAuthorisationReplies) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    DataGateway& db = x.company.db();
    for (int i = 0; i < 10; ++i) x.addClaim("draft");
    const std::int64_t twelve = x.addClaim("submitted");
    ASSERT_EQ(twelve, 12);
    const std::int64_t seven = db.execute(
        "INSERT INTO prior_auths (auth_no, patient_id, coverage_id, status, total_requested) VALUES ('PA7', ?, ?, 'sent', 500)",
        {x.patient, x.coverage});
    fake.queuePollReply("CL12", {.benefit = 100.0});
    fake.queuePollReply("PA7", {.adjudication = "approved", .benefit = 400.0, .preAuthRef = "AUTH-7"});
    fake.queuePollReply("CL404", {});
    EXPECT_EQ(pollAllGateways(x.company.context(), x.options(fake)), 2);
    EXPECT_EQ(x.claimText(twelve, "status, approved_total"), "accepted|100.0");
    EXPECT_EQ(db.query("SELECT status, payer_ref FROM prior_auths WHERE id = ?", {seven}).front().text("payer_ref"), "AUTH-7");
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests().front().event, "poll-request");
    EXPECT_TRUE(fake.requests().front().problems.empty());
    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM nphies_messages WHERE message_type = 'poll-response'"), 1);

    // No active payer on an NPHIES link: nothing is asked.
    db.execute("UPDATE payers SET is_active = 0");
    EXPECT_EQ(pollAllGateways(x.company.context(), x.options(fake)), 0);
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(ClaimOutbox, AnEndedYearFileNeitherSendsNorPolls) {
    Outbox x("manual");
    x.company.setSetting("system.year_ended", "2024-12-31");
    const std::string before = x.company.dump();
    const std::function<void()> actions[] = {
        [&] { submitClaim(x.company.context(), x.claim); },
        [&] { InsuranceOutboxStore(x.company.context()).retryFailedOutbox(); },
        [&] { pollAllGateways(x.company.context()); },
    };
    for (const auto& action : actions) {
        try {
            action();
            ADD_FAILURE();
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), kEndedYearFile);
        }
    }
    EXPECT_EQ(x.company.dump(), before);
}

TEST(ClaimOutbox, SendingResendingAndPollingNeedTheSubmitRight) {
    Outbox x("manual");
    const HealthContext checker = x.company.context(std::set<std::string>{"ins.claims", "ins.payments"});
    const std::function<void()> actions[] = {
        [&] { submitClaim(checker, x.claim); },
        [&] { InsuranceOutboxStore(checker).retryFailedOutbox(); },
        [&] { pollAllGateways(checker); },
        [&] { ClaimStore(checker).claimsExportRows({x.claim}); },
    };
    for (const auto& action : actions) {
        try {
            action();
            ADD_FAILURE();
        } catch (const BusinessRuleError& e) {
            EXPECT_EQ(std::string(e.what()), missingPermissionText("ins.claims.submit"));
        }
    }
    EXPECT_THROW(ClaimStore(x.company.context(std::set<std::string>{"ins.claims.submit"})).applyPayerReply(x.claim, {"accepted"}),
                 BusinessRuleError);
    EXPECT_EQ(x.claimText(x.claim, "status"), "ready");
}

TEST(NphiesQueue, ListsAreCappedAndPayloadsNeedAClaimsRight) {
    Outbox x("manual");
    DataGateway& db = x.company.db();
    std::vector<SqlStatement> rows;
    for (int i = 0; i < 600; ++i)
        rows.push_back({"INSERT INTO insurance_outbox (entity, entity_id, action, status, attempts, next_try_at, created_at) VALUES "
                        "('claim', ?, 'submit', 'failed', 2, '2024-05-17T12:04:00.123', '2024-05-17T11:00:00.000')",
                        {i == 599 ? x.claim : 5000 + i}});
    for (int i = 0; i < 250; ++i)
        rows.push_back({"INSERT INTO nphies_messages (direction, message_type, entity, entity_id, status, payload, created_at) "
                        "VALUES ('out', 'claim-request', 'claim', ?, NULL, '{\"resourceType\":\"Bundle\"}', "
                        "'2024-05-17T11:00:00.250')",
                        {i}});
    db.batch(rows);
    db.execute("INSERT INTO insurance_outbox (entity, entity_id, action, status, created_at) VALUES ('claim', ?, 'submit', "
               "'queued', '2024-05-17T11:30:00.000')",
               {x.claim});
    const NphiesQueueLists lists = NphiesQueueState(x.company.context()).read();
    ASSERT_EQ(lists.outbox.size(), 500u);
    ASSERT_EQ(lists.messages.size(), 200u);
    EXPECT_EQ(lists.outbox[0], (OutboxEntry{"CL1 — محاولات 0", "", "", "stalled"}));
    // Moments read "yyyy-MM-dd HH:mm", as everywhere in the program, never the stored ISO form.
    EXPECT_EQ(lists.outbox[1], (OutboxEntry{"CL1 — محاولات 2", "", "2024-05-17 12:04", "failed"}));
    EXPECT_EQ(lists.outbox[2].title, "claim 5598 — محاولات 2") << "a deleted claim shows its entity and id";
    EXPECT_EQ(lists.messages[0], (MessageEntry{250, true, "claim-request · claim 249", "  2024-05-17 11:00"}));

    EXPECT_TRUE(NphiesQueueState(x.company.context(std::set<std::string>{"ins.claims.submit"})).payload(250).has_value());
    EXPECT_THROW(NphiesQueueState(x.company.context(std::set<std::string>{"ins.payments"})).payload(250), BusinessRuleError);
    logManualNphiesMessage(db, {"claim-request", "claim", x.claim});
    EXPECT_FALSE(NphiesQueueState(x.company.context()).payload(251).has_value()) << "a manual row has no payload";
}

TEST(ClaimsWorkspace, SelectionExportAndSendRun) {
    Outbox x("manual");
    const std::int64_t draft = x.addClaim("draft"), second = x.addClaim("ready");
    x.company.db().execute("UPDATE claim_items SET qty = 1.0, tooth_no = NULL");
    ClaimsState state(x.company.context());
    state.setFilter(std::nullopt);
    state.reload();
    ASSERT_EQ(state.claims().size(), 3u);
    EXPECT_EQ(state.idsToCheck(), (std::vector<std::int64_t>{draft}));
    // Without a visit the date is an empty part between two separators.
    EXPECT_EQ(ClaimsState::rowSubtitle(state.claims().back()), "صيدلية ·  · مطالَب 115.00");
    EXPECT_EQ(state.readyIdsToSend(), (std::vector<std::int64_t>{second, x.claim}));
    state.setSelected(draft, true);
    state.setSelected(x.claim, true);
    EXPECT_EQ(state.readyIdsToSend(), (std::vector<std::int64_t>{x.claim}));
    // Another filter keeps ticked only the claims still listed.
    state.setFilter(std::string("ready"));
    state.reload();
    EXPECT_EQ(state.selection(), (std::vector<std::int64_t>{x.claim}));

    const ExcelWorkbook book = state.exportWorkbook({x.claim, second});
    const ExcelSheet& sheet = book.sheets().front();
    EXPECT_EQ(sheet.name, "مطالبات");
    ASSERT_EQ(sheet.rows.size(), 3u);
    ASSERT_EQ(sheet.rows[0].size(), 25u);
    EXPECT_EQ(sheet.rows[0][0].text, "رقم المطالبة");
    EXPECT_EQ(sheet.rows[0][24].text, "رقم الموافقة");
    for (const auto& row : sheet.rows)
        for (const ExcelCell& cell : row) EXPECT_FALSE(cell.isNumber);
    EXPECT_EQ(sheet.rows[1][13].text, "1") << "an integer plainly";
    EXPECT_EQ(sheet.rows[1][18].text, "1.0") << "a whole real with one decimal";
    EXPECT_EQ(sheet.rows[1][6].text, "2123456789");

    // One send returns, the other finds its claim gone from "ready".
    x.company.db().execute("UPDATE claims SET status = 'submitted' WHERE id = ?", {second});
    const ClaimSendSummary summary = state.sendClaims({x.claim, second});
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(summary.backToDraft, 0);
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_EQ(summary.failures[0], "CL" + std::to_string(second) + ": " + kClaimNotReady);
    EXPECT_EQ(summary.message().substr(0, summary.message().find('\n')), "أُرسلت 1 · أُعيدت 0 للمسودة");
}

// The payer reply dialog asks per status for its fields, and the reply takes the amount only when partial.
TEST(ClaimsWorkspace, ThePayerReplyTakesWhatItsStatusAsksFor) {
    EXPECT_EQ(payerReplyFields("accepted"), (PayerReplyFields{.note = true}));
    EXPECT_EQ(payerReplyFields("partial"), (PayerReplyFields{.amount = true, .note = true}));
    EXPECT_EQ(payerReplyFields("rejected"), (PayerReplyFields{.reason = true}));
    const PayerReply partial = payerReplyFrom("partial", "1,150.50", "  P-9 ", " تخفيض ", "سبب");
    EXPECT_EQ(partial.approvedAmount, 1150.5);
    EXPECT_EQ(partial.payerRef, "P-9");
    EXPECT_EQ(partial.note, "تخفيض");
    const PayerReply accepted = payerReplyFrom("accepted", "99", "", "  ", "سبب");
    EXPECT_FALSE(accepted.approvedAmount) << "an accepted claim takes its claimed amount";
    EXPECT_FALSE(accepted.payerRef);
    EXPECT_FALSE(accepted.note);
    const PayerReply rejected = payerReplyFrom("rejected", "10", "R-1", "ملاحظة", " لا تغطية ");
    EXPECT_EQ(rejected.status, "rejected");
    EXPECT_EQ(rejected.note, "لا تغطية") << "the reason stands in for the note";
    EXPECT_FALSE(rejected.approvedAmount);
}

// The message the claims tab shows is the Bundle that would be sent, titled by the claim's number.
TEST(ClaimsWorkspace, TheShownMessageIsTheClaimsBundleWithItsNumber) {
    Outbox x;
    const ClaimsState state(x.company.context());
    const auto [message, number] = state.claimMessage(x.claim);
    EXPECT_EQ(number, "CL" + std::to_string(x.claim));
    EXPECT_EQ(message.value("resourceType", ""), "Bundle");
    EXPECT_EQ(x.claimText(x.claim, "status"), "ready") << "showing sends nothing";
}

TEST(ClaimsWorkspace, AnErrorReplyCountsAsBackToDraft) {
    Outbox x;
    const auto certs = x.facility();
    FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
    x.pointAt(fake, certs);
    fake.setClaimResponse({.outcome = "error", .adjudication = std::nullopt, .errors = {{"BV-1", "Member not found"}}});
    ClaimsState state(x.company.context(), x.options(fake));
    state.setFilter(std::nullopt);
    state.reload();
    const ClaimSendSummary summary = state.sendClaims({x.claim});
    EXPECT_EQ(summary.sent, 0);
    EXPECT_EQ(summary.backToDraft, 1);
    EXPECT_EQ(summary.notes, (std::vector<std::string>{"CL1: BV-1 Member not found"}));
    EXPECT_EQ(x.claimText(x.claim, "status"), "draft");
    EXPECT_EQ(x.outboxText("status"), "done");
}

// The queue's card: a dead row is marked dead and nothing else is; only a cut-short send names itself stalled.
TEST(NphiesQueue, AnEntryShowsItsStateInItsMarkAndTitle) {
    struct Case {
        std::string state;
        bool dead;
        std::string title;
    };
    for (const Case& c : {Case{"dead", true, "CL1 — محاولات 6"}, Case{"stalled", false, "CL1 — محاولات 6 · متوقّف"},
                          Case{"failed", false, "CL1 — محاولات 6"}, Case{"queued", false, "CL1 — محاولات 6"},
                          Case{"Dead", false, "CL1 — محاولات 6"}}) {
        const OutboxEntry e{"CL1 — محاولات 6", "", "", c.state};
        EXPECT_EQ(e.dead(), c.dead) << c.state;
        EXPECT_EQ(e.cardTitle(), c.title) << c.state;
    }
}


// ---- Each item claimed, approved, written off and paid once ------------------------------------------------

// A claim of three services, 1 000, 500 and 200 plus 15 % (1 150, 575 and 230 asked; 1 955 in all), taken
// through the fake exchange or a payer answered by hand and through its follow-up claims, then paid with
// what the payment dialog proposes. Whatever came on the way, every service is carried by one claim at a
// time and the sendings never take one back to a claim it left; what is approved is each service once; the
// ageing before the payment, the bank, the deduction account and the payer's account agree with the services.
TEST(ClaimItemsOnce, EachServiceIsClaimedApprovedAndSettledOnce) {
    enum class Step {
        partialItem3,        // the exchange approves 1 and 2, refuses 3
        partialItems23,      // the exchange approves 1, refuses 2 and 3
        correctFollowUp,     // «تصحيح»: the refused items in a follow-up, checked
        approveFollowUp,     // the exchange approves the follow-up whole
        followUpItem2Only,   // the exchange approves the follow-up's first item, refuses its second
        correctFollowUpAgain,  // «تصحيح» of the follow-up: its refused item in a second follow-up, approved
        laterRejectionByPoll,  // a later decision, carried by a poll, rejects the first claim whole
        laterReviewAll,      // a later decision, by a poll, approves the first claim's three items
        resendFirst,         // «فحص» and send of the first again, approved
        followUpRefusedByPoll,  // the follow-up is queued; the poll brings an answer in dollars, refused
        manualSubmit,        // a payer by hand: the first claim sent
        manualOverUnrefused,  // by hand: partial 1 500 with 2 and 3 refused — refused, 1 150 is all 1 claims
        manualPartial23,     // by hand: partial 1 150 with 2 and 3 refused
        manualPartial3,      // by hand: partial 1 725 with 3 refused
        manualSubmitFollowUp,  // the follow-up sent and answered by hand, accepted
    };
    struct Case {
        const char* name;
        const char* gateway;
        std::vector<Step> steps;
        std::size_t firstSendingItems;  // what the first claim's last sending carried
    };
    const Case cases[] = {
        {"a later rejection by a poll", "nphies",
         {Step::partialItem3, Step::correctFollowUp, Step::approveFollowUp, Step::laterRejectionByPoll, Step::resendFirst}, 2},
        {"the payment dialog's proposal", "nphies", {Step::partialItem3, Step::correctFollowUp, Step::approveFollowUp}, 3},
        {"a manual answer above its unrefused lines", "manual",
         {Step::manualSubmit, Step::manualOverUnrefused, Step::manualPartial23, Step::correctFollowUp, Step::manualSubmitFollowUp}, 0},
        {"a later review", "nphies", {Step::partialItem3, Step::correctFollowUp, Step::approveFollowUp, Step::laterReviewAll}, 3},
        {"a refusal by a poll", "nphies", {Step::partialItem3, Step::correctFollowUp, Step::followUpRefusedByPoll}, 3},
        {"a manual partial answer", "manual",
         {Step::manualSubmit, Step::manualPartial3, Step::correctFollowUp, Step::manualSubmitFollowUp}, 0},
        {"corrected twice", "nphies",
         {Step::partialItems23, Step::correctFollowUp, Step::followUpItem2Only, Step::correctFollowUpAgain}, 3},
    };
    const char* services[] = {"Service-A", "Service-B", "Service-C"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Outbox x(k.gateway);
        const auto certs = x.facility();
        FakeNphies fake(x.folder.path(), FakeNphies::Mode::direct, certs);
        x.pointAt(fake, certs);
        DataGateway& db = x.company.db();
        db.execute("DELETE FROM claim_items WHERE claim_id = ?", {x.claim});
        for (int i = 0; i < 3; ++i) {
            const double share = i == 0 ? 1000 : i == 1 ? 500 : 200;
            db.execute("INSERT INTO claim_items (claim_id, seq, std_system, std_code, display, qty, unit_price, net, payer_share, vat, "
                       "patient_share) VALUES (?, ?, 'sfda', '0412-220-03', ?, 1, ?, ?, ?, ?, 0)",
                       {x.claim, i + 1, std::string(services[i]), share, share, share, share * 0.15});
        }
        db.execute("UPDATE claims SET total = 1700, vat = 255, patient_share = 0 WHERE id = ?", {x.claim});
        x.onVisit(x.claim);
        const std::string first = "CL" + std::to_string(x.claim);
        ClaimsState claims(x.company.context(), x.options(fake));
        claims.setFilter(std::nullopt);
        ClaimStore store(x.company.context());
        std::vector<std::int64_t> followUps;
        int moment = 0;
        const auto at = [&moment] { return "2024-05-17T1" + std::to_string(moment++) + ":00:00+03:00"; };
        const auto correct = [&](std::int64_t id) {
            claims.reload();
            const std::optional<std::int64_t> made = claims.saveCorrection(id, claims.loadCorrection(id));
            ASSERT_TRUE(made);
            followUps.push_back(*made);
            claims.checkClaims({*made});
            ASSERT_EQ(x.claimText(*made, "status"), "ready");
        };
        for (const Step step : k.steps) {
            switch (step) {
                case Step::partialItem3:
                    fake.setClaimResponse({.adjudication = "partial", .benefit = 1725, .items = {{1, 1150}, {2, 575}, {3, 0}}, .created = at()});
                    ASSERT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "partial");
                    break;
                case Step::partialItems23:
                    fake.setClaimResponse({.adjudication = "partial", .benefit = 1150, .items = {{1, 1150}, {2, 0}, {3, 0}}, .created = at()});
                    ASSERT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "partial");
                    break;
                case Step::correctFollowUp:
                    correct(followUps.empty() ? x.claim : followUps.back());
                    break;
                case Step::approveFollowUp:
                    fake.setClaimResponse({.benefit = 230, .identifier = "PAYER-F", .created = at()});
                    ASSERT_EQ(submitClaim(x.company.context(), followUps.back(), x.options(fake)).status, "accepted");
                    break;
                case Step::followUpItem2Only:
                    fake.setClaimResponse({.adjudication = "partial", .benefit = 575, .items = {{1, 575}, {2, 0}}, .created = at()});
                    ASSERT_EQ(submitClaim(x.company.context(), followUps.back(), x.options(fake)).status, "partial");
                    break;
                case Step::correctFollowUpAgain:
                    correct(followUps.back());
                    fake.setClaimResponse({.benefit = 230, .identifier = "PAYER-G", .created = at()});
                    ASSERT_EQ(submitClaim(x.company.context(), followUps.back(), x.options(fake)).status, "accepted");
                    break;
                case Step::laterRejectionByPoll: {
                    fake.queueCarriedPollReply(first, {.adjudication = "rejected", .benefit = std::nullopt, .created = at()});
                    EXPECT_EQ(pollAllGatewaysChecked(x.company.context(), x.options(fake)).applied, 1);
                    ASSERT_EQ(x.claimText(x.claim, "status"), "rejected");
                    const std::optional<ClaimListRow> row = store.claimRow(x.claim);
                    ASSERT_TRUE(row);
                    EXPECT_EQ(row->followUpNo, "CL" + std::to_string(followUps.back())) << "the claim keeps its follow-up";
                    // «تصحيح» offers the two services the decision refused, never the one the follow-up holds.
                    claims.reload();
                    const ClaimCorrection offered = claims.loadCorrection(x.claim);
                    EXPECT_EQ(offered.lines.size(), 2u);
                    if (offered.lines.size() == 2) EXPECT_EQ(offered.lines[1].display, services[1]);
                    break;
                }
                case Step::laterReviewAll:
                    fake.queuePollReply(first, {.benefit = 1955, .items = {{1, 1150}, {2, 575}, {3, 230}}, .created = at()});
                    EXPECT_EQ(pollAllGatewaysChecked(x.company.context(), x.options(fake)).applied, 1);
                    break;
                case Step::resendFirst:
                    claims.checkClaims({x.claim});
                    ASSERT_EQ(x.claimText(x.claim, "status, resubmission"), "ready|1");
                    fake.setClaimResponse({.benefit = 1725, .identifier = "PAYER-R", .created = at()});
                    ASSERT_EQ(submitClaim(x.company.context(), x.claim, x.options(fake)).status, "accepted");
                    break;
                case Step::followUpRefusedByPoll: {
                    fake.setClaimResponse({.outcome = "queued", .adjudication = std::nullopt, .benefit = std::nullopt, .created = at()});
                    submitClaim(x.company.context(), followUps.back(), x.options(fake));
                    fake.queuePollReply("CL" + std::to_string(followUps.back()), {.benefit = 230, .created = at(), .currency = "USD"});
                    pollAllGatewaysChecked(x.company.context(), x.options(fake));
                    ASSERT_EQ(x.claimText(followUps.back(), "status"), "submitted");
                    ASSERT_TRUE(store.claimRow(followUps.back())->replyRefused);
                    store.applyPayerReply(followUps.back(), {.status = "accepted"});
                    break;
                }
                case Step::manualSubmit:
                    ASSERT_EQ(submitClaim(x.company.context(), x.claim).status, "submitted");
                    break;
                case Step::manualOverUnrefused: {
                    const std::string before = x.claimText(x.claim, "status, approved_total");
                    try {
                        store.applyPayerReply(x.claim, {.status = "partial", .approvedAmount = 1500.0, .refusedItems = {2, 3}});
                        ADD_FAILURE() << "1 500 accepted of lines that claim 1 150";
                    } catch (const BusinessRuleError& e) {
                        EXPECT_EQ(std::string(e.what()), acceptedAboveUnrefusedText(150000, 115000));
                    }
                    EXPECT_EQ(x.claimText(x.claim, "status, approved_total"), before) << "nothing kept";
                    EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items WHERE adjudication IS NOT NULL"), 0);
                    break;
                }
                case Step::manualPartial23:
                    store.applyPayerReply(x.claim, {.status = "partial", .approvedAmount = 1150.0, .refusedItems = {2, 3}});
                    break;
                case Step::manualPartial3:
                    store.applyPayerReply(x.claim, {.status = "partial", .refusedItems = {3}});
                    break;
                case Step::manualSubmitFollowUp:
                    ASSERT_EQ(submitClaim(x.company.context(), followUps.back()).status, "submitted");
                    store.applyPayerReply(followUps.back(), {.status = "accepted"});
                    break;
            }
        }

        // One claim at a time carries each service, and the sendings never take it back to a claim it left.
        for (const char* service : services) {
            SCOPED_TRACE(service);
            EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claim_items i WHERE display = ? AND NOT " + sqlItemClaimedAgain(), {std::string(service)}),
                      1);
            std::int64_t carrier = 0;
            for (const FhirJson& request : claimsSent(fake)) {
                if (request.at("item").dump().find(service) == std::string::npos) continue;
                const std::string identifier = identifierOf(request);
                const std::int64_t id = std::stoll(identifier.substr(2, identifier.find('-') == std::string::npos ? std::string::npos
                                                                                                              : identifier.find('-') - 2));
                EXPECT_GE(id, carrier) << identifier << " sends it again";
                carrier = id;
            }
        }
        if (k.firstSendingItems > 0) {
            std::size_t last = 0;
            for (const FhirJson& request : claimsSent(fake))
                if (identifierOf(request).rfind(first, 0) == 0 && identifierOf(request).substr(first.size()).find_first_not_of("-0123456789") == std::string::npos)
                    last = request.at("item").size();
            EXPECT_EQ(last, k.firstSendingItems);
        }
        // Approved once: what the claims approved is the services' 1 955, and no claim approves more than it asks.
        Halalas approved = 0;
        for (const ClaimListRow& row : store.listClaims()) {
            if (row.status == "rejected") continue;
            approved += toHalalas(row.approvedTotal);
            EXPECT_LE(toHalalas(row.approvedTotal), row.ownHalalas()) << row.claimNo;
        }
        EXPECT_EQ(approved, 195500);
        // The ageing owes each service once.
        const Rows ageing = store.payerAgingBalances();
        ASSERT_EQ(ageing.size(), 1u);
        EXPECT_EQ(toHalalas(ageing.front().number("balance")), 195500);

        // The payment dialog's proposal taken as it stands: nothing written off, each claim paid what it owes.
        const std::int64_t bank = x.company.addAccount("1321", "بنك الرياض");
        const std::int64_t discounts = x.company.addAccount("5105", "خصومات التأمين", "", "expense");
        const std::int64_t receivable = x.company.addAccount("1231", "ذمم بوبا");
        db.execute("UPDATE payers SET partner_id = ?", {x.company.addPartner("INS-B1", "customer", "1231")});
        PayerPaymentState payment(x.company.context());
        payment.open();
        for (const ClaimListRow& c : payment.claims())
            EXPECT_EQ(payment.deductionText(c.id), "0.00") << c.claimNo << " written off " << payment.deductionText(c.id);
        payment.bank = PayerPaymentState::Account{bank, "1321", ""};
        payment.discounts = PayerPaymentState::Account{discounts, "5105", ""};
        payment.post();
        const auto sums = [&](std::int64_t account) {
            const Row r = db.query("SELECT COALESCE(SUM(debit), 0) AS d, COALESCE(SUM(credit), 0) AS c FROM journal_lines WHERE account_id = ?",
                                   {account}).front();
            return std::make_pair(toHalalas(r.number("d")), toHalalas(r.number("c")));
        };
        EXPECT_EQ(sums(bank).first, 195500);
        EXPECT_EQ(sums(discounts).first, 0);
        EXPECT_EQ(sums(receivable).second, 195500) << "the payer's account credited once for each service";
        EXPECT_TRUE(store.payerAgingBalances().empty() || toHalalas(store.payerAgingBalances().front().number("balance")) == 0);
        EXPECT_EQ(queryInt(db, "SELECT COUNT(*) FROM claims WHERE status NOT IN ('paid', 'rejected')"), 0);
    }
}

}  // namespace
}  // namespace tesvar
