/*
 * Runs the two actions as chains that report back through the done callback. A send builds its
 * queue on the calling thread, hands resendEInvoice to a background runner and turns the outcome
 * into a toast before calling done. The answer path loads the stored answer, shows it, corrects
 * the rates and then goes through the same send function. Early failures call done directly,
 * before the action returns.
 */
#include "einvoice/screens/document_einvoice_actions.h"

#include <QPointer>
#include <QWidget>

#include <utility>

#include "accounting/posting/posting_error.h"
#include "core/errors/errors.h"
#include "einvoice/queue/vat_correction.h"
#include "einvoice/screens/queue_answer_dialog.h"
#include "ui/widgets/feedback.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void sendDocumentEInvoice(QWidget* from, const DocumentEInvoiceServices& services, std::int64_t invoiceId,
                          const std::string& docNo, std::function<void()> done) {
    // The queue (with its client) lives as long as the send on the worker.
    std::shared_ptr<ZatcaQueue> queue;
    try {
        queue = services.queue ? services.queue() : nullptr;
    } catch (const std::exception& e) {
        showToast(from, e.what(), true);
        if (done) done();
        return;
    }
    // Without a queue nothing is sent and no toast appears, but done still runs so that the
    // caller's chain ends.
    if (!queue) {
        if (done) done();
        return;
    }
    // The send can outlast this call, so its job holds copies of the queue pointer and the rights
    // check, not the services reference.
    RightCheck may = services.may;
    runInBackground<ZatcaSubmitResult>(
        from, [queue, may, invoiceId] { return queue->resendEInvoice(invoiceId, may); },
        [from = QPointer<QWidget>(from), docNo, done = std::move(done)](ActionOutcome<ZatcaSubmitResult> outcome) {
            if (outcome.value) {
                const auto [text, error] = documentSendMessage(*outcome.value, docNo);
                showToast(from, text, error);
            } else if (outcome.failure) {
                showToast(from, outcome.failure->text, true);
            }
            if (done) done();
        });
}

void showDocumentEInvoiceAnswer(QWidget* from, const DocumentEInvoiceServices& services, std::int64_t invoiceId,
                                const std::string& docNo, std::function<void(bool changed)> done) {
    // Holds done by reference, so it serves only the exits inside this call. The send at the end
    // moves done into its own callback, after which finish must not be used.
    auto finish = [&done](bool changed) {
        if (done) done(changed);
    };
    if (!services.gateway) {
        showToast(from, "لا يوجد اتصال بقاعدة البيانات", true);
        finish(false);
        return;
    }
    EInvoiceAnswer answer;
    try {
        answer = loadEInvoiceAnswer(*services.gateway, invoiceId, services.may && services.may("inv.sale.edit"));
    } catch (const std::exception& e) {
        showToast(from, e.what(), true);
        finish(false);
        return;
    }
    // The dialog is shown first; the correction needs both its true result and an answer that
    // offers one.
    if (!showEInvoiceAnswer(from, answer) || !answer.offerCorrection) {
        finish(false);
        return;
    }
    int corrected = 0;
    try {
        // A missing correctRates is thrown as a ValidationError so that it takes the same exit as
        // a refused correction: red toast, done(false), no send.
        if (!services.correctRates) throw ValidationError(kOnlyRejectedCorrected);
        corrected = services.correctRates(invoiceId);
    } catch (const PostingError& e) {
        showToast(from, e.message(), true);
        finish(false);
        return;
    } catch (const ValidationError& e) {
        showToast(from, e.message(), true);
        finish(false);
        return;
    } catch (const std::exception& e) {
        showToast(from, e.what(), true);
        finish(false);
        return;
    }
    showToast(from, correctionToast(corrected, docNo), false);
    // done gets true whatever the send's outcome, because the correction has already been carried
    // out by then.
    sendDocumentEInvoice(from, services, invoiceId, docNo, [done = std::move(done)] {
        if (done) done(true);
    });
}

}  // namespace tesvar
