#pragma once
// The tax figures of trading documents, one rule for every report that states them (the monthly tax report
// now, the VAT return later): amounts in riyals (a document's figure × its rate, a rate not above 0 taken
// as 1), the taxable base after the document discount, each document rounded to halalas before it is
// summed, drafts left out, and a user bound to a branch sees that branch's documents only.

#include <map>
#include <string>
#include <vector>

#include "reports/engine/period_conditions.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

class DataGateway;

// The document's rate as SQL on the alias i.
inline constexpr const char* kDocumentRateSql = "(CASE WHEN COALESCE(i.rate, 0) > 0 THEN i.rate ELSE 1 END)";
// A document's taxable base, VAT and excise tax in riyals, rounded to halalas (alias i).
inline constexpr const char* kDocumentTaxBaseSql =
    "ROUND((COALESCE(i.total_before, 0) - COALESCE(i.discount_value, 0)) * "
    "(CASE WHEN COALESCE(i.rate, 0) > 0 THEN i.rate ELSE 1 END), 2)";
inline constexpr const char* kDocumentVatSql =
    "ROUND(COALESCE(i.tax_value, 0) * (CASE WHEN COALESCE(i.rate, 0) > 0 THEN i.rate ELSE 1 END), 2)";
inline constexpr const char* kDocumentExciseSql =
    "ROUND(COALESCE(i.tax2_value, 0) * (CASE WHEN COALESCE(i.rate, 0) > 0 THEN i.rate ELSE 1 END), 2)";

// Which documents state tax figures for a period (alias i): dated in the filter's period, drafts left out
// (a missing status is no draft), and for a user bound to a branch that branch's only. The tax report and the
// VAT return both take their documents through it.
SqlCondition taxDocumentsCondition(const ReportFilter& filter);

struct DocumentTaxTotals {
    double base = 0;
    double tax = 0;
    double excise = 0;
    bool operator==(const DocumentTaxTotals&) const = default;
};

// Per month ("yyyy-MM" of the document date) of the filter's period, the documents of the kinds: Σ base,
// Σ VAT and Σ excise, each multiplied by the sign. The kinds are program constants, bound as arguments.
std::map<std::string, DocumentTaxTotals> monthlyTaxTotals(DataGateway& gateway, const ReportFilter& filter,
                                                          const std::vector<std::string>& kinds, double sign);

}  // namespace tesvar
