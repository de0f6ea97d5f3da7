#pragma once
// The trading document record's own operations beyond the ledger's totals: a new record with its defaults,
// reading a stored row back into payments and lines, the walk-in buyer of a printed party block, the
// outstanding amount of an invoice row, and the small texts the lists and printouts show.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "accounting/posting/trade_document.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

// A record of the kind with the defaults of a new document: dated today, rate 1, paid in cash, price level
// 1, status "open", no number, no payments and a line list of its own.
TradeDocument newTradeDocument(std::string_view kind);

// The sales side: sale, sale_return, quote, sale_order.
bool isSalesSideKind(std::string_view kind);
// A line's own exemption reason belongs to a 0 % line only: a line that carries a rate loses it (a line set
// exempt and then given 15 % would otherwise keep a reason no invoice may state). True when one was dropped.
bool dropExemptionOffZeroRate(DocumentLine& line);

// The right that saving a document of the kind needs: inv.sale.edit (sale, quote, sale_order),
// inv.purchase.edit (purchase, purchase_order), inv.sale_return, inv.return (purchase_return), inv.transfer
// for the stock notes and transfers.
std::string documentEditPermission(std::string_view kind);

// A number stored or typed as text: Arabic-Indic and Persian digits read as ASCII, the Arabic decimal
// separator as ".", thousands separators ("," and the Arabic one) dropped, blanks trimmed. A number cell
// gives its value; null and anything unreadable give 0.
double readNumberCell(const Value& value);
// A number typed or pasted into a field, read by the same rule; none when the text (also an empty one) is
// not a number, so the caller refuses it with a message instead of taking 0.
std::optional<double> readTypedNumber(std::string_view text);
// The same as readNumberCell, none when the cell is null.
std::optional<double> readOptionalNumberCell(const Value& value);

// An invoice_payments row as a payment (method and texts as stored, the amount read as above).
DocumentPayment documentPaymentFromRow(const Row& row);
// An invoice_lines row joined with its item's code and name (item_code, item_name): the printed name is the
// line's own line_name when not empty, else the item's.
DocumentLine documentLineFromRow(const Row& row);
// An invoices row as a record, without its payments and lines. A null status reads "open".
TradeDocument tradeDocumentFromRow(const Row& row);

// The party block of a printout, column name to text.
using PartyBlock = std::map<std::string, std::string, std::less<>>;
// A document with a walk-in buyer's name or phone prints that buyer instead of the partner's tax identity
// and address: true when it did so.
bool applyWalkInBuyer(PartyBlock& party, const TradeDocument& document);

// net_total − paid_amount − collected − returned of an invoice row; a missing value counts 0.
double invoiceOutstanding(const Row& row);

// "credit" as the method, or paid short of the net total (both in halalas).
bool isCreditDocument(const TradeDocument& document);
// «آجلة» for a credit document, «فورية» otherwise.
std::string saleTypeText(const TradeDocument& document);
double documentRemainingAmount(const TradeDocument& document);
// «سفري», «توصيل», «صالة» (dine_in or dinein); none for anything else.
std::optional<std::string> orderTypeLabel(std::string_view orderType);

}  // namespace tesvar
