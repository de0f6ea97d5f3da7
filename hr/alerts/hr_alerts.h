#pragma once
// The HR dates that are due or past across the company: employees' ID and passport expiries, documents of
// employees and dependents, dependents' IDs, establishment documents, contract ends and ends
// of probation; and the once-a-day notice of the home shell built on them and on the task reminders.
//
// One collector serves every reader: the alerts call it with their rules (the window of hr.alert_days, the
// latest document per kind, fixed-term contracts, probation ends kept 30 days past) and the expiry report with
// its own, so the two never drift apart on how a date is read or whose it is.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "hr/common/hr_context.h"
#include "hr/tasks/hr_tasks.h"

namespace tesvar {

struct HrAlert {
    std::string kind;  // id, passport, doc, dependent, company, contract, probation
    std::string label;
    std::string who;
    std::string date;  // yyyy-MM-dd
    std::int64_t days = 0;
    std::string number;  // the document's, identity's or contract's number; empty when it has none
};

// What the collector keeps and how it words it. The defaults are the alerts' rules.
struct HrExpiryRules {
    std::int64_t window = 60;               // days ahead; every past date is within it
    std::int64_t probationDaysPast = 30;    // a probation end stays listed this many days after it
    std::set<std::string> contractKinds{"fixed"};  // the contract kinds whose end date is listed
    bool contractKindsExcluded = false;     // when set, `contractKinds` are the kinds left out and every other is listed
    bool latestPerKind = true;              // one document per employee, dependent and kind: the latest
    bool ownIdentityDocuments = false;      // also the employee's own iqama, national ID and passport documents
    bool latestCompanyDocs = true;          // one establishment document per kind, branch and trimmed name: the latest
    // An establishment document titled by its kind with " — " and its name, and held by its branch (or
    // "المنشأة" without one), in place of the kind alone held by its name (or "المنشأة").
    bool companyDocsByBranch = false;
    bool contractLabelByKind = false;       // "عقد " and the contract kind's label in place of "عقد محدد المدة"
    std::string probationLabel = "نهاية الفترة التجريبية";
};
// The expiry report's rules: up to `window` days ahead, every document kept (the own identity ones too), every
// contract kind but the open-ended one, probation ends from today on, the report's wording.
HrExpiryRules hrExpiryReportRules(std::int64_t window);

inline constexpr std::int64_t kDefaultHrAlertDays = 60;
// hr.alert_days as an integer, 60 when it is missing or no integer.
std::int64_t hrAlertDays(const HrContext& context);

// The candidates by the rules, most overdue first. Database failures reach the caller.
std::vector<HrAlert> collectHrExpiries(const HrContext& context, const HrExpiryRules& rules);
// The alerts: the collector with the alerts' rules and the window given, or hr.alert_days without one.
std::vector<HrAlert> hrExpiryAlerts(const HrContext& context, std::optional<std::int64_t> window = std::nullopt);

// The device preference of the daily notice: "hr.alerted_on:" + the company name + "@" + the first 12
// hexadecimal digits of the SHA-256 of the database's identity, so two companies of one name on one device
// each get their own notice.
std::string hrAlertMarkerKey(std::string_view companyName, std::string_view databaseIdentity);

// The notice's counts and lines; no lines when there is nothing overdue, due today or expired.
struct HrDailyNotice {
    std::int64_t overdue = 0;   // task reminders with days below 0
    std::int64_t dueToday = 0;  // task reminders with days 0
    std::int64_t expired = 0;   // alerts with days below 0 (one due today is not counted)
    std::vector<std::string> lines;
    bool empty() const { return lines.empty(); }
};
HrDailyNotice hrDailyNotice(const std::vector<HrTaskReminder>& reminders, const std::vector<HrAlert>& alerts);

inline constexpr std::string_view kHrNoticeTitle = "تنبيه الموارد البشرية";
inline constexpr std::string_view kHrNoticeLater = "لاحقاً";
inline constexpr std::string_view kHrNoticeOpen = "افتح التنبيهات والامتثال";

// Where the notice keeps its marker: the device preferences in the app, a map in the tests.
struct HrNoticeMarker {
    std::function<std::optional<std::string>(const std::string& key)> read;
    std::function<void(const std::string& key, const std::string& value)> write;
};

// What the daily notice reports today: the reminders and the alerts of window 0, read from the company file
// (on a worker in the shell) without its marker.
HrDailyNotice readHrDailyNotice(const HrContext& context);

// The daily notice once a day per device and company: nothing when the marker holds today; otherwise the
// reminders and the alerts of window 0 are read and, when there is something to report, the marker is set
// to today before the notice is handed to `show`. A notice with nothing to report sets no marker, so the next
// start looks again. Returns the notice shown, or none. Failures are the caller's to drop.
std::optional<HrDailyNotice> runHrDailyNotice(const HrContext& context, const std::string& markerKey, const HrNoticeMarker& marker,
                                              const std::function<void(const HrDailyNotice&)>& show);

}  // namespace tesvar
