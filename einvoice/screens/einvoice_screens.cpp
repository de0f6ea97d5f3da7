/*
 * Connects e-invoicing to the rest of the application by filling the function slots of the
 * printing and trade screens and registering the queue screen. The closures reach the gateway and
 * settings through the session, and most build a fresh queue when called, so changed settings take
 * effect at the next action. They hold the session by reference, so it must outlive the links, the
 * registry entry and the screens made here. Rights checks instead hold the signed-in user by
 * shared pointer, fixed at the moment the check is made.
 */
#include "einvoice/screens/einvoice_screens.h"

#include <QObject>

#include "access/auth/session_view.h"
#include "access/permissions/permission_check.h"
#include "access/settings/settings_store.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "einvoice/generation/zatca_response.h"
#include "einvoice/queue/vat_correction.h"
#include "einvoice/queue/zatca_queue.h"
#include "einvoice/screens/document_einvoice_actions.h"
#include "einvoice/screens/link_screen.h"
#include "einvoice/screens/queue_screen.h"
#include "inventory/catalogue/inventory_session.h"
#include "printing/screens/document_print_dialog.h"
#include "printing/screens/printing_screens.h"
#include "trade/doclist/screens/documents_list_screen.h"
#include "trade/screens/trade_screens.h"
#include "ui/shell/screen_registry.h"
#include "ui/widgets/feedback.h"

namespace tesvar {

namespace {
// The constructor takes the settings by value, so a queue keeps the values of this moment; a later
// change reaches only queues built after it. The snapshot is dereferenced unchecked and must not
// be null.
std::shared_ptr<ZatcaQueue> companyZatcaQueue(SessionView& session) {
    return std::make_shared<ZatcaQueue>(session.settingsStore().gateway(), *session.settingsStore().snapshot());
}

// The documents list's e-invoice column: a queue on the settings of the moment, the signed-in user's rights
// (zatca.send, inv.sale.edit) tested again by the services themselves.
void addDocumentEInvoiceActions(SessionView& session, DocumentsListHooks& hooks) {
    DocumentEInvoiceServices einvoice;
    einvoice.gateway = session.settingsStore().gateway();
    einvoice.queue = [&session] { return companyZatcaQueue(session); };
    // Taken once, when the actions are added, and kept alive by the check below; the gateway used
    // for a correction is fetched anew on each call.
    const std::shared_ptr<const SignedInUser> user = session.user();
    einvoice.may = [user](std::string_view key) { return hasPermission(user.get(), key); };
    einvoice.correctRates = [&session](std::int64_t invoiceId) {
        const auto gateway = session.settingsStore().gateway();
        // Thrown before the gateway is dereferenced; the answer action that calls this turns
        // exceptions into a toast and done(false).
        if (!gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
        return correctDocumentVatRates(*gateway, inventoryContextFor(session), invoiceId, signedInUserId(session));
    };
    // Each hook owns a copy of the services, since the local einvoice is gone once this function
    // returns. The id and number are read from the row during the call, so the row need not
    // outlive the send.
    hooks.resendEInvoice = [einvoice](QWidget* from, const Row& row, std::function<void()> done) {
        sendDocumentEInvoice(from, einvoice, row.integer("id"), row.text("doc_no"), std::move(done));
    };
    hooks.showEInvoiceAnswer = [einvoice](QWidget* from, const Row& row, std::function<void(bool)> done) {
        showDocumentEInvoiceAnswer(from, einvoice, row.integer("id"), row.text("doc_no"), std::move(done));
    };
}

void lendEInvoicingToLowerScreens(SessionView& session) {
    printingScreenLinks().clearedQr = [](std::string_view xml) { return clearedQrText(xml); };
    TradeScreenLinks& trade = tradeScreenLinks();
    trade.printDocument = [&session](QWidget* from, std::int64_t documentId) {
        openDocumentPrint(session, from, documentId);
    };
    trade.einvoiceQueue = [&session]() -> std::shared_ptr<EInvoiceQueue> { return companyZatcaQueue(session); };
    trade.addEInvoiceActions = [&session](DocumentsListHooks& hooks) { addDocumentEInvoiceActions(session, hooks); };
}
}  // namespace

void openDocumentPrint(SessionView& session, QWidget* screen, std::int64_t documentId) {
    try {
        DocumentPrintOpening opening = documentPrintOpeningFor(session);
        auto queue = companyZatcaQueue(session);
        // The context gets only a raw pointer, so something else must keep the queue alive while
        // the dialog is open.
        opening.context.einvoiceQueue = queue.get();
        // The empty slot exists for its capture: the connection shares ownership of the queue
        // until the dialog is destroyed. Without it the last owner would go at the end of this
        // block, leaving the dialog with a dangling pointer. When no dialog opens, the queue is
        // released here.
        if (auto* dialog = openDocumentPrintDialog(screen, documentId, opening))
            QObject::connect(dialog, &QObject::destroyed, [queue] {});
    } catch (const std::exception& e) {
        showToast(screen, e.what(), true);
    }
}

QWidget* newEinvoicingLinkScreen(SessionView& session) {
    LinkScreenContext context;
    context.gateway = session.settingsStore().gateway();
    // A plain pointer to the session's store, not a copy, so the store must outlive the screen.
    context.settings = &session.settingsStore();
    const std::shared_ptr<const SignedInUser> user = session.user();
    context.serviceOptions.hasPermission = [user](std::string_view key) { return hasPermission(user.get(), key); };
    // The link screen's send buttons work through the queue, on the settings of the moment they are pressed.
    auto queueNow = [&session] {
        return ZatcaQueue(session.settingsStore().gateway(), *session.settingsStore().snapshot());
    };
    // The temporary queue lives until the end of the full expression, which is long enough because
    // the count is returned by the call itself.
    context.queue.countWaiting = [queueNow] { return static_cast<int>(queueNow().countWaitingZatcaDocuments()); };
    context.queue.sendWaiting = [queueNow](bool includeRejected, const std::optional<std::string>& from,
                                           const std::optional<std::string>& to) {
        const BulkSendResult r = queueNow().sendWaitingZatcaDocuments(includeRejected, from, to);
        // The fields are matched by position, and their order differs from BulkSendResult, so a
        // new or moved field must be checked here. Three sent and one refused with no network stop
        // give no message, 3, 1, the regenerated count, false. The prepared count is not passed
        // on.
        return EInvoiceSendSummary{r.message, r.sent, r.failed, r.regenerated, r.stoppedByNetwork};
    };
    context.queue.repairRejections = [queueNow] { queueNow().repairDuplicateZatcaRejections(); };
    // Created without a parent, so the caller has to take ownership.
    return new EInvoicingLinkScreen(std::move(context));
}

void registerEinvoiceScreens(ScreenRegistry& registry, SessionView& session) {
    lendEInvoicingToLowerScreens(session);
    // The queue screen (its sends re-test zatca.send themselves).
    registry.add("EinvoiceQueueScreen", [&session](const ScreenRef&) -> QWidget* {
        // Read inside the factory rather than at registration, so a screen created after another
        // sign-in tests that user's rights.
        const std::shared_ptr<const SignedInUser> user = session.user();
        return new EinvoiceQueueScreen(session.settingsStore().gateway(), *session.settingsStore().snapshot(), {},
                                       [user](std::string_view key) { return hasPermission(user.get(), key); });
    });
}

}  // namespace tesvar
