#pragma once
// The fourteen CRM reports of the report viewer in their four sections (sales, marketing, retention,
// satisfaction and loyalty): each a plain read of the clinic, lead, care and campaign tables over a
// from-date and a to-date, both included. No widgets.
//
// Periods are bound as ranges the indexes can serve: date columns BETWEEN from AND to, time stamps as
// `>= from AND < the day after to`, which selects the same rows as comparing their first ten characters.
// Every ratio is `percentOf`, so a share means the same here as on the board and the dashboard.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crm/store/crm_records.h"
#include "reports/engine/dataset_report.h"

namespace tesvar {

// What the report definitions need from the session: the right check (a loader of a user without
// "crm.reports" reads nothing and throws) and today's date (the overdue tasks of `staff`).
struct CrmReportEnv {
    std::function<bool(std::string_view)> allowed;
    std::function<std::string()> today;  // "yyyy-MM-dd"; empty: the system's local date
};

inline constexpr std::string_view kCrmReportsRight = "crm.reports";
inline constexpr std::string_view kCrmReportsTitle = "تقارير علاقات العملاء";

// The fourteen definitions in the viewer's order.
std::vector<DatasetReport> crmReports(const CrmReportEnv& env);

// The days of a period, both ends counted (one day for from = to; 0 when to lies before from or a date does
// not read).
int periodDayCount(std::string_view from, std::string_view to);

// The label tables of the reports (stored code, Arabic text); a code outside a table is shown as stored.
std::span<const CrmCode> crmReportComplaintCategories();
std::span<const CrmCode> crmReportLostReasons();
std::span<const CrmCode> crmReportAppointmentSources();
std::span<const CrmCode> crmReportChannels();
std::span<const CrmCode> crmReportWeekdays();

}  // namespace tesvar
