#pragma once
// The cashier screen's held orders, recent documents, quote, preview and profit, placed on its toolbar and
// keys: hold and resume through the held orders' service, the recent invoices dialog with its reprint,
// return, WhatsApp and convert, the quote saved and offered for printing on page paper, the preview in the
// print dialog's before-sale mode, and the profit breakdown by the one profit rule.

#include <QColor>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pos/held/held_orders.h"
#include "pos/recent/recent_invoices.h"
#include "printing/screens/document_print_dialog.h"

class QWidget;

namespace tesvar {

class PosScreen;

struct PosDocumentsHooks {
    // The print dialog's opening as the program makes it; empty: nothing prints (tests of other things).
    std::function<DocumentPrintOpening()> printOpening;
    // The return of a sale against it, on the opener (the trading documents' return).
    std::function<void(QWidget* opener, const RecentInvoiceRow& row, bool thermal)> returnFromInvoice;
    // Stores a company setting; empty: written straight into the file's settings.
    std::function<void(const std::string& key, const std::string& value)> saveSetting;
    // The dialogs; empty members take the real ones (tests give their own).
    std::function<std::optional<std::pair<std::string, std::string>>(QWidget*, const std::optional<std::string>& note)> askHold;
    std::function<std::optional<std::int64_t>(QWidget*, HeldOrderService&)> pickHeldOrder;
    std::function<void(QWidget*, std::int64_t quoteId)> printQuote;
    std::function<void(QWidget*, const DocumentPrintData&, bool thermal)> showPreview;
    std::function<void(QWidget*)> showRecent;
    std::function<void(QWidget*, double documentDiscount)> showProfit;
    // The signed-in user's name for the preview's writer.
    std::optional<std::string> userFullName;
};

// Finishes a resume a crash interrupted, then wires the toolbar buttons and keys.
void plugDocumentsIntoPosScreen(PosScreen& screen, PosDocumentsHooks hooks, QColor accent);

// The cashier's hold and resume, as the toolbar and keys run them (public for tests).
void holdCurrentOrder(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent);
void resumeFromHeldList(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent);
void saveQuoteFromCart(PosScreen& screen, const PosDocumentsHooks& hooks);
void previewCart(PosScreen& screen, const PosDocumentsHooks& hooks);
void showCartProfit(PosScreen& screen, const PosDocumentsHooks& hooks, QColor accent);

}  // namespace tesvar
