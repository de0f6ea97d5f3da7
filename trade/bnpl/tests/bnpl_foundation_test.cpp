// The shared pieces of the provider clients: the phone form, the guarded request step, the demonstration
// simulator (through the real clients), the provider table and the credentials map.
#include <gtest/gtest.h>

#include "trade/bnpl/bnpl_client.h"
#include "trade/bnpl/bnpl_demo.h"
#include "trade/bnpl/bnpl_providers.h"

namespace tesvar {
namespace {

// The first four rows spell one number with a trunk zero, with a plus sign and spaces, with a 00
// prefix and bare, and each must give 966 followed by the same nine digits. Input without a usable
// digit gives the bare code 966, not an empty string, so a caller can't detect a missing phone by
// testing for empty.
TEST(BnplPhone, SaudiNumbersComeOutInOneForm) {
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"0551234567", "966551234567"},     {"+966 55 123 4567", "966551234567"},
        {"00966551234567", "966551234567"}, {"551234567", "966551234567"},
        {"", "966"},                        {"٠٥٥", "966"},  // only ASCII digits count
    };
    // The typed text is streamed into the failure message because the loop's line number alone
    // would not tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(normalizeBnplPhone(c.typed, "966"), c.expected) << c.typed;
}

// A transport that answers one scripted reply and remembers what it was given.
class OneReply : public BnplTransport {
public:
    explicit OneReply(BnplReply reply) : reply_(std::move(reply)) {}
    // The four arguments are ignored and a copy of the reply goes out, so one object can serve
    // several calls and nothing reaches a network.
    BnplReply send(const std::string&, const BnplUrl&, const BnplTextMap&, const std::optional<BnplJson>&) override {
        return reply_;
    }

private:
    BnplReply reply_;
};

// Runs one POST through the real request step against a scripted reply and returns the text of the
// BnplError it throws. An exception of another type is not caught here and fails the calling test.
std::string errorOf(BnplReply reply, const std::string& label = "تابي") {
    OneReply transport(std::move(reply));
    try {
        sendBnplRequest(transport, label, "POST", bnplUrl("https://api.tabby.sa", "/x"), {}, BnplJson::object());
    } catch (const BnplError& e) {
        return e.what();
    }
    // Reached when nothing was thrown. The marker makes a missing error show up as an ordinary
    // text mismatch in the caller's EXPECT_EQ.
    return "(no error)";
}

// 401 and 403 share one fixed text, and the provider's own "wrong region" is dropped from it; 429
// has its own text too. The other statuses here read "label (status)", followed by a detail when
// the body offers a usable one.
TEST(BnplRequestStep, ErrorStatusesBecomeUserTexts) {
    EXPECT_EQ(errorOf({401, nullptr}), "رفض تابي الدخول — تحقّق من المفتاح والإعداد");
    EXPECT_EQ(errorOf({403, BnplJson{{"message", "wrong region"}}}), "رفض تابي الدخول — تحقّق من المفتاح والإعداد");
    EXPECT_EQ(errorOf({429, nullptr}, "تمارا"), "طلبات كثيرة إلى تمارا — حاول بعد ثوانٍ");
    EXPECT_EQ(errorOf({500, BnplJson{{"message", "boom"}}}), "تابي (500): boom");
    // With both keys present "message" is shown and "error" is passed over.
    EXPECT_EQ(errorOf({500, BnplJson{{"error", "bad"}, {"message", "first"}}}), "تابي (500): first");
    // A list under "errors" is shown as its compact JSON text, here ["a"].
    EXPECT_EQ(errorOf({400, BnplJson{{"errors", BnplJson::array({"a"})}}}), R"(تابي (400): ["a"])");
    // A plain-text body of 250 characters is left out and just the status remains, while the 12
    // characters of "gateway down" below are shown in full.
    EXPECT_EQ(errorOf({500, std::string(250, 'x')}), "تابي (500)");
    EXPECT_EQ(errorOf({502, std::string("gateway down")}), "تابي (502): gateway down");
    EXPECT_EQ(errorOf({404, BnplJson{{"other", 1}}}), "تابي (404)");
}

// A successful reply that isn't a JSON map, here the list [1, 2], becomes an empty object, so
// callers can look up keys without checking the type first. 201 counts as success just as 200
// does.
TEST(BnplRequestStep, SuccessGivesTheMapOrAnEmptyOne) {
    OneReply list({200, BnplJson::array({1, 2})});
    EXPECT_EQ(sendBnplRequest(list, "تابي", "GET", bnplUrl("https://a", "/"), {}, std::nullopt), BnplJson::object());
    OneReply map({201, BnplJson{{"id", "p1"}}});
    EXPECT_EQ(sendBnplRequest(map, "تابي", "GET", bnplUrl("https://a", "/"), {}, std::nullopt)["id"], "p1");
}

BnplTextMap demoSettings() { return {{"bnpl.demo", "1"}}; }

// The simulator's answer depends on how many reads came before, so an extra fetchStatus call
// anywhere in this sequence would shift the expectations after it.
TEST(BnplDemo, TabbyPaymentIsAuthorisedAtTheThirdReadAndClosedByTheCapture) {
    auto simulator = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    TabbyClient client(TabbyConfig{{demoSettings(), {}}}, true, simulator);
    EXPECT_TRUE(client.configurationProblems().empty());
    const auto session = client.createCheckout({"سارة", "0551234567"}, {{"منتج", 1, 200, "A1"}}, "qr", "BN1", 230);
    EXPECT_NE(session.orderId.find("tabby-demo-"), std::string::npos);
    // ASSERT, not EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(session.qrData);
    EXPECT_EQ(*session.qrData, "https://checkout.tabby.ai/demo/" + session.orderId);
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "CREATED");
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "CREATED");
    EXPECT_EQ(client.fetchStatus(session.orderId).status, "authorized");
    client.capturePayment(session.orderId, "CAP-1", 230);
    const auto captured = client.fetchStatus(session.orderId);
    // The provider's word and the client's own status are checked apart: CLOSED becomes "captured"
    // here because the full 230 was captured.
    EXPECT_EQ(captured.providerStatus, "CLOSED");
    EXPECT_EQ(captured.status, "captured");
    EXPECT_DOUBLE_EQ(captured.captured, 230);
}

// Follows one order of 100 from creation to cancellation. The steps build on each other: the
// capture needs the authorised order, and the refunds need the capture.
TEST(BnplDemo, TamaraOrderWalksThroughItsStatuses) {
    auto simulator = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    TamaraClient client(TamaraConfig{{demoSettings(), {}}}, true, simulator);
    const auto session = client.createCheckout({"سارة", "0551234567"}, {}, "qr", "BN2", 100);
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "new");
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "new");
    // The third read sees "approved": the client authorises and reads again.
    const auto third = client.fetchStatus(session.orderId);
    EXPECT_EQ(third.providerStatus, "authorised");
    EXPECT_EQ(third.status, "authorized");
    client.capturePayment(session.orderId, "CAP-2", 100);
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "fully_captured");
    client.refundPayment(session.orderId, "RF-2-1", std::nullopt, 40);
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "partially_refunded");
    // 40 + 60 = 100 uses up the captured amount, which turns the order from partially to fully
    // refunded.
    client.refundPayment(session.orderId, "RF-2-2", std::nullopt, 60);
    const auto refunded = client.fetchStatus(session.orderId);
    EXPECT_EQ(refunded.providerStatus, "fully_refunded");
    // A full refund does not change the client's own status. It stays "captured", and the returned
    // money is told by the refunded amount alone.
    EXPECT_EQ(refunded.status, "captured");
    EXPECT_DOUBLE_EQ(refunded.refunded, 100);
    client.voidPayment(session.orderId, 100);
    EXPECT_EQ(client.fetchStatus(session.orderId).providerStatus, "canceled");
}

// checkEligibility returns the refusal text, and an empty optional means the buyer may go on. The
// number is recognised with or without spaces, and the neighbour ending in 0003 passes, so the
// ending decides and not the amount.
TEST(BnplDemo, PhoneEndingIn0002IsRefusedByBoth) {
    auto simulator = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    TabbyClient tabby(TabbyConfig{{demoSettings(), {}}}, true, simulator);
    TamaraClient tamara(TamaraConfig{{demoSettings(), {}}}, true, simulator);
    EXPECT_EQ(tabby.checkEligibility(std::nullopt, "055 000 0002", 100), tabbyRejectionMessage("not_available"));
    // The checkout refuses by itself as well, so skipping the eligibility check does not get such
    // a buyer a session.
    EXPECT_THROW(tabby.createCheckout({"x", "0550000002"}, {}, "qr", "BN3", 100), BnplError);
    EXPECT_EQ(tamara.checkEligibility(std::nullopt, "0550000002", 100),
              "نأسف، تمارا غير متاحة لهذا المريض أو لهذا المبلغ. الرجاء استخدام طريقة دفع أخرى");
    EXPECT_FALSE(tabby.checkEligibility(std::nullopt, "0550000003", 100));
    EXPECT_FALSE(tamara.checkEligibility(std::nullopt, "0550000003", 100));
}

// With no delay both sessions can fall into the same millisecond, so an id made from the time
// alone could collide.
TEST(BnplDemo, SessionsOfOneMillisecondDifferAndAFreshProcessKnowsNone) {
    auto simulator = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    TabbyClient client(TabbyConfig{{demoSettings(), {}}}, true, simulator);
    const auto a = client.createCheckout({"x", "0551234567"}, {}, "qr", "BN4", 10);
    const auto b = client.createCheckout({"x", "0551234567"}, {}, "qr", "BN5", 10);
    EXPECT_NE(a.orderId, b.orderId);
    // A new simulator stands for the program after a restart.
    TabbyClient restarted(TabbyConfig{{demoSettings(), {}}}, true,
                          std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0)));
    // Written out by hand because both the exception type and its exact text matter; EXPECT_THROW
    // would check the type alone.
    try {
        restarted.fetchStatus(a.orderId);
        FAIL() << "a payment of another run must not be found";
    } catch (const BnplError& e) {
        EXPECT_STREQ(e.what(), "تابي (404): not found");
    }
}

TEST(BnplProviders, OnlyExactlyOneSwitchesAProviderOn) {
    EXPECT_TRUE(enabledBnplProviders({}).empty());
    EXPECT_TRUE(enabledBnplProviders({{"tabby.enabled", "true"}}).empty());
    // The result is tabby, then tamara, although the settings here name tamara first.
    EXPECT_EQ(enabledBnplProviders({{"tamara.enabled", "1"}, {"tabby.enabled", "1"}}),
              (std::vector<std::string>{"tabby", "tamara"}));
    EXPECT_EQ(bnplProviderLabel("tamara"), "تمارا");
    // An unknown provider is shown under its own id, but it gets no client, so callers have to
    // test the pointer.
    EXPECT_EQ(bnplProviderLabel("other"), "other");
    EXPECT_FALSE(bnplProviderClient("other", {}));
    EXPECT_FALSE(isBnplDemo({{"bnpl.demo", "true"}}));
}

// Covers the cases the lookup must tell apart: a value, a variable that is set but empty, an
// unrelated variable, and no variable at all (nullopt). Wrapping the name in std::string compares
// text rather than pointers.
std::optional<std::string> fakeEnvironment(const char* name) {
    if (std::string(name) == kTabbySecretName) return std::string("env-tabby");
    if (std::string(name) == kTamaraSecretName) return std::string("");
    if (std::string(name) == "OTHER_SERVICE_TOKEN") return std::string("must-not-travel");
    return std::nullopt;
}

TEST(BnplCredentials, TheEnvironmentWinsAndNothingElseOfItIsCopied) {
    setBnplStoredSecrets({{kTabbySecretName, "stored-tabby"}, {kTamaraSecretName, "stored-tamara"}});
    setBnplEnvironmentReader(&fakeEnvironment);
    const auto map = bnplCredentialMap();
    // The reader and the stored secrets are shared by the whole program. The map is already built,
    // so both are reset before the checks and later tests start without them.
    setBnplEnvironmentReader(nullptr);
    setBnplStoredSecrets({});
    EXPECT_EQ(map.at(kTabbySecretName), "env-tabby");
    EXPECT_EQ(map.at(kTamaraSecretName), "");  // present but empty wins and counts as not set
    EXPECT_EQ(map.size(), 2u);
    // The store code is present and demo mode is off, so the empty token is the one problem left
    // to report.
    TamaraClient client(TamaraConfig{{{{"tamara.store_code", "S1"}}, map}}, false,
                        std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0)));
    EXPECT_EQ(client.configurationProblems(),
              std::vector<std::string>{"رمز واجهة تمارا غير مضبوط في متغيّر البيئة TESVAR_TAMARA_TOKEN"});
}

}  // namespace
}  // namespace tesvar
