#pragma once
// A trading document's figures as exact amounts: the same arithmetic as the totals of trade_document.h,
// without binary error, for the places that must round a figure once on its exact value. An amount is
// invalid when a figure leaves the range of the exact arithmetic.

#include "accounting/posting/trade_document.h"
#include "core/format/exact_amount.h"

namespace tesvar {

ExactAmount exactLineDiscount(const DocumentLine& line);
ExactAmount exactLineNet(const DocumentLine& line);
ExactAmount exactDocumentSubtotal(const TradeDocument& document);
ExactAmount exactDocumentDiscount(const TradeDocument& document);
ExactAmount exactDocumentDiscountFactor(const TradeDocument& document);
ExactAmount exactDocumentExcise(const TradeDocument& document);
ExactAmount exactDocumentVat(const TradeDocument& document);
ExactAmount exactDocumentNet(const TradeDocument& document);

// The document's figures from one pass over its lines, each the very value its own function gives
// (documentSubtotal, documentDiscountAmount, documentDiscountFactor, exactDocumentDiscountFactor,
// documentExciseTotal, documentVatTotal, documentNetTotal): a save asks for all of them, and each function
// alone sums the lines again.
struct DocumentTotals {
    double subtotal = 0, discount = 0, factor = 1, excise = 0, vat = 0, net = 0;
    ExactAmount exactFactor;
};
DocumentTotals documentTotals(const TradeDocument& document);

// What the figures are made of: the exact sums over the item lines of their nets, their nets times the
// excise rate (hundredths) and their VAT before the document's discount (ten-thousandths, a declared VAT
// times 10 000). The exact sums do not depend on the order of the lines, so a screen that keeps them may
// take a changed line's share out and its new share in; invalid once a share or a sum leaves the range.
struct DocumentLineSums {
    ExactAmount subtotal, excise, vat;
};
// One line's share (zero for a line that is not an item line).
DocumentLineSums documentLineShare(const DocumentLine& line);
// documentTotals from the sums of the document's lines as documentLineShare gives them; when the sums are
// invalid it falls back, as documentTotals does, to the plain formulas over the document's lines.
DocumentTotals documentTotals(const TradeDocument& document, const DocumentLineSums& sums);
// exactDocumentDiscount, exactDocumentDiscountFactor and exactDocumentNet from the subtotal or the sums of the
// document's lines already made (documentLineShare summed over its lines in their order): the stored
// figures read each line's exact amounts once instead of once for each of them.
ExactAmount exactDocumentDiscount(const TradeDocument& document, const ExactAmount& subtotal);
ExactAmount exactDocumentDiscountFactor(const TradeDocument& document, const ExactAmount& subtotal);
ExactAmount exactDocumentNet(const TradeDocument& document, const DocumentLineSums& sums);

// A line's lineNet, lineAmountWithExcise and lineVatAmount from one exact net.
struct LineAmounts {
    double net = 0, withExcise = 0, vat = 0;
};
LineAmounts lineAmounts(const DocumentLine& line);

}  // namespace tesvar
