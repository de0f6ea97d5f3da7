// The payment service on a real company file, its provider behind a fake server on 127.0.0.1 (or the
// demonstration simulator): the checks before anything is stored, the life of a payment, and the money
// faults it must not make (a capture taken twice, an approval after a cancel, a demo approval on an invoice).
#include <gtest/gtest.h>

#include "accounting/tests/company_fixture.h"
#include "core/format/money.h"
#include "core/net/http_client.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_demo.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/tests/fake_provider.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::FakeProvider;

// The reply holds two ids that must not be mixed up. sess-1 names the checkout and is used to send
// its link or cancel it; pay-1 names the payment and is used for status reads, captures, refunds
// and closing. The service keeps them as sessionId and orderId.
const char* kServiceCreated =
    R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},)"
    R"("configuration":{"available_products":{"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})";

// Gives each test its own company file and its own fake provider. Services are built inside the
// tests and point into both, so they must not outlive the fixture.
class BnplServiceTest : public ::testing::Test {
protected:
    // The defaults make a fully configured client; passing two empty maps makes one that lacks
    // both merchant code and key. The client is not in demonstration mode, and its HTTP transport
    // is aimed at the fake server.
    std::unique_ptr<BnplClient> tabby(BnplTextMap settings = {{"tabby.merchant_code", "M1"}},
                                      BnplTextMap secrets = {{kTabbySecretName, "sk"}}) {
        auto transport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
        return std::make_unique<TabbyClient>(TabbyConfig{{std::move(settings), std::move(secrets)}}, false, transport);
    }
    BnplPaymentService service(std::unique_ptr<BnplClient> client = nullptr) {
        // Without a client of its own, a test gets the configured Tabby one.
        return BnplPaymentService(&company.db(), client ? std::move(client) : tabby(), company.context());
    }
    std::int64_t rows() { return queryInt(company.db(), "SELECT COUNT(*) FROM bnpl_payments"); }
    // An approved payment of 230 (checkout, then a status read that says AUTHORIZED).
    std::int64_t approved(BnplPaymentService& s, std::optional<std::int64_t> visit = std::nullopt) {
        // Two replies on one route, taken in order: eligibility first, then the checkout that
        // returns sess-1 and pay-1.
        fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, kServiceCreated}});
        fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
        const auto p = s.createBnplSession({"سارة", "0551234567"}, {{"منتج", 1, 230, "A1"}}, "qr", std::nullopt,
                                           "sale", 230, 1, visit);
        // The checkout alone leaves the payment at created; it is this status read that moves the
        // row to authorized, the state a capture starts from.
        EXPECT_EQ(s.refreshBnplStatus(p.id()), "authorized");
        return p.id();
    }
    // Reads the status from the database rather than from an object the service returned. The id
    // must exist, since the result is dereferenced unchecked.
    std::string status(std::int64_t id) { return loadBnplPayment(company.db(), id)->status(); }
    // Counts requests whose method and path match the route exactly, such as "POST
    // /api/v2/payments/pay-1/close". Tests use it to show that something was sent once or not at
    // all.
    std::size_t sent(const std::string& route) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method + " " + r.path == route) ++n;
        return n;
    }

    CompanyFile company;
    FakeProvider fake;
};

// Checks run from the cheapest outward: amount, phone and configuration are refused locally, then
// the provider is asked about eligibility, and only after that is a row written.
TEST_F(BnplServiceTest, RefusalsBeforeAnythingIsStoredOrSent) {
    const struct {
        const char* source;
        double amount;
        const char* phone;
        std::string message;
    } cases[] = {
        {"clinic", 0, "0551234567", "لا مبلغ على المريض"},
        {"sale", 0, "0551234567", "لا مبلغ على العميل"},
        {"clinic", 10, "05512345", "جوال المريض مطلوب"},
        {"pos", 10, "+966 55", "جوال العميل مطلوب"},
    };
    // The message follows the source: clinic speaks of the patient, sale and pos of the customer.
    // The zero amounts come with a valid phone and the short phones with a valid amount, so each
    // case can fail for one reason only.
    for (const auto& c : cases) {
        auto s = service();
        try {
            s.createBnplSession({"x", c.phone}, {}, "qr", std::nullopt, c.source, c.amount, std::nullopt, std::nullopt);
            ADD_FAILURE() << c.message;
        } catch (const BnplError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // Both missing settings are reported together, one to a line, so the user need not fix one to
    // learn of the other.
    auto unconfigured = service(tabby({}, {}));
    try {
        unconfigured.createBnplSession({"x", "0551234567"}, {}, "qr", std::nullopt, "sale", 10, std::nullopt, std::nullopt);
        ADD_FAILURE();
    } catch (const BnplError& e) {
        EXPECT_STREQ(e.what(), "رمز التاجر في تابي غير مضبوط\nمفتاح تابي السري غير مضبوط في متغيّر البيئة TESVAR_TABBY_SECRET");
    }
    fake.script("POST /api/v2/checkout", {{200, R"({"status":"rejected"})"}});
    auto s = service();
    // A phone written as +966 with spaces passes the phone check, so this call gets as far as the
    // provider and is refused there. That accounts for the single request counted below.
    EXPECT_THROW(s.createBnplSession({"x", "+966 55 123 4567"}, {}, "qr", std::nullopt, "sale", 10, std::nullopt,
                                     std::nullopt),
                 BnplError);
    EXPECT_EQ(fake.count(), 1u);  // only the eligibility of the last one
    EXPECT_EQ(rows(), 0);
}

TEST_F(BnplServiceTest, CheckoutStoresTheSessionWithItsReference) {
    auto s = service();
    fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, kServiceCreated}});
    fake.script("POST /api/v2/checkout/sess-1/send_hpp_link", {{200, "{}"}});
    // The row is stored before the checkout is sent, because the reference contains its id:
    // payment 1 for visit 7 becomes BN1-V7. The "link" channel also makes the service send the
    // payment link and note when it did.
    const auto p = s.createBnplSession({"سارة", "0551234567"}, {}, "link", std::nullopt, "clinic", 230, 1, 7);
    EXPECT_EQ(p.row().text("reference"), "BN" + std::to_string(p.id()) + "-V7");
    EXPECT_EQ(p.orderId(), std::optional<std::string>("pay-1"));
    EXPECT_EQ(p.sessionId(), std::optional<std::string>("sess-1"));
    EXPECT_EQ(p.status(), "created");
    EXPECT_EQ(p.buyerName(), "سارة");
    EXPECT_FALSE(p.row().text("link_sent_at").empty());
    // Request 0 is the eligibility check and request 1 the checkout. The provider must receive the
    // same reference the row holds, or the two could not be matched later.
    EXPECT_EQ(BnplJson::parse(fake.requests()[1].body)["payment"]["order"]["reference_id"],
              "BN" + std::to_string(p.id()) + "-V7");
}

TEST_F(BnplServiceTest, RefusedCheckoutIsKeptAsRejectedAndALostOneStaysCreated) {
    auto s = service();
    // Here eligibility passes and the checkout itself is refused, so the row already exists and is
    // kept as rejected, unlike a refusal at eligibility, which leaves none.
    fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, R"({"status":"rejected"})"}});
    EXPECT_THROW(s.createBnplSession({"x", "0551234567"}, {}, "qr", std::nullopt, "sale", 10, 1, std::nullopt), BnplError);
    const auto rejected = loadBnplPayment(company.db(), 1);
    EXPECT_EQ(rejected->status(), "rejected");
    // The scripted refusal gives no reason, and the note then holds the message for not_available.
    EXPECT_EQ(rejected->row().text("note"), tabbyRejectionMessage("not_available"));

    // The inner scope destroys the server, leaving an address where nothing listens any more. The
    // origin is copied out first because it is needed after that.
    std::string closedOrigin;
    {
        FakeProvider gone;
        closedOrigin = gone.origin();
    }
    // The eligibility answers, the checkout finds the server gone.
    class Flaky : public BnplTransport {
    public:
        Flaky(std::string live, std::string dead) : live_(std::make_shared<CurlHttpClient>(), live),
                                                    dead_(std::make_shared<CurlHttpClient>(), dead) {}
        BnplReply send(const std::string& m, const BnplUrl& u, const BnplTextMap& h, const std::optional<BnplJson>& b) override {
            // Call 0, the eligibility check, goes to the live server; call 1, the checkout, and
            // all later ones go to the dead one.
            return calls_++ == 0 ? live_.send(m, u, h, b) : dead_.send(m, u, h, b);
        }

    private:
        BnplHttpTransport live_, dead_;
        int calls_ = 0;
    };
    fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}});
    auto flaky = service(std::make_unique<TabbyClient>(
        TabbyConfig{{{{"tabby.merchant_code", "M1"}}, {{kTabbySecretName, "sk"}}}}, false,
        std::make_shared<Flaky>(fake.origin(), closedOrigin)));
    // A lost connection surfaces as HttpError, not as the BnplError of a refusal. The provider may
    // or may not have opened the session, so the row stays created instead of being marked
    // rejected.
    EXPECT_THROW(flaky.createBnplSession({"x", "0551234567"}, {}, "qr", std::nullopt, "sale", 10, 1, std::nullopt), HttpError);
    EXPECT_EQ(status(2), "created");
    EXPECT_FALSE(loadBnplPayment(company.db(), 2)->orderId());
    EXPECT_EQ(flaky.refreshBnplStatus(2), "created");  // nothing to ask without an order id
    // With no order id and a transport that reaches nothing, giving up the payment must still work
    // on the stored row.
    flaky.cancelBnplSession(2);
    EXPECT_EQ(status(2), "cancelled");
}

TEST_F(BnplServiceTest, CaptureTakesTheMoneyOnceEvenWhenTheAnswerWasLost) {
    auto s = service();
    const auto id = approved(s);
    // The provider takes the capture but its answer never arrives (a gateway time-out on the way).
    fake.script("POST /api/v2/payments/pay-1/captures", {{504, "gateway timeout", "text/plain"}});
    // The 504 leaves it unknown whether the money was taken. The row stays authorized, so the
    // capture can be tried again.
    EXPECT_THROW(s.captureBnplPayment(id), BnplError);
    EXPECT_EQ(status(id), "authorized");
    // The retry reads the payment first: it is captured there, so nothing is sent again.
    fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"CLOSED","captures":[{"amount":"230.00"}]})"}});
    s.captureBnplPayment(id);
    // CLOSED with a capture of 230.00 listed ends as captured, not as closed, and the captured
    // amount is stored with it.
    EXPECT_EQ(status(id), "captured");
    EXPECT_EQ(sent("POST /api/v2/payments/pay-1/captures"), 1u);
    EXPECT_DOUBLE_EQ(loadBnplPayment(company.db(), id)->captured(), 230);
    // A payment the provider captured on its own is taken as it stands.
    s.captureBnplPayment(id);
    EXPECT_EQ(sent("POST /api/v2/payments/pay-1/captures"), 1u);
}

TEST_F(BnplServiceTest, CaptureSendsItsFixedReferenceAndRefusesUnapproved) {
    auto s = service();
    const auto id = approved(s);
    fake.script("POST /api/v2/payments/pay-1/captures", {{200, "{}"}});
    s.captureBnplPayment(id);
    // The body is compared whole: the amount is a string with two decimals, and the reference
    // depends on the payment id alone, CAP-1 for payment 1, so a repeated capture would carry the
    // same one.
    EXPECT_EQ(fake.requests().back().body, R"({"amount":"230.00","reference_id":"CAP-)" + std::to_string(id) + R"("})");
    EXPECT_EQ(status(id), "captured");
    // Sets the status by SQL to get an unapproved row without a second checkout.
    company.db().execute("UPDATE bnpl_payments SET status = 'created' WHERE id = ?", {id});
    try {
        s.captureBnplPayment(id);
        ADD_FAILURE();
    } catch (const BnplError& e) {
        EXPECT_STREQ(e.what(), kBnplCaptureNeedsApproval);
    }
}

TEST_F(BnplServiceTest, RefundsCountTheirReferencesAndStayWithinTheCapture) {
    auto s = service();
    const auto id = approved(s);
    fake.script("POST /api/v2/payments/pay-1/captures", {{200, "{}"}});
    fake.script("POST /api/v2/payments/pay-1/refunds", {{200, "{}"}});
    EXPECT_THROW(s.refundBnplPayment(id, 1, std::nullopt, 1), BnplError);  // not captured yet
    s.captureBnplPayment(id);
    // Leaves 230 - 130 = 100.00 to refund, the limit the next attempts are measured against.
    s.refundBnplPayment(id, 130, std::nullopt, 1);
    try {
        // Worked in halalas this is 100.01, one halala over what is left, so it is refused and the
        // message names the 100.00 available.
        s.refundBnplPayment(id, 100.005, std::nullopt, 1);
        ADD_FAILURE();
    } catch (const BnplError& e) {
        EXPECT_STREQ(e.what(), "المتاح للاسترداد 100.00");
    }
    EXPECT_THROW(s.refundBnplPayment(id, 0, std::nullopt, 1), BnplError);
    // 100.0005 rounds to 100.00 and takes exactly the rest.
    s.refundBnplPayment(id, 100.0005, std::string("عيب"), 1);
    const auto references = company.db().query("SELECT reference FROM bnpl_refunds ORDER BY id");
    ASSERT_EQ(references.size(), 2u);
    // The number counts stored refunds, not attempts: the refusals in between used none up, so the
    // second accepted refund ends in -2.
    EXPECT_EQ(references[1].text("reference"), "RF-" + std::to_string(id) + "-2");
    EXPECT_NE(fake.requests().back().body.find("RF-" + std::to_string(id) + "-2"), std::string::npos);
    // A payment refunded in full keeps the status captured; the refunds are recorded beside it.
    EXPECT_EQ(status(id), "captured");
}

// A refund is worked in halalas: it is refunded, sent and stored as it shows, one that rounds to nothing or a
// halala beyond what is left is refused with nothing sent, and the refunded total is the sum of those halalas.
TEST_F(BnplServiceTest, RefundsAreTheHalalasTheyShow) {
    struct Step {
        double asked;
        const char* outcome;  // the refusal, or "(accepted)"
        const char* sent;     // the amount the provider reads, when accepted
        Halalas refunded;     // the payment's refunded total after the step
    };
    // Traced in halalas from 23000: 0.004 is 0 and refused; 10, 20 and 1 are taken, making 31 and
    // leaving 22969. 229.695 is 22970, one too many, while 229.694 is 22969 and fits. After that
    // even 1 halala is refused. The order matters, since each row builds on the total before it.
    const Step steps[] = {
        {0.004, "المتاح للاسترداد 230.00", nullptr, 0},
        {0.1, "(accepted)", "0.10", 10},
        {0.2, "(accepted)", "0.20", 30},
        {0.005, "(accepted)", "0.01", 31},
        {229.695, "المتاح للاسترداد 229.69", nullptr, 31},
        {229.694, "(accepted)", "229.69", 23000},
        {0.005, "المتاح للاسترداد 0.00", nullptr, 23000},
    };
    auto s = service();
    const auto id = approved(s);
    fake.script("POST /api/v2/payments/pay-1/captures", {{200, "{}"}});
    // This one scripted reply answers all four accepted refunds.
    fake.script("POST /api/v2/payments/pay-1/refunds", {{200, "{}"}});
    s.captureBnplPayment(id);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.asked);
        // Taken before the call so the step can be judged by the difference: one more request when
        // accepted, none when refused.
        const std::size_t before = sent("POST /api/v2/payments/pay-1/refunds");
        std::string outcome = "(accepted)";
        try {
            s.refundBnplPayment(id, step.asked, std::nullopt, 1);
        } catch (const BnplError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, step.outcome);
        EXPECT_EQ(sent("POST /api/v2/payments/pay-1/refunds"), before + (step.sent ? 1 : 0));
        if (step.sent)
            EXPECT_NE(fake.requests().back().body.find(std::string(R"("amount":")") + step.sent + "\""), std::string::npos)
                << fake.requests().back().body;
        const double refunded = queryDouble(company.db(), "SELECT refunded FROM bnpl_payments WHERE id = ?", {id});
        // The comparison of doubles is exact on purpose. Adding 0.1 and 0.2 as doubles gives
        // 0.30000000000000004, which would fail here; a total kept in halalas and converted once
        // gives the same double as fromHalalas(30).
        EXPECT_EQ(refunded, fromHalalas(step.refunded)) << "stored as the sum of the halalas refunded";
    }
    EXPECT_EQ(queryInt(company.db(), "SELECT COUNT(*) FROM bnpl_refunds WHERE payment_id = ?", {id}), 4);
    // The four rows hold 10 + 20 + 1 + 22969 = 23000 halalas. SUM adds doubles and may be off by a
    // tiny fraction, so it is rounded back to halalas before comparing.
    EXPECT_EQ(toHalalas(queryDouble(company.db(), "SELECT SUM(amount) FROM bnpl_refunds WHERE payment_id = ?", {id})), 23000);
}

TEST_F(BnplServiceTest, CloseOnlyAnUnusedApproval) {
    auto s = service();
    const auto id = approved(s);
    // Binds the payment to an invoice by SQL. An approval an invoice relies on must not be
    // released at the provider, so closing is refused until the link is removed again below.
    company.db().execute("UPDATE bnpl_payments SET invoice_id = 5 WHERE id = ?", {id});
    try {
        s.closeBnplPayment(id);
        ADD_FAILURE();
    } catch (const BnplError& e) {
        EXPECT_STREQ(e.what(), kBnplBoundToInvoice);
    }
    company.db().execute("UPDATE bnpl_payments SET invoice_id = NULL WHERE id = ?", {id});
    fake.script("POST /api/v2/payments/pay-1/close", {{200, "{}"}});
    s.closeBnplPayment(id);
    EXPECT_EQ(status(id), "closed");
    // The payment is no longer an open approval, so closing it a second time is refused.
    EXPECT_THROW(s.closeBnplPayment(id), BnplError);
}

TEST_F(BnplServiceTest, ACancelledCheckoutIsWithdrawnAndALateApprovalVoided) {
    auto s = service();
    fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, kServiceCreated}});
    fake.script("POST /api/v2/checkout/sess-1/cancel", {{200, "{}"}});
    const auto p = s.createBnplSession({"x", "0551234567"}, {}, "qr", std::nullopt, "sale", 230, 1, std::nullopt);
    // Cancelling works on both sides: the session is withdrawn at the provider and the row becomes
    // cancelled.
    s.cancelBnplSession(p.id());
    EXPECT_EQ(sent("POST /api/v2/checkout/sess-1/cancel"), 1u);
    EXPECT_EQ(status(p.id()), "cancelled");
    // Later reads may still find the payment open or expired at the provider. Neither may move a
    // cancelled row to another status.
    for (const char* reply : {R"({"status":"CREATED"})", R"({"status":"EXPIRED"})"}) {
        fake.script("GET /api/v2/payments/pay-1", {{200, reply}});
        EXPECT_EQ(s.refreshBnplStatus(p.id()), "cancelled") << reply;
    }
    // The buyer approved after all: the approval is voided at the provider, the row stays given up.
    fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
    fake.script("POST /api/v2/payments/pay-1/close", {{200, "{}"}});
    EXPECT_EQ(s.refreshBnplStatus(p.id()), "cancelled");
    // The payment itself is closed, by its id pay-1, because an approval has replaced the open
    // checkout. Without this the buyer would stay committed to a sale that was given up.
    EXPECT_EQ(sent("POST /api/v2/payments/pay-1/close"), 1u);
    EXPECT_THROW(s.captureBnplPayment(p.id()), BnplError);
}

TEST(BnplTamaraService, ACancelledOrderIsNeverAuthorisedByALaterRead) {
    CompanyFile company;
    auto simulator = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    BnplPaymentService s(&company.db(),
                         std::make_unique<TamaraClient>(TamaraConfig{{{{"bnpl.demo", "1"}}, {}}}, true, simulator),
                         company.context());
    const auto p = s.createBnplSession({"x", "0551234567"}, {}, "qr", std::nullopt, "sale", 100, 1, std::nullopt);
    s.cancelBnplSession(p.id());  // cancels the order at the provider
    // The simulator approves at the third read, so four reads go one past the point where an order
    // left open would turn authorized. A cancelled Tamara order reads as closed in the row.
    for (int read = 0; read < 4; ++read) EXPECT_EQ(s.refreshBnplStatus(p.id()), "closed");
    // The provider's own word, spelled with one l, is kept beside the service's status.
    EXPECT_EQ(loadBnplPayment(company.db(), p.id())->row().text("provider_status"), "canceled");
}

TEST(BnplDemoService, ADemoApprovalIsNeverLinkedToAnInvoice) {
    CompanyFile company;
    auto simulator = std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0));
    BnplPaymentService s(&company.db(),
                         std::make_unique<TabbyClient>(TabbyConfig{{{{"bnpl.demo", "1"}}, {}}}, true, simulator),
                         company.context());
    const auto p = s.createBnplSession({"x", "0551234567"}, {}, "qr", std::nullopt, "sale", 100, 1, std::nullopt);
    // Three reads bring the simulator to its approval. The refusal below is then due to the
    // payment being a demonstration, not to its lacking an approval.
    for (int read = 0; read < 3; ++read) s.refreshBnplStatus(p.id());
    ASSERT_EQ(loadBnplPayment(company.db(), p.id())->status(), "authorized");
    EXPECT_TRUE(loadBnplPayment(company.db(), p.id())->isDemo());
    // Linking is refused before anything changes: the row keeps no invoice and stays authorized,
    // so nothing was captured either.
    EXPECT_THROW(attachBnplToInvoice(s, company.db(), p.id(), 9), BnplError);
    EXPECT_EQ(loadBnplPayment(company.db(), p.id())->invoiceId(), std::nullopt);
    EXPECT_EQ(loadBnplPayment(company.db(), p.id())->status(), "authorized");
}

TEST(BnplProviderPartner, MadeOnceAndRemadeWhenDeleted) {
    CompanyFile company;
    // The partner is created with a ledger account, which the test expects to find filled in, so
    // the chart has to be there first.
    company.addStandardChart();
    const auto id = bnplProviderPartnerId(company.db(), "tabby", company.context());
    const auto row = company.db().query("SELECT code, name, kind, account_id FROM partners WHERE id = ?", {id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0].text("code"), "TABBY");
    EXPECT_EQ(row[0].text("name"), "تابي — مدفوعات التقسيط");
    EXPECT_EQ(row[0].text("kind"), "customer");
    EXPECT_FALSE(row[0].text("account_id").empty());
    EXPECT_EQ(queryScalar(company.db(), "SELECT v FROM settings WHERE k = 'tabby.partner_id'")->toText(), std::to_string(id));
    // The second call finds the partner through the id remembered in the settings and adds no
    // other.
    EXPECT_EQ(bnplProviderPartnerId(company.db(), "tabby", company.context()), id);
    // Leaves the setting pointing at a partner that no longer exists. The next call must notice
    // this, create a new partner and overwrite the remembered id, or later entries would refer to
    // a missing row.
    company.db().execute("DELETE FROM partners WHERE id = ?", {id});
    const auto again = bnplProviderPartnerId(company.db(), "tabby", company.context());
    EXPECT_NE(again, id);
    EXPECT_EQ(queryScalar(company.db(), "SELECT v FROM settings WHERE k = 'tabby.partner_id'")->toText(),
              std::to_string(again));
}

}  // namespace
}  // namespace tesvar
