#pragma once
// The documents list's e-invoice actions with their widgets: sending (or sending again) one document to the
// authority, and the authority's stored answer with, for refused VAT rates, the correction and a new send.
// The send runs on a worker; its message is a toast of the screen the action came from.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "einvoice/queue/zatca_queue.h"

class QWidget;

namespace tesvar {

class DataGateway;

struct DocumentEInvoiceServices {
    std::shared_ptr<DataGateway> gateway;
    // A queue on the settings of the moment the action starts.
    std::function<std::shared_ptr<ZatcaQueue>()> queue;
    // The signed-in user's rights: zatca.send for a send, inv.sale.edit for the correction.
    RightCheck may;
    // correctDocumentVatRates for the document with the signed-in user: the number of corrected lines.
    std::function<int(std::int64_t invoiceId)> correctRates;
};

// Sends the document again (resendEInvoice) on a worker and tells the outcome in `from`: "أُرسلت الفاتورة "
// doc_no " إلى الهيئة", the authority's readable answer, or the refusal, in red. `done` follows on the UI
// thread, also after an error; never when `from` has closed meanwhile.
void sendDocumentEInvoice(QWidget* from, const DocumentEInvoiceServices& services, std::int64_t invoiceId,
                          const std::string& docNo, std::function<void()> done);

// Shows "ردّ الهيئة على الفاتورة" for the document. When the user chooses the correction, the rates are
// corrected (a toast tells how many lines) and the document is sent again; `done(true)` then follows the
// send. Closing the dialog, or a refused correction (told in red, nothing sent), gives `done(false)`.
void showDocumentEInvoiceAnswer(QWidget* from, const DocumentEInvoiceServices& services, std::int64_t invoiceId,
                                const std::string& docNo, std::function<void(bool changed)> done);

}  // namespace tesvar
