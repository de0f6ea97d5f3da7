// The steps after a sale's commit on the editor's screen, over a real company file with Tabby behind a fake
// server on 127.0.0.1: the provider's capture and the e-invoice hand-over run on workers, so while both are
// held the UI thread answers and the screen already shows the saved sale and the next empty one; once they
// are let go the payment is captured and the sale handed over, and a hand-over that fails is told as what it
// is, with the sale saved.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <mutex>
#include <thread>

#include "core/errors/errors.h"
#include "core/net/http_client.h"
#include "database/testing/test_gate.h"
#include "trade/bnpl/bnpl_payment_service.h"
#include "trade/bnpl/bnpl_providers.h"
#include "trade/bnpl/tests/fake_provider.h"
#include "trade/documents/einvoice_handover.h"
#include "trade/editor/bnpl_save_step.h"
#include "trade/editor/screens/document_editor_screen.h"
#include "trade/editor/tests/editor_fixture.h"
#include "ui/testing/background_work.h"
#include "ui/testing/ui_thread_probe.h"
#include "ui/widgets/feedback.h"

namespace tesvar::testing {
namespace {

const char* kAfterCommitCreated =
    R"({"id":"sess-1","status":"created","payment":{"id":"pay-1"},)"
    R"("configuration":{"available_products":{"installments":[{"web_url":"https://checkout.tabby.ai/x"}]}}})";

// The company's queue as the editor sees it: it stops at the gate, notes the thread, and may refuse.
class GatedEInvoiceQueue : public EInvoiceQueue {
public:
    explicit GatedEInvoiceQueue(TestGate& gate) : gate_(gate) {}
    void queueZatcaSubmission(std::int64_t invoiceId) override {
        gate_.pass();
        std::lock_guard lock(mutex_);
        handed_.push_back(invoiceId);
        if (refuse) throw DbException("تعذّر توليد الفاتورة");
    }
    std::vector<std::int64_t> handed() const {
        std::lock_guard lock(mutex_);
        return handed_;
    }
    bool refuse = false;

private:
    TestGate& gate_;
    mutable std::mutex mutex_;
    std::vector<std::int64_t> handed_;
};

struct AfterCommitSale {
    AfterCommitSale() {
        fake.script("POST /api/v2/checkout", {{200, kAfterCommitCreated}});
        fake.script("GET /api/v2/payments/pay-1", {{200, R"({"status":"AUTHORIZED"})"}});
        fake.script("POST /api/v2/payments/pay-1/captures", {{200, "{}"}});
        book.db().execute("INSERT INTO accounts (code, name, level, category) VALUES ('121', 'الزبائن', 1, 'asset')");
        book.db().execute("UPDATE partners SET mobile = '0551234567' WHERE id = ?", {book.customer()});
        item = book.item("A", "111", 100);
        book.receive(item, 10, 50);
        step = std::make_unique<BnplEditorStep>(
            &book.db(), book.context().ledger, [this](const std::string& k) { return client(k); },
            [this](const BnplPaymentRequest& r) {
                // Stands for the payment dialog: the checkout, then the buyer's approval read from the provider.
                BnplPaymentService service(&book.db(), client(r.provider), book.context().ledger);
                const auto p = service.createBnplSession({r.buyerName, r.phone, r.email}, r.items, "qr", std::nullopt,
                                                         r.source, r.amount, std::nullopt, std::nullopt);
                service.refreshBnplStatus(p.id());
                return std::optional<std::int64_t>(p.id());
            });
        queue = std::make_shared<GatedEInvoiceQueue>(queueGate);
    }
    std::unique_ptr<BnplClient> client(const std::string& key) {
        if (key != "tabby") return nullptr;
        auto transport = std::make_shared<BnplHttpTransport>(std::make_shared<CurlHttpClient>(), fake.origin());
        return std::make_unique<TabbyClient>(TabbyConfig{{{{"tabby.merchant_code", "M1"}}, {{kTabbySecretName, "sk"}}}},
                                             false, transport);
    }
    std::unique_ptr<DocumentEditorScreen> screen() {
        auto s = std::make_unique<DocumentEditorScreen>(&book.db(), book.context(),
                                                        EditorSession{.einvoiceQueue = queue, .bnpl = step.get()},
                                                        EditorOpening{"sale"}, QColor(0x1E, 0x6F, 0xB8));
        s->resize(1280, 720);
        s->show();
        QApplication::processEvents();
        EXPECT_TRUE(s->state().addScannedCode("111"));
        s->state().mutableDocument().partner_id = book.customer();
        s->state().mutableDocument().payment_method = "tabby";
        return s;
    }
    std::size_t captures() {
        std::size_t n = 0;
        for (const auto& r : fake.requests())
            if (r.method == "POST" && r.path == "/api/v2/payments/pay-1/captures") ++n;
        return n;
    }
    std::string status() { return book.rows("SELECT status FROM bnpl_payments").front().text("status"); }
    std::vector<std::string> shownToasts(QWidget* screen) {
        std::vector<std::string> out;
        MessageArea* area = MessageArea::of(screen);
        for (std::size_t i = 0; area->current() && i < 8; ++i) {
            out.push_back(area->current()->text);
            area->advance();
        }
        return out;
    }

    FakeProvider fake;
    EditorBook book;
    std::int64_t item = 0;
    std::unique_ptr<BnplEditorStep> step;
    TestGate queueGate;
    std::shared_ptr<GatedEInvoiceQueue> queue;
};

TEST(EditorAfterCommit, TheCaptureAndTheHandOverRunOnWorkersAfterTheSaleIsShownSaved) {
    AfterCommitSale sale;
    sale.fake.hold("POST /api/v2/payments/pay-1/captures");
    auto screen = sale.screen();
    const auto id = screen->save();
    ASSERT_TRUE(id);
    // Both steps are on their way and held; the UI thread answers and the screen is at the next sale.
    ASSERT_TRUE(sale.queueGate.waitReached());
    ASSERT_TRUE(QTest::qWaitFor([&] { return sale.captures() == 1; }, 120000));
    EXPECT_TRUE(uiThreadAnswers());
    EXPECT_FALSE(sale.queueGate.passedOnTestThread());
    EXPECT_EQ(screen->shownLineCount(), 0);
    EXPECT_EQ(sale.book.count("SELECT COUNT(*) FROM invoices WHERE id = ?", {*id}), 1);
    EXPECT_EQ(sale.status(), "authorized");
    EXPECT_TRUE(sale.queue->handed().empty());
    sale.fake.release();
    sale.queueGate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sale.status() == "captured" && !sale.queue->handed().empty(); }, 120000));
    EXPECT_EQ(sale.queue->handed(), std::vector<std::int64_t>{*id});
    EXPECT_EQ(sale.book.count("SELECT COUNT(*) FROM bnpl_payments WHERE invoice_id = ?", {*id}), 1);
    for (const std::string& t : sale.shownToasts(screen.get())) EXPECT_EQ(t.find("وتعذّر"), std::string::npos) << t;
    finishBackgroundWork();
}

TEST(EditorAfterCommit, AHandOverThatFailsIsToldAndTheSaleStaysSaved) {
    AfterCommitSale sale;
    sale.queue->refuse = true;
    sale.queueGate.open();
    auto screen = sale.screen();
    const auto id = screen->save();
    ASSERT_TRUE(id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sale.status() == "captured" && !sale.queue->handed().empty(); }, 120000));
    bool told = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const std::string& t : sale.shownToasts(screen.get()))
            told |= t == "حُفظ المستند، وتعذّر تسليمه للفوترة الإلكترونية الآن: DbException: تعذّر توليد الفاتورة";
        return told;
    }, 120000));
    EXPECT_EQ(sale.book.count("SELECT COUNT(*) FROM invoices WHERE id = ?", {*id}), 1);
    // The toast is told before the job that told it has handed its outcome back.
    finishBackgroundWork();
}

}  // namespace
}  // namespace tesvar::testing
