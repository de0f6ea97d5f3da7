#pragma once
// The general reports that sum trade up by day, by sales representative and by item: daily sales (a row per
// day of sales invoices, what was received and what stays on credit), daily purchases and sales (per day,
// before tax, with the day's profit), the sales representatives (per user who wrote the sales) and the
// product purchases (per item bought). Each is one ReportDefinition on the shared line fragments of
// general_reports.h; drafts never count, amounts are in riyals, and a user bound to a branch sees only that
// branch's documents.

#include "reports/engine/report_definition.h"

namespace tesvar {

// The text of a ratio whose divisor may be 0: "—" for a zero divisor.
inline constexpr const char* kTradeSummaryNoRatio = "—";
// The representative of documents written without a user.
inline constexpr const char* kTradeSummaryNoRep = "غير محدّد";

ReportDefinition dailySalesReport();
ReportDefinition dailyBuySellReport();
ReportDefinition salesRepReport();
ReportDefinition productPurchasesReport();

}  // namespace tesvar
