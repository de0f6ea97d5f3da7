#pragma once
// The stored figures of the documents saved before the figures were stored: each gets them as it declared
// them when it was saved, so nothing a document issued changes.

#include "accounting/posting/document_figures.h"

namespace tesvar {

class DataGateway;

// The figures of a saved document as it declared them: made from its lines, then held to the totals its row
// stores (what it charged, its VAT, its excise, its document discount); the halalas its own rounding left
// go onto its largest line. Its riyals are those its journal posted: a return in another currency's those of
// its source's earlier returns by their order of saving, as they were posted. A sales document sent to the
// authority keeps, in riyals, what its e-invoice declared: its lines' amounts and VAT, its groups' allowances
// and VAT (and, in riyals, its own currency's figures too).
DocumentFigures figuresAsDeclared(DataGateway& gateway, const TradeDocument& document);

// Stores those figures for every document of the file that has none; clears the mark the upgrade leaves.
void fillDocumentFigures(DataGateway& gateway);

}  // namespace tesvar
