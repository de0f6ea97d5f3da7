#pragma once
// The profit analysis: what the sales of a period earned (quantity, sales before tax and after the document
// discount, cost, profit and margin, sales returns subtracted), in eight groupings that share one loader.
// Each grouping is a value of ProfitGrouping mapped to constant SQL; the dates and the search are bound
// arguments. Every line is rounded to halalas before it is added, drafts and every other kind of document
// never count, at most 500 groups are listed, and a user bound to a branch sees only that branch.

#include <vector>

#include "reports/engine/report_definition.h"

namespace tesvar {

class DataGateway;

enum class ProfitGrouping { product, category, brand, branch, invoice, month, customer, day };

inline constexpr int kProfitAnalysisGroupLimit = 500;
inline constexpr const char* kProfitAnalysisAccent = "#1B6E4B";

// The rows of one grouping: its label (and the invoice's date), quantity, sales, cost, profit and margin.
ReportRows loadProfitAnalysis(DataGateway& gateway, const ReportFilter& filter, ProfitGrouping grouping);

ReportDefinition profitAnalysisReport(ProfitGrouping grouping);
// The eight definitions in tab order: product, category, brand, branch, invoice, month, customer, day.
std::vector<ReportDefinitionPtr> profitAnalysisDefinitions();

}  // namespace tesvar
