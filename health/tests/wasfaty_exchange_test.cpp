// The Wasfaty client against the fake platform over TLS on 127.0.0.1: what a fetch and a dispense report
// send (address, headers in order, body keys in order), how each reply reads, and the transport's limits:
// https only, no redirect followed, a capped and depth-limited body, a time limit on the whole exchange.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "core/net/http_client.h"
#include "core/testing/temp_folder.h"
#include "health/pharmacy/pharmacy_errors.h"
#include "health/pharmacy/wasfaty_client.h"
#include "health/testing/fake_wasfaty.h"

namespace tesvar {
namespace {

using json = nlohmann::ordered_json;
using testing::FakeWasfaty;
using testing::FakeWasfatyReply;

// The real client, with each request kept as the client handed it over (the listener sorts headers).
class RecordingHttpClient : public HttpClient {
public:
    // Each request is copied before it goes out, so it stays on record even when the exchange then
    // fails or times out.
    HttpResponse send(const HttpRequest& request) override {
        {
            // The inner braces end the lock before the network call. Holding it through the
            // exchange would block sent() for as long as a slow reply takes.
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
        }
        return inner_.send(request);
    }
    // Returns a copy made under the lock, so the caller can read the list while another send
    // appends to it.
    std::vector<HttpRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    CurlHttpClient inner_;
    mutable std::mutex mutex_;
    std::vector<HttpRequest> sent_;
};

// One fake platform, its folder and one recorder per test. The member order matters: the fake is
// built from the folder's path, so the folder must be declared first, and it is destroyed last.
struct WasfatyLink {
    testing::TempFolder folder;
    FakeWasfaty fake{folder.path().string()};
    // Shared by every client this link makes, so the record covers them all, including requests
    // made before a later client with other settings.
    std::shared_ptr<RecordingHttpClient> http = std::make_shared<RecordingHttpClient>();

    // Entries in extra replace the defaults of the same key and add the others, so a test names
    // just the setting it changes.
    WasfatyClient client(WasfatySettingsMap extra = {}, std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
        // The slash added after the base URL checks the joining of addresses: the request target
        // must still begin with a single "/prescriptions".
        WasfatySettingsMap map = {{"wasfaty.endpoint", fake.baseUrl() + "/"}, {"wasfaty.pharmacy_id", "PH-001"}};
        for (auto& [k, v] : extra) map[k] = v;
        WasfatyClientOptions options;
        options.timeout = timeout;
        options.caFile = fake.caFile();
        // 2025-03-05 10:15:00.123456 in Riyadh.
        options.clock = [] { return std::chrono::system_clock::time_point(std::chrono::microseconds(1741158900123456)); };
        // The key comes from a map built here, so a test controls whether it is present; an empty
        // map stands for an unset variable.
        return WasfatyClient(WasfatySettings(map, EnvironmentMap{{"TESVAR_WASFATY_SECRET", "s3cr3t"}}), http, options);
    }
};

// Turns the expected failure into text that can be compared. A call that succeeds gives "no
// failure", which matches none of the expected texts. An exception of another type passes through
// and fails the test.
std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const StateFailure& e) {
        return e.what();
    }
    return "no failure";
}

TEST(WasfatyExchange, AFetchSendsItsAddressAndHeadersAndReadsThePrescription) {
    WasfatyLink link;
    link.fake.requireAuthorization("Authorization", "Bearer s3cr3t", "PH-001");
    link.fake.storePrescription("RX 12/3", FakeWasfaty::plainPrescription("RX 12/3", "1012345678"));
    const auto p = link.client().fetchWasfatyPrescription("RX 12/3", "1012345678");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->extNo, "RX 12/3");
    EXPECT_EQ(p->prescriber, "Dr A — H1");
    ASSERT_EQ(p->drugs.size(), 1u);
    // Compares the whole drug at once. The last field is empty after a fetch; the dispense test
    // below fills it with 4.
    EXPECT_EQ(p->drugs[0], (WasfatyDrug{"Amoxicillin 500", "123-45", 2, "1×3", std::nullopt}));

    const auto requests = link.fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The number holds a space and a slash on purpose. They must travel as %20 and %2F: a bare
    // slash would split the number into two path segments. The decoded path on the next line shows
    // the number arriving whole.
    EXPECT_EQ(requests[0].target, "/prescriptions/RX%2012%2F3?national_id=1012345678");
    EXPECT_EQ(requests[0].path, "/prescriptions/RX 12/3");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_TRUE(requests[0].body.empty());
    const HttpRequest sent = link.http->sent().at(0);
    EXPECT_EQ(sent.headers, (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"},
                                                                              {"Content-Type", "application/json; charset=utf-8"},
                                                                              {"Authorization", "Bearer s3cr3t"},
                                                                              {"X-Pharmacy-Id", "PH-001"}}));
    // The limits travel with each request: the cap is 1,048,576 bytes, and the 40 seconds come
    // from the default argument of WasfatyLink::client.
    EXPECT_TRUE(sent.httpsOnly);
    EXPECT_EQ(sent.maxRedirects, 0);
    EXPECT_EQ(sent.maxBodyBytes, 1024u * 1024u);
    EXPECT_EQ(sent.timeout, std::chrono::seconds(40));

    // The platform refuses a wrong key; the fixed text tells the pharmacist what to check.
    EXPECT_EQ(failureOf([&] {
                  // The fake and its stored prescription are unchanged, so the key is the one
                  // thing that differs from the fetch that succeeded above.
                  WasfatySettingsMap other = {{"wasfaty.auth_header", "Authorization: Bearer wrong"}};
                  link.client(other).fetchWasfatyPrescription("RX 12/3", "1012345678");
              }),
              "Bad state: رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية");
}

TEST(WasfatyExchange, EachReplyReadsAsTheNotesSay) {
    struct Case {
        const char* label;
        FakeWasfatyReply reply;
        std::string outcome;  // "none", "drugs:<n>" or the failure's text
    };
    // Well-formed JSON of about 900 bytes, far below the size cap, so its depth is the one limit
    // it can break.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "{\"data\":";
    deep += "{}" + std::string(100, '}');
    // Some rows work in pairs. A 500 with a JSON message shows that message, while the 502 page
    // yields the status alone. 1e309 exceeds the largest double, about 1.8e308, and fails
    // differently as a number and as text. The oversized body is 2 MiB, twice the cap.
    const std::vector<Case> cases = {
        {"plain", {200, FakeWasfaty::plainPrescription("RX1", "1012345678")}, "drugs:1"},
        {"a FHIR bundle keeps the active request only", {200, FakeWasfaty::fhirBundle("RX1", "1012345678")}, "drugs:1"},
        {"not found", {404, R"({"message":"not found"})"}, "none"},
        {"unauthorised", {401, R"({"message":"x"})"}, "Bad state: رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية"},
        {"forbidden", {403, ""}, "Bad state: رفضت وصفتي الدخول — تحقّق من المفتاح ورقم الصيدلية"},
        {"a server error with its message", {500, R"({"message":"x"})"}, "Bad state: وصفتي (500): x"},
        {"a long HTML gateway page", {502, "<html>" + std::string(300, 'x') + "</html>", "text/html"}, "Bad state: وصفتي (502)"},
        {"a closed prescription", {200, FakeWasfaty::plainPrescription("RX1", "1012345678", "Cancelled")},
         "Bad state: الوصفة RX1 حالتها في وصفتي: cancelled"},
        {"another patient's prescription", {200, FakeWasfaty::plainPrescription("RX1", "2099999999")},
         "Bad state: الوصفة RX1 ليست لهذه الهوية"},
        {"an HTML page answered with 200", {200, "<!DOCTYPE html><html><body>Portal</body></html>", "text/html"},
         "Bad state: ردّ وصفتي على الوصفة RX1 صفحة HTML أو XML وليس الردّ المنتظر (JSON) — لم يُقرأ"},
        {"an XML answer", {200, "  <?xml version=\"1.0\"?><Bundle/>", "application/xml"},
         "Bad state: ردّ وصفتي على الوصفة RX1 صفحة HTML أو XML وليس الردّ المنتظر (JSON) — لم يُقرأ"},
        {"a body that is not UTF-8 is text, not a prescription", {200, "\xFF\xFE{\"items\":[]}", "application/octet-stream"}, "none"},
        // A number beyond any double makes the body no JSON: the reply is refused, not read as "not found".
        {"a JSON number beyond any double", {200, R"({"items":[{"name":"A","quantity":1e309}]})"},
         "Bad state: ردّ وصفتي على الوصفة RX1 ليس JSON صالحاً (رقمٌ خارج المدى أو نصٌّ مقطوع) — لم يُقرأ"},
        {"the same as a text", {200, R"({"items":[{"name":"A","quantity":"1e309"}]})"},
         "Bad state: الوصفة RX1: كمية الدواء «A» «1e309» ليس رقماً محدوداً — لم تُحفظ الوصفة"},
        {"a redirect is not followed",
         {302, "", "text/plain", {{"Location", "https://127.0.0.1:1/prescriptions/RX1"}}},
         "Bad state: وصفتي (302)"},
        {"a body over 1 MiB is not read", {200, std::string(2 * 1024 * 1024, ' ')}, "Bad state: ردّ وصفتي أكبر من المسموح — لم يُقرأ"},
        {"a body 100 levels deep is not read", {200, deep}, "Bad state: ردّ وصفتي متداخل أكثر من المسموح — لم يُقرأ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh link per case starts the request count at zero, which the check for one request
        // at the end of the loop relies on.
        WasfatyLink link;
        link.fake.script(c.reply);
        std::string outcome;
        try {
            const auto p = link.client().fetchWasfatyPrescription("RX1", "1012345678");
            // A missing prescription and one with no drugs stay distinct: "none" against
            // "drugs:0".
            outcome = p ? "drugs:" + std::to_string(p->drugs.size()) : "none";
        } catch (const StateFailure& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        // One request each: nothing retried, no redirect target reached.
        EXPECT_EQ(link.fake.count(), 1u);
    }
}

TEST(WasfatyExchange, NothingIsSentWithoutHttpsOrTheKey) {
    WasfatyLink link;
    EXPECT_EQ(failureOf([&] { link.client({{"wasfaty.endpoint", "http://127.0.0.1:" + std::to_string(link.fake.port())}})
                                  .fetchWasfatyPrescription("RX1", "1"); }),
              "Bad state: عنوان واجهة وصفتي غير مضبوط (https)");
    // Built by hand because WasfatyLink::client always supplies the key. The endpoint here is
    // https, so the missing key is what stops the report.
    WasfatyClient noKey(WasfatySettings({{"wasfaty.endpoint", link.fake.baseUrl()}, {"wasfaty.pharmacy_id", "PH-001"}}, EnvironmentMap{}),
                        link.http, WasfatyClientOptions{.caFile = link.fake.caFile()});
    EXPECT_EQ(failureOf([&] { noKey.sendWasfatyDispense(WasfatyPrescription{.extNo = "RX1", .idNo = "1"}, 1, {}); }),
              "Bad state: مفتاح وصفتي غير مضبوط في متغيّر البيئة TESVAR_WASFATY_SECRET");
    EXPECT_EQ(link.fake.count(), 0u);
    // Stronger than the listener's count: nothing was even handed to the transport, so both
    // refusals happen inside the client.
    EXPECT_TRUE(link.http->sent().empty());
}

TEST(WasfatyExchange, AReplySlowerThanTheLimitFailsAsATimeOut) {
    WasfatyLink link;
    // The final true makes the fake hold its reply until releaseHeld, so the 300 ms limit runs out
    // without relying on a sleep.
    link.fake.script({200, FakeWasfaty::plainPrescription("RX1", "1"), "application/json", {}, true});
    EXPECT_EQ(failureOf([&] { link.client({}, std::chrono::milliseconds(300)).fetchWasfatyPrescription("RX1", "1"); }),
              "Bad state: انتهت مهلة الاتصال بوصفتي — لم يُحفظ شيء");
    // Must come after the check, since releasing earlier could let the reply arrive within the
    // limit.
    link.fake.releaseHeld();
}

TEST(WasfatyExchange, ADispenseReportPostsItsBodyInOrder) {
    WasfatyLink link;
    link.fake.storePrescription("RX-55", FakeWasfaty::plainPrescription("RX-55", "1012345678"));
    const WasfatyPrescription p{.extNo = "RX-55", .idNo = "1012345678", .drugs = {{"Amoxicillin 500", "123-45", 2, "1×3", 4}}};
    // The items reported are those the caller dispensed.
    link.client().sendWasfatyDispense(p, 17, {{std::string("123-45"), "Amoxicillin 500", 1}, {std::nullopt, "Panadol", 0.5}});
    const auto requests = link.fake.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/prescriptions/RX-55/dispense");
    // The ordered JSON type keeps keys as they were sent. The plain nlohmann::json sorts them,
    // which would make the order check below meaningless.
    const json body = json::parse(requests[0].body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"pharmacy_id", "prescription_no", "national_id", "dispense_ref", "dispensed_at", "items"}));
    EXPECT_EQ(body["pharmacy_id"], "PH-001");
    // The reference is "PH" followed by the number passed to the call, here 17.
    EXPECT_EQ(body["dispense_ref"], "PH17");
    // The expected length is 26: 19 characters up to the seconds, then a point and six digits. A
    // zone suffix would make it longer and fail.
    EXPECT_EQ(body["dispensed_at"].get<std::string>().size(), std::string("2025-03-05T10:15:00.123456").size());
    EXPECT_EQ(body["dispensed_at"].get<std::string>().substr(19), ".123456");
    // Quantities come from the items argument: Amoxicillin reports 1 although the prescription
    // says 2, and Panadol is not on it at all. A missing code is sent as null, not left out.
    EXPECT_EQ(body["items"].dump(), R"([{"sfda_code":"123-45","name":"Amoxicillin 500","quantity":1.0},{"sfda_code":null,"name":"Panadol","quantity":0.5}])");
    // A refused report fails with the platform's text.
    link.fake.script({409, R"({"message":"already dispensed"})"});
    EXPECT_EQ(failureOf([&] { link.client().sendWasfatyDispense(p, 17, wasfatyItemsOf(p)); }), "Bad state: وصفتي (409): already dispensed");
}

}  // namespace
}  // namespace tesvar
