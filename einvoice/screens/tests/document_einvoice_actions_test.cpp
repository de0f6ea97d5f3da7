// The documents list's e-invoice actions against the fake gateway on 127.0.0.1: the send's message and its
// right, and the answer dialog's correction followed by a new send.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include "accounting/posting/posting_error.h"
#include "einvoice/queue/tests/queue_fixture.h"
#include "einvoice/queue/vat_correction.h"
#include "einvoice/screens/document_einvoice_actions.h"
#include "einvoice/screens/queue_answer_dialog.h"
#include "ui/testing/qt_application.h"
#include "ui/tests/ui_screens_test_util.h"
#include "ui/widgets/feedback.h"

namespace tesvar {
namespace {

using namespace testing;

// Gives each test a linked company, a shown window to receive the toasts and a counter of the
// corrections asked for.
struct DocumentEInvoiceActionsTest : ::testing::Test, LinkedCompany {
    DocumentEInvoiceActionsTest() {
        qtApplication();
        screen.resize(600, 400);
        screen.show();
    }
    // This body runs before the members and the base are destroyed, so background work finishes
    // while the screen and the company still exist.
    ~DocumentEInvoiceActionsTest() override { settleBackground(); }

    // Builds the services the actions work through, with the two rights chosen by the test. Any
    // other right asked for is refused.
    DocumentEInvoiceServices services(bool maySend, bool mayEdit = true) {
        DocumentEInvoiceServices s;
        s.gateway = file.db();
        s.queue = [this] { return std::make_shared<ZatcaQueue>(file.db(), settings, options()); };
        s.may = [maySend, mayEdit](std::string_view key) {
            return key == "zatca.send" ? maySend : key == "inv.sale.edit" ? mayEdit : false;
        };
        // Stands in for the real correction: it counts the call and reports 2, the number the
        // correction toast is then expected to carry. The invoice's lines are left untouched.
        s.correctRates = [this](std::int64_t) {
            ++corrections;
            return 2;
        };
        return s;
    }
    // The toasts of the screen's window, first to last.
    std::vector<std::pair<std::string, bool>> toasts() {
        std::vector<std::pair<std::string, bool>> out;
        MessageArea* area = MessageArea::of(&screen);
        // Reading empties the area, since each toast is passed with advance(). A second call
        // therefore returns just what came since the first, which lets each case below compare
        // with its own toasts alone.
        while (const ToastMessage* t = area->current()) {
            out.emplace_back(t->text, t->error);
            area->advance();
        }
        return out;
    }
    std::string docNo(std::int64_t id) { return queryScalar(*file.db(), "SELECT doc_no FROM invoices WHERE id = ?", {id})->toText(); }

    QWidget screen;
    int corrections = 0;
};

TEST_F(DocumentEInvoiceActionsTest, TheSendTellsItsOutcomeAndNeedsTheRight) {
    const auto sale = file.addSale();
    struct Case {
        const char* name;
        bool maySend;
        std::string toast;
        bool error;
        std::size_t requests;
    };
    // The order matters: both cases use the same sale and the same gateway, and the request count
    // is cumulative. The refused attempt must leave it at 0 for the accepted one to bring it to 1.
    const std::vector<Case> cases{
        {"without zatca.send nothing goes", false, kNoSendRight, true, 0},
        {"sent and accepted", true, "أُرسلت الفاتورة " + docNo(sale) + " إلى الهيئة", false, 1},
    };
    for (const auto& c : cases) {
        bool done = false;
        sendDocumentEInvoice(&screen, services(c.maySend), sale, docNo(sale), [&] { done = true; });
        // The send may finish in the background, so the test waits for its callback before it
        // looks at the toasts and requests.
        ASSERT_TRUE(waitUntil([&] { return done; })) << c.name;
        EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, bool>>{{c.toast, c.error}})) << c.name;
        EXPECT_EQ(gateway.requests().size(), c.requests) << c.name;
    }
    EXPECT_EQ(queryScalar(*file.db(), "SELECT status FROM zatca_docs WHERE invoice_id = ?", {sale})->toText(), "accepted");
}

// Answers the answer dialog when the event loop turns to it: with the correction, or by closing it.
void answerDialog(bool correct) {
    // Must be called before the dialog opens. The timer is queued first and fires inside the
    // dialog's own event loop, where the dialog is the active modal widget; the click then ends
    // the blocking call in the test.
    QTimer::singleShot(0, [correct] {
        auto* dialog = qobject_cast<EInvoiceAnswerDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (correct) {
            if (const char* dir = std::getenv("TESVAR_SHOT_DIR"))
                dialog->grab().save(QString::fromUtf8(dir) + "/doclist2-answer-dialog-ar.png");
            ASSERT_NE(dialog->correctButton(), nullptr);
            dialog->correctButton()->click();
        } else {
            dialog->closeButton()->click();
        }
    });
}

// Runs the same refused invoice through the dialog twice, first closing it and then choosing the
// correction, to show that the correction and the send hang on that choice.
TEST_F(DocumentEInvoiceActionsTest, TheCorrectionOfARefusedRateIsFollowedByANewSend) {
    const auto sale = file.addSale();
    ZatcaQueue(file.db(), settings, options()).prepareZatcaDocument(sale);
    // The refusal is written straight into the table instead of being fetched from the gateway, so
    // the request count still starts at 0.
    file.db()->execute("UPDATE zatca_docs SET status = 'rejected', response_code = '400', "
                       "response_body = '{\"validationResults\":{\"errorMessages\":[{\"code\":\"BR-KSA-F-03\","
                       "\"message\":\"VAT rate\"}]}}' WHERE invoice_id = ?",
                       {sale});
    file.db()->execute("UPDATE invoice_lines SET tax_rate = 12 WHERE invoice_id = ?", {sale});

    // Closed without choosing: nothing corrected, nothing sent.
    std::optional<bool> changed;
    answerDialog(false);
    showDocumentEInvoiceAnswer(&screen, services(true), sale, docNo(sale), [&](bool c) { changed = c; });
    // Checked without waiting: after a plain close the callback has already run when the call
    // returns. After a correction a send follows, so the second half waits.
    ASSERT_TRUE(changed.has_value());
    EXPECT_FALSE(*changed);
    EXPECT_EQ(corrections, 0);
    EXPECT_TRUE(gateway.requests().empty());

    // Emptied so that the wait below cannot be satisfied by the false left from the first half.
    changed.reset();
    answerDialog(true);
    showDocumentEInvoiceAnswer(&screen, services(true), sale, docNo(sale), [&](bool c) { changed = c; });
    ASSERT_TRUE(waitUntil([&] { return changed.has_value(); }));
    EXPECT_TRUE(*changed);
    EXPECT_EQ(corrections, 1);
    // The order is part of the check: first the correction with the stub's 2, then the send's own
    // message.
    EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, bool>>{
                            {correctionToast(2, docNo(sale)), false},
                            {"أُرسلت الفاتورة " + docNo(sale) + " إلى الهيئة", false}}));
    EXPECT_EQ(gateway.requests().size(), 1u);
}

// A correction that throws must end the action: its message becomes an error toast, the callback
// reports no change and no request reaches the gateway.
TEST_F(DocumentEInvoiceActionsTest, ARefusedCorrectionIsToldInRedAndSendsNothing) {
    const auto sale = file.addSale();
    ZatcaQueue(file.db(), settings, options()).prepareZatcaDocument(sale);
    file.db()->execute("UPDATE zatca_docs SET status = 'rejected' WHERE invoice_id = ?", {sale});
    file.db()->execute("UPDATE invoice_lines SET tax_rate = 12 WHERE invoice_id = ?", {sale});
    auto s = services(true);
    // Replaces the counting stub with one that fails, as a locked period would. The toast is
    // expected to carry this text unchanged.
    s.correctRates = [](std::int64_t) -> int { throw PostingError("الفترة مقفلة"); };
    std::optional<bool> changed;
    answerDialog(true);
    showDocumentEInvoiceAnswer(&screen, s, sale, docNo(sale), [&](bool c) { changed = c; });
    ASSERT_TRUE(changed.has_value());
    EXPECT_FALSE(*changed);
    EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, bool>>{{"الفترة مقفلة", true}}));
    EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace tesvar
