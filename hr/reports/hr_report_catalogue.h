#pragma once
// The HR reports catalogue: the 28 report definitions in their four groups, and the groups a user may open.
// The groups are decided once from the user's rights; the definitions' loaders carry the same check and test
// hr.salary again before they read a pay, loan or settlement figure.

#include <string>
#include <vector>

#include "hr/reports/hr_report_blocks.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

struct HrReportGroup {
    std::string title;  // Arabic
    std::vector<ReportDefinitionPtr> reports;
};

inline constexpr std::string_view kHrReportsNoGroups = "لا تقارير متاحة لصلاحياتك";
// The expiry report's date opens this many days after today.
inline constexpr int kHrExpiryReportDaysAhead = 90;

// In order, each only when its right holds: "القوى العاملة" (hr.view), "الحضور والانصراف" (hr.attendance),
// "الإجازات والسلف" (hr.leaves; its two loan reports only with hr.salary as well) and "الرواتب والتكلفة" (hr.payroll
// and hr.salary; the settlements register only with hr.settlement as well).
std::vector<HrReportGroup> hrReportGroups(const HrReportAccess& access);

}  // namespace tesvar
