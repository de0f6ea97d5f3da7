#pragma once
// The e-invoicing screens, registered under the names the menu uses, and the document printing that hands
// a posted sale to the company's e-invoice queue.

#include <cstdint>

class QWidget;

namespace tesvar {

class ScreenRegistry;
class SessionView;

// Also lends the e-invoice queue to the trade screens and the cleared invoice's QR to printing.
void registerEinvoiceScreens(ScreenRegistry& registry, SessionView& session);

// Opens the print dialog of a saved document over the screen; the queue that receives a posted sale lives
// as long as the dialog.
void openDocumentPrint(SessionView& session, QWidget* screen, std::int64_t documentId);
// The e-invoicing link at the top of the settings screen's e-invoicing section.
QWidget* newEinvoicingLinkScreen(SessionView& session);

}  // namespace tesvar
