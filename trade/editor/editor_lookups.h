#pragma once
// The reads the document editor makes around its document: an item's stock and price figures for the
// quantity and price keys, the last price of an item on a partner's documents, the partner header, the
// journal number of a saved document, the open quotations and orders a document may import, and the
// partner's ledger balance against a credit limit.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/permissions/data_scopes.h"
#include "database/gateway/sql_value.h"
#include "trade/documents/einvoicing_policy.h"

namespace tesvar {

class DataGateway;

struct ItemStockInfo {
    double lastPurchasePrice = 0;
    double lastSalePrice = 0;
    double averageCost = 0;
    double stockQuantity = 0;
    double level1Price = 0;
    double level2Price = 0;
};

// Per requested item; zeros for what is not known. The last sale and purchase prices are taken per item
// and kind (the newest non-draft line of each), so an item sold long ago still shows its price. Stock is
// counted in the warehouse when given, else in every warehouse the user may see.
std::map<std::int64_t, ItemStockInfo> loadItemsStockInfo(DataGateway& gateway, const std::vector<std::int64_t>& ids,
                                                         std::optional<std::int64_t> warehouseId,
                                                         const IdScope& allowedWarehouses);
ItemStockInfo loadItemStockInfo(DataGateway& gateway, std::int64_t id, std::optional<std::int64_t> warehouseId,
                                const IdScope& allowedWarehouses);

// The price of the item on the partner's newest non-draft sale (or purchase), by date then id; 0 when none
// or when an id is below 1.
double lastPartnerItemPrice(DataGateway& gateway, std::int64_t itemId, std::int64_t partnerId, bool purchase);
// The same for several items at once, one read: item id → price (items without one are left out).
std::map<std::int64_t, double> lastPartnerItemPrices(DataGateway& gateway, const std::vector<std::int64_t>& itemIds,
                                                     std::int64_t partnerId, bool purchase);

// The partner header: name, ledger account, tax flag and VAT number, and the balance of its own account.
struct PartnerHeader {
    std::string name;
    std::optional<std::int64_t> accountId;
    bool taxable = false;
    std::string vatNumber;
    double balance = 0;
};
std::optional<PartnerHeader> loadPartnerHeader(DataGateway& gateway, std::int64_t partnerId);

// The journal's entry number, else its document number; empty without a journal.
std::string documentJournalNumber(DataGateway& gateway, std::int64_t documentId);

// Open documents of the kinds (of the partner when given), newest first, at most 200, with partner_name.
Rows listImportableOpenDocuments(DataGateway& gateway, const std::vector<std::string>& kinds,
                                 std::optional<std::int64_t> partnerId);

// Debit minus credit of the partner's account and every account below it; 0 without an account.
double partnerLedgerBalance(DataGateway& gateway, std::int64_t partnerId);
// The balance plus the amount (both in the base currency) above a credit limit that is above 0.
bool exceedsCreditLimit(DataGateway& gateway, std::int64_t partnerId, double amountInBaseCurrency);

// The labels of a document's items for the label printing screen: per item still in the catalogue, its
// quantity in base units rounded (halves away from zero) and held in 1..500.
std::vector<std::pair<std::int64_t, int>> labelRowsFromDocument(DataGateway& gateway, std::int64_t documentId);

// The VAT total and the excise total of the active tax rates among the ids.
std::pair<double, double> documentTaxRatesSummary(DataGateway& gateway, const std::vector<std::int64_t>& taxRateIds);

// Invoices go by WhatsApp only from their icon (wa.invoice_send "icon"), never by themselves.
bool whatsAppInvoiceIconMode(const std::map<std::string, std::string, std::less<>>& settings);
// wa.pay.<method> is "1".
bool whatsAppPaySendEnabled(const std::map<std::string, std::string, std::less<>>& settings, std::string_view method);
// After a save: not in icon mode, and sending is on for the payment method.
bool shouldAutoSendInvoiceWhatsApp(const std::map<std::string, std::string, std::less<>>& settings, std::string_view method);

}  // namespace tesvar
