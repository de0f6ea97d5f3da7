// The ministry client against the fake ministry over verified TLS on loopback: the wire format of the token
// and the submission, the token cache on a steady clock, one re-authentication, the result and message
// tables, transport failures, the https-only and certificate rules, the program log, the cards as this and
// another device read them, credential recovery, and the effective account numbers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "access/settings/settings_catalogue.h"
#include "core/format/untrusted_text.h"
#include "access/settings/settings_screen_state.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "core/secrets/settings_vault.h"
#include "database/gateway/data_gateway.h"
#include "tourism/tests/ntmp_fixture.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using testing::FakeAnswer;
using testing::FakeRoute;
using testing::NtmpCompany;
using testing::kDeviceA;

// The worked day: journal 50 "S-15" of 2025-03-14, three lines that balance at 115.00.
json workedBatch() {
    json lines = json::array();
    // Keys are kept in the order they are inserted because json is the ordered variant here. The
    // wire test compares the body byte by byte, so moving one of these assignments changes its
    // expected text.
    const auto line = [](const char* account, double debit, double credit, int id, const char* description) {
        json l = json::object();
        l["accountNumber"] = account;
        l["transactionDate"] = "2025-03-14";
        l["transactionTime"] = "09:05:03";
        l["debit"] = debit;
        l["credit"] = credit;
        l["currency"] = "SAR";
        // The ledger id is what tells one line from another across batches; tests that need a new
        // line change its last number.
        l["facilityLedgerId"] = "KVO-20250314-" + std::to_string(id);
        l["referenceNo"] = "S-15";
        l["description"] = description;
        return l;
    };
    // One debit of 115 against credits of 100 and 15. The amounts pass through double parameters
    // and are therefore written as 115.0 and 0.0, not as integers.
    lines.push_back(line("1101", 115, 0, 981, "فاتورة مبيعات رقم 15"));
    lines.push_back(line("4101", 0, 100, 982, "إيراد غرف"));
    lines.push_back(line("2201", 0, 15, 983, "فاتورة مبيعات رقم 15"));
    return ledgerBatchBody(lines);
}

// ASSERT cannot be used in a function that returns a value, so a missing card is recorded as a
// failure and the test goes on with a blank facility instead of dereferencing an empty result.
NtmpFacility usable(NtmpClient& client, std::int64_t branch = 0) {
    auto f = client.facilityForBranch(branch);
    EXPECT_TRUE(f && f->isUsable());
    return f.value_or(NtmpFacility{});
}

// Names in the order they were sent, with their case kept, so the tests can compare order and
// spelling.
std::vector<std::string> headerNames(const HttpRequest& r) {
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    return names;
}

// Follows one test batch and one real batch from the card to the bytes received. The test batch
// goes first because the fake refuses a first production batch without it, and the single token
// request shows that the second submission reused the token.
TEST(NtmpWire, TokenAndSubmissionsGoOutExactlyAsThePlatformReadsThem) {
    NtmpCompany c;
    c.settings["ntmp.base_url"] = c.ministry.baseUrl() + "///";
    // The stored id carries a space and a zero-width character, the secret a line break, as pasted
    // text may. All must be gone before the token body is built.
    c.card(0, " F-1\u200B", "S3cr3t\n", "12345");
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    EXPECT_EQ(f.facilityId, "F-1");

    const NtmpCallResult test = client.submitLedgerBatch(f, workedBatch(), true);
    EXPECT_TRUE(test.ok);
    EXPECT_EQ(test.message, "نجحت دفعة التجربة");
    const NtmpCallResult real = client.submitLedgerBatch(f, workedBatch());
    EXPECT_TRUE(real.ok);
    EXPECT_FALSE(real.duplicate);
    EXPECT_EQ(real.message, "قُبلت الدفعة");
    EXPECT_EQ(real.statusText, "200");
    // Requests are numbered across routes: token 1, test batch 2, real batch 3.
    EXPECT_EQ(real.requestId, "req-3");

    const auto tokens = c.ministry.requests(FakeRoute::token);
    ASSERT_EQ(tokens.size(), 1u);  // the second submission used the cached token
    EXPECT_EQ(tokens[0].path, "/api/facility-portal/developer/ntmp/token");
    EXPECT_EQ(tokens[0].body, R"({"facilityId":"F-1","facilitySecret":"S3cr3t"})");
    const auto submits = c.ministry.requests(FakeRoute::submit);
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0].path, "/api/ntmp/financial-transaction/submit-general-ledger/F-1");
    EXPECT_EQ(submits[0].header("Authorization"), "Bearer tok-1");
    EXPECT_EQ(submits[0].header("X-Ntmp-Submission-Mode"), "test");
    // A real batch is marked by the absence of the header, not by another value in it.
    EXPECT_FALSE(submits[1].hasHeader("X-Ntmp-Submission-Mode"));
    EXPECT_EQ(submits[1].body,
              R"({"lines":[{"accountNumber":"1101","transactionDate":"2025-03-14","transactionTime":"09:05:03","debit":115.0,)"
              R"("credit":0.0,"currency":"SAR","facilityLedgerId":"KVO-20250314-981","referenceNo":"S-15","description":"فاتورة مبيعات رقم 15"},)"
              R"({"accountNumber":"4101","transactionDate":"2025-03-14","transactionTime":"09:05:03","debit":0.0,"credit":100.0,)"
              R"("currency":"SAR","facilityLedgerId":"KVO-20250314-982","referenceNo":"S-15","description":"إيراد غرف"},)"
              R"({"accountNumber":"2201","transactionDate":"2025-03-14","transactionTime":"09:05:03","debit":0.0,"credit":15.0,)"
              R"("currency":"SAR","facilityLedgerId":"KVO-20250314-983","referenceNo":"S-15","description":"فاتورة مبيعات رقم 15"}],"batchId":null})");
    // Three lines and not six: the test batch left none behind, and the real one was not answered
    // as a duplicate.
    EXPECT_EQ(c.ministry.ledger("F-1").size(), 3u);

    // As built: header order, limits, the trusted authority.
    const auto sent = c.http->sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(headerNames(sent[0]), (std::vector<std::string>{"Content-Type"}));
    EXPECT_EQ(headerNames(sent[1]), (std::vector<std::string>{"Authorization", "Content-Type", "X-Ntmp-Submission-Mode"}));
    EXPECT_EQ(headerNames(sent[2]), (std::vector<std::string>{"Authorization", "Content-Type"}));
    EXPECT_EQ(sent[1].url, c.ministry.baseUrl() + "/api/ntmp/financial-transaction/submit-general-ledger/F-1");
    EXPECT_EQ(sent[0].caFile, c.ministry.caFile());
}

// Checks the defaults that the other tests replace through their options. A client is created anew
// after each change of the settings, so nothing here depends on whether an existing one would
// notice the change.
TEST(NtmpWire, DefaultTimeLimitsAndAddressWithoutTrailingSlashes) {
    NtmpCompany c;
    NtmpClientOptions defaults;
    EXPECT_EQ(defaults.tokenTimeout, 30s);
    EXPECT_EQ(defaults.requestTimeout, 60s);
    EXPECT_TRUE(defaults.caFile.empty());  // the system store in use
    c.settings["ntmp.base_url"] = "https://h/x///";
    EXPECT_EQ(c.client().ntmpBaseUrl(), "https://h/x");
    c.settings.erase("ntmp.base_url");
    EXPECT_EQ(c.client().ntmpBaseUrl(), kNtmpDefaultBaseUrl);
}

// Names are compared without regard to case: the caller's "authorization" takes the place of the
// client's own "Authorization" instead of travelling beside it. It wins on the retry too, so a new
// token does not help and the second 401 is returned.
TEST(NtmpWire, CallerHeadersComeLastAndWin) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    NtmpClient client = c.client();
    const auto reply = client.ntmpRequest(usable(client), "GET", "/api/ntmp/ntmp-account/chart-of-accounts/F-1",
                                          {{"Accept", "application/json"}, {"authorization", "Bearer mine"}});
    ASSERT_TRUE(reply);
    const auto sent = c.http->sent().back();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_TRUE(sent.body.empty());
    EXPECT_EQ(headerNames(sent), (std::vector<std::string>{"Accept", "authorization"}));
    EXPECT_EQ(reply->status, 401);  // the fake does not know that token; and a 401 is retried once
    EXPECT_EQ(c.ministry.count(FakeRoute::chart), 2u);
}

// Unescaped, the slash would split the id into two segments, the question mark would begin a query
// and the hash a fragment. As %2F, %3F and %23 they stay inside one segment, and the fake decodes
// them back to the stored id.
TEST(NtmpWire, FacilityIdTravelsAsOnePathSegment) {
    NtmpCompany c;
    c.ministry.addFacility("A/B?x#1", "S");
    c.card(0, "A/B?x#1", "S");
    NtmpClient client = c.client();
    EXPECT_TRUE(client.submitLedgerBatch(usable(client), workedBatch(), true).ok);
    EXPECT_EQ(c.http->sent().back().url,
              c.ministry.baseUrl() + "/api/ntmp/financial-transaction/submit-general-ledger/A%2FB%3Fx%231");
    EXPECT_EQ(c.ministry.requests(FakeRoute::submit).back().path,
              "/api/ntmp/financial-transaction/submit-general-ledger/A/B?x#1");
    // Dots normally need no escape, but a segment of two dots would be resolved as the parent
    // directory, so this one is encoded in full. The dot within "F-1_a.b~" stays.
    EXPECT_EQ(percentEncodeSegment(".."), "%2E%2E");
    EXPECT_EQ(percentEncodeSegment("F-1_a.b~"), "F-1_a.b~");
}

// The reply body comes back unchanged, with its "data":null wrapper still in place; unwrapping is
// left to whoever reads it. Chart and report share one token.
TEST(NtmpWire, TheChartAndReportRoutesAnswerAuthorisedGets) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    c.ministry.setChartBody(R"({"data":null,"items":[{"accountNumber":"1101"}]})");
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    const auto chart = client.ntmpRequest(f, "GET", "/api/ntmp/ntmp-account/chart-of-accounts/F-1");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->status, 200);
    EXPECT_EQ(chart->body, R"({"data":null,"items":[{"accountNumber":"1101"}]})");
    EXPECT_FALSE(replyRequestId(*chart).empty());
    const auto report = client.ntmpRequest(
        f, "GET", "/api/ntmp/ntmp-financial-reporting/kpis-by-date-range/F-1?fromDate=2025-03-01&toDate=2025-03-31");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->body, R"({"segment":"kpis-by-date-range","fromDate":"2025-03-01","toDate":"2025-03-31"})");
    EXPECT_EQ(c.ministry.requests(FakeRoute::reports).front().query.at("toDate"), "2025-03-31");
    EXPECT_EQ(c.ministry.count(FakeRoute::token), 1u);
}

// A token is held for its lifetime less 60 seconds: 3600 gives 3540 and 91 gives 31. Very long
// lifetimes are cut to 30 days first, 2592000 - 60 = 2591940. A lifetime that is missing,
// unreadable or as short as 30 falls back to 240 seconds.
TEST(NtmpTokens, LifetimesAreKeptOnTheSteadyClock) {
    struct Case {
        std::string key, lifetime;
        std::chrono::seconds cached;
    };
    for (const Case& k : {Case{"access_token", "\"30\"", 240s}, Case{"token", "3600", 3540s},
                          Case{"accessToken", "91", 31s}, Case{"accessToken", "", 240s},
                          Case{"accessToken", "99999999999", 2591940s}, Case{"token", "\"soon\"", 240s}}) {
        SCOPED_TRACE(k.key + " " + k.lifetime);
        NtmpCompany c;
        c.ministry.setTokenForm(k.key, k.lifetime);
        c.card(0, "F-1", "S3cr3t");
        NtmpClient client = c.client();
        const NtmpFacility f = usable(client);
        EXPECT_EQ(client.getFacilityToken(f), "tok-1");
        ASSERT_TRUE(client.tokenExpiry("F-1"));
        EXPECT_EQ(*client.tokenExpiry("F-1") - c.now, k.cached);
        // Both sides of the boundary: one second before the expiry the cached token still serves,
        // and at the expiry itself a new one is fetched.
        c.now += k.cached - 1s;
        EXPECT_EQ(client.getFacilityToken(f), "tok-1");
        c.now += 1s;
        EXPECT_EQ(client.getFacilityToken(f), "tok-2");
        EXPECT_EQ(c.ministry.count(FakeRoute::token), 2u);
    }
}

// Each step changes one thing about the token reply. A number is accepted as a token and becomes
// text, and a lifetime in quotes is read as a number: 600 - 60 = 540.
TEST(NtmpTokens, TokenForms) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    c.ministry.script(FakeRoute::token, {200, R"({"token":12345,"expires_in":"600"})"});
    EXPECT_EQ(client.getFacilityToken(f), "12345");
    EXPECT_EQ(*client.tokenExpiry("F-1") - c.now, 540s);
    // Without this the cached "12345" would answer the next call and the scripted reply would not
    // be asked for. The failures that follow are not cached, so they need no clearing between
    // them.
    client.clearTokenCache();
    // A success status is not enough; without a token in the body the call fails with a message of
    // its own.
    c.ministry.script(FakeRoute::token, {201, R"({"status":"ok"})"});
    EXPECT_EQ(client.getFacilityToken(f), std::nullopt);
    ASSERT_TRUE(client.lastTokenError());
    EXPECT_EQ(client.lastTokenError()->message, "ردّت الوزارة بلا رمز دخول");
    EXPECT_EQ(client.tokenFailureResult().message, "تعذّر الحصول على رمز الدخول: ردّت الوزارة بلا رمز دخول");
    c.ministry.script(FakeRoute::token, {429, "", {{"Retry-After", "120"}}});
    EXPECT_EQ(client.getFacilityToken(f), std::nullopt);
    EXPECT_EQ(client.lastTokenStatus(), 429);
    EXPECT_EQ(client.tokenFailureResult().retryAfter, 120s);
    // A wrong secret: the ministry's refusal with its own words.
    c.ministry.rotateSecret("F-1", "new");
    EXPECT_EQ(client.getFacilityToken(f), std::nullopt);
    EXPECT_EQ(client.lastTokenError()->message,
              "رفضت الوزارة معرّف المنشأة أو سرّها (401) — invalid secret — أدخل السرّ الحالي من بوابة المطورين في «بيانات المنشأة»");
    // An unusable facility asks nothing and leaves the last error as it was.
    const std::size_t asked = c.ministry.count(FakeRoute::token);
    EXPECT_EQ(client.getFacilityToken(NtmpFacility{}), std::nullopt);
    EXPECT_EQ(c.ministry.count(FakeRoute::token), asked);
    EXPECT_EQ(client.lastTokenStatus(), 401);
}

// A 401 on a submission discards the token, fetches another and sends the batch once more. The
// retry is limited to one, so a facility whose tokens are refused for good cannot loop.
TEST(NtmpTokens, OneReauthenticationOn401) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    // Lets the production batches go out without a test batch, which would add to the counts
    // checked here.
    c.ministry.setRequirePriorTest(false);
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    c.ministry.script(FakeRoute::submit, {401, R"({"message":"expired"})"});
    EXPECT_TRUE(client.submitLedgerBatch(f, workedBatch()).ok);
    EXPECT_EQ(c.ministry.count(FakeRoute::token), 2u);
    EXPECT_EQ(c.ministry.count(FakeRoute::submit), 2u);
    EXPECT_EQ(c.ministry.requests(FakeRoute::submit).back().header("Authorization"), "Bearer tok-2");

    // The cached tok-2 meets the first 401 and its successor the second, which is then reported.
    // Together with the first part that makes three token requests and four submissions.
    c.ministry.script(FakeRoute::submit, {401, R"({"message":"expired"})"});
    c.ministry.script(FakeRoute::submit, {401, R"({"message":"expired"})"});
    const NtmpCallResult twice = client.submitLedgerBatch(f, workedBatch());
    EXPECT_FALSE(twice.ok);
    EXPECT_EQ(twice.message, "الرمز غير مقبول — راجع معرّف المنشأة وسرّها — expired");
    EXPECT_EQ(c.ministry.count(FakeRoute::token), 3u);
    EXPECT_EQ(c.ministry.count(FakeRoute::submit), 4u);
}

// Sends the same batch for every reply, so that the status, headers and body of the answer alone
// decide the result.
TEST(NtmpResults, RepliesBecomeResults) {
    struct Case {
        FakeAnswer answer;
        bool test, ok, duplicate, requiresTest;
        std::string message;
        std::optional<std::chrono::seconds> wait;
    };
    const std::string plain(450, 'x');
    // A duplicate counts as success, whether it comes as 409 or as a 400 whose text says so in
    // either language and any case. The prior-test code is recognised under 400 and 422. A blank
    // message gives way to detail, other text is cut at 200 characters, and an HTML page or a 5xx
    // body is not quoted.
    const std::vector<Case> cases = {
        {{202, "{}"}, false, true, false, false, "قُبلت الدفعة", {}},
        {{409, R"({"message":"dup"})"}, false, true, true, false, "كانت مرفوعةً من قبل", {}},
        {{400, R"({"message":"Lines ALREADY SUBMITTED"})"}, false, true, true, false, "كانت مرفوعةً من قبل", {}},
        {{400, R"({"error":"سطر مكرّر"})"}, true, true, true, false, "كانت مرفوعةً من قبل", {}},
        {{400, R"({"code":"NTMP_PRODUCTION_REQUIRES_PRIOR_TEST"})"}, false, false, false, true,
         "الوزارة تشترط نجاح دفعة تجربة قبل أول رفع حقيقي", {}},
        {{422, R"({"code":"NTMP_PRODUCTION_REQUIRES_PRIOR_TEST"})"}, false, false, false, true,
         "الوزارة تشترط نجاح دفعة تجربة قبل أول رفع حقيقي", {}},
        {{400, R"({"message":" ","detail":"D"})"}, false, false, false, false, "رفضت الوزارة الدفعة (بيانات غير مقبولة) — D", {}},
        {{403, ""}, false, false, false, false, "لا صلاحية على هذه المنشأة — تأكّد من موافقة صاحبها على طلب الوصول", {}},
        {{404, R"({"errors":["E1","E2"]})"}, false, false, false, false, "المنشأة غير معروفة لدى الوزارة — E1", {}},
        {{422, R"({"errors":{"f":"bad"}})"}, false, false, false, false, "الدفعة لا تستوفي شروط الوزارة — bad", {}},
        {{429, "slow down", {{"Retry-After", "0"}}}, false, false, false, false,
         "طلبات كثيرة في وقت قصير — أعد المحاولة بعد قليل", 1s},
        {{418, plain}, false, false, false, false, "ردّت الوزارة بالرمز 418 — " + std::string(200, 'x'), {}},
        {{503, "<html>down</html>", {{"Retry-After", "86400"}}}, false, false, false, false,
         "عطل لدى الوزارة (503) — يُعاد لاحقاً", 3600s},
        {{500, "", {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}}, false, false, false, false,
         "عطل لدى الوزارة (500) — يُعاد لاحقاً", 0s},
    };
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.answer.status) + " " + k.answer.body.substr(0, 40));
        c.ministry.script(FakeRoute::submit, k.answer);
        const NtmpCallResult r = client.submitLedgerBatch(f, workedBatch(), k.test);
        EXPECT_EQ(r.ok, k.ok);
        EXPECT_EQ(r.duplicate, k.duplicate);
        EXPECT_EQ(r.requiresTest, k.requiresTest);
        EXPECT_EQ(r.message, k.message);
        // Waits lie between 1 second and an hour when given as a number: "0" becomes 1 and 86400
        // becomes 3600. A date already past gives 0, and no header gives no wait at all.
        EXPECT_EQ(r.retryAfter, k.wait);
        EXPECT_EQ(r.statusText, std::to_string(k.answer.status));
        EXPECT_EQ(r.body, k.answer.body);
        EXPECT_FALSE(r.requestId.empty());
    }
    // Unusable facility: nothing sent.
    const std::size_t before = c.ministry.requests().size();
    EXPECT_EQ(client.submitLedgerBatch(NtmpFacility{}, workedBatch()).message, "بيانات المنشأة ناقصة");
    EXPECT_EQ(c.ministry.requests().size(), before);
}

// Checks the store behind the fake, on which the other tests rely: a real batch needs a test batch
// before it, and a repeat is refused but held only once.
TEST(NtmpResults, TheFakesLedgerStoreAnswersRepeatsAndTheFirstProductionBatch) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    const NtmpCallResult first = client.submitLedgerBatch(f, workedBatch());
    EXPECT_TRUE(first.requiresTest);
    EXPECT_EQ(first.message, "الوزارة تشترط نجاح دفعة تجربة قبل أول رفع حقيقي");
    EXPECT_TRUE(client.submitLedgerBatch(f, workedBatch(), true).ok);
    EXPECT_TRUE(client.submitLedgerBatch(f, workedBatch()).ok);
    const NtmpCallResult again = client.submitLedgerBatch(f, workedBatch());
    EXPECT_TRUE(again.ok && again.duplicate);
    EXPECT_EQ(again.statusText, "409");
    // The same repeat in its other form: the status changes to 400, but the client still reports
    // success with the duplicate flag.
    c.ministry.setDuplicateAs400(true);
    const NtmpCallResult as400 = client.submitLedgerBatch(f, workedBatch());
    EXPECT_TRUE(as400.ok && as400.duplicate);
    EXPECT_EQ(as400.statusText, "400");
    EXPECT_EQ(c.ministry.ledger("F-1").size(), 3u);  // held once
    // A batch that does not balance is refused with the platform's reason.
    json unbalanced = workedBatch();
    // One hundredth too much: 115.01 debit against 100 + 15 credit. The changed line also gets an
    // id not yet held, so that it is not itself a repeat.
    unbalanced["lines"][0]["debit"] = 115.01;
    unbalanced["lines"][0]["facilityLedgerId"] = "KVO-20250314-990";
    const NtmpCallResult refused = client.submitLedgerBatch(f, unbalanced);
    EXPECT_EQ(refused.message, "رفضت الوزارة الدفعة (بيانات غير مقبولة) — batch does not balance");
}

// Running out of time has its own message; a dropped connection and a port where nobody listens
// share another.
TEST(NtmpTransport, FailuresBecomeTheirMessages) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    {
        // The answer is held back until the test lets it go: the client's own limit ends the wait.
        NtmpClient client = c.client(300ms);
        const NtmpFacility f = usable(client);
        FakeAnswer held{200, "{}"};
        held.holdUntilReleased = true;
        c.ministry.script(FakeRoute::submit, held);
        EXPECT_EQ(client.submitLedgerBatch(f, workedBatch(), true).message, "انتهت المهلة دون ردّ");
        // Has to follow the assertion: released earlier, the answer could arrive within the limit.
        c.ministry.releaseHeld();
    }
    NtmpClient client = c.client();
    FakeAnswer dropped;
    dropped.dropConnection = true;
    c.ministry.script(FakeRoute::submit, dropped);
    EXPECT_EQ(client.submitLedgerBatch(usable(client), workedBatch(), true).message, "تعذّر الوصول إلى الوزارة");
    // Nothing listens.
    c.settings["ntmp.base_url"] = "https://127.0.0.1:1";
    NtmpClient closed = c.client();
    EXPECT_EQ(closed.submitLedgerBatch(usable(closed), workedBatch()).message, "تعذّر الوصول إلى الوزارة");
}

// The token request carries the secret in its body, so the address is judged before anything is
// sent. Loopback gets no exemption for http, and an https address with a user name in it is
// refused as well.
TEST(NtmpTransport, TheSecretGoesOnlyToAVerifiedHttpsGateway) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t");
    const std::string https = c.ministry.baseUrl();
    const std::string http = "http://127.0.0.1:" + std::to_string(c.ministry.port());
    // The first address points at the fake's own port; the others would fail to connect in any
    // case, so it is the empty list of sent requests that proves the refusal came first.
    for (const std::string& base : {http, std::string("http://localhost:8080"), std::string("ftp://h"),
                                    std::string("https://user@127.0.0.1:1")}) {
        SCOPED_TRACE(base);
        c.settings["ntmp.base_url"] = base;
        NtmpClient client = c.client();
        const NtmpFacility f = usable(client);
        EXPECT_EQ(client.submitLedgerBatch(f, workedBatch()).message, "عنوان البوابة غير صالح");
        try {
            // Submitting turns a refused address into a result, but asking for a token directly
            // throws. The explicit failure after the call catches a return without an exception.
            client.getFacilityToken(f);
            ADD_FAILURE() << "sent";
        } catch (const HttpError& e) {
            EXPECT_EQ(e.kind(), HttpErrorKind::refusedUrl);
        }
    }
    EXPECT_TRUE(c.http->sent().empty());
    EXPECT_TRUE(c.ministry.requests().empty());

    // The fake's certificate is not trusted by the system store: the handshake fails before the secret goes.
    c.settings["ntmp.base_url"] = https;
    NtmpClientOptions system = c.options();
    // An empty caFile selects the system's certificate store, which does not know the fake's
    // authority. To the user this looks the same as an unreachable ministry.
    system.caFile.clear();
    NtmpClient untrusting(c.db, c.settings, system);
    EXPECT_EQ(untrusting.submitLedgerBatch(usable(untrusting), workedBatch()).message, "تعذّر الوصول إلى الوزارة");
    EXPECT_TRUE(c.ministry.requests().empty());
}

// Runs the three paths on which a secret or a token might be written: a normal submission, a 401
// with a new token, and a secret the ministry refuses. The last needs the cache cleared, or the
// old token would be used and no secret sent.
TEST(NtmpTransport, TheProgramLogHoldsNoSecretTokenOrAuthorization) {
    NtmpCompany c;
    ::testing::internal::CaptureStderr();
    c.card(0, "F-1", "S3cr3t");
    {
        // The inner block ends the client before the captured output is read, so anything it
        // writes on its way out is searched too.
        NtmpClient client = c.client();
        const NtmpFacility f = usable(client);
        client.submitLedgerBatch(f, workedBatch(), true);
        c.ministry.script(FakeRoute::submit, {401, ""});
        client.submitLedgerBatch(f, workedBatch());
        c.ministry.rotateSecret("F-1", "other");
        client.clearTokenCache();
        client.submitLedgerBatch(f, workedBatch());
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    for (const char* secret : {"S3cr3t", "tok-", "Bearer", "Authorization", "facilitySecret"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    // Nothing of a token exchange is kept in the file either.
    for (const char* table : {"audit_log", "ntmp_docs", "settings"}) {
        // A table name cannot be bound as a parameter, so it is joined into the statement; the
        // names come from the fixed list above.
        const auto rows = c.db->query(std::string("SELECT * FROM ") + table);
        for (const Row& row : rows)
            for (const Value& v : row.values()) {
                EXPECT_EQ(v.toText().find("tok-"), std::string::npos) << table;
                EXPECT_EQ(v.toText().find("S3cr3t"), std::string::npos) << table;
            }
    }
}

// The text of an error is taken from message, detail or title before errors, and blank ones are
// passed over. A list gives its first item and an object its value; an item that is itself an
// object is shown as JSON.
TEST(NtmpTexts, ErrorTextsAndCleaning) {
    EXPECT_EQ(replyErrorText(R"({"message":" ","detail":"D"})"), "D");
    EXPECT_EQ(replyErrorText(R"({"message":"","title":"Bad","errors":["x"]})"), "Bad");
    EXPECT_EQ(replyErrorText(R"({"errors":["E1","E2"]})"), "E1");
    EXPECT_EQ(replyErrorText(R"({"errors":{"f":"bad"}})"), "bad");
    EXPECT_EQ(replyErrorText(R"({"errors":[{"field":"a"}]})"), R"({"field":"a"})");
    EXPECT_EQ(replyErrorText("[1,2]"), "[1,2]");
    EXPECT_EQ(replyErrorText(std::string(450, 'x')), std::string(200, 'x'));
    EXPECT_EQ(replyErrorText(""), "");
    // Spaces inside the text go as well, not just those around it, together with zero-width
    // characters, the soft hyphen and the byte order mark. Direction marks and the no-break space
    // follow in the next case.
    EXPECT_EQ(cleanNtmpText(" A\u200B B\u00AD\uFEFF\n"), "AB");
    EXPECT_EQ(cleanNtmpText("\u2066F\u2069-\u061C1\u00A0"), "F-1");
    EXPECT_EQ(cleanNtmpValue(Value()), "");

    const auto token = [](int status, std::string body) { return tokenErrorMessage(HttpResponse{status, std::move(body)}); };
    // The ministry's own words are added only where they help: text that is not JSON is left out
    // at 400, and 429 and 5xx keep their fixed message even when the body has one.
    EXPECT_EQ(token(400, "no json"), "رفضت الوزارة معرّف المنشأة أو سرّها (400) — أدخل السرّ الحالي من بوابة المطورين في «بيانات المنشأة»");
    EXPECT_EQ(token(403, R"({"message":"m"})"), "الوزارة منعت طلب الرمز (403) — m");
    EXPECT_EQ(token(404, ""), "الوزارة لا تعرف هذه المنشأة (404)");
    EXPECT_EQ(token(429, R"({"message":"m"})"), "طلبات كثيرة في وقت قصير — أعد المحاولة بعد قليل");
    EXPECT_EQ(token(418, R"({"title":"t"})"), "ردّت الوزارة بالرمز 418 — t");
    EXPECT_EQ(token(502, R"({"title":"t"})"), "عطل لدى الوزارة (502) — يُعاد لاحقاً");
    EXPECT_EQ(submitErrorMessage(HttpResponse{409, R"({"message":"m"})"}), "الدفعة مرفوعة من قبل — m");
    // A reply in another charset is read in it.
    HttpResponse latin{400, "caf\xE9", {{"Content-Type", "text/plain; charset=ISO-8859-1"}}};
    EXPECT_EQ(decodedReplyBody(latin), "café");
    // One that says UTF-8 (or nothing) and is not is never kept as it came: its bad bytes become U+FFFD, in
    // the body, the refusal's text and the request id stored with the day.
    bool clean = true;
    for (const char* type : {"application/json; charset=utf-8", "application/json", "text/plain; charset=x-unknown"}) {
        // Three bytes that cannot stand in UTF-8 give three replacement characters, one for each,
        // so the text around them is preserved. The unknown charset is treated like a missing one.
        HttpResponse bad{400, "{\"message\":\"m\xFF\xC0\xAF\"}", {{"Content-Type", type}, {"X-Request-Id", "r\xFE"}}};
        EXPECT_EQ(decodedReplyBody(bad, &clean), "{\"message\":\"m\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}") << type;
        EXPECT_FALSE(clean) << type;
        EXPECT_TRUE(isValidUtf8(submitErrorMessage(bad))) << type;
        EXPECT_TRUE(isValidUtf8(tokenErrorMessage(bad))) << type;
        EXPECT_EQ(replyRequestId(bad), "r\xEF\xBF\xBD");
    }
    // The flag is still false from the loop, so this also proves that valid text sets it back to
    // true.
    EXPECT_EQ(decodedReplyBody(HttpResponse{200, "سليم"}, &clean), "سليم");
    EXPECT_TRUE(clean);
}

// Seconds and dates follow different lower limits: "0" and "-5" give 1 second, a date already past
// gives 0. Both stop at an hour, even the number of twenty digits that no 64-bit integer holds.
TEST(NtmpTexts, RetryAfter) {
    // The current time is passed in, so the dates below can be compared with a fixed moment:
    // 07:30:00 less 07:28:00 is 120 seconds.
    const auto now = std::chrono::system_clock::from_time_t(1445412480);  // Wed, 21 Oct 2015 07:28:00 GMT
    const auto wait = [&](std::string value) {
        return replyRetryAfter(HttpResponse{503, "", {{"retry-after", std::move(value)}}}, now);
    };
    EXPECT_EQ(wait(" 120 "), 120s);
    EXPECT_EQ(wait("0"), 1s);
    EXPECT_EQ(wait("-5"), 1s);
    EXPECT_EQ(wait("86400"), 3600s);
    EXPECT_EQ(wait("99999999999999999999"), 3600s);
    // The same header may come in three date formats, tried here in turn: the usual one, the older
    // one with a two-digit year, and the one of the C function asctime, which pads the day with a
    // space.
    EXPECT_EQ(wait("Wed, 21 Oct 2015 07:30:00 GMT"), 120s);
    EXPECT_EQ(wait("Wednesday, 21-Oct-15 07:29:00 GMT"), 60s);
    EXPECT_EQ(wait("Wed Oct 21 07:28:30 2015"), 30s);
    EXPECT_EQ(wait("Wed Oct  1 07:28:30 2015"), 0s);
    EXPECT_EQ(wait("Thu, 22 Oct 2015 07:28:00 GMT"), 3600s);
    // A day that does not exist is rejected, not rolled over into March.
    EXPECT_EQ(wait("Wed, 31 Feb 2015 07:30:00 GMT"), std::nullopt);
    EXPECT_EQ(wait("soon"), std::nullopt);
    EXPECT_EQ(wait(""), std::nullopt);
    EXPECT_EQ(replyRetryAfter(HttpResponse{503, ""}, now), std::nullopt);
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    // The zone must be written GMT, even though UTC names the same time.
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 UTC"), std::nullopt);
}

// Reading a card can write to it: the first reader with a device code binds an unbound card. From
// then on the device code and the machine's secret store must both match, and the two mismatches
// fail in different ways.
TEST(NtmpCards, BindingForeignCardsAndAnotherMachine) {
    NtmpCompany c;
    c.card(0, "F-1", "S3cr3t", "12345");
    // Written by a device without a binding yet: the first reader with a code binds it.
    c.db->execute("UPDATE ntmp_facilities SET device_id = NULL");
    NtmpClient client = c.client();
    const NtmpFacility f = usable(client);
    EXPECT_EQ(f.deviceId, testing::deviceA());
    EXPECT_EQ(c.cards()[0].text("device_id"), testing::deviceA());
    EXPECT_TRUE(isVaultValue(c.cards()[0].text("facility_secret")));

    // Device B (another code, same machine): foreign, empty credentials, its readiness names device A.
    c.settings["device.code"] = testing::kDeviceB;
    NtmpClient other = c.client();
    const auto foreign = other.facilityForBranch(0);
    ASSERT_TRUE(foreign);
    // On a foreign device even the id is withheld, so no part of the card can be used for a
    // request there.
    EXPECT_TRUE(foreign->facilityId.empty() && foreign->facilitySecret.empty());
    EXPECT_EQ(other.checkFacilityReady(0).message,
              "هذا الربط صادرٌ لجهاز آخر (" + testing::deviceA() + ") — الرفع من جهاز واحد لكل منشأة، وإلّا رُفعت الدفعة مرّتين");

    // The same code on another machine (another secret store): the sealed secret does not open there.
    c.settings["device.code"] = kDeviceA;
    // Has to outlive the client below, which reaches it through a pointer in its options. The code
    // still matches, so the id is readable, but the secret sealed with the first machine's key
    // comes back empty.
    MemorySecretStore elsewhere;
    NtmpClientOptions copied = c.options();
    copied.secretStore = &elsewhere;
    NtmpClient machine(c.db, c.settings, copied);
    const auto there = machine.facilityForBranch(0);
    EXPECT_EQ(there->facilityId, "F-1");
    EXPECT_EQ(there->facilitySecret, "");
    EXPECT_EQ(machine.checkFacilityReady(0).message, "معرّف المنشأة أو سرّها ناقص");
}

// Removes one obstacle at a time, so each message shows which check comes next: switched on, card
// present, card active, accounts matched, base currency in riyals.
TEST(NtmpCards, Readiness) {
    NtmpCompany c;
    // Builds a new client for each question, so each answer reflects the settings and rows of that
    // moment.
    const auto ready = [&] { return c.client().checkFacilityReady(0).message; };
    c.settings["ntmp.enabled"] = "0";
    EXPECT_EQ(ready(), "الرفع المالي لوزارة السياحة غير مفعّل");
    c.settings["ntmp.enabled"] = "1";
    EXPECT_EQ(ready(), "لم تُضبط بيانات المنشأة — أدخل معرّف المنشأة وسرّها");
    c.card(0, "F-1", "S3cr3t");
    c.db->execute("UPDATE ntmp_facilities SET is_active = 0");
    EXPECT_EQ(ready(), "المنشأة موقوفة في إعدادات الرفع");
    c.db->execute("UPDATE ntmp_facilities SET is_active = 1");
    EXPECT_EQ(ready(), "لم تُطابَق الحسابات بعد — افتح «الرفع المالي لوزارة السياحة» واضغط «مطابقة كل الحسابات»");
    c.db->execute("INSERT INTO ntmp_map (account_id, account_number) VALUES (1, '1101')");
    c.db->execute("UPDATE currencies SET is_base = 0");
    // The code is stored in lower case but appears as USD in the message.
    c.db->execute("INSERT INTO currencies (code, name, is_base) VALUES ('usd', 'دولار', 1)");
    EXPECT_EQ(ready(), "عملة الأساس في هذا الملف (USD) وليست الريال السعودي — الوزارة تستقبل بالريال");
    c.db->execute("UPDATE currencies SET code = 'SAR' WHERE code = 'usd'");
    EXPECT_TRUE(c.client().checkFacilityReady(0).ok);
    c.db->execute("UPDATE ntmp_facilities SET facility_id = ''");
    EXPECT_EQ(ready(), "معرّف المنشأة أو سرّها ناقص");
}

// Credentials may be taken from another card when the licence and the facility id agree and the
// secret differs. The first half leaves only a card with another facility id, and nothing may
// change; the second adds a matching one.
TEST(NtmpCards, RecoveryTakesOnlyARotatedSecretOfTheSameFacility) {
    NtmpCompany c;
    c.ministry.addFacility("F-2", "S2");
    c.card(1, "F-1", "old", "12 34");
    c.card(3, "F-2", "S2", "5678");
    // Another facility under a mistyped licence that cleans to the same text: never taken.
    c.db->execute("UPDATE ntmp_facilities SET license_no = '1234' WHERE branch_id = 3");
    {
        NtmpClient client = c.client();
        const NtmpFacility a = *client.facilityForBranch(1);
        const NtmpFacility kept = client.recoverFacilityCredentials(a);
        EXPECT_EQ(kept.facilitySecret, "old");
        EXPECT_EQ(kept.facilityId, "F-1");
        // The ministry's refusal of the old secret stays available, so the caller can still show
        // why the upload failed.
        EXPECT_EQ(client.lastTokenStatus(), 401);
        EXPECT_NE(client.lastTokenError()->message.find("invalid secret"), std::string::npos);
        EXPECT_EQ(c.cards()[0].text("facility_id"), "F-1");
        EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(*) FROM audit_log WHERE action = 'ntmp_facility'"), 0);
    }
    // The owner rotated the secret, and branch 2 (same licence, typed differently) holds the new one.
    c.db->execute("INSERT INTO ntmp_facilities (branch_id, license_no, facility_id, facility_secret, device_id) "
                  "VALUES (2, '1234', 'F-1', ?, ?)",
                  {sealSettingSecret(SettingsVault(testing::kDeviceA, c.secrets), std::string("S3cr3t")), testing::deviceA()});
    NtmpClient client = c.client();
    const NtmpFacility a = *client.facilityForBranch(1);
    const NtmpFacility recovered = client.recoverFacilityCredentials(a);
    EXPECT_EQ(recovered.facilitySecret, "S3cr3t");
    EXPECT_TRUE(client.getFacilityToken(recovered));
    const Rows cards = c.cards();
    // Cards come in branch order, so index 1 is the row inserted last. The sealed text is the same
    // in both, while the licence keeps the form in which it was typed.
    EXPECT_EQ(cards[0].text("facility_secret"), cards[1].text("facility_secret"));
    EXPECT_EQ(cards[0].text("license_no"), "12 34");
    EXPECT_EQ(cards[2].text("facility_id"), "F-2");
    EXPECT_EQ(queryScalar(*c.db, "SELECT details FROM audit_log WHERE action = 'ntmp_facility' AND entity_id = ?",
                          {toIntOrZero(cards[0]["id"])})
                  .value_or(Value())
                  .toText(),
              "رُدّ سرّ بطاقة الفرع 1 فأخذت معرّف المنشأة وسرّها من بطاقة الفرع 2 للرخصة نفسها");
}

// Accounts 2 and 3 reach 1101 through their parents, and 7 takes 9999 from 6. Accounts 4 and 5 are
// each other's parent: the walk must notice the loop and end without a number, so neither appears.
TEST(NtmpAccounts, EffectiveNumbersInheritFromTheNearestMappedAncestor) {
    NtmpCompany c;
    auto& db = *c.db;
    db.execute("DELETE FROM accounts");
    for (auto [id, parent] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 5}, {5, 4}, {6, 0}, {7, 6}})
        db.execute("INSERT INTO accounts (id, code, name, parent_id) VALUES (?, ?, 'a', ?)",
                   {id, std::to_string(id), parent == 0 ? Value() : Value(parent)});
    db.execute("INSERT INTO ntmp_map (account_id, account_number) VALUES (1, '1101'), (6, '9999')");
    NtmpClient client = c.client();
    auto numbers = client.effectiveAccountNumbers();
    EXPECT_EQ(numbers, (std::map<std::int64_t, std::string>{{1, "1101"}, {2, "1101"}, {3, "1101"}, {6, "9999"}, {7, "9999"}}));
    // Once a chart is downloaded, a mapping to an account it no longer lists active counts as none.
    db.execute("INSERT INTO ntmp_accounts (account_number, name, is_active) VALUES ('1101', 'Cash', 1), ('9999', 'Old', 0)");
    numbers = client.effectiveAccountNumbers();
    EXPECT_EQ(numbers, (std::map<std::int64_t, std::string>{{1, "1101"}, {2, "1101"}, {3, "1101"}}));
}

// The resolver receives the host alone, without port or path and with its case unchanged. Each
// call looks it up again, which is why the name is recorded twice.
TEST(NtmpNetwork, ResolvingTheGatewayHost) {
    NtmpCompany c;
    c.settings["ntmp.base_url"] = "https://Gateway.Example:8443/x";
    EXPECT_TRUE(c.client().canReachNtmpGateway());
    c.reachable = false;
    EXPECT_FALSE(c.client().canReachNtmpGateway());
    EXPECT_EQ(c.resolved, (std::vector<std::string>{"Gateway.Example", "Gateway.Example"}));
    c.settings["ntmp.base_url"] = "http://h";
    EXPECT_FALSE(c.client().canReachNtmpGateway());
    // The http address is rejected before any lookup, so the record does not grow.
    EXPECT_EQ(c.resolved.size(), 2u);
}

// The gateway receives the secret, so the field is guarded twice: by the form of the address and
// by the right to manage. An empty value is allowed, as are a port, a path, an IPv6 host and an
// upper-case scheme.
TEST(NtmpSettings, TheGatewayFieldTakesOnlyHttpsAndNeedsTheRight) {
    for (const char* good : {"https://h", "https://h:8443/x/", " https://127.0.0.1:9/ ", "HTTPS://[::1]:5/a", ""}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(acceptedSettingValue(*findSettingField(kNtmpBaseUrlKey), good));
    }
    for (const char* bad : {"http://127.0.0.1:9", "http://h", "https://", "https://:80", "https://u:p@h", "h",
                            "https://h :1", "https://h:x", "javascript:alert(1)", "https://[::1"}) {
        SCOPED_TRACE(bad);
        try {
            acceptedSettingValue(*findSettingField(kNtmpBaseUrlKey), bad);
            ADD_FAILURE();
        } catch (const ValidationError& e) {
            EXPECT_STREQ(e.what(), "عنوان البوابة غير صالح");
        }
    }
    // Outer spaces are removed but the final slash is kept; the client drops it when it builds an
    // address.
    EXPECT_EQ(acceptedSettingValue(*findSettingField(kNtmpBaseUrlKey), " https://h/ "), "https://h/");

    NtmpCompany c;
    SettingsStore store(c.db);
    const SettingsMap change{{"ntmp.base_url", "https://test.gateway"}};
    // Leaving out the permission check counts as not having the right, just like a check that
    // answers no. The count below shows that neither attempt wrote the setting.
    EXPECT_THROW(saveSettingsScreenChanges(store, change), BusinessRuleError);
    EXPECT_THROW(saveSettingsScreenChanges(store, change, {}, [](std::string_view) { return false; }), BusinessRuleError);
    EXPECT_EQ(queryInt(*c.db, "SELECT COUNT(*) FROM settings WHERE k = 'ntmp.base_url'"), 0);
    // The callback grants this one right and no other, and that is enough to save the field.
    saveSettingsScreenChanges(store, change, {}, [](std::string_view key) { return key == "ntmp.manage"; });
    EXPECT_EQ(queryScalar(*c.db, "SELECT v FROM settings WHERE k = 'ntmp.base_url'")->toText(), "https://test.gateway");
}

}  // namespace
}  // namespace tesvar
