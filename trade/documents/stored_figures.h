#pragma once
// The stored figures of the documents saved before the figures were stored: each gets them as it declared
// them when it was saved, so nothing a document issued changes. And the stored figures held to the rows they
// were made from: read for a new act they are checked against them, and a save of a document as it stands
// keeps them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Stores those figures for every document of the file that has none, and again for a sent sales document
// whose stored groups do not hold what its e-invoice declared breakdown by breakdown (an earlier fill gave an
// allowance to the first group of its rate); clears the mark the upgrade leaves.
void fillDocumentFigures(DataGateway& gateway);

// What a document's stored figures leave at odds with its rows, in words; "" when they agree. They agree when
// each of its item lines has its figures, in a group it has; the lines add up to each group in every figure,
// in its currency and in riyals; and the groups come to what its row charged and its VAT. A different rounding
// of the same lines is no disagreement: the figures a document declared stay its figures.
std::string storedFiguresDisagreement(DataGateway& gateway, std::int64_t invoiceId, const DocumentFigures& stored);

// The stored figures of a document read for a new act (a return, an edit, a print, an e-invoice, a VAT
// return), held to its rows: figures at odds with them are made again from its rows (figuresAsDeclared: its
// lines made into figures by makeDocumentFigures, held to its row's totals and to what it sent) and stored in
// their place; when even those do not agree with its row the act is refused, naming the document. None when
// the document has no figures stored.
std::optional<DocumentFigures> checkedDocumentFigures(DataGateway& gateway, std::int64_t invoiceId);

// Every document of `ids` (in ascending order) whose stored figures are at odds with its rows, each made
// again or refused as checkedDocumentFigures does. The range they span is looked over in one query.
void repairDisagreeingFigures(DataGateway& gateway, const std::vector<std::int64_t>& ids);

// The figures a save of an already saved document keeps: those it has stored, while what it holds (its item
// lines, their quantities, prices, discounts, rates and exemptions, its discount, charges and rate) is as it
// is stored and its stored figures agree with its rows. None otherwise: the save makes them.
std::optional<DocumentFigures> keptDocumentFigures(DataGateway& gateway, const TradeDocument& document);

}  // namespace tesvar
