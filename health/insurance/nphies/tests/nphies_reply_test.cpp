// Reading what NPHIES answered and keeping it on record: the error rule, issue texts, outcomes of several
// response resources with their benefits, replies shaped on the platform's examples, wrongly typed values,
// and the message log on a company file and through the data server, where an unreadable reply keeps its
// raw text.
#include <gtest/gtest.h>

#include "company/profiles/gateway_for_profile.h"
#include "core/errors/errors.h"
#include "core/format/untrusted_text.h"
#include "core/testing/test_home.h"
#include "database/gateway/data_gateway.h"
#include "database/gateway/server_database.h"
#include "database/schema/schema.h"
#include "dataserver/testing/test_server.h"
#include "health/insurance/nphies/nphies_reply.h"
#include "health/insurance/nphies/nphies_service.h"
#include "health/insurance/nphies/tests/nphies_test_support.h"
#include "health/testing/health_fixture.h"

namespace tesvar {
namespace {

using testing::readFixture;

// Loads a stored reply and checks its shape with nphiesReplyProblems before a test reads it. The
// check is an EXPECT, so a malformed fixture is reported under its file name while the parsed JSON
// is still returned.
FhirJson fixture(const std::string& name) {
    const FhirJson reply = FhirJson::parse(readFixture("replies/" + name));
    EXPECT_EQ(testing::nphiesReplyProblems(reply), std::vector<std::string>{}) << name;
    return reply;
}

TEST(NphiesReply, ErrorRule) {
    // A fatal-error code or an outcome of error decides alone, even without texts. Texts turn a
    // partial, queued or missing outcome into an error, but not a complete one: {ok, complete, x}
    // is false while {ok, no outcome, x} is true.
    struct Case {
        std::string code;
        std::optional<std::string> outcome;
        std::vector<std::string> errors;
        bool error;
    } cases[] = {
        {"ok", "complete", {"x"}, false}, {"ok", std::nullopt, {"x"}, true}, {"ok", "queued", {}, false},
        {"fatal-error", "complete", {}, true}, {"ok", "error", {}, true},  {"ok", "partial", {"x"}, true},
        {"ok", std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        NphiesOutcome o;
        o.responseCode = c.code;
        o.outcome = c.outcome;
        o.errors = c.errors;
        EXPECT_EQ(isNphiesError(o), c.error) << c.code << " " << c.outcome.value_or("-") << " " << c.errors.size();
    }
}

TEST(NphiesReply, IssueTexts) {
    // The code comes first, then the text, or the display when there is no text. Details win over
    // diagnostics, as the first row shows by dropping "diag"; diagnostics alone are used trimmed.
    // An issue with neither gives an empty string rather than an exception.
    const std::pair<FhirJson, std::string> cases[] = {
        {{{"details", {{"coding", {{{"code", "BV-1"}, {"display", "d"}}}}, {"text", "the text"}}}, {"diagnostics", "diag"}}, "BV-1 the text"},
        {{{"diagnostics", " only diagnostics "}}, "only diagnostics"},
        {{{"details", {{"coding", {{{"code", "BV-2"}, {"display", "the display"}}}}}}}, "BV-2 the display"},
        {{{"details", {{"coding", {{{"code", "BV-3"}}}}}}}, "BV-3"},
        {{{"details", {{"coding", FhirJson::array()}}}}, ""},
        {FhirJson::object(), ""},
    };
    for (const auto& [issue, expected] : cases) EXPECT_EQ(issueText(issue), expected) << issue.dump();
}

TEST(NphiesReply, AnApprovedClaimShapedOnThePlatformsExample) {
    const std::vector<NphiesOutcome> outcomes = readNphiesReply(fixture("claim-approved.json"));
    ASSERT_EQ(outcomes.size(), 1u);
    const NphiesOutcome& o = outcomes[0];
    EXPECT_EQ(o.responseCode, "ok");
    EXPECT_EQ(o.resourceType, "ClaimResponse");
    EXPECT_EQ(o.outcome, "complete");
    EXPECT_EQ(o.adjudicationOutcome, "approved");
    EXPECT_EQ(o.identifier, "PAYER-501");
    EXPECT_EQ(o.requestIdentifier, "CL1");
    EXPECT_EQ(o.preAuthRef, "AUTH-77");
    EXPECT_EQ(o.preAuthPeriodEnd, "2024-06-16");
    EXPECT_EQ(o.disposition, "Claim fully adjudicated");
    EXPECT_EQ(o.benefitTotal, 1080.956) << "the benefit total, not the eligible one";
    // Keyed by item sequence; 80.456 + 1000.5 gives the 1080.956 above. EXPECT_EQ compares doubles
    // exactly, so rounding to two decimals on the way would fail.
    EXPECT_EQ(o.itemBenefits, (std::map<std::int64_t, double>{{1, 80.456}, {2, 1000.5}}));
    EXPECT_EQ(o.inforce, std::nullopt);
    EXPECT_TRUE(o.errors.empty());
    EXPECT_FALSE(isNphiesError(o));
}

TEST(NphiesReply, APollWithSeveralResponsesAndAReconciliation) {
    const std::vector<NphiesOutcome> outcomes = readNphiesReply(fixture("poll-several.json"));
    ASSERT_EQ(outcomes.size(), 2u) << "the PaymentReconciliation is no outcome";
    // These two texts are expected on both outcomes, in this order, with a response's own errors
    // after them.
    const std::vector<std::string> issues = {"BV-00027 The servicedDate is after the coverage period", "Resend later"};
    EXPECT_EQ(outcomes[0].outcome, "queued");
    EXPECT_EQ(outcomes[0].requestIdentifier, "CL7");
    EXPECT_EQ(outcomes[0].errors, issues);
    EXPECT_EQ(outcomes[0].itemBenefits, (std::map<std::int64_t, double>{{0, 10}})) << "no itemSequence is filed under 0";
    // The total is not summed up from the items: a benefit of 10 was read, yet the total stays
    // empty.
    EXPECT_EQ(outcomes[0].benefitTotal, std::nullopt);
    EXPECT_TRUE(isNphiesError(outcomes[0])) << "queued with issue texts";
    EXPECT_EQ(outcomes[1].requestIdentifier, "88");
    std::vector<std::string> second = issues;
    second.push_back("GE-00013 Duplicate claim");
    second.push_back("BV-00500");
    EXPECT_EQ(outcomes[1].errors, second);
    EXPECT_EQ(outcomes[1].benefitTotal, 0.0) << "a benefit without a value is 0, not none";
    EXPECT_TRUE(isNphiesError(outcomes[1]));
}

// A reply without a response resource still yields one outcome, so a caller has a response code
// and errors to judge by. Its resource type is then empty.
TEST(NphiesReply, HeaderOnlyRepliesAndEligibility) {
    const std::vector<NphiesOutcome> fatal = readNphiesReply(fixture("fatal-error.json"));
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_EQ(fatal[0].responseCode, "fatal-error");
    EXPECT_EQ(fatal[0].errors, std::vector<std::string>{"GE-00005 Unable to resolve a reference"});
    EXPECT_EQ(fatal[0].resourceType, std::nullopt);
    EXPECT_TRUE(isNphiesError(fatal[0]));

    const std::vector<NphiesOutcome> eligible = readNphiesReply(fixture("eligibility-inforce.json"));
    ASSERT_EQ(eligible.size(), 1u);
    EXPECT_EQ(eligible[0].inforce, true);
    EXPECT_EQ(eligible[0].identifier, "9911");
    EXPECT_FALSE(isNphiesError(eligible[0]));

    // Nothing here names a response code, so the reader falls back to "ok", and a complete outcome
    // without errors is then no error. The inforce value is the text "true", not the boolean.
    const FhirJson noHeader = {{"resourceType", "Bundle"},
                               {"entry", {{{"resource", {{"resourceType", "ClaimResponse"}, {"outcome", "complete"},
                                                         {"insurance", {{{"inforce", "true"}}}}}}}}}};
    const std::vector<NphiesOutcome> bare = readNphiesReply(noHeader);
    EXPECT_EQ(bare[0].responseCode, "ok");
    EXPECT_EQ(bare[0].inforce, false) << "only the JSON true is in force";
    EXPECT_FALSE(isNphiesError(bare[0]));
    EXPECT_EQ(readNphiesReply(FhirJson{{"resourceType", "Bundle"}}).size(), 1u);
}

TEST(NphiesReply, WronglyTypedValuesRefuseTheReply) {
    // Each case breaks one level of the structure, from the entry list inwards: the container, an
    // entry, a resource, then single fields. In the last one the braces build one identifier
    // object, not a list of them.
    const FhirJson cases[] = {
        {{"entry", FhirJson::object()}},
        {{"entry", {"text"}}},
        {{"entry", {{{"resource", "text"}}}}},
        {{"entry", {{{"resource", {{"resourceType", "ClaimResponse"}, {"outcome", 3}}}}}}},
        {{"entry", {{{"resource", {{"resourceType", "ClaimResponse"}, {"disposition", {1}}}}}}}},
        {{"entry", {{{"resource", {{"resourceType", "ClaimResponse"}, {"preAuthPeriod", "2024"}}}}}}},
        {{"entry", {{{"resource", {{"resourceType", "ClaimResponse"}, {"request", "CL1"}}}}}}},
        {{"entry", {{{"resource", {{"resourceType", "ClaimResponse"}, {"identifier", {{"value", "x"}}}}}}}}},
    };
    // The type thrown matters: a type error of the JSON library escaping from the reader would
    // fail this check.
    for (const FhirJson& reply : cases) EXPECT_THROW(readNphiesReply(reply), NphiesException) << reply.dump();
}

TEST(NphiesReply, BodiesOverTheLimitsAreRefused) {
    // Nesting is bounded: 40 open brackets pass and 65 are refused. The third check has 100
    // brackets inside a string at a real depth of one, so quoted text must be left out of the
    // count.
    EXPECT_NO_THROW(parseNphiesReplyBody(std::string(40, '[') + std::string(40, ']')));
    EXPECT_THROW(parseNphiesReplyBody(std::string(65, '[') + std::string(65, ']')), NphiesException);
    EXPECT_NO_THROW(parseNphiesReplyBody("{\"a\": \"" + std::string(100, '[') + "\"}")) << "brackets in a text do not count";
    // The text alone fills the limit and the wrapper adds nine bytes, seven before and two after,
    // so the body is just over it.
    std::string big = "{\"a\": \"" + std::string(kNphiesReplyMaxBytes, 'x') + "\"}";
    try {
        parseNphiesReplyBody(big);
        ADD_FAILURE() << "an oversized body was read";
    } catch (const NphiesException& e) {
        EXPECT_EQ(e.message(), kNphiesReplyTooLarge);
    }
    EXPECT_THROW(parseNphiesReplyBody("{\"a\": \"\xC3\x28\"}"), NphiesException) << "strict UTF-8";
    // Each byte that belongs to no complete character becomes one U+FFFD: 0xC3 is replaced while
    // the parenthesis after it stays, the three bytes of the euro sign pass unchanged, and the
    // cut-off pair 0xF0 0x9F gives two marks.
    EXPECT_EQ(replaceInvalidUtf8("ok \xC3\x28 \xE2\x82\xAC \xF0\x9F"), "ok \xEF\xBF\xBD( \xE2\x82\xAC \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(nphiesResponseType("claim-request"), "claim-response");
    EXPECT_EQ(nphiesResponseType("poll"), "poll");
}

// The log's rows of one subject, oldest first.
Rows logRows(DataGateway& db) {
    // Reads the whole table without a filter, so the row indexes used below match the order of the
    // logging calls only when the table starts out empty.
    return db.query("SELECT direction, message_type, entity, entity_id, bundle_id, status, http_status, payload, created_at "
                    "FROM nphies_messages ORDER BY id");
}

// Runs the same steps on whichever gateway is passed, so a company file and the data server are
// held to one behaviour. It needs the schema in place and an empty nphies_messages table, and
// leaves six rows: one sent, four received, one manual.
void exerciseTheLog(DataGateway& db) {
    const NphiesLogSubject subject{.messageType = "claim-request", .entity = "claim", .entityId = 42};
    const FhirJson sent = {{"resourceType", "Bundle"}, {"id", "b-1"}, {"type", "message"}};
    logNphiesMessage(db, "out", subject, sent);
    const ReceivedNphiesReply reply = receiveNphiesReply(db, subject, readFixture("replies/claim-approved.json"));
    EXPECT_EQ(reply.outcomes.size(), 1u);
    EXPECT_EQ(testing::nphiesReplyProblems(reply.bundle), std::vector<std::string>{});
    // Neither JSON nor UTF-8: kept with the bad bytes replaced, then refused.
    EXPECT_THROW(receiveNphiesReply(db, subject, "<html>\xC3\x28 Bad gateway"), NphiesException);
    // This one is valid JSON, so parsing succeeds and the refusal comes from reading its entries.
    // The next is a well-formed resource that is no Bundle.
    EXPECT_THROW(receiveNphiesReply(db, subject, R"({"resourceType": "Bundle", "entry": {}})"), NphiesException);
    EXPECT_THROW(receiveNphiesReply(db, subject, R"({"resourceType": "Patient"})"), NphiesException);
    logManualNphiesMessage(db, {.messageType = "eligibility-request", .entity = "coverage", .entityId = 5});

    const Rows rows = logRows(db);
    // Three of the four received replies ended in an exception, yet each has its row. If a row
    // were rolled back with the throw, only three would be left here.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].text("direction"), "out");
    EXPECT_EQ(rows[0].text("bundle_id"), "b-1");
    EXPECT_TRUE(rows[0]["status"].isNull());
    EXPECT_EQ(FhirJson::parse(rows[0].text("payload")), sent);
    EXPECT_EQ(rows[1].text("direction"), "in");
    // The subject says claim-request; an incoming row is logged under the matching response type
    // but keeps the subject's entity and id.
    EXPECT_EQ(rows[1].text("message_type"), "claim-response");
    EXPECT_EQ(rows[1].text("entity"), "claim");
    EXPECT_EQ(rows[1]["entity_id"].toText(), "42");
    EXPECT_EQ(rows[1].text("bundle_id"), "b1c2e9a4-5f3d-4c1e-9a7b-1d2e3f4a5b6c");
    EXPECT_EQ(rows[1].text("status"), "complete");
    EXPECT_EQ(FhirJson::parse(rows[1].text("payload")), reply.bundle);
    EXPECT_EQ(rows[2].text("status"), "unreadable");
    EXPECT_EQ(rows[2].text("payload"), "<html>\xEF\xBF\xBD( Bad gateway");
    EXPECT_TRUE(rows[2]["bundle_id"].isNull());
    EXPECT_EQ(rows[3].text("status"), "unreadable");
    EXPECT_EQ(rows[3].text("payload"), R"({"resourceType": "Bundle", "entry": {}})");
    EXPECT_EQ(rows[4].text("status"), "unreadable");
    EXPECT_EQ(rows[5].text("direction"), "out");
    EXPECT_EQ(rows[5].text("status"), "manual");
    EXPECT_TRUE(rows[5]["payload"].isNull());
    for (const Row& row : rows) {
        EXPECT_TRUE(row["http_status"].isNull());
        // A date and time to the second, such as 2024-05-17 07:40:00, has 19 characters; a longer
        // form with a zone passes too.
        EXPECT_GE(row.text("created_at").size(), 19u);
    }
}

TEST(NphiesMessageLog, OnACompanyFile) {
    testing::HealthCompany company;
    exerciseTheLog(company.db());
    // A status taken from the response code when the outcome is missing.
    const ReceivedNphiesReply fatal =
        receiveNphiesReply(company.db(), {.messageType = "eligibility-request", .entity = "coverage", .entityId = 5},
                           readFixture("replies/fatal-error.json"));
    // A fatal error is a readable answer, so receiveNphiesReply returns here instead of throwing,
    // and logId leads to its row.
    EXPECT_EQ(queryScalar(company.db(), "SELECT status FROM nphies_messages WHERE id = ?", {fatal.logId})->toText(), "fatal-error");
}

TEST(NphiesMessageLog, ThroughTheDataServer) {
    testing::TestHome home;
    testing::TestDataServer server;
    std::shared_ptr<DataGateway> gateway = gatewayForProfile(
        {.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = testing::TestDataServer::kKey,
         .company = testing::TestDataServer::kCompany});
    gateway->open();
    ensureSchema(*gateway);
    exerciseTheLog(*gateway);
    // The rows are on the server, as a second device reads them.
    ServerDatabase other(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    // The three are the HTML page, the Bundle with an object as its entry, and the Patient; the
    // approved claim makes the fourth incoming row.
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM nphies_messages WHERE status = 'unreadable'"), 3);
    EXPECT_EQ(queryInt(other, "SELECT COUNT(*) FROM nphies_messages WHERE direction = 'in'"), 4);
    gateway->close();
}

// Two devices of a company on the data server apply the payer's answers to one claim: the newest decision
// stays whichever device applies which last, and the same answer applied by both counts once.
TEST(NphiesReplyOrder, TwoDevicesKeepThePayersNewestDecision) {
    testing::TestHome home;
    testing::TestDataServer server;
    // Builds a service on a gateway of its own, so the two devices share only the data server. The
    // permission callback grants everything, which keeps rights out of the result.
    const auto device = [&server] {
        std::shared_ptr<DataGateway> gateway = gatewayForProfile(
            {.mode = DbMode::remote, .baseUrl = server.url(), .apiKey = testing::TestDataServer::kKey,
             .company = testing::TestDataServer::kCompany});
        gateway->open();
        HealthContext c;
        c.gateway = gateway;
        c.hasPermission = [](std::string_view) { return true; };
        c.userId = 1;
        return NphiesService(c);
    };
    NphiesService a = device();
    ensureSchema(a.context().db());
    NphiesService b = device();
    const std::int64_t claim = a.context().db().execute(
        "INSERT INTO claims (claim_no, patient_id, coverage_id, payer_id, status, total, vat) VALUES ('CL-7', 1, 1, 1, "
        "'submitted', 100, 15)");
    const auto decision = [](const char* adjudication, double benefit, const char* at) {
        NphiesOutcome o;
        o.outcome = "complete";
        o.adjudicationOutcome = adjudication;
        o.benefitTotal = benefit;
        o.decidedAt = at;
        return o;
    };
    const NphiesOutcome newer = decision("approved", 90, "2024-05-17T07:40:00Z");
    // Decided twenty minutes before the other but applied after it, so going by arrival would let
    // partial and 60 replace approved and 90.
    const NphiesOutcome older = decision("partial", 60, "2024-05-17T07:20:00Z");
    EXPECT_EQ(a.applyClaimReply(claim, newer).status, "accepted");
    // A late answer comes back as a status with a note, not an exception. The note tells an older
    // decision from one that was already applied, which is checked next.
    const GatewayOutcome stale = b.applyClaimReply(claim, older);
    EXPECT_EQ(stale.status, "late");
    EXPECT_NE(stale.note.find(kNphiesOlderReply), std::string::npos) << stale.note;
    const GatewayOutcome again = b.applyClaimReply(claim, newer);
    EXPECT_EQ(again.status, "late");
    EXPECT_NE(again.note.find(kNphiesRepeatedReply), std::string::npos) << again.note;
    ServerDatabase other(server.url(), testing::TestDataServer::kKey, testing::TestDataServer::kCompany);
    const Row row = other.query("SELECT status, approved_total, decided_at FROM claims WHERE id = ?", {claim}).front();
    EXPECT_EQ(row.text("status") + "|" + row["approved_total"].toText() + "|" + row.text("decided_at"),
              "accepted|90.0|2024-05-17T07:40:00Z");
}

}  // namespace
}  // namespace tesvar

namespace tesvar {
namespace {

// The exchange works in riyals: a response whose amounts are in another currency is refused with a sentence
// rather than stored as that many riyals, and the refusal is that response's alone; riyals (the code in any
// case), or no currency named, are read as before.
TEST(NphiesReply, AnAnswerInAnotherCurrencyIsRefused) {
    // Loads the fixture afresh on each call and overwrites the currency of each total in its
    // ClaimResponse. The loops take references, since copies would leave the returned reply
    // unchanged. Item amounts are not touched, so the currency on the totals is enough for a
    // refusal.
    const auto withCurrency = [](const std::string& code) {
        FhirJson reply = fixture("claim-approved.json");
        for (FhirJson& entry : reply["entry"]) {
            FhirJson& resource = entry["resource"];
            if (resource.value("resourceType", "") != "ClaimResponse") continue;
            for (FhirJson& total : resource["total"]) total["amount"]["currency"] = code;
        }
        return reply;
    };
    struct Case {
        std::string code;
        std::optional<std::string> refusal;
    };
    // Codes are trimmed and upper-cased before they are compared: usd is reported as USD, and "
    // Sar " passes as riyals. The markup shows up as a question mark, so it is not repeated in the
    // sentence.
    for (const Case& c : {Case{"USD", std::string(kNphiesReplyOtherCurrency) + "USD"}, Case{"usd", std::string(kNphiesReplyOtherCurrency) + "USD"},
                          Case{"<b>xx</b>", std::string(kNphiesReplyOtherCurrency) + "?"}, Case{"SAR", std::nullopt},
                          Case{"sar", std::nullopt}, Case{" Sar ", std::nullopt}}) {
        // Unlike a wrongly typed value, a foreign currency does not throw: the outcome is returned
        // with its refusal set.
        const std::vector<NphiesOutcome> read = readNphiesReply(withCurrency(c.code));
        ASSERT_EQ(read.size(), 1u) << c.code;
        EXPECT_EQ(read[0].refusal, c.refusal) << c.code;
        if (!c.refusal) EXPECT_EQ(read[0].benefitTotal, 1080.956) << c.code;
        else EXPECT_EQ(read[0].requestIdentifier, readNphiesReply(withCurrency("SAR"))[0].requestIdentifier) << "it still names what it answers";
    }
}

}  // namespace
}  // namespace tesvar
