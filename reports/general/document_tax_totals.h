#pragma once
// The tax figures of trading documents, one rule for every report that states them (the monthly tax report
// and the VAT return): each document's figures are its e-invoice's, worked out by computeInvoiceFigures over
// its rows as the generation reads them, so amounts are riyals (× the document's rate, a rate not above 0
// taken as 1), exact to the halala, the taxable base after line and document discounts with the charges;
// drafts are left out, and a user bound to a branch sees that branch's documents only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "accounting/posting/document_figures.h"
#include "database/gateway/sql_value.h"
#include "trade/documents/invoice_figures.h"
#include "reports/engine/period_conditions.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

class DataGateway;

// The document's rate as SQL on the alias i.
inline constexpr const char* kDocumentRateSql = "(CASE WHEN COALESCE(i.rate, 0) > 0 THEN i.rate ELSE 1 END)";

// Which documents state tax figures for a period (alias i): dated in the filter's period, drafts left out
// (a missing status is no draft), and for a user bound to a branch that branch's only. The tax report and the
// VAT return both take their documents through it.
SqlCondition taxDocumentsCondition(const ReportFilter& filter);

// The documents of the kinds (program constants, bound) that state tax figures in the filter's period, read
// as the e-invoice generation reads them: the documents in id order, their lines in line order, and for each
// document where its lines start and end. Only the columns the e-invoice's totals are made of are read (a
// line's total, VAT, excise and rate, and the quantity, price and discount its exact net is worked from; the
// document's rate, discount, charges and totals, and for a return its source), and the date when asked for.
inline constexpr std::int64_t kTaxDocumentsPerSlice = 4096;
struct TaxDocuments {
    Rows invoices;
    Rows lines;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // Per document, the riyals a sales return in another currency declares, as its credit note and its
    // journal do (takeReturnRiyals); none for every other document.
    std::vector<std::optional<EInvoiceDocument::Riyals>> riyals;
    // Per document, the rate groups its save stored (their sums its totals); none for a document with none.
    std::vector<std::optional<DocumentFigures>> stored;
};
TaxDocuments readTaxDocuments(DataGateway& gateway, const ReportFilter& filter, const std::vector<std::string>& kinds,
                              bool withDates = false);
// The same documents read a slice of document ids at a time: each slice (at most `idsPerSlice` documents, in
// id order, with their lines) is handed to `each` and let go before the next is read, so what is held stays the
// size of one slice however long the period. A slice holding none of the documents is passed over.
void forEachTaxDocumentSlice(DataGateway& gateway, const ReportFilter& filter, const std::vector<std::string>& kinds,
                             bool withDates, const std::function<void(const TaxDocuments&)>& each,
                             std::int64_t idsPerSlice = kTaxDocumentsPerSlice);
// The e-invoice figures of the document at `index`, in riyals, in halalas: its stored rate groups as its save made
// them (its e-invoice writes out the same); for a document with none stored, its e-invoice arithmetic: bases
// per rate after line and document discounts with the charges booked to their group, VAT per rate, by the
// document's rate.
InvoiceFigures taxDocumentFigures(const TaxDocuments& documents, std::size_t index);

struct DocumentTaxTotals {
    double base = 0;
    double tax = 0;
    double excise = 0;
    bool operator==(const DocumentTaxTotals&) const = default;
};

// Per month ("yyyy-MM" of the document date) of the filter's period, the documents of the kinds: Σ base
// (the tax-exclusive total less the excise, which has its own column), Σ VAT and Σ excise, each multiplied by
// the sign. The kinds are program constants, bound as arguments.
std::map<std::string, DocumentTaxTotals> monthlyTaxTotals(DataGateway& gateway, const ReportFilter& filter,
                                                          const std::vector<std::string>& kinds, double sign);

}  // namespace tesvar
