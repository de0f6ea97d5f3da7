// The sales editor's save with a provider as payment method, on a real company file with Tabby behind a
// fake server on 127.0.0.1: the booking to the provider's customer, the capture after the commit, and the
// faults the step must not make (a second checkout after a failed save, a demo approval on a real invoice,
// a VAT-registered buyer's invoice issued in the provider's name).
#include <gtest/gtest.h>

#include "core/net/http_client.h"
#include "database/gateway/data_gateway.h"
#include "trade/bnpl/bnpl_demo.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/tests/fake_provider.h"
#include "trade/editor/bnpl_save_step.h"
#include "trade/editor/tests/editor_fixture.h"

namespace tesvar::testing {
namespace {

// The session and the payment have separate ids; the status, capture and close routes in these
// tests are addressed by the payment's, pay-1.
const char* kCreated =
    R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},)"
    R"("configuration":{"available_products":{"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})";

// Joins a company file, a scripted provider and the editor's save step. A test adjusts the data or
// the scripts, calls sale() for an editor with one line ready to save, and then checks the stored
// rows, the toasts, and what was sent.
struct BnplBook {
    BnplBook() {
        // The checkout route has two replies in this order: a bare status, then the session that
        // carries the payment id and the web address.
        fake.script("POST /api/v2/checkout", {{200, R"({"status":"created"})"}, {200, kCreated}});
        fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
        fake.script("POST /api/v2/payments/pay-1/captures", {{200, "{}"}});
        // The provider's customer cannot be booked without account 121; the test that deletes it
        // expects the save to be refused.
        book.db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('121', 'الزبائن', 1, 'asset')");
        item = book.item("A", "111", 100);
        book.receive(item, 10, 50);
    }
    std::unique_ptr<BnplClient> client(const std::string& key) {
        if (key != "tabby") return nullptr;
        // The flag is read on each call, so a test may set it after building the fixture, as long
        // as it does so before saving. The demo client uses the simulator with no delay and never
        // reaches the fake server.
        if (demo)
            return std::make_unique<TabbyClient>(TabbyConfig{{{{"bnpl.demo", "1"}}, {}}}, true,
                                                 std::make_shared<BnplDemoSimulator>(std::chrono::milliseconds(0)));
        auto transport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
        return std::make_unique<TabbyClient>(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, {{kTabbySecretName, "sk"}}}},
                                             false, transport);
    }
    // Stands for the payment dialog: the checkout, then the buyer's approval read from the provider.
    std::optional<std::int64_t> pay(const BnplPaymentRequest& r) {
        // Recorded before anything else, so the size of requests tells how often the save got as
        // far as asking for payment; the refusal tests rely on it being empty.
        requests.push_back(r);
        BnplPaymentService service(&book.db(), client(r.provider), book.context().ledger);
        const auto p = service.createBnplSession({r.buyerName, r.phone, r.email}, r.items, "qr", std::nullopt, r.source,
                                                 r.amount, std::nullopt, std::nullopt);
        // Creating the session is not an approval. This reads the payment's status from the
        // scripted GET route, AUTHORIZED by default, and stores it before the save goes on.
        service.refreshBnplStatus(p.id());
        return p.id();
    }
    // The editor keeps a plain pointer to the step, so the fixture must outlive it. A second call
    // replaces the step and would leave an earlier editor pointing at a destroyed one.
    std::unique_ptr<DocumentEditor> sale() {
        step = std::make_unique<BnplEditorStep>(
            &book.db(), book.context().ledger, [this](const std::string& k) { return client(k); },
            [this](const BnplPaymentRequest& r) { return pay(r); });
        auto e = book.editor(EditorOpening{"sale"}, EditorSession{.bnpl = step.get()});
        EXPECT_TRUE(e->addScannedCode("111"));
        e->mutableDocument().partner_id = book.customer();
        e->mutableDocument().payment_method = "tabby";
        return e;
    }
    // Counts requests whose method and path match exactly, written as in the scripts, for example
    // "POST /api/v2/checkout".
    std::size_t sent(const std::string& route) {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method + " " + r.path == route) ++n;
        return n;
    }

    FakeProvider fake;
    EditorBook book;
    std::int64_t item = 0;
    bool demo = false;
    std::vector<BnplPaymentRequest> requests;
    // Declared last so that it is destroyed first, while the database it points to in book still
    // exists.
    std::unique_ptr<BnplEditorStep> step;
};

TEST(BnplEditorSave, ApprovedSaleIsBookedToTheProviderAndCaptured) {
    BnplBook b;
    b.book.db().execute("UPDATE partners SET mobile = '0551234567', email = 'c@x.sa' WHERE id = ?", {b.book.customer()});
    auto e = b.sale();
    const auto id = e->saveDocumentFromEditor();
    ASSERT_TRUE(id) << b.book.host.lastToast();
    ASSERT_EQ(b.requests.size(), 1u);
    EXPECT_EQ(b.requests[0].phone, "0551234567");
    EXPECT_EQ(b.requests[0].email, std::optional<std::string>("c@x.sa"));
    // The provider is asked for the total with tax: the item priced at 100 is requested as 115.
    EXPECT_DOUBLE_EQ(b.requests[0].amount, 115);
    const auto invoice = b.book.rows("SELECT partner_id, payment_method, paid_amount, notes, buyer_name FROM invoices WHERE id = ?", {*id});
    const auto provider = bnplProviderPartnerId(b.book.db(), "tabby");
    // The provider now owes the sale, so the invoice carries its partner, the method credit and
    // nothing paid. The real buyer survives in buyer_name, and the payment id is kept in the
    // notes.
    EXPECT_EQ(toIntOrZero(invoice[0]["partner_id"]), provider);
    EXPECT_EQ(invoice[0].text("payment_method"), "credit");
    EXPECT_DOUBLE_EQ(toDoubleOrZero(invoice[0]["paid_amount"]), 0);
    EXPECT_NE(invoice[0].text("notes").find("تابي pay-1"), std::string::npos);
    EXPECT_FALSE(invoice[0].text("buyer_name").empty());
    const auto payment = b.book.rows("SELECT invoice_id, status FROM bnpl_payments");
    EXPECT_EQ(toIntOrZero(payment[0]["invoice_id"]), *id);
    EXPECT_EQ(payment[0].text("status"), "captured");
    EXPECT_EQ(b.sent("POST /api/v2/payments/pay-1/captures"), 1u);
}

TEST(BnplEditorSave, APaymentTheProviderCapturedAtOnceIsBookedWithoutASecondCapture) {
    BnplBook b;
    b.book.db().execute("UPDATE partners SET mobile = '0551234567' WHERE id = ?", {b.book.customer()});
    // Scripts the status route anew, replacing the fixture's AUTHORIZED reply: the provider
    // reports the payment closed with the full 115.00 already captured.
    b.fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"CLOSED","captures":[{"amount":"115.00"}]})"}});
    auto e = b.sale();
    const auto id = e->saveDocumentFromEditor();
    ASSERT_TRUE(id) << b.book.host.lastToast();
    const auto payment = b.book.rows("SELECT invoice_id, status FROM bnpl_payments");
    EXPECT_EQ(toIntOrZero(payment[0]["invoice_id"]), *id);
    // Stored as captured although the provider's word is CLOSED; an approval that is voided is
    // stored as closed instead.
    EXPECT_EQ(payment[0].text("status"), "captured");
    EXPECT_EQ(b.sent("POST /api/v2/payments/pay-1/captures"), 0u);
}

TEST(BnplEditorSave, AFailedSaveKeepsTheApprovalAndTheNextSaveUsesIt) {
    BnplBook b;
    b.book.db().execute("UPDATE partners SET mobile = '0551234567' WHERE id = ?", {b.book.customer()});
    auto e = b.sale();
    // The sale cannot be written (a locked period at the database's end): the approval waits.
    b.book.db().execute("CREATE TRIGGER refuse BEFORE INSERT ON invoices BEGIN SELECT RAISE(ABORT, 'locked'); END");
    // The trigger aborts the invoice insert, which comes after the payment step, so the save fails
    // with an approval already in hand.
    EXPECT_FALSE(e->saveDocumentFromEditor());
    // The failed save must put back the buyer and the method it had swapped for the provider's, or
    // the retry would start from a changed document.
    EXPECT_EQ(e->document().payment_method, "tabby");
    EXPECT_EQ(e->document().partner_id, b.book.customer());
    bool told = false;
    // Searches every toast, since the notice about the waiting approval need not be the last one
    // shown.
    for (const auto& t : b.book.host.toasts) told |= t.text.find("تنتظر فاتورة") != std::string::npos;
    EXPECT_TRUE(told);
    ASSERT_TRUE(b.step->pendingPayment());
    b.book.db().execute("DROP TRIGGER refuse");
    const auto id = e->saveDocumentFromEditor();
    ASSERT_TRUE(id) << b.book.host.lastToast();
    EXPECT_EQ(b.requests.size(), 1u);  // no second checkout
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM bnpl_payments"), 1);
    // The single payment row is the one approved before the failure, now linked to the invoice of
    // the second save and captured.
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM bnpl_payments WHERE invoice_id = ? AND status = 'captured'", {*id}), 1);
}

TEST(BnplEditorSave, AbandonedApprovalIsVoided) {
    BnplBook b;
    b.book.db().execute("UPDATE partners SET mobile = '0551234567' WHERE id = ?", {b.book.customer()});
    // The close route is scripted only here, because voiding an approval is the one path in these
    // tests that calls it.
    b.fake.script("POST /api/v2/payments/pay-1/close", {{200, "{}"}});
    auto e = b.sale();
    b.book.db().execute("CREATE TRIGGER refuse BEFORE INSERT ON invoices BEGIN SELECT RAISE(ABORT, 'locked'); END");
    EXPECT_FALSE(e->saveDocumentFromEditor());
    // Giving up the sale must both clear the pending payment in the step and close it at the
    // provider, which the request count and the stored status confirm.
    b.step->abandonPendingPayment(b.book.host);
    EXPECT_FALSE(b.step->pendingPayment());
    EXPECT_EQ(b.sent("POST /api/v2/payments/pay-1/close"), 1u);
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM bnpl_payments WHERE status = 'closed'"), 1);
}

// Each block has its own fixture, so toasts and requests of one refusal cannot satisfy the checks
// of the next.
TEST(BnplEditorSave, RefusalsLeaveNothingWrittenAndNoDialog) {
    {
        BnplBook b;
        b.demo = true;
        auto e = b.sale();
        EXPECT_FALSE(e->saveDocumentFromEditor());
        EXPECT_EQ(b.book.host.lastToast(), kBnplDemoNotForInvoices);
        EXPECT_TRUE(b.requests.empty());
    }
    {
        BnplBook b;
        b.book.db().execute("UPDATE partners SET is_taxable = 1, mobile = '0551234567' WHERE id = ?", {b.book.customer()});
        auto e = b.sale();
        EXPECT_FALSE(e->saveDocumentFromEditor());
        EXPECT_EQ(b.book.host.lastToast(), kBnplTaxCustomer);
        EXPECT_TRUE(b.requests.empty());
    }
    {
        BnplBook b;
        b.book.db().execute("INSERT INTO bnpl_excluded (kind, ref_id) VALUES ('item', ?)", {b.item});
        auto e = b.sale();
        EXPECT_FALSE(e->saveDocumentFromEditor());
        // rfind with position 0 tests for a prefix only, because the excluded item's name follows
        // it in the message.
        EXPECT_EQ(b.book.host.lastToast().rfind("لا تُدفع بـتابي: ", 0), 0u) << b.book.host.lastToast();
        EXPECT_TRUE(b.requests.empty());
        EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM invoices WHERE kind = 'sale'"), 0);
    }
}

TEST(BnplEditorSave, NoApprovalIsTakenForASaleThatCannotBeBooked) {
    BnplBook b;
    // Removes the account the fixture added, to show that the booking's needs are checked before
    // the buyer is asked to pay.
    b.book.db().execute("DELETE FROM accounts WHERE code = '121'");
    auto e = b.sale();
    EXPECT_FALSE(e->saveDocumentFromEditor());
    EXPECT_EQ(b.book.host.lastToast(), kBnplNoProviderAccount);
    EXPECT_TRUE(b.requests.empty());
    // The refusal also must not leave behind a newly created customer for the provider.
    EXPECT_EQ(b.book.count("SELECT COUNT(*) FROM partners WHERE code = 'TABBY'"), 0);
}

TEST(BnplExclusionNote, FiveNamesAtMost) {
    // Six names show the first five followed by an ellipsis; exactly five, below, show all of them
    // without one.
    EXPECT_EQ(bnplExclusionNote("تابي", {"أ", "ب", "ج", "د", "ه", "و"}),
              "لا تُدفع بـتابي: أ، ب، ج، د، ه … — مستثناة من التقسيط في الإعدادات");
    EXPECT_EQ(bnplExclusionNote("تابي", {"أ", "ب", "ج", "د", "ه"}),
              "لا تُدفع بـتابي: أ، ب، ج، د، ه — مستثناة من التقسيط في الإعدادات");
}

}  // namespace
}  // namespace tesvar::testing
