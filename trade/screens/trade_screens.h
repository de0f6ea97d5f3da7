#pragma once
// The screens of sales, purchases and stock documents, partners, instalments and buy-now-pay-later,
// registered under the names the menu uses; what they borrow from the areas above trade; and the
// buy-now-pay-later helpers the cashier shares with the document editor.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tesvar {

class EInvoiceQueue;
class ScreenRegistry;
class SessionView;
struct BnplPaymentRequest;
struct DocumentsListHooks;

// What the trade screens borrow from the areas above trade, which fill their parts when they register their
// own screens. A part left empty is not done.
struct TradeScreenLinks {
    // The print dialog of a saved document (e-invoicing, over printing).
    std::function<void(QWidget* from, std::int64_t documentId)> printDocument;
    // The company's e-invoice queue on the settings of the moment; a screen keeps it as long as it lives and
    // hands it every posted sale and sales return (e-invoicing).
    std::function<std::shared_ptr<EInvoiceQueue>()> einvoiceQueue;
    // The documents list's e-invoice column: its send and its answer (e-invoicing).
    std::function<void(DocumentsListHooks& hooks)> addEInvoiceActions;
    // The automatic WhatsApp copy of a sale once committed, when the company sends one for its payment
    // method (printing).
    std::function<void(std::int64_t documentId, const std::string& method)> afterSaleSend;
    // Asks the cashier's screen to load a quotation into its cart (the point of sale).
    std::function<void(std::int64_t quoteId)> handQuotationToCashier;
    // Hands the device's stored provider keys to the provider clients again (the application's start-up).
    std::function<void()> loadBnplSecrets;
    // The customers' or vendors' Excel export in the exchange layout ("customer" or "vendor"; the data exchange).
    std::function<void(QWidget* screen, const std::string& kind)> exportPartners;
};
TradeScreenLinks& tradeScreenLinks();

void registerTradeScreens(ScreenRegistry& registry, SessionView& session);

// The company settings with this device's demo switch over them: what every provider client is made from.
std::map<std::string, std::string> bnplSettingsNow(SessionView& session);
// The provider's payment dialog of a sale, the editor's and the cashier's: the approved payment's id, or none.
std::optional<std::int64_t> runBnplPaymentDialog(SessionView& session, QWidget* parent,
                                                 const BnplPaymentRequest& request);
// The providers' set-up, secrets and exclusions, as the settings screen's section shows them.
QWidget* newBnplSettingsScreen(SessionView& session);

}  // namespace tesvar
