// The Tabby and Tamara clients over real HTTP to fake provider servers on 127.0.0.1: the exact requests
// (method, path, headers, body member order), the readings of the replies and the error texts.
#include <gtest/gtest.h>

#include <utility>

#include "core/net/http_client.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/tests/fake_provider.h"

namespace tesvar {
namespace {

using testing::FakeProvider;
using testing::ScriptedReply;

// Requests go to the fake's own origin, whatever address the client's settings would give. The
// wide default limit keeps ordinary tests independent of timing; the time limit test passes 300 ms
// instead.
std::shared_ptr<BnplTransport> transportTo(const FakeProvider& fake,
                                           std::chrono::milliseconds limit = std::chrono::seconds(40)) {
    return std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin(), limit);
}

// The spaces around the Tabby secret are deliberate: the header checks compare with "sk_test_1",
// so they pass only if the client trims the secret before it builds the Bearer header.
BnplTextMap tabbySecrets() { return {{kTabbySecretName, "  sk_test_1 "}}; }
BnplTextMap tamaraSecrets() { return {{kTamaraSecretName, "tok_1"}}; }

// The session id and the payment id differ so that a mix-up shows: sessionId must come from the
// top-level id, orderId from payment.id, and webUrl from the first entry under installments.
const char* kCreated =
    R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},)"
    R"("configuration":{"available_products":{"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})";

// The secret is given here as it must appear on the wire, already trimmed. The path is added to
// each failure text because a test may check several requests.
void expectJsonHeaders(const testing::RecordedRequest& r, const std::string& secret) {
    EXPECT_EQ(r.header("Authorization"), "Bearer " + secret) << r.path;
    EXPECT_EQ(r.header("Accept"), "application/json") << r.path;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8") << r.path;
}

// The registration time varies with the clock; everything else is compared byte for byte.
std::string withoutRegistration(std::string body) {
    // The key text ends with the value's opening quote, so the search that starts after it finds
    // the closing quote. A value such as "2026-01-01T00:00:00Z" becomes "T".
    const std::string key = R"("registered_since":")";
    const auto at = body.find(key);
    // Without the field the body comes back unchanged, and the caller's byte comparison then fails
    // with the whole body in its message.
    if (at == std::string::npos) return body;
    const auto end = body.find('"', at + key.size());
    // The value is about to be dropped, so this is the one check made on it: the time must end in
    // Z, the mark for UTC.
    EXPECT_EQ(body[end - 1], 'Z');
    return body.substr(0, at + key.size()) + "T" + body.substr(end);
}

TEST(TabbyClient, SendsTheCheckoutAndTheLinkRequestAsTheProviderExpects) {
    FakeProvider fake;
    // A route is keyed by method and path together, and its replies are given in the order listed.
    fake.script("POST /api/v2/checkout", {{200, kCreated}});
    // The path holds the session id from the first reply, so this route is reached only if the
    // client carries that id over into its second request.
    fake.script("POST /api/v2/checkout/sess-1/send_hpp_link", {{200, "{}"}});
    TabbyClient client(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, tabbySecrets()}}, false, transportTo(fake));
    EXPECT_TRUE(client.configurationProblems().empty());
    const auto session =
        client.createCheckout({"سارة", "0551234567"}, {{"منتج", 1, 200, "A1"}}, "link", "BN12", 230);
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    expectJsonHeaders(requests[0], "sk_test_1");
    // Tax is what the payment holds beyond its items: 230.00 - 1 x 200.00 = 30.00. This buyer has
    // just a name and a phone, so the body also pins the fallbacks: an empty email, a generated
    // registration time, and the stock city, address and zip. The local number 0551234567 loses
    // its leading 0 and gains +966.
    EXPECT_EQ(withoutRegistration(requests[0].body),
              R"({"payment":{"amount":"230.00","currency":"SAR","description":"TESVAR-CLINIC",)"
              R"("buyer":{"name":"سارة","phone":"+966551234567","email":""},"buyer_history":{"registered_since":"T"},)"
              R"("shipping_address":{"city":"Riyadh","address":"Clinic visit","zip":"00000"},)"
              R"("order":{"reference_id":"BN12","tax_amount":"30.00","shipping_amount":"0.00","items":[)"
              R"({"title":"منتج","quantity":1,"unit_price":"200.00","category":"Healthcare","reference_id":"A1"}]}},)"
              R"("lang":"ar","merchant_code":"M1","merchant_urls":{"success":"https://tabby.sa/success",)"
              R"("cancel":"https://tabby.sa/cancel","failure":"https://tabby.sa/failure"}})");
    EXPECT_EQ(requests[1].path, "/api/v2/checkout/sess-1/send_hpp_link");
    EXPECT_EQ(requests[1].body, "{}");
    EXPECT_EQ(session.orderId, "pay-1");
    EXPECT_EQ(session.sessionId, std::optional<std::string>("sess-1"));
    EXPECT_EQ(session.webUrl, std::optional<std::string>("https://checkout.tabby.ai/x"));
    // linkSent is true here because the second request was answered with success; the checkout
    // reply itself says nothing about a link.
    EXPECT_TRUE(session.linkSent);
}

TEST(TabbyClient, QrCheckoutSendsNoLinkAndKnownBuyerDataIsSent) {
    FakeProvider fake;
    fake.script("POST /api/v2/checkout", {{200, kCreated}});
    // All the optional settings are filled in here, and each has its own visible effect below: the
    // region on currency and dialling code, the terminal on the description, the email on a buyer
    // who has none.
    TabbyClient client(TabbyConfig{{{{"tabby.merchant_code", "M1"}, {"tabby.region", "ae"}, {"tabby.terminal", "T9"},
                                     {"tabby.email", "shop@example.com"}},
                                    tabbySecrets()}},
                       false, transportTo(fake));
    // In order: name, phone, no email, birth date, city, address and registration time. The phone
    // has spaces to show that they are removed: 050 123 4567 goes out as +971501234567.
    BnplBuyer buyer{"Ali", "050 123 4567", std::nullopt, "1990-01-02", "Abu Dhabi", "Street 1", "2025-03-08T12:00:00Z"};
    // The rounded items add up to more than the payment: no negative tax.
    const auto session = client.createCheckout(buyer, {{"a", 1, 60.005, "1"}, {"b", 1, 50, "2"}}, "qr", "BN1", 110);
    // The "qr" method ends after the checkout itself. A second request here would mean that the
    // buyer was also sent a link.
    ASSERT_EQ(fake.count(), 1u);
    const auto body = BnplJson::parse(fake.requests()[0].body);
    EXPECT_EQ(body["payment"]["currency"], "AED");
    EXPECT_EQ(body["payment"]["description"], "T9");
    // The object is dumped to text so that member order is compared too, with dob after email. The
    // email is the one from the settings, since the buyer brought none.
    EXPECT_EQ(body["payment"]["buyer"].dump(),
              R"({"name":"Ali","phone":"+971501234567","email":"shop@example.com","dob":"1990-01-02"})");
    // A registration time that is known is passed on as it stands, so no clock value is involved
    // and it can be compared directly.
    EXPECT_EQ(body["payment"]["buyer_history"]["registered_since"], "2025-03-08T12:00:00Z");
    EXPECT_EQ(body["payment"]["shipping_address"]["city"], "Abu Dhabi");
    // The unit price 60.005 is sent as 60.01, so the items come to 60.01 + 50.00 = 110.01 against
    // a payment of 110.00. The difference of -0.01 is held at 0.00.
    EXPECT_EQ(body["payment"]["order"]["tax_amount"], "0.00");
    EXPECT_EQ(body["payment"]["order"]["items"][0]["unit_price"], "60.01");
    // The QR code carries the checkout page's address itself; the reply has no separate field for
    // it.
    EXPECT_EQ(session.qrData, session.webUrl);
    EXPECT_FALSE(session.linkSent);
}

// The amounts Tabby reads are two-decimal texts of the amount's halalas, half a halala away from zero: 1.005
// and 2.675 are 1.01 and 2.68 (their binary products with 100 fall just below the half).
TEST(TabbyClient, AmountsAreSentAsTheirHalalas) {
    // Zero and negative amounts are covered as well: 0.004 falls to 0.00, while -0.005 moves away
    // from zero to -0.01. The large cases show that the rounding still holds where doubles are
    // coarser: 1000000.005 goes up and 999999999999.99 keeps its last halala.
    const std::pair<double, const char*> cases[] = {
        {230, "230.00"},       {1.005, "1.01"},    {2.675, "2.68"},   {0.015, "0.02"},
        {0.004, "0.00"},       {0, "0.00"},        {-5.5, "-5.50"},   {-0.005, "-0.01"},
        {60.005, "60.01"},     {1000000.005, "1000000.01"},           {999999999999.99, "999999999999.99"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(tabbyAmountText(amount), text) << amount;
}

TEST(TabbyClient, RegionOtherThanLowerCaseAeIsSaudi) {
    // The region is matched exactly, so "AE" in capitals counts as Saudi just like an empty or
    // unknown one. No request is made here, so a null transport is enough.
    for (const char* region : {"AE", "", "sa", "xx"}) {
        TabbyClient client(TabbyConfig{{{{"tabby.region", region}}, {}}}, false, nullptr);
        EXPECT_EQ(client.currency(), "SAR") << region;
        EXPECT_EQ(client.apiOrigin(), "https://api.tabby.sa") << region;
    }
    TabbyClient uae(TabbyConfig{{{{"tabby.region", "ae"}}, {}}}, false, nullptr);
    EXPECT_EQ(uae.currency(), "AED");
}

TEST(TabbyClient, MissingSettingsAreListedInOrder) {
    // A secret of nothing but spaces counts as missing. The merchant code is reported before the
    // secret, and the vector comparison fixes that order.
    TabbyClient client(TabbyConfig{{{}, {{kTabbySecretName, "   "}}}}, false, nullptr);
    EXPECT_EQ(client.configurationProblems(),
              (std::vector<std::string>{"رمز التاجر في تابي غير مضبوط",
                                        "مفتاح تابي السري غير مضبوط في متغيّر البيئة TESVAR_TABBY_SECRET"}));
    // With the second argument true the same empty settings give no problems, so a demo client can
    // be used without a merchant code or a secret.
    TabbyClient demo(TabbyConfig{{{}, {}}}, true, nullptr);
    EXPECT_TRUE(demo.configurationProblems().empty());
}

TEST(TabbyClient, RefusedCheckoutsGiveTheReasonsText) {
    // The expected texts come from tabbyRejectionMessage itself, so these cases pin which reason
    // is chosen, not its wording. Replies without a reason, including one whose status is
    // "created" but which has no payment id, all fall back to "not_available".
    const struct {
        const char* reply;
        std::string message;
    } cases[] = {
        {R"({"status":"rejected","configuration":{"products":{"installments":{"rejection_reason":"order_amount_too_high"}}}})",
         tabbyRejectionMessage("order_amount_too_high")},
        {R"({"status":"rejected","configuration":{"products":{"installments":{"rejection_reason":"order_amount_too_low"}}}})",
         tabbyRejectionMessage("order_amount_too_low")},
        {R"({"status":"rejected"})", tabbyRejectionMessage("not_available")},
        {R"({"status":"created","id":"s"})", tabbyRejectionMessage("not_available")},  // no payment id
        {R"({})", tabbyRejectionMessage("not_available")},
    };
    for (const auto& c : cases) {
        // A new fake for each case starts the request count at zero, which the check after the
        // catch relies on.
        FakeProvider fake;
        fake.script("POST /api/v2/checkout", {{200, c.reply}});
        TabbyClient client(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, tabbySecrets()}}, false, transportTo(fake));
        try {
            // The method is "link" on purpose: an accepted checkout would go on to a second
            // request, so a count of one proves that the refusal stopped it.
            client.createCheckout({"x", "0551234567"}, {}, "link", "BN1", 10);
            ADD_FAILURE() << c.reply;
        } catch (const BnplError& e) {
            EXPECT_EQ(e.what(), c.message) << c.reply;
        }
        EXPECT_EQ(fake.count(), 1u) << "no link request after a refusal";
    }
}

TEST(TabbyClient, EligibilityUsesThePreCheckBody) {
    FakeProvider fake;
    // The two replies are used in turn: the first check is told "created", the second "rejected".
    fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, R"({"status":"rejected"})"}});
    TabbyClient client(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, tabbySecrets()}}, false, transportTo(fake));
    // The result is an optional text, and an empty one means that the buyer may go on. The spaces
    // around the email must be gone from the body compared below.
    EXPECT_FALSE(client.checkEligibility(std::string(" a@b.sa "), "0551234567", 230));
    // The pre-check goes to the same path as a real checkout but with a shorter body: no
    // description, history, address, order or return addresses.
    EXPECT_EQ(fake.requests()[0].body,
              R"({"payment":{"amount":"230.00","currency":"SAR","buyer":{"phone":"+966551234567","email":"a@b.sa"}},)"
              R"("lang":"ar","merchant_code":"M1"})");
    // The reply gives no rejection reason, so the general text is returned. Here a refusal is a
    // value, whereas createCheckout throws it.
    EXPECT_EQ(client.checkEligibility(std::nullopt, "0551234567", 230), tabbyRejectionMessage("not_available"));
}

TEST(TabbyClient, StatusReadsAreMapped) {
    // CLOSED alone does not settle the outcome: with a capture of "100.00" it reads as captured
    // 100, with an empty list as closed 0. The provider's own status is reported in capitals
    // whatever case it came in, and a reply without a status counts as CREATED.
    const struct {
        const char* reply;
        const char* status;
        double captured;
        const char* providerStatus;
    } cases[] = {
        {R"({"status":"authorized"})", "authorized", 0, "AUTHORIZED"},
        {R"({"status":"CLOSED","captures":[{"amount":"100.00"}]})", "captured", 100, "CLOSED"},
        {R"({"status":"CLOSED","captures":[]})", "closed", 0, "CLOSED"},
        {R"({"status":"REJECTED"})", "rejected", 0, "REJECTED"},
        {R"({"status":"EXPIRED"})", "expired", 0, "EXPIRED"},
        {R"({"id":"pay-1"})", "created", 0, "CREATED"},
    };
    for (const auto& c : cases) {
        FakeProvider fake;
        fake.script("GET /api/v2/payments/pay-1", {{200, c.reply}});
        // No merchant code is set: reading a status needs just the secret.
        TabbyClient client(TabbyConfig{{{}, tabbySecrets()}}, false, transportTo(fake));
        const auto report = client.fetchStatus("pay-1");
        EXPECT_EQ(report.status, c.status) << c.reply;
        EXPECT_DOUBLE_EQ(report.captured, c.captured) << c.reply;
        EXPECT_EQ(report.providerStatus, c.providerStatus) << c.reply;
        ASSERT_EQ(fake.count(), 1u);
        EXPECT_EQ(fake.requests()[0].method, "GET");
        expectJsonHeaders(fake.requests()[0], "sk_test_1");
    }
}

TEST(TabbyClient, CaptureRefundCloseAndCancelBodies) {
    FakeProvider fake;
    for (const char* route : {"POST /api/v2/payments/pay-1/captures", "POST /api/v2/payments/pay-1/refunds",
                              "POST /api/v2/payments/pay-1/close", "POST /api/v2/checkout/sess-1/cancel"})
        fake.script(route, {{200, R"({"id":"pay-1"})"}});
    TabbyClient client(TabbyConfig{{{}, tabbySecrets()}}, false, transportTo(fake));
    // Captures and refunds send their amounts as two-decimal texts, as the checkout does: 230
    // becomes "230.00" and 5.5 becomes "5.50".
    client.capturePayment("pay-1", "CAP-12", 230);
    // Without a reason the member is left out altogether, not sent empty; the next refund shows it
    // in place after reference_id.
    client.refundPayment("pay-1", "RF-12-1", std::nullopt, 50);
    client.refundPayment("pay-1", "RF-12-2", std::string("عيب"), 5.5);
    // Closing a payment takes no amount: the 230 given here does not appear, and the body is an
    // empty object.
    client.voidPayment("pay-1", 230);
    client.cancelCheckout(std::nullopt);  // nothing to withdraw without a session
    client.cancelCheckout(std::string("sess-1"));
    const auto r = fake.requests();
    // Six calls make five requests, because the cancel without a session sends nothing. The
    // indexes below depend on that.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].body, R"({"amount":"230.00","reference_id":"CAP-12"})");
    EXPECT_EQ(r[1].body, R"({"amount":"50.00","reference_id":"RF-12-1"})");
    EXPECT_EQ(r[2].body, R"({"amount":"5.50","reference_id":"RF-12-2","reason":"عيب"})");
    EXPECT_EQ(r[3].path, "/api/v2/payments/pay-1/close");
    EXPECT_EQ(r[3].body, "{}");
    EXPECT_EQ(r[4].path, "/api/v2/checkout/sess-1/cancel");
}

TEST(TabbyClient, ProviderErrorsAndTransportFailures) {
    FakeProvider fake;
    fake.script("POST /api/v2/payments/p/captures", {{403, R"({"message":"wrong region"})"}});
    fake.script("POST /api/v2/payments/q/captures", {{500, R"({"message":"boom"})"}});
    // The bytes ff and fe cannot occur in UTF-8, so this reply cannot be read as text although its
    // status is 200.
    fake.script("POST /api/v2/payments/r/captures", {{200, "\xff\xfe", "text/plain"}});
    fake.script("POST /api/v2/payments/s/captures", {{200, "[1,2]"}});
    TabbyClient client(TabbyConfig{{{}, tabbySecrets()}}, false, transportTo(fake));
    // This catches BnplError alone. Any other exception leaves the lambda and fails the test, so
    // "(none)" really means that the call succeeded.
    auto message = [&](const char* id) {
        try {
            client.capturePayment(id, "CAP-1", 1);
        } catch (const BnplError& e) {
            return std::string(e.what());
        }
        return std::string("(none)");
    };
    // For a 403 the provider's own message is replaced by a hint to check the key and the setup.
    // For a 500 the status code and the provider's message are both shown.
    EXPECT_EQ(message("p"), "رفض تابي الدخول — تحقّق من المفتاح والإعداد");
    EXPECT_EQ(message("q"), "تابي (500): boom");
    EXPECT_EQ(message("s"), "(none)");  // a list body counts as an empty map
    // Undecodable bytes and a closed port are transport failures, not provider refusals.
    try {
        // The BnplError handler stands before the std::runtime_error one, so a refusal is reported
        // as a failure even if its type derives from std::runtime_error.
        client.capturePayment("r", "CAP-1", 1);
        ADD_FAILURE();
    } catch (const BnplError&) {
        ADD_FAILURE() << "undecodable reply reported as a provider refusal";
    } catch (const std::runtime_error&) {
    }
    // The origin is copied out before the fake goes out of scope at the inner brace. What is left
    // is an address of the right form at which no server listens any more.
    std::string closedOrigin;
    {
        FakeProvider gone;
        closedOrigin = gone.origin();
    }
    TabbyClient offline(TabbyConfig{{{}, tabbySecrets()}}, false,
                        std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), closedOrigin));
    // A connection that cannot be made surfaces as HttpError, the same type as the timeout in the
    // next test, and is not turned into a BnplError.
    EXPECT_THROW(offline.fetchStatus("p"), HttpError);
}

TEST(TabbyClient, AProviderThatNeverAnswersEndsAtTheTimeLimit) {
    FakeProvider fake;
    // Holding the route leaves the request open with no reply, which a scripted route could not
    // do.
    fake.hold("GET /api/v2/payments/pay-1");
    // The fake answers nothing until released, so only the limit can end the call.
    TabbyClient client(TabbyConfig{{{}, tabbySecrets()}}, false, transportTo(fake, std::chrono::milliseconds(300)));
    try {
        client.fetchStatus("pay-1");
        ADD_FAILURE() << "no answer must not pass for one";
    } catch (const HttpError& e) {
        // The kind is checked too, since a refused or broken connection would also arrive as an
        // HttpError.
        EXPECT_EQ(e.kind(), HttpErrorKind::timeout);
    }
    // The held request is let go before the fake is destroyed at the end of the test.
    fake.release();
}

// ----------------------------------------------------------------------------------------------------------

TamaraConfig tamaraConfig(BnplTextMap settings) {
    // emplace leaves an existing key alone, so a test that passes its own store code keeps it; the
    // others get S1, which the bodies below show under additional_data.
    settings.emplace("tamara.store_code", "S1");
    return TamaraConfig{{std::move(settings), tamaraSecrets()}};
}

TEST(TamaraClient, QrAndLinkCheckoutsSendTheirBodies) {
    FakeProvider fake;
    // The method picks the route: "qr" goes to in-store and "link" to in-store-session. The
    // replies differ as well, with a checkout_deeplink in the first and a checkout_url in the
    // second.
    fake.script("POST /checkout/in-store",
                {{200, R"({"order_id":"o1","checkout_id":"c1","checkout_deeplink":"https://t/1"})"}});
    fake.script("POST /checkout/in-store-session", {{200, R"({"order_id":"o2","checkout_url":"https://t/2"})"}});
    TamaraClient client(tamaraConfig({}), false, transportTo(fake));
    const auto qr = client.createCheckout({"سارة", "0551234567"}, {{"منتج", 1, 200, "A1"}}, "qr", "BN12", 230);
    const auto link = client.createCheckout({"سارة", "0551234567"}, {{"منتج", 1, 200, "A1"}}, "link", "BN12", 230);
    const auto r = fake.requests();
    ASSERT_EQ(r.size(), 2u);
    expectJsonHeaders(r[0], "tok_1");
    // No device id is set in this test, so the header shows the fallback; the settings test below
    // replaces it with POS-2.
    EXPECT_EQ(r[0].header("X-Device-Id"), "TESVAR-CLINIC");
    // Unlike Tabby, Tamara gets its amounts as JSON numbers, and a double of 230 is written as
    // 230.0. The QR body names neither the buyer nor the items.
    EXPECT_EQ(r[0].body,
              R"({"amount":{"amount":230.0,"currency":"SAR"},"platform":"Tesvar Clinic","order_reference_id":"BN12",)"
              R"("order_number":"BN12","locale":"ar_SA","additional_data":{"store_code":"S1"}})");
    // The phone has the country code but no plus sign. The item's reference serves as both
    // reference_id and sku, and three instalments are asked for when the settings say nothing.
    EXPECT_EQ(r[1].body,
              R"({"total_amount":{"amount":230.0,"currency":"SAR"},"phone_number":"966551234567",)"
              R"("order_reference_id":"BN12","order_number":"BN12","locale":"ar_SA","payment_type":"PAY_BY_INSTALMENTS",)"
              R"("instalments":3,"items":[{"reference_id":"A1","type":"Healthcare","name":"منتج","sku":"A1","quantity":1,)"
              R"("unit_price":{"amount":200.0,"currency":"SAR"},"total_amount":{"amount":200.0,"currency":"SAR"}}],)"
              R"("additional_data":{"store_code":"S1"}})");
    EXPECT_EQ(qr.orderId, "o1");
    EXPECT_EQ(qr.sessionId, std::optional<std::string>("c1"));
    EXPECT_EQ(qr.qrData, std::optional<std::string>("https://t/1"));
    EXPECT_FALSE(qr.linkSent);
    EXPECT_EQ(link.webUrl, std::optional<std::string>("https://t/2"));
    EXPECT_FALSE(link.qrData);
    // One request is enough here: the link session counts as sent without a follow-up call such as
    // Tabby needs.
    EXPECT_TRUE(link.linkSent);
}

TEST(TamaraClient, SettingsDecideAddressCountryInstalmentsAndLongTexts) {
    // The sandbox is left only by the exact text "0", as the next check shows. An empty value, and
    // even "false", keeps it on.
    for (const char* sandbox : {"", "1", "false"})
        EXPECT_TRUE(TamaraClient(tamaraConfig({{"tamara.sandbox", sandbox}}), false, nullptr).sandbox()) << sandbox;
    EXPECT_EQ(TamaraClient(tamaraConfig({{"tamara.sandbox", "0"}}), false, nullptr).apiOrigin(), "https://api.tamara.co");
    // The country setting decides both the currency and the dialling code, here AED and 971.
    TamaraClient ae(tamaraConfig({{"tamara.country", "ae"}}), false, nullptr);
    EXPECT_EQ(ae.currency(), "AED");
    EXPECT_EQ(ae.countryCode(), "971");

    FakeProvider fake;
    // This route is called twice below, once by each client, so the single scripted reply has to
    // serve again.
    fake.script("POST /checkout/in-store-session", {{200, R"({"order_id":"o"})"}});
    fake.script("POST /checkout/in-store", {{200, R"({"order_id":"o"})"}});
    // The lengths are chosen to exceed the limits: a name of 300 is cut to 255 and a sku of 200 to
    // 128, while the same 200 characters pass whole as reference_id. With plain ASCII letters,
    // bytes and characters count the same.
    const std::string longTitle(300, 'a'), longReference(200, 'r');
    TamaraClient six(tamaraConfig({{"tamara.instalments", "6"}, {"tamara.device_id", "POS-2"}}), false, transportTo(fake));
    six.createCheckout({"x", "0551234567", std::string("x@y.sa")}, {{longTitle, 1, 1, longReference}}, "link", "BN1", 1);
    six.createCheckout({"x", "0551234567"}, {}, "qr", "BN1", 1);
    // "three" is not a number, so this client must fall back to 3 instalments instead of failing.
    TamaraClient loose(tamaraConfig({{"tamara.instalments", "three"}}), false, transportTo(fake));
    loose.createCheckout({"x", "0551234567"}, {}, "link", "BN1", 1);
    const auto r = fake.requests();
    // Requests are numbered across both clients: r[0] is the link checkout by six, r[1] its QR
    // checkout, and r[2] the one by loose.
    const auto first = BnplJson::parse(r[0].body);
    EXPECT_EQ(first["instalments"], 6);
    EXPECT_EQ(first["email"], "x@y.sa");
    EXPECT_EQ(first["items"][0]["name"].get<std::string>().size(), 255u);
    EXPECT_EQ(first["items"][0]["reference_id"].get<std::string>().size(), 200u);
    EXPECT_EQ(first["items"][0]["sku"].get<std::string>().size(), 128u);
    EXPECT_EQ(r[1].header("X-Device-Id"), "POS-2");
    EXPECT_EQ(BnplJson::parse(r[2].body)["instalments"], 3);
}

TEST(TamaraClient, CheckoutWithoutOrderIdAndEligibility) {
    FakeProvider fake;
    // The reply succeeds and even has a checkout id, but without an order id the payment could not
    // be followed later, so the client must throw.
    fake.script("POST /checkout/in-store", {{200, R"({"checkout_id":"c"})"}});
    fake.script("POST /pre-checkout/v1/eligibility",
                {{200, R"({"is_eligible":false})"}, {200, R"({})"}, {200, R"({"is_eligible":true})"}});
    TamaraClient client(tamaraConfig({}), false, transportTo(fake));
    try {
        client.createCheckout({"x", "0551234567"}, {}, "qr", "BN1", 1);
        ADD_FAILURE();
    } catch (const BnplError& e) {
        EXPECT_STREQ(e.what(), "لم تُرجع تمارا رقم الطلب");
    }
    // Only an explicit is_eligible of false refuses. The empty object that answers the next call
    // lets the buyer through, just as true does.
    EXPECT_EQ(client.checkEligibility(std::nullopt, "0551234567", 230),
              "نأسف، تمارا غير متاحة لهذا المريض أو لهذا المبلغ. الرجاء استخدام طريقة دفع أخرى");
    EXPECT_FALSE(client.checkEligibility(std::nullopt, "0551234567", 230));
    EXPECT_FALSE(client.checkEligibility(std::string("a@b.sa"), "0551234567", 230));
    const auto r = fake.requests();
    // r[0] is the failed checkout, so the eligibility calls start at r[1]. The email member is
    // missing here and present in r[3], where one was given.
    EXPECT_EQ(r[1].body, R"({"order":{"amount":230.0,"currency":"SAR"},"customer":{"phone_number":"966551234567"}})");
    EXPECT_EQ(r[3].body,
              R"({"order":{"amount":230.0,"currency":"SAR"},"customer":{"phone_number":"966551234567","email":"a@b.sa"}})");
}

TEST(TamaraClient, ApprovedOrderIsAuthorisedOnceAndReadAgain) {
    FakeProvider fake;
    // The first read finds the order approved, which makes the client authorise it; the second
    // read gives the state that is reported.
    fake.script("GET /orders/o1", {{200, R"({"status":"approved"})"}, {200, R"({"status":"authorised"})"}});
    fake.script("POST /orders/o1/authorise", {{200, R"({"status":"authorised"})"}});
    TamaraClient client(tamaraConfig({}), false, transportTo(fake));
    const auto report = client.fetchStatus("o1");
    EXPECT_EQ(report.status, "authorized");
    // The two spellings are intended: status is the program's own word, "authorized", while
    // providerStatus keeps Tamara's "authorised".
    EXPECT_EQ(report.providerStatus, "authorised");
    const auto r = fake.requests();
    // Exactly GET, POST, GET: a client that authorised again after the second read would raise
    // this count.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].method + " " + r[1].path, "POST /orders/o1/authorise");
    EXPECT_EQ(r[1].body, "{}");
    EXPECT_EQ(r[2].method, "GET");
}

TEST(TamaraClient, StatusesAreMapped) {
    // A canceled order with 50 captured reads as captured, and without a capture as closed. A
    // partial refund leaves captured at the full 230, not 200. Capitals are accepted, and so is a
    // captured amount given as plain text: "12.5" reads as 12.5 while the status stays created.
    const struct {
        const char* reply;
        const char* status;
        double captured;
    } cases[] = {
        {R"({"status":"fully_captured","captured_amount":{"amount":230}})", "captured", 230},
        {R"({"status":"PARTIALLY_REFUNDED","captured_amount":{"amount":230},"refunded_amount":{"amount":30}})", "captured", 230},
        {R"({"status":"canceled","captured_amount":{"amount":50}})", "captured", 50},
        {R"({"status":"canceled"})", "closed", 0},
        {R"({"status":"declined"})", "rejected", 0},
        {R"({"status":"expired"})", "expired", 0},
        {R"({})", "created", 0},
        {R"({"status":"new","captured_amount":"12.5"})", "created", 12.5},
    };
    for (const auto& c : cases) {
        FakeProvider fake;
        fake.script("GET /orders/o1", {{200, c.reply}});
        TamaraClient client(tamaraConfig({}), false, transportTo(fake));
        const auto report = client.fetchStatus("o1");
        EXPECT_EQ(report.status, c.status) << c.reply;
        EXPECT_DOUBLE_EQ(report.captured, c.captured) << c.reply;
    }
}

TEST(TamaraClient, CaptureRefundVoidAndNoCancel) {
    FakeProvider fake;
    for (const char* route : {"POST /payments/capture", "POST /payments/simplified-refund/o1", "POST /orders/o1/cancel"})
        fake.script(route, {{200, "{}"}});
    TamaraClient client(tamaraConfig({}), false, transportTo(fake));
    // Withdrawing a checkout sends nothing for Tamara, with or without a session id; the count of
    // zero must therefore be read before the calls that follow.
    client.cancelCheckout(std::string("c1"));
    client.cancelCheckout(std::nullopt);
    EXPECT_EQ(fake.count(), 0u);
    // The amount is rounded to halalas before it is sent: 230.004 goes out as 230.0.
    client.capturePayment("o1", "CAP-1", 230.004);
    client.refundPayment("o1", "RF-1-1", std::nullopt, 50);
    client.refundPayment("o1", "RF-1-2", std::string("عيب"), 5);
    client.voidPayment("o1", 230);
    const auto r = fake.requests();
    ASSERT_EQ(r.size(), 4u);
    const auto capture = BnplJson::parse(r[0].body);
    EXPECT_EQ(capture["order_id"], "o1");
    EXPECT_EQ(capture["total_amount"].dump(), R"({"amount":230.0,"currency":"SAR"})");
    EXPECT_EQ(capture["shipping_info"]["shipping_company"], "Clinic");
    // The shipping time follows the clock, so just its closing Z is compared; for the same reason
    // this body is parsed and not matched whole.
    EXPECT_EQ(capture["shipping_info"]["shipped_at"].get<std::string>().back(), 'Z');
    // The caller's capture reference does not go into the body, whereas a refund's reference does,
    // as merchant_refund_id.
    EXPECT_EQ(r[0].body.find("CAP-1"), std::string::npos);
    // A refund without a reason still carries a comment, a fixed Arabic word; the next one shows
    // the caller's reason in its place.
    EXPECT_EQ(r[1].body, R"({"total_amount":{"amount":50.0,"currency":"SAR"},"comment":"استرداد","merchant_refund_id":"RF-1-1"})");
    EXPECT_EQ(BnplJson::parse(r[2].body)["comment"], "عيب");
    // Voiding sends the amount to Tamara, unlike Tabby's close with its empty body.
    EXPECT_EQ(r[3].body, R"({"total_amount":{"amount":230.0,"currency":"SAR"}})");
}

}  // namespace
}  // namespace tesvar
