#pragma once
// The cart turned into a document without selling it: the quote, saved through the trading documents' save
// (one transaction, numbered there, handed to the e-invoice queue like every saved document), and the preview
// of the would-be invoice, built in memory and never saved or numbered.

#include <cstdint>
#include <optional>
#include <string>

#include "accounting/posting/trade_document.h"
#include "printing/data/document_print_data.h"

namespace tesvar {

class CashierScreenState;
class EInvoiceQueue;

// kind "quote", "cash", the customer (the walk-in one too), the typed buyer when no registered customer is
// chosen, the document discount's share before tax and a positive rounding as the added charge, the note,
// the open shift, the price level, the warehouse and cost centre, a copy of the lines.
TradeDocument quoteFromCart(const CashierScreenState& state);
// The same as a sale numbered "معاينة", without a shift, in the given branch.
TradeDocument previewFromCart(const CashierScreenState& state, std::optional<std::int64_t> branchId);

struct SavedQuote {
    std::int64_t id = 0;
    std::string docNo;
};
// Saves the cart as a quote for the signed-in user and empties the cart (the customer stays). Refuses an
// empty cart with "السلة فارغة"; a failure throws its text without "PostingError: " and keeps the cart.
SavedQuote saveCartAsQuote(CashierScreenState& state, EInvoiceQueue* queue = nullptr);
// "حُفظ عرض السعر رقم " + number.
std::string quoteSavedText(const std::string& docNo);
// "هل تريد طباعة عرض السعر رقم " + number + "؟".
std::string quotePrintQuestion(const std::string& docNo);

// The print data of a document that is not in the file: its partner row with the walk-in buyer over it, the
// settings, the logo, the warehouse and branch names, the signed-in user and the item descriptions; nothing
// read of e-invoices, balances or warranties. DbException without a gateway.
DocumentPrintData buildUnsavedPrintData(const PrintContext& context, const TradeDocument& document);

}  // namespace tesvar
