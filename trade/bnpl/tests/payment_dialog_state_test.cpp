// The payment dialog's state on a real company file with Tabby behind a fake server on 127.0.0.1: every
// outcome of a session, the poll and the time limit driven by a hand-held timer and clock, and the money
// faults it must not make (an approval that waits without a sale, a captured payment taken as unpaid).
#include <gtest/gtest.h>

#include <deque>

#include "accounting/tests/company_fixture.h"
#include "core/net/http_client.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_payment_dialog_state.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/tests/fake_provider.h"

namespace tesvar {
namespace {

using testing::CompanyFile;
using testing::FakeProvider;

// Two ids matter here: cancelling the checkout uses the session id sess-1, while reading and
// closing the payment use pay-1. The web_url is what the dialog later shows as its QR data.
const char* kPaymentCreated =
    R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},)"
    R"("configuration":{"available_products":{"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})";

// The timer the test fires by hand.
struct HandTimer : BnplPollTimer {
    // Kept apart from the timer because the dialog takes ownership of the timer itself. Through
    // this shared part the test can still look at the timer and fire it.
    struct Shared {
        bool running = false;
        std::chrono::milliseconds interval{0};
        std::function<void()> tick;
    };
    explicit HandTimer(std::shared_ptr<Shared> s) : s(std::move(s)) {}
    void start(std::chrono::milliseconds interval, std::function<void()> tick) override {
        s->running = true;
        s->interval = interval;
        s->tick = std::move(tick);
    }
    // The callback is kept, so stopping shows in the running flag alone.
    void stop() override { s->running = false; }
    bool running() const override { return s->running; }
    std::shared_ptr<Shared> s;
};

// Wires a real service, client and HTTP transport to the fake provider; just the timer, the clock
// and the background runner are replaced. The tests share no state, but dialogs within one test
// share the timer, the clock, the queue and the result fields.
class BnplDialogStateTest : public ::testing::Test {
protected:
    std::shared_ptr<DataGateway> gateway() {
        return std::shared_ptr<DataGateway>(&company.db(), [](DataGateway*) {});
    }
    // Empty items mean "use the standard sale of 230". A test with inputs of its own must
    // therefore fill the items too, or its buyer, phone, amount and source are overwritten here.
    std::unique_ptr<BnplPaymentDialogState> dialog(BnplDialogInputs inputs = {}) {
        if (inputs.items.empty()) {
            inputs.buyerName = "سارة";
            inputs.phone = "0551234567";
            inputs.amount = 230;
            inputs.source = "sale";
            inputs.items = {{"منتج", 1, 230, "A1"}};
        }
        auto transport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
        auto client = std::make_unique<TabbyClient>(
            TabbyConfig{{{{"tabby.merchant_code", "M1"}}, {{kTabbySecretName, "sk"}}}}, false, transport);
        auto service = std::make_shared<BnplPaymentService>(&company.db(), std::move(client), company.context());
        // Stands in for the background worker. Normally a job and its follow-up run before the
        // call returns, so start, poll and cancel have finished when the test goes on; with
        // deferred set they wait in the queue until drain().
        BnplWorkRunner runner = [this](std::function<void()> work, std::function<void()> then) {
            queued.push_back({std::move(work), std::move(then)});
            if (!deferred) drain();
        };
        auto state = std::make_unique<BnplPaymentDialogState>(service, gateway(), std::move(inputs), false, runner,
                                                              std::make_unique<HandTimer>(timer),
                                                              [this] { return now; });
        // An empty payment means the dialog closed unpaid. The separate flag tells that apart from
        // a dialog that is still open.
        state->finished = [this](std::optional<BnplPayment> p) {
            closed = true;
            result = std::move(p);
        };
        return state;
    }
    void drain() {
        while (!queued.empty()) {
            // Taken off the queue before it runs, because a job or its follow-up may queue more
            // work and drain again from inside.
            auto job = std::move(queued.front());
            queued.pop_front();
            job.first();
            job.second();
        }
    }
    void startSession(BnplPaymentDialogState& d) {
        // Starting a session posts to this route twice: the first reply carries no payment, and
        // the second one creates it.
        fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, kPaymentCreated}});
        d.start();
        // A failed ASSERT here leaves just this helper, not the calling test.
        ASSERT_TRUE(d.payment().has_value());
    }
    std::size_t sent(const std::string& route) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method + " " + r.path == route) ++n;
        return n;
    }
    // Reads the row from the database, not the dialog's copy. The payment must exist, as the
    // result is dereferenced unchecked.
    std::string stored(std::int64_t id) { return loadBnplPayment(company.db(), id)->status(); }

    CompanyFile company;
    FakeProvider fake;
    std::shared_ptr<HandTimer::Shared> timer = std::make_shared<HandTimer::Shared>();
    std::chrono::steady_clock::time_point now{};
    std::deque<std::pair<std::function<void()>, std::function<void()>>> queued;
    bool deferred = false;
    bool closed = false;
    std::optional<BnplPayment> result;
};

TEST_F(BnplDialogStateTest, EveryStatusOfAPollEndsTheSessionAsThePaymentStands) {
    const struct {
        const char* reply;
        bool closesAsPaid;
        const char* message;  // none: keeps waiting
        bool keepsPolling;
    } cases[] = {
        {R"({"status":"CREATED"})", false, nullptr, true},
        {R"({"status":"AUTHORIZED"})", true, nullptr, false},
        // Captured by the provider's own in-store flow: the buyer has paid, the sale must go on.
        {R"({"status":"CLOSED","captures":[{"amount":"230.00"}]})", true, nullptr, false},
        // Voided without a capture: not a payment, the dialog waits for its limit.
        {R"({"status":"CLOSED"})", false, nullptr, true},
        {R"({"status":"REJECTED"})", false, "رفض تابي الطلب", false},
        {R"({"status":"EXPIRED"})", false, "انتهت مهلة الدفع", false},
    };
    // Each round has a new dialog and payment but the same fake server, whose script() replaces
    // the replies left from the round before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The result fields belong to the fixture and would otherwise still hold the previous
        // row's outcome.
        closed = false;
        result.reset();
        auto d = dialog();
        startSession(*d);
        EXPECT_TRUE(timer->running);
        EXPECT_EQ(timer->interval, std::chrono::milliseconds(5000));
        fake.script("GET /api/v2/payments/pay-1", {{200, c.reply}});
        // One tick does a whole poll: the read, the stored status and the dialog's reaction.
        timer->tick();
        EXPECT_EQ(closed, c.closesAsPaid);
        if (c.closesAsPaid) {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->id(), d->payment()->id());
        }
        EXPECT_EQ(d->message(), c.message ? std::optional<std::string>(c.message) : std::nullopt);
        EXPECT_EQ(timer->running, c.keepsPolling);
    }
}

TEST_F(BnplDialogStateTest, TheLimitWithdrawsTheCheckoutAtTheProvider) {
    auto d = dialog();
    startSession(*d);
    fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"CREATED"})"}});
    fake.script("POST /api/v2/checkout/sess-1/cancel", {{200, "{}"}});
    // The limit is passed only beyond 300 seconds: at 300 the dialog still waits and nothing is
    // cancelled, at 301 the session is withdrawn.
    now += std::chrono::seconds(300);
    timer->tick();  // exactly at the limit: still waiting
    EXPECT_FALSE(d->message().has_value());
    EXPECT_EQ(sent("POST /api/v2/checkout/sess-1/cancel"), 0u);
    now += std::chrono::seconds(1);
    timer->tick();
    EXPECT_EQ(d->message(), std::optional<std::string>("انتهت مهلة الدفع — أُلغيت الجلسة"));
    EXPECT_FALSE(timer->running);
    EXPECT_EQ(sent("POST /api/v2/checkout/sess-1/cancel"), 1u);
    EXPECT_EQ(stored(d->payment()->id()), "cancelled");
    EXPECT_FALSE(d->offersCheckNow());
    // Reaching the limit leaves the dialog open so that the message can be read; it closes,
    // without a payment, when the user cancels.
    EXPECT_FALSE(closed);
    d->cancel();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.has_value());
}

// The buyer's phone can still finish a checkout that the desk has cancelled. The money must then
// be released at the provider, and the payment must not come back to life here.
TEST_F(BnplDialogStateTest, CancelWithdrawsAndALaterApprovalIsVoidedNotTaken) {
    auto d = dialog();
    startSession(*d);
    const auto id = d->payment()->id();
    fake.script("POST /api/v2/checkout/sess-1/cancel", {{200, "{}"}});
    d->cancel();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(sent("POST /api/v2/checkout/sess-1/cancel"), 1u);
    EXPECT_EQ(stored(id), "cancelled");

    // The buyer completes the checkout on his phone afterwards.
    fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
    fake.script("POST /api/v2/payments/pay-1/close", {{200, R"({"id":"pay-1"})"}});
    // The dialog is finished by now, so a fresh service on the same company file does the later
    // status read.
    auto client = std::make_unique<TabbyClient>(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, {{kTabbySecretName, "sk"}}}},
                                                false,
                                                std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin()));
    BnplPaymentService later(&company.db(), std::move(client), company.context());
    // The provider says AUTHORIZED, yet the refresh answers "cancelled" and sends the close
    // request that voids the approval.
    EXPECT_EQ(later.refreshBnplStatus(id), "cancelled");
    EXPECT_EQ(sent("POST /api/v2/payments/pay-1/close"), 1u);
}

TEST_F(BnplDialogStateTest, CancelDuringAPollThatFindsTheApprovalVoidsIt) {
    auto d = dialog();
    startSession(*d);
    fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
    fake.script("POST /api/v2/payments/pay-1/close", {{200, R"({"id":"pay-1"})"}});
    // Set after the session has started, so the start still runs through at once and just the poll
    // stays pending.
    deferred = true;
    d->poll();
    EXPECT_TRUE(d->busy());
    d->poll();  // a second poll while one runs does nothing
    EXPECT_EQ(queued.size(), 1u);
    // With a read under way its outcome is unknown, so the dialog may not close yet. Closing at
    // once would leave an approval at the provider that nobody voids.
    d->cancel();  // waits for the read under way
    EXPECT_FALSE(closed);
    // The read finds AUTHORIZED, but the cancel came first: the payment is closed at the provider
    // and the dialog ends without a result.
    drain();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(sent("GET /api/v2/payments/pay-1"), 1u);
    EXPECT_EQ(sent("POST /api/v2/payments/pay-1/close"), 1u);
    EXPECT_EQ(stored(d->payment()->id()), "closed");
}

TEST_F(BnplDialogStateTest, APollErrorKeepsPollingAndALaterApprovalStillCloses) {
    auto d = dialog();
    startSession(*d);
    // The first poll gets the error and the second the approval, so a single failed read must not
    // end the session.
    fake.script("GET /api/v2/payments/pay-1", {{500, R"({"message":"boom"})"}, {200, R"({"status":"AUTHORIZED"})"}});
    d->poll();
    EXPECT_EQ(d->message(), std::optional<std::string>("تابي (500): boom"));
    EXPECT_FALSE(d->showsWaiting());
    EXPECT_FALSE(d->offersCheckNow());
    EXPECT_TRUE(timer->running);
    timer->tick();
    EXPECT_TRUE(closed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status(), "authorized");
}

// The number is too short and is refused before anything is sent, as the request count of 0 shows.
// The form must be usable again afterwards.
TEST_F(BnplDialogStateTest, AFailedStartShowsTheReasonAndGivesTheFormBack) {
    BnplDialogInputs inputs;
    inputs.buyerName = "سارة";
    inputs.phone = "05512";
    inputs.amount = 230;
    inputs.source = "sale";
    inputs.items = {{"منتج", 1, 230, "A1"}};
    auto d = dialog(inputs);
    EXPECT_EQ(d->title(), "الدفع بالتقسيط — تابي — 230.00 SAR");
    EXPECT_EQ(d->buyerLine(), "العميل: سارة");
    EXPECT_EQ(d->phoneLabel(), "جوال العميل");
    d->start();
    EXPECT_EQ(d->message(), std::optional<std::string>("جوال العميل مطلوب"));
    EXPECT_TRUE(d->offersStart());
    EXPECT_FALSE(d->busy());
    EXPECT_FALSE(timer->running);
    EXPECT_EQ(fake.count(), 0u);
    // Corrected, the same dialog starts.
    d->phone = "0551234567";
    // The dialog is the one that failed before, so this also shows that the old message is cleared
    // by a good start.
    startSession(*d);
    EXPECT_FALSE(d->message().has_value());
    EXPECT_EQ(d->qrData(), std::optional<std::string>("https://checkout.tabby.ai/x"));
}

TEST(BnplDialogBuyer, OnlyNamePhoneAndEmailLeaveUnlessTheSettingAddsMore) {
    BnplDialogInputs customer;
    customer.buyerName = "  ";
    // A name of blanks becomes "Customer" and an email of blanks is left out, so no empty values
    // are sent.
    BnplBuyer b = bnplDialogBuyer(customer, "0551234567", std::string("  "), std::nullopt);
    EXPECT_EQ(b.name, "Customer");
    EXPECT_EQ(b.phone, "0551234567");
    EXPECT_FALSE(b.email.has_value());

    BnplDialogInputs patient;
    patient.patient = BnplPatient{7, "سارة", "Sara", std::string("1990-01-02"), std::string("Jeddah"), std::string("St 1")};
    b = bnplDialogBuyer(patient, "0551234567", std::string(" s@x.sa "), std::string("2025-03-08"));
    // The English name goes ahead of the other one; once it is emptied below, the other one is
    // used.
    EXPECT_EQ(b.name, "Sara");
    EXPECT_EQ(b.email, std::optional<std::string>("s@x.sa"));
    // The date of registration was passed in and the patient's record holds the rest, yet none of
    // it goes into the buyer until sendBuyerDetails is set.
    EXPECT_FALSE(b.birthDate || b.city || b.address || b.registeredSince);

    patient.sendBuyerDetails = true;
    patient.patient->englishName = "";
    b = bnplDialogBuyer(patient, "0551234567", std::nullopt, std::string("2025-03-08"));
    EXPECT_EQ(b.name, "سارة");
    EXPECT_EQ(b.birthDate, std::optional<std::string>("1990-01-02"));
    EXPECT_EQ(b.city, std::optional<std::string>("Jeddah"));
    EXPECT_EQ(b.registeredSince, std::optional<std::string>("2025-03-08"));
}

}  // namespace
}  // namespace tesvar
