/*
 * Gathers expiry dates from employees, their documents, dependents, establishment documents and
 * contracts into one list sorted by days left, and condenses that list with the task reminders
 * into a daily notice. collectHrExpiries reads each source in turn and passes every candidate to
 * one AlertSink, which alone decides whether a date is readable and near enough. Employees are
 * read first because their map is the filter for the later personal sources: whatever belongs to
 * someone not in it is dropped. The alerts and the expiry report differ only in the HrExpiryRules
 * they pass. runHrDailyNotice wraps the reading in a marker check so it reports at most once per
 * day and key.
 */
#include "hr/alerts/hr_alerts.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/format/utf8.h"
#include "core/secrets/crypto.h"
#include "database/gateway/data_gateway.h"
#include "hr/attendance/attendance_records.h"
#include "hr/contracts/employment_contract.h"
#include "hr/file/employee_records.h"
#include "hr/file/probation.h"
#include "hr/performance/performance_repository.h"
#include "hr/records/employee.h"
#include "hr/records/hr_rules.h"

namespace tesvar {

namespace {

// Holds the day and window shared by all sources, so that every date is measured from the same
// today even if midnight passes while the tables are read.
struct AlertSink {
    std::string today;
    std::int64_t window = 0;
    std::vector<HrAlert> alerts;

    // The alert when its date reads and lies within the window; `floor` drops dates further in the past.
    void add(std::string_view kind, std::string label, std::string who, const std::optional<std::string>& text,
             std::optional<std::int64_t> floor = std::nullopt, const std::optional<std::string>& number = std::nullopt) {
        // A missing or unreadable date is dropped silently; one bad row does not stop the
        // collection.
        const std::optional<std::string> date = isoDateOrNone(text);
        if (!date) return;
        const std::optional<std::int64_t> days = daysBetweenDates(today, *date);
        // Days are negative for past dates, so the window only limits the future side and the
        // floor only the past side. With window 60 and floor -30, the values -30 and 60 are kept,
        // while -31 and 61 are dropped.
        if (!days || *days > window) return;
        if (floor && *days < *floor) return;
        alerts.push_back({std::string(kind), std::move(label), std::move(who), *date, *days, number.value_or(std::string())});
    }
};

// The employee row already yields an ID alert and a passport alert, so by default the employee's
// own documents of these kinds are left out to avoid listing the same expiry twice. Dependents'
// documents are not affected.
bool isOwnIdentityKind(std::string_view kind) { return kind == "iqama" || kind == "national_id" || kind == "passport"; }

std::string joinedWho(const std::string& dependent, const std::string& employee) { return dependent + " — " + employee; }

}  // namespace

// The whole trimmed text has to be a number: "45" gives 45, while "45d", "+45" and an empty
// setting fall back to 60. from_chars reports where it stopped, hence the test of `end` as well as
// of the error.
std::int64_t hrAlertDays(const HrContext& context) {
    const std::string text(utf8::trim(context.settingOr("hr.alert_days", "60")));
    std::int64_t days = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (error != std::errc() || end != text.data() + text.size()) return kDefaultHrAlertDays;
    return days;
}

std::vector<HrAlert> collectHrExpiries(const HrContext& context, const HrExpiryRules& rules) {
    DataGateway& db = context.db();
    AlertSink sink{.today = context.today(), .window = rules.window};

    std::unordered_map<std::int64_t, Employee> employees;
    for (const Row& row : db.query("SELECT * FROM hr_employees WHERE status <> 'ended'")) {
        Employee e = employeeFromRow(row);
        if (!e.id) continue;
        // Both alerts are added before the employee is moved into the map, since the move may
        // leave its strings empty.
        sink.add("id", codeLabel(idKindLabels(), e.id_type), e.name, e.id_expiry, std::nullopt, e.id_number);
        sink.add("passport", "جواز سفر", e.name, e.passport_expiry, std::nullopt, e.passport_no);
        employees.emplace(*e.id, std::move(e));
    }

    // Documents: of equal dates the first read stays, so the groups keep their first place in the read.
    std::vector<EmployeeDocument> kept;
    // Maps employee, dependent and kind to a position in `kept`; dependent 0 stands for the
    // employee's own document. Positions are stored rather than pointers because `kept` may
    // reallocate as it grows.
    std::map<std::tuple<std::int64_t, std::int64_t, std::string>, std::size_t> groups;
    for (const Row& row : db.query("SELECT * FROM hr_documents WHERE expiry_date IS NOT NULL")) {
        EmployeeDocument d = employeeDocumentFromRow(row);
        if (!d.employee_id || !employees.contains(*d.employee_id)) continue;
        // The query excludes only NULL, so a blank text still has to be dropped here, before it
        // can take a place in a group.
        if (!d.expiry_date || utf8::trim(*d.expiry_date).empty()) continue;
        if (!d.dependent_id && !rules.ownIdentityDocuments && isOwnIdentityKind(d.kind)) continue;
        if (!rules.latestPerKind) {
            kept.push_back(std::move(d));
            continue;
        }
        const auto key = std::make_tuple(*d.employee_id, d.dependent_id.value_or(0), d.kind);
        const auto found = groups.find(key);
        if (found == groups.end()) {
            groups.emplace(key, kept.size());
            // The first document of a group sets its place and a later expiry replaces it there.
            // Dates are compared as text, which orders yyyy-MM-dd correctly: with 2025-03-01 read
            // first, 2026-03-01 takes its slot, and another 2026-03-01 changes nothing.
            kept.push_back(std::move(d));
        } else if (*d.expiry_date > *kept[found->second].expiry_date) {
            kept[found->second] = std::move(d);
        }
    }

    std::unordered_map<std::int64_t, Dependent> dependents;
    // Remembers the order of the read, which the unordered map would lose; alerts with the same
    // number of days are shown in the order they were added.
    std::vector<std::int64_t> dependentOrder;
    for (const Row& row : db.query("SELECT * FROM hr_dependents")) {
        Dependent p = dependentFromRow(row);
        if (!p.id) continue;
        dependentOrder.push_back(*p.id);
        dependents.emplace(*p.id, std::move(p));
    }
    for (const EmployeeDocument& d : kept) {
        // at() cannot miss here, since documents were kept only when their employee was in the
        // map.
        const std::string& employee = employees.at(*d.employee_id).name;
        std::string who = employee;
        if (d.dependent_id) {
            const auto p = dependents.find(*d.dependent_id);
            // A document whose dependent is not found is still listed, with nothing before the
            // dash.
            who = joinedWho(p == dependents.end() ? std::string() : p->second.name, employee);
        }
        sink.add("doc", codeLabel(documentKinds(), d.kind), std::move(who), d.expiry_date, std::nullopt, d.number);
    }
    for (const std::int64_t id : dependentOrder) {
        const Dependent& p = dependents.at(id);
        const auto e = employees.find(p.employee_id);
        if (e == employees.end()) continue;
        sink.add("dependent", "هوية مرافق", joinedWho(p.name, e->second.name), p.id_expiry, std::nullopt, p.id_number);
    }

    // Establishment documents, in the order they were entered; for the alerts one per kind, branch and
    // trimmed name, the latest expiry kept, so a renewal hides the one it replaces.
    std::vector<CompanyDocument> companyDocs;
    std::map<std::tuple<std::string, std::int64_t, std::string>, std::size_t> latestDocs;
    for (const Row& row : db.query("SELECT * FROM hr_company_docs WHERE expiry_date IS NOT NULL AND TRIM(expiry_date) <> '' ORDER BY id")) {
        CompanyDocument d = companyDocFromRow(row);
        if (!rules.latestCompanyDocs) {
            companyDocs.push_back(std::move(d));
            continue;
        }
        const auto key = std::make_tuple(d.kind, d.branch_id.value_or(0), std::string(utf8::trim(d.name.value_or(""))));
        const auto found = latestDocs.find(key);
        if (found == latestDocs.end()) {
            latestDocs.emplace(key, companyDocs.size());
            companyDocs.push_back(std::move(d));
        } else if (d.expiry_date.value_or("") > companyDocs[found->second].expiry_date.value_or("")) {
            companyDocs[found->second] = std::move(d);
        }
    }
    std::unordered_map<std::int64_t, std::string> branchNames;
    // Branch names are read only when the rules use them and there is a document to label.
    if (rules.companyDocsByBranch && !companyDocs.empty())
        for (const Row& row : db.query("SELECT id, name FROM branches"))
            branchNames.emplace(row.integer("id"), std::string(utf8::trim(row.text("name"))));
    for (const CompanyDocument& d : companyDocs) {
        const std::string name(utf8::trim(d.name.value_or("")));
        std::string label = codeLabel(companyDocumentKinds(), d.kind);
        std::string holder = name.empty() ? std::string("المنشأة") : name;
        if (rules.companyDocsByBranch) {
            if (!name.empty()) label += " — " + name;
            // A document with no branch, an unknown branch or a branch with a blank name falls
            // back to the establishment itself as holder.
            const auto branch = d.branch_id ? branchNames.find(*d.branch_id) : branchNames.end();
            holder = branch == branchNames.end() || branch->second.empty() ? std::string("المنشأة") : branch->second;
        }
        sink.add("company", std::move(label), std::move(holder), d.expiry_date, std::nullopt, d.number);
    }

    // Contracts whose probation was confirmed or terminated need no reminder; reviews with any
    // other decision leave the alert in place.
    std::unordered_set<std::int64_t> decided;
    for (const Row& row : db.query("SELECT DISTINCT contract_id FROM hr_probation_reviews WHERE decision IN ('confirm', 'terminate')"))
        decided.insert(row.integer("contract_id"));
    for (const EmploymentContract& c : ContractService(context).listActiveContracts()) {
        const auto e = employees.find(c.employee_id);
        if (e == employees.end()) continue;
        // The inequality makes one set serve as either an allow list or a block list. With
        // {"fixed"} and the flag off, a fixed contract gives true != false and is listed. With
        // {"indefinite"} and the flag on, a fixed one gives false != true and is listed, while an
        // indefinite one gives true != true and is not.
        if (rules.contractKinds.contains(c.kind) != rules.contractKindsExcluded)
            sink.add("contract", rules.contractLabelByKind ? "عقد " + codeLabel(contractKindLabels(), c.kind) : std::string("عقد محدد المدة"),
                     e->second.name, c.end_date, std::nullopt, c.doc_no);
        // The floor is the negated day count: 30 keeps a probation that ended 30 days ago and
        // drops one that ended 31 days ago, and 0 starts the list at today.
        if (c.id && !decided.contains(*c.id))
            sink.add("probation", rules.probationLabel, e->second.name, probationLastDay(c), -rules.probationDaysPast, c.doc_no);
    }

    // The sort must be stable so that alerts with equal days keep the order of collection:
    // identities, documents, dependents, establishment documents, then contracts and probation.
    std::stable_sort(sink.alerts.begin(), sink.alerts.end(), [](const HrAlert& a, const HrAlert& b) { return a.days < b.days; });
    return std::move(sink.alerts);
}

HrExpiryRules hrExpiryReportRules(std::int64_t window) {
    // Designated initialisers have to follow the order in which HrExpiryRules declares its
    // members, so moving a member there means moving it here.
    return HrExpiryRules{.window = window,
                         .probationDaysPast = 0,
                         .contractKinds = {"indefinite"},
                         .contractKindsExcluded = true,
                         .latestPerKind = false,
                         .ownIdentityDocuments = true,
                         .latestCompanyDocs = false,
                         .companyDocsByBranch = true,
                         .contractLabelByKind = true,
                         .probationLabel = "نهاية فترة التجربة"};
}

std::vector<HrAlert> hrExpiryAlerts(const HrContext& context, std::optional<std::int64_t> window) {
    return collectHrExpiries(context, HrExpiryRules{.window = window.value_or(hrAlertDays(context))});
}

// The key depends on both parts, so a renamed company or another database starts with no marker
// and may show the notice again the same day.
std::string hrAlertMarkerKey(std::string_view companyName, std::string_view databaseIdentity) {
    return "hr.alerted_on:" + std::string(companyName) + "@" + crypto::sha256Hex(databaseIdentity).substr(0, 12);
}

// Reminders of -2, 0 and 3 days with alerts of -1 and 0 days give one overdue, one due today and
// one expired, hence three lines. A count of zero adds no line, and the absence of lines is what
// makes the notice empty.
HrDailyNotice hrDailyNotice(const std::vector<HrTaskReminder>& reminders, const std::vector<HrAlert>& alerts) {
    HrDailyNotice n;
    for (const HrTaskReminder& r : reminders) {
        if (r.days < 0) ++n.overdue;
        else if (r.days == 0) ++n.dueToday;
    }
    for (const HrAlert& a : alerts)
        if (a.days < 0) ++n.expired;
    if (n.overdue > 0) n.lines.push_back("مهام أو مراحل متأخرة: " + std::to_string(n.overdue));
    if (n.dueToday > 0) n.lines.push_back("مهام أو مراحل موعدها اليوم: " + std::to_string(n.dueToday));
    if (n.expired > 0) n.lines.push_back("وثائق منتهية: " + std::to_string(n.expired));
    return n;
}

HrDailyNotice readHrDailyNotice(const HrContext& context) {
    return hrDailyNotice(PerformanceRepository(context).listHrTaskReminders(), hrExpiryAlerts(context, 0));
}

std::optional<HrDailyNotice> runHrDailyNotice(const HrContext& context, const std::string& markerKey, const HrNoticeMarker& marker,
                                              const std::function<void(const HrDailyNotice&)>& show) {
    // Read once, so the value compared with the marker and the value written to it are the same
    // day.
    const std::string today = context.today();
    if (marker.read && marker.read(markerKey) == today) return std::nullopt;
    HrDailyNotice notice = readHrDailyNotice(context);
    if (notice.empty()) return std::nullopt;
    // The marker is written before the notice is shown, so a failure in `show` does not bring the
    // notice back later that day. Each callback may be left unset; without `read` nothing holds
    // the notice back.
    if (marker.write) marker.write(markerKey, today);
    if (show) show(notice);
    return notice;
}

}  // namespace tesvar
