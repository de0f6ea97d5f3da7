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

}  // namespace tesvar
