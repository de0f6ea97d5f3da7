#pragma once
// The loaders of the HR reports: each reads the company file afresh for one filter and returns the rows as the
// texts the report shows, one per column. The loaders that return pay, loan or settlement figures test
// hr.salary themselves, so no caller of a definition reads salaries without the right.

#include <string>
#include <utility>

#include "hr/reports/hr_report_blocks.h"
#include "reports/engine/report_definition.h"

namespace tesvar {

class DataGateway;

using HrReportLoader = ReportRows (*)(DataGateway&, const ReportFilter&, const HrReportAccess&);

// The unit a headcount or salary report groups by.
enum class HrReportUnit { department, branch, job, costCenter };

// Workforce.
ReportRows loadEmployeeRegister(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadHeadcountByUnit(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access, HrReportUnit unit);
ReportRows loadNationalityCounts(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadJoinersLeavers(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadTurnover(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadSaudizationByBranch(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadExpiringItems(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);

// Attendance.
ReportRows loadDailyAttendance(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadAttendanceSummary(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadLateEarlyDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadAbsenceDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadOvertimeDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadMissingPunchDays(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);

// Leaves and loans (the two loan reports need hr.salary).
ReportRows loadAnnualLeaveBalances(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadApprovedLeaves(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadLoanBalances(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadLoanInstalments(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);

// Payroll and cost (every one needs hr.salary; the settlements register hr.settlement as well).
ReportRows loadPayrollRegister(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadSalariesByUnit(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access, HrReportUnit unit);
ReportRows loadPayItemTotals(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadSalaryDifferences(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadEmployeeCost(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadGosiContributions(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadEosLeaveLiabilities(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);
ReportRows loadSettlementsRegister(DataGateway& gateway, const ReportFilter& filter, const HrReportAccess& access);

// The two months the comparison reads: the month of "from" and of "to", swapped when "from" is later, and the
// month before when both are the same (January goes back to December of the year before).
std::pair<std::string, std::string> salaryComparisonMonths(const ReportFilter& filter);

}  // namespace tesvar
