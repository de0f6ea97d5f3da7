#pragma once
// The screens of label printing and the print templates, registered under the names the menu uses; the
// print set-up of the signed-in session every printing screen opens with; and what printing borrows from the
// areas above it.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

class ScreenRegistry;
class SessionView;
struct DocumentPrintOpening;
struct ReportPrintEnv;

// What printing borrows from the areas above it, which fill their parts when they register their screens.
struct PrintingScreenLinks {
    // The QR text of an invoice the authority cleared, read from its answer (e-invoicing). Empty: none.
    std::function<std::string(std::string_view clearedXml)> clearedQr;
};
PrintingScreenLinks& printingScreenLinks();

// Also lends the ledger's and the trade screens' printing.
void registerPrintingScreens(ScreenRegistry& registry, SessionView& session);

// What the report printouts read from the open company: its settings and its logo for printing.
ReportPrintEnv reportPrintEnvFor(SessionView& session);
// What the document print dialog opens with: the company's print data context (a cleared invoice prints the
// authority's QR), this device's code and the WhatsApp module switch. The caller adds the e-invoice queue.
DocumentPrintOpening documentPrintOpeningFor(SessionView& session);
// The automatic WhatsApp copy of a committed sale: sent only with the module on, the service ready and
// sending asked for this payment method.
void autoSendInvoiceWhatsApp(SessionView& session, std::int64_t invoiceId, const std::string& method);

}  // namespace tesvar
