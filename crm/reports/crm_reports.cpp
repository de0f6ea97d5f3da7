/*
 * Builds the list of CRM reports, each with a code, a title, a group, its columns and a loader
 * that turns a period into rows. crmReports wraps every loader in a permission test, and the
 * loader then runs its SQL on the gateway it is handed, with dates as ISO text. Several loaders
 * work on after the query, replacing codes with Arabic labels and inserting percentages at a fixed
 * position, so the order of the SELECT, the inserts and the column list must change together. The
 * visit reports share crmVisitHistories, which reads the visits table once and reduces it to a few
 * dates per patient.
 */
#include "crm/reports/crm_reports.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <optional>
#include <utility>

#include "core/dates/dates.h"
#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "crm/leads/lead_list.h"
#include "database/gateway/data_gateway.h"
#include "health/common/health_context.h"
#include "core/format/money.h"

namespace tesvar {

namespace {

using K = DatasetColumnKind;

// The first text of each pair is the code as the database holds it and the second is the label
// shown, so changing a code here leaves stored rows without their label.
constexpr std::array<CrmCode, 9> kCrmReportCategories = {{{"wait", "طول الانتظار"},
                                                           {"staff", "تعامل الموظفين"},
                                                           {"doctor", "الطبيب والعلاج"},
                                                           {"billing", "الفوترة والأسعار"},
                                                           {"insurance", "التأمين"},
                                                           {"appointment", "المواعيد"},
                                                           {"cleanliness", "النظافة"},
                                                           {"facility", "المرافق والمواقف"},
                                                           {"other", "أخرى"}}};
constexpr std::array<CrmCode, 9> kCrmReportLostReasons = {{{"price", "السعر"},
                                                            {"no_answer", "لا يرد"},
                                                            {"not_interested", "غير مهتم"},
                                                            {"competitor", "اختار منافساً"},
                                                            {"location", "الموقع بعيد"},
                                                            {"insurance", "التأمين لا يغطي"},
                                                            {"timing", "لا يناسبه الوقت"},
                                                            {"duplicate", "مكرر"},
                                                            {"other", "أخرى"}}};
constexpr std::array<CrmCode, 4> kCrmReportApptSources = {
    {{"desk", "الاستقبال"}, {"leads", "المسجلون"}, {"portal", "البوابة"}, {"phone", "الهاتف"}}};
constexpr std::array<CrmCode, 2> kCrmReportChannels = {{{"whatsapp", "واتساب"}, {"sms", "رسالة نصية"}}};
// The codes are the texts that SQLite's strftime('%w') returns, where 0 is Sunday; noShowByDoctor
// looks its result up here.
constexpr std::array<CrmCode, 7> kCrmReportWeekdays = {{{"0", "الأحد"},
                                                         {"1", "الإثنين"},
                                                         {"2", "الثلاثاء"},
                                                         {"3", "الأربعاء"},
                                                         {"4", "الخميس"},
                                                         {"5", "الجمعة"},
                                                         {"6", "السبت"}}};

// Fills a text cell when no source, doctor or weekday leads. lifetimeValue writes the same mark
// inside its SQL, so the two must stay equal.
constexpr const char* kCrmNoneMark = "—";

// The hours from a lead's reception to its first contact, NULL without a first contact.
constexpr const char* kCrmLeadHours =
    "CASE WHEN COALESCE(l.first_contact_at, '') <> '' "
    "THEN (julianday(l.first_contact_at) - julianday(l.received_at)) * 24 END";
// Gives 1 or 0 and never NULL, so it can be summed and negated. Like the hours above it names the
// alias l, which each query using it must give to leads.
constexpr const char* kCrmLeadContacted = "COALESCE(l.first_contact_at, '') <> ''";

// Cells keep the order of the SELECT and lose their names, which is why the callers address them
// by number.
DatasetRows crmReportRows(DataGateway& db, const std::string& sql, const Args& args) {
    DatasetRows rows;
    for (const Row& r : db.query(sql, args)) rows.push_back(r.values());
    return rows;
}

// Percentages, averages and costs per head leave summed at false, since adding them up gives no
// meaningful figure.
DatasetColumn crmColumn(std::string title, K kind, bool summed = false) { return {std::move(title), kind, summed}; }

// The end of a period as the first moment it no longer holds.
std::string crmPeriodEnd(const std::string& to) { return leadDayAfter(to); }

double crmNumber(const Value& value) { return toDoubleOrZero(value); }

// A return on cost as a percentage, none when nothing was spent.
Value crmReturnOnCost(double revenue, double cost) {
    if (cost == 0) return nullptr;
    // Revenue of 1500 on a cost of 1000 gives 50, and revenue below the cost gives a negative
    // percentage.
    return percentOf(revenue - cost, cost);
}

DatasetRows funnelBySource(DataGateway& db, const std::string& from, const std::string& to) {
    // The stages are cumulative: a lead that visited also counts as contacted, interested and
    // booked, so each step of the funnel holds the next one. A lead at a later stage counts as
    // contacted even without a first contact time. The label falls back from the linked source's
    // name to the lead's own source text and then to a fixed word.
    DatasetRows rows = crmReportRows(
        db,
        std::string("SELECT COALESCE(NULLIF(s.name, ''), NULLIF(l.source, ''), 'غير محدد') AS label, COUNT(*), "
                    "SUM(") + kCrmLeadContacted + " OR l.stage IN ('contacted', 'interested', 'booked', 'visited')), "
                    "SUM(l.stage IN ('interested', 'booked', 'visited')), SUM(l.stage IN ('booked', 'visited')), "
                    "SUM(l.stage = 'visited'), SUM(l.stage = 'lost'), AVG(" + kCrmLeadHours + ") "
                    "FROM leads l LEFT JOIN crm_sources s ON s.id = l.source_id "
                    "WHERE l.received_at >= ? AND l.received_at < ? GROUP BY label ORDER BY COUNT(*) DESC, label",
        {from, crmPeriodEnd(to)});
    // Cell 5 is the visited leads and cell 1 all leads, so 3 of 12 gives 25. Position 7 puts the
    // rate before the average hours, as the column list has it.
    for (DatasetRow& r : rows) r.insert(r.begin() + 7, percentOf(crmNumber(r[5]), crmNumber(r[1])));
    return rows;
}

DatasetRows sourceReturn(DataGateway& db, const std::string& from, const std::string& to) {
    // received_at, created_at and sent_at carry a time, so they are tested as below the day after.
    // For a period ending 2024-03-31 the bound is 2024-04-01, and a lead of the last evening is
    // still counted.
    const std::string end = crmPeriodEnd(to);
    const int days = periodDayCount(from, to);
    DatasetRows rows;
    // The bills and patients of every source in one grouped read each (a read per source would scan the bills
    // once per source).
    std::map<std::int64_t, double> revenueBySource;
    // Revenue is what the source's patients were billed in the period, whenever they joined, so
    // old patients go on adding to their source's return.
    for (const Row& r : db.query("SELECT p.source_id, SUM(b.gross) FROM clinic_bills b JOIN patients p ON p.id = b.patient_id "
                                 "WHERE p.source_id IS NOT NULL AND b.status <> 'cancelled' AND b.bill_date BETWEEN ? AND ? "
                                 "GROUP BY p.source_id",
                                 {from, to}))
        revenueBySource[toIntOrZero(r.values()[0])] = crmNumber(r.values()[1]);
    for (const Row& s : db.query("SELECT id, name, monthly_cost FROM crm_sources ORDER BY name, id")) {
        const Value id = s["id"];
        const std::int64_t leads =
            queryInt(db, "SELECT COUNT(*) FROM leads WHERE source_id = ? AND received_at >= ? AND received_at < ?", {id, from, end});
        const std::int64_t visited = queryInt(
            db, "SELECT COUNT(*) FROM leads WHERE source_id = ? AND stage = 'visited' AND received_at >= ? AND received_at < ?",
            {id, from, end});
        const std::int64_t patients =
            queryInt(db, "SELECT COUNT(*) FROM patients WHERE source_id = ? AND created_at >= ? AND created_at < ?", {id, from, end});
        const double campaignCost = queryDouble(
            db, "SELECT SUM(cost) FROM crm_campaigns WHERE source_id = ? AND status = 'sent' AND sent_at >= ? AND sent_at < ?",
            {id, from, end});
        // A source without bills has no entry in the map, because the grouped read returns only
        // sources that have some.
        const auto billed = revenueBySource.find(toIntOrZero(id));
        const double revenue = billed == revenueBySource.end() ? 0.0 : billed->second;
        // The monthly cost is spread over months of 30 days: 3000 a month costs 1500 for 15 days
        // and 3100 for 31. The full cost of the campaigns sent in the period is added to it.
        const double cost = days / 30.0 * crmNumber(s["monthly_cost"]) + campaignCost;
        // Visited leads need no test of their own, since they are a part of the leads counted
        // above.
        if (leads == 0 && patients == 0 && cost == 0 && revenue == 0) continue;
        // Without leads or patients the cost per head stays empty, because a 0 would read as
        // acquired for free. Both divisions use the unrounded cost; only the cost cell itself is
        // rounded.
        rows.push_back({s["name"], leads, visited, patients, roundToHalalas(cost),
                        leads > 0 ? Value(cost / static_cast<double>(leads)) : Value(),
                        patients > 0 ? Value(cost / static_cast<double>(patients)) : Value(), revenue,
                        crmReturnOnCost(revenue, cost)});
    }
    return rows;
}

// The hours stay a Value so that the NULL average of a user with no contacted lead reaches the
// report as an empty cell and not as 0.
struct CrmStaffFigures {
    std::int64_t leads = 0, contacted = 0, visited = 0, done = 0, overdue = 0, contacts = 0;
    Value hours;
};

// Four grouped reads instead of four per user: the same counts, one pass over each table.
DatasetRows staffFollowUp(DataGateway& db, const std::string& from, const std::string& to, const std::string& today) {
    const std::string end = crmPeriodEnd(to);
    // Keyed by user id. Indexing creates an entry of zeros, so a user who appears in only one of
    // the four reads still gets a row.
    std::map<std::int64_t, CrmStaffFigures> figures;
    // A lead belongs to the user it is assigned to and, only without one, to the user who handled
    // it, so it is never counted for two people.
    for (const Row& r : db.query(std::string("SELECT COALESCE(l.assigned_to, l.handled_by) AS who, COUNT(*), SUM(") +
                                     kCrmLeadContacted + "), AVG(" + kCrmLeadHours +
                                     "), SUM(l.stage = 'visited') FROM leads l WHERE l.received_at >= ? AND l.received_at < ? "
                                     "AND COALESCE(l.assigned_to, l.handled_by) IS NOT NULL GROUP BY who",
                                 {from, end})) {
        CrmStaffFigures& f = figures[toIntOrZero(r.values()[0])];
        f.leads = toIntOrZero(r.values()[1]);
        f.contacted = toIntOrZero(r.values()[2]);
        f.hours = r.values()[3];
        f.visited = toIntOrZero(r.values()[4]);
    }
    // The work is credited to whoever closed the task, while the overdue count below goes to the
    // user it is assigned to.
    for (const Row& r : db.query("SELECT done_by, COUNT(*) FROM crm_tasks WHERE status = 'done' AND done_by IS NOT NULL "
                                 "AND done_at >= ? AND done_at < ? GROUP BY done_by",
                                 {from, end}))
        figures[toIntOrZero(r.values()[0])].done = toIntOrZero(r.values()[1]);
    // Overdue is the state as of today and ignores the period. A task due today is not overdue
    // yet.
    for (const Row& r : db.query("SELECT assigned_to, COUNT(*) FROM crm_tasks WHERE status = 'open' AND due_date < ? "
                                 "AND assigned_to IS NOT NULL GROUP BY assigned_to",
                                 {today}))
        figures[toIntOrZero(r.values()[0])].overdue = toIntOrZero(r.values()[1]);
    for (const Row& r : db.query("SELECT user_id, COUNT(*) FROM crm_activities WHERE kind IN ('call', 'whatsapp', 'sms') "
                                 "AND user_id IS NOT NULL AND at >= ? AND at < ? GROUP BY user_id",
                                 {from, end}))
        figures[toIntOrZero(r.values()[0])].contacts = toIntOrZero(r.values()[1]);

    DatasetRows rows;
    // The loop goes over the users and not over the figures, which gives the order by shown name
    // and drops figures whose user no longer has a row.
    for (const Row& u : db.query("SELECT id, CASE WHEN COALESCE(full_name, '') = '' THEN username ELSE full_name END AS shown "
                                 "FROM users ORDER BY shown, id")) {
        const auto found = figures.find(u.integer("id"));
        if (found == figures.end()) continue;
        const CrmStaffFigures& f = found->second;
        if (f.leads == 0 && f.done == 0 && f.overdue == 0 && f.contacts == 0) continue;
        // A user with tasks but no leads gets empty cells for contacted and visited, so the row
        // does not look like leads that were neglected.
        const bool hasLeads = f.leads > 0;
        rows.push_back({u["shown"], f.leads, hasLeads ? Value(f.contacted) : Value(), f.hours,
                        hasLeads ? Value(f.visited) : Value(), percentOf(static_cast<double>(f.visited), static_cast<double>(f.leads)),
                        f.done, f.overdue, f.contacts});
    }
    return rows;
}

DatasetRows lostReasons(DataGateway& db, const std::string& from, const std::string& to) {
    // A lost lead without a reason is counted under "other", together with those given that code.
    // The last figure counts the leads lost without any first contact.
    DatasetRows rows = crmReportRows(
        db,
        std::string("SELECT COALESCE(l.lost_reason, 'other') AS reason, COUNT(*), AVG(") + kCrmLeadHours + "), SUM(NOT (" +
            kCrmLeadContacted + ")) FROM leads l WHERE l.stage = 'lost' AND l.received_at >= ? AND l.received_at < ? "
                                "GROUP BY reason ORDER BY COUNT(*) DESC, reason",
        {from, crmPeriodEnd(to)});
    // The shares need the total of all reasons, so the rows are summed in one pass and filled in a
    // second. With 5 of 20 lost leads a reason gets 25.
    double all = 0;
    for (const DatasetRow& r : rows) all += crmNumber(r[1]);
    for (DatasetRow& r : rows) {
        r[0] = crmLabel(kCrmReportLostReasons, r[0].toText());
        // Position 2 puts the share right after the count and moves the average hours and the
        // uncontacted leads one cell on.
        r.insert(r.begin() + 2, percentOf(crmNumber(r[1]), all));
    }
    return rows;
}

DatasetRows campaignResults(DataGateway& db, const std::string& from, const std::string& to) {
    // A recipient's message went out: sent, or handed over to the WhatsApp box.
    const std::string delivered = "(r.status = 'sent' OR (r.status = 'queued' AND r.sent_at IS NOT NULL))";
    const auto ofDelivered = [&delivered](const std::string& figure) {
        // The left join gives a campaign without recipients one row with an empty r.id. That row
        // yields NULL, so the sum is NULL and not 0; an undelivered message yields 0 and a
        // delivered one its figure.
        return "SUM(CASE WHEN r.id IS NULL THEN NULL WHEN " + delivered + " THEN " + figure + " ELSE 0 END)";
    };
    // Messages handed over but still queued count in the responses, bookings, visits and revenue,
    // yet not in the sent column, which takes the status "sent" alone. So a campaign can show
    // responses with few or no sent messages.
    DatasetRows rows = crmReportRows(
        db,
        // What a recipient row holds of an earlier attribution counts only where its message went out: a failed,
        // skipped or never tried message brought nobody.
        "SELECT c.name, c.channel, substr(c.sent_at, 1, 10), COUNT(r.id), SUM(r.status = 'sent'), "
        "SUM(r.status IN ('failed', 'skipped')), " + ofDelivered("r.responded") + ", " + ofDelivered("r.appointment_id IS NOT NULL") +
            ", " + ofDelivered("r.visit_id IS NOT NULL") + ", COALESCE(" + ofDelivered("r.revenue") + ", 0), COALESCE(c.cost, 0) "
        "FROM crm_campaigns c LEFT JOIN crm_campaign_recipients r ON r.campaign_id = c.id "
        "WHERE c.status = 'sent' AND c.sent_at >= ? AND c.sent_at < ? GROUP BY c.id ORDER BY c.sent_at DESC, c.id DESC",
        {from, crmPeriodEnd(to)});
    for (DatasetRow& r : rows) {
        r[1] = crmLabel(kCrmReportChannels, r[1].toText());
        // Cells 9 and 10 are revenue and cost. Any cell added to the SELECT before them moves both
        // numbers.
        r.push_back(crmReturnOnCost(crmNumber(r[9]), crmNumber(r[10])));
    }
    return rows;
}

// Every patient's first visit of any status, first not cancelled visit and the next not cancelled visit on a
// later day, from one pass over the visits in stored order: a year of a large clinic is read once in a
// fraction of a second, where per-patient look-ups through the index wander over the whole file.
struct CrmVisitHistory {
    // ISO dates compare correctly as text, and an empty string means no such visit. A patient
    // whose visits are all cancelled has firstAny but neither first nor next.
    std::string firstAny, first, next;
};

std::unordered_map<std::int64_t, CrmVisitHistory> crmVisitHistories(DataGateway& db) {
    std::unordered_map<std::int64_t, CrmVisitHistory> out;
    // The rows come in no promised date order, so the loop below has to give the same result for
    // any order.
    for (const Row& r : db.query("SELECT patient_id, visit_date, status <> 'cancelled' FROM visits NOT INDEXED")) {
        const std::vector<Value>& v = r.values();
        CrmVisitHistory& h = out[toIntOrZero(v[0])];
        const std::string day = v[1].toText();
        // Done before cancelled visits are skipped, because firstAny takes visits of every status.
        if (h.firstAny.empty() || day < h.firstAny) h.firstAny = day;
        if (toIntOrZero(v[2]) == 0) continue;
        // Visits read as March 5, January 10, February 1 go like this: March 5 becomes first;
        // January 10 replaces it and pushes March 5 to next; February 1 lies between the two and
        // becomes next. The displaced first may overwrite next without a test, since it is always
        // the nearer of the two.
        if (h.first.empty() || day < h.first) {
            if (!h.first.empty()) h.next = h.first;
            h.first = day;
        } else if (day > h.first && (h.next.empty() || day < h.next)) {
            h.next = day;
        }
    }
    // A day equal to the first is no later visit; an earlier first found after a later one moved that one to
    // `next`, which is right only when it lies on a later day.
    for (auto& [patient, h] : out)
        if (!h.next.empty() && h.next <= h.first) h.next.clear();
    return out;
}

// SQLite's date(day, '+N months'): the month moves on N, and a day past the end of the new month runs over
// into the next (January 31 plus one month is March 3 or 2).
std::string crmAddMonths(const std::string& day, int months) {
    const std::optional<DateTime> d = parseIsoDateTime(day.substr(0, std::min<std::size_t>(10, day.size())));
    // An unreadable day gives an empty text. No date is less than or equal to that, so
    // retentionCohorts counts no return for it.
    if (!d) return {};
    // Months are counted from year 0 with January as 0, so the year carries by itself: November
    // 2024 plus 3 is 24301, which divides into year 2025 and remainder 1, February.
    const int index = d->year * 12 + (d->month - 1) + months;
    // Starting at the first of the target month and adding day minus one lets a day the month does
    // not have run over: January 31 plus one month is February 1 plus 30 days.
    const std::int64_t days = daysFromCivil(index / 12, index % 12 + 1, 1) + (d->day - 1);
    return formatIsoDate(civilFromDays(days));
}

DatasetRows newAndReturning(DataGateway& db, const std::string& from, const std::string& to) {
    // Read over all visits and not just the period, because only the full history tells whether a
    // patient seen in the period had been there before.
    const auto histories = crmVisitHistories(db);
    struct Month {
        // A set, so a patient with several visits in a month is one patient, while visits counts
        // each of them.
        std::set<std::int64_t> patients;
        std::int64_t visits = 0;
    };
    std::map<std::string, Month> months;
    // Only months with at least one visit that was not cancelled get an entry, so a month without
    // any is missing from the report and not shown with zeros.
    for (const Row& r : db.query("SELECT patient_id, substr(visit_date, 1, 7) FROM visits "
                                 "WHERE status <> 'cancelled' AND visit_date BETWEEN ? AND ?",
                                 {from, to})) {
        Month& m = months[r.values()[1].toText()];
        m.patients.insert(toIntOrZero(r.values()[0]));
        ++m.visits;
    }
    if (months.empty()) return {};
    std::map<std::int64_t, std::string> sourceOf;
    // The inner join leaves out patients without a source; they count as new patients but can
    // never decide the top source.
    for (const Row& r : db.query("SELECT p.id, s.name FROM patients p JOIN crm_sources s ON s.id = p.source_id"))
        sourceOf[toIntOrZero(r.values()[0])] = r.values()[1].toText();
    // Per month, the patients whose first visit of any status falls in it, counted by source.
    std::map<std::string, std::map<std::string, std::int64_t>> newBySource;
    for (const auto& [patient, h] : histories) {
        const std::string month = h.firstAny.substr(0, 7);
        // The histories cover every year, so first visits in months the report does not show are
        // passed over here.
        if (!months.contains(month)) continue;
        const auto source = sourceOf.find(patient);
        if (source != sourceOf.end()) ++newBySource[month][source->second];
    }
    DatasetRows rows;
    for (const auto& [month, m] : months) {
        std::int64_t fresh = 0, returning = 0;
        for (std::int64_t patient : m.patients) {
            const auto h = histories.find(patient);
            if (h == histories.end()) continue;
            // A patient first seen on January 15 who comes in January and March is new in January
            // and returning in March. Whole months are compared, so a first visit on the 3rd still
            // makes a patient new when the period begins on the 10th.
            const std::string firstMonth = h->second.first.substr(0, 7);
            if (firstMonth == month) ++fresh;
            else if (firstMonth < month) ++returning;
        }
        Value top = kCrmNoneMark;
        std::int64_t most = 0;
        // The count must be greater, not equal, to replace the leader. A month without any sourced
        // patient keeps the dash.
        for (const auto& [name, count] : newBySource[month])  // by name, so a tie keeps the first name
            if (count > most) {
                most = count;
                top = name;
            }
        rows.push_back({month, fresh, returning, m.visits,
                        percentOf(static_cast<double>(fresh), static_cast<double>(fresh + returning)), top});
    }
    return rows;
}

// The start of the period has no effect here: a patient is lapsed or not as of its last day. For
// an end of 2024-06-30 the limit is 2024-01-03, so a last visit on January 2 (180 days before) is
// listed and one on January 3 is not. The last visit is taken from the whole table, so someone who
// came back after the period is left out. The list stops at the 3000 patients who spent most.
DatasetRows lapsedPatients(DataGateway& db, const std::string&, const std::string& to) {
    // Every patient's visits are summed over the table in stored order: walking the patient index instead
    // jumps across the whole file once per visit.
    return crmReportRows(
        db,
        "SELECT p.name, p.file_no, p.mobile, lv.last_day, CAST(julianday(?) - julianday(substr(lv.last_day, 1, 10)) AS INTEGER), "
        "lv.visits, COALESCE(bs.spent, 0) AS spent, "
        "(SELECT d.name FROM visits v2 JOIN doctors d ON d.id = v2.doctor_id WHERE v2.patient_id = p.id "
        "ORDER BY v2.visit_date DESC, v2.id DESC LIMIT 1), "
        "CASE WHEN CAST(p.marketing_consent AS INTEGER) <> 0 THEN 'نعم' ELSE 'لا' END "
        "FROM patients p JOIN (SELECT patient_id, MAX(visit_date) AS last_day, COUNT(*) AS visits FROM visits NOT INDEXED "
        "WHERE status <> 'cancelled' GROUP BY patient_id) lv ON lv.patient_id = p.id "
        "LEFT JOIN (SELECT patient_id, SUM(gross) AS spent FROM clinic_bills WHERE status <> 'cancelled' GROUP BY patient_id) bs "
        "ON bs.patient_id = p.id "
        "WHERE p.is_active = 1 AND lv.last_day < date(?, '-180 days', '+1 day') ORDER BY spent DESC, p.id LIMIT 3000",
        {to, to});
}

DatasetRows recallFollowUp(DataGateway& db, const std::string& from, const std::string& to) {
    // The period selects tasks by due date. A patient has returned when any visit that was not
    // cancelled lies on or after the day the task was created, with no latest date and whether or
    // not the task was done. Tasks not tied to a recall rule share one general label.
    DatasetRows rows = crmReportRows(
        db,
        "SELECT COALESCE(rr.name, 'استدعاء') AS rule, COUNT(*), SUM(t.status = 'done'), "
        "SUM(EXISTS (SELECT 1 FROM visits v WHERE v.patient_id = t.patient_id AND v.status <> 'cancelled' "
        "AND v.visit_date >= substr(t.created_at, 1, 10))), SUM(t.status = 'open') "
        "FROM crm_tasks t LEFT JOIN crm_recall_rules rr ON t.ref_type = 'recall_rule' AND rr.id = t.ref_id "
        "WHERE t.kind = 'recall' AND t.due_date BETWEEN ? AND ? GROUP BY rule ORDER BY COUNT(*) DESC, rule",
        {from, to});
    // Cell 3 is the returned and cell 1 all tasks, so 6 of 8 gives 75; it goes before the open
    // tasks.
    for (DatasetRow& r : rows) r.insert(r.begin() + 4, percentOf(crmNumber(r[3]), crmNumber(r[1])));
    return rows;
}

DatasetRows noShowByDoctor(DataGateway& db, const std::string& from, const std::string& to) {
    DatasetRows rows;
    // One row per doctor and booking source, so a doctor can take several rows, the busiest source
    // first.
    for (const Row& g : db.query(
             "SELECT d.name, a.source, COUNT(*), SUM(a.status = 'no_show'), SUM(a.status = 'cancelled'), a.doctor_id "
             "FROM appointments a JOIN doctors d ON d.id = a.doctor_id WHERE a.appt_date BETWEEN ? AND ? "
             "GROUP BY a.doctor_id, a.source ORDER BY d.name, COUNT(*) DESC",
             {from, to})) {
        const std::vector<Value>& v = g.values();
        // Cancelled appointments leave the base of the rate, as nobody was expected: 20
        // appointments with 4 cancelled and 4 missed give 4 of 16, which is 25.
        const double all = crmNumber(v[2]), noShows = crmNumber(v[3]), cancelled = crmNumber(v[4]);
        // Read once per row of the outer query, for the same doctor, source and period. On a tie
        // the lower weekday number wins, and without a no-show there is no row, which ends as the
        // dash.
        const std::optional<Value> day = queryScalar(
            db,
            "SELECT strftime('%w', appt_date) AS weekday FROM appointments WHERE doctor_id = ? AND source = ? "
            "AND status = 'no_show' AND appt_date BETWEEN ? AND ? GROUP BY weekday ORDER BY COUNT(*) DESC, weekday LIMIT 1",
            {v[5], v[1], from, to});
        rows.push_back({v[0], crmLabel(kCrmReportApptSources, v[1].toText()), v[2], v[3], v[4],
                        percentOf(noShows, all - cancelled),
                        day && !day->isNull() ? Value(crmLabel(kCrmReportWeekdays, day->toText())) : Value(kCrmNoneMark)});
    }
    return rows;
}

DatasetRows retentionCohorts(DataGateway& db, const std::string& from, const std::string& to) {
    struct Cohort {
        // The three counts are cumulative: a return within 3 months is also one within 6 and
        // within 12, so the percentages never fall from left to right.
        std::int64_t patients = 0, within3 = 0, within6 = 0, within12 = 0;
    };
    std::map<std::string, Cohort> months;
    for (const auto& [patient, h] : crmVisitHistories(db)) {
        // A patient joins the cohort of the first visit that was not cancelled, and only when that
        // visit lies in the period. The next visit may lie after its end and still counts as a
        // return.
        if (h.first.empty() || h.first < from || h.first.substr(0, 10) > to) continue;
        Cohort& c = months[h.first.substr(0, 7)];
        ++c.patients;
        // Returned within N months: the next not cancelled visit after the first lies on or before the first
        // visit's date plus N months.
        if (h.next.empty()) continue;
        // With a first visit on 2024-01-15 the limit is 2024-04-15. A next visit on that day
        // counts for 3 months, and one on April 16 only for 6 and 12.
        if (h.next <= crmAddMonths(h.first, 3)) ++c.within3;
        if (h.next <= crmAddMonths(h.first, 6)) ++c.within6;
        if (h.next <= crmAddMonths(h.first, 12)) ++c.within12;
    }
    DatasetRows rows;
    for (const auto& [month, c] : months) {
        const double n = static_cast<double>(c.patients);
        // The base is the whole cohort, including patients whose 3, 6 or 12 months have not passed
        // yet, so the figures of recent months can still rise.
        rows.push_back({month, c.patients, percentOf(static_cast<double>(c.within3), n),
                        percentOf(static_cast<double>(c.within6), n), percentOf(static_cast<double>(c.within12), n)});
    }
    return rows;
}

DatasetRows lifetimeValue(DataGateway& db, const std::string& from, const std::string& to) {
    // Spending in the period decides who is listed, but the order and the limit of 500 go by
    // spending over all time. The second subquery adds up lifetime bills only for the patients the
    // first one found. The first visit may be a cancelled one, while the visit count leaves
    // cancelled visits out.
    DatasetRows rows = crmReportRows(
        db,
        "WITH per AS (SELECT patient_id, SUM(gross) AS spent FROM clinic_bills WHERE status <> 'cancelled' "
        "AND bill_date BETWEEN ? AND ? GROUP BY patient_id HAVING SUM(gross) > 0), "
        "life AS (SELECT patient_id, SUM(gross) AS total FROM clinic_bills WHERE status <> 'cancelled' "
        "AND patient_id IN (SELECT patient_id FROM per) GROUP BY patient_id) "
        "SELECT p.name, p.file_no, (SELECT MIN(visit_date) FROM visits v WHERE v.patient_id = p.id), "
        "(SELECT COUNT(*) FROM visits v WHERE v.patient_id = p.id AND v.status <> 'cancelled'), per.spent, life.total, "
        "COALESCE(s.name, '—') FROM per JOIN life ON life.patient_id = per.patient_id JOIN patients p ON p.id = per.patient_id "
        "LEFT JOIN crm_sources s ON s.id = p.source_id ORDER BY life.total DESC, p.id LIMIT 500",
        {from, to});
    for (DatasetRow& r : rows) {
        const double visits = crmNumber(r[3]);
        // Lifetime spending over all visits: 3000 over 6 visits gives 500. A patient who was
        // billed without a counted visit gets an empty cell instead of a division by zero.
        // Position 6 keeps the source last.
        r.insert(r.begin() + 6, visits > 0 ? Value(crmNumber(r[5]) / visits) : Value());
    }
    return rows;
}

// A star of 0 is no answer: only 1 to 5 enter an average.
std::string crmStarAverage(const char* column) {
    // Without an ELSE the other values become NULL, which AVG leaves out of both sum and count, so
    // stars 5, 0 and 4 average 4.5. The column name goes into the SQL as it is and must stay a
    // fixed name from the code.
    return std::string("AVG(CASE WHEN f.") + column + " BETWEEN 1 AND 5 THEN f." + column + " END)";
}

DatasetRows satisfactionByDoctor(DataGateway& db, const std::string& from, const std::string& to) {
    // COUNT(f.nps) skips feedback that has no score, and COALESCE turns the NULL sum of a doctor
    // without any score into 0. Such a doctor keeps a row, since the stars may still be filled.
    DatasetRows rows = crmReportRows(
        db,
        "SELECT COALESCE(d.name, 'بلا طبيب') AS doctor, COUNT(f.nps), COALESCE(SUM(f.nps >= 9), 0), "
        "COALESCE(SUM(f.nps BETWEEN 7 AND 8), 0), COALESCE(SUM(f.nps <= 6), 0), " +
            crmStarAverage("r_doctor") + ", " + crmStarAverage("r_reception") + ", " + crmStarAverage("r_wait") + ", " +
            crmStarAverage("r_clean") +
            " FROM crm_feedback f LEFT JOIN doctors d ON d.id = f.doctor_id WHERE f.created_at >= ? AND f.created_at < ? "
            "GROUP BY doctor ORDER BY COUNT(f.nps) DESC, doctor",
        {from, crmPeriodEnd(to)});
    for (DatasetRow& r : rows) {
        const double scores = crmNumber(r[1]);
        // Promoters minus detractors as a share of all scores: 6 promoters, 2 neutral and 2
        // detractors out of 10 give 40. The result runs from -100 to 100 and stays empty without
        // scores. It goes in at 5, before the star averages.
        r.insert(r.begin() + 5, scores > 0 ? Value(percentOf(crmNumber(r[2]) - crmNumber(r[4]), scores)) : Value());
    }
    return rows;
}

DatasetRows complaintsByCategory(DataGateway& db, const std::string& from, const std::string& to) {
    const std::string end = crmPeriodEnd(to);
    DatasetRows rows;
    // The opening date alone places a complaint in the period; a resolution after the end of the
    // period still counts as resolved.
    for (const Row& g : db.query(
             "SELECT category, COUNT(*), SUM(status IN ('open', 'in_progress', 'escalated')), SUM(resolved_at IS NOT NULL), "
             "SUM(resolved_at IS NOT NULL AND due_at IS NOT NULL AND resolved_at <= due_at), "
             "AVG(CASE WHEN resolved_at IS NOT NULL THEN (julianday(resolved_at) - julianday(opened_at)) * 24 END), "
             "AVG(satisfaction) FROM crm_complaints WHERE opened_at >= ? AND opened_at < ? "
             "GROUP BY category ORDER BY COUNT(*) DESC, category",
             {from, end})) {
        const std::vector<Value>& v = g.values();
        // The doctor named most often in the category's complaints of the same period, by name on
        // a tie. Complaints without a doctor take no part, and if none has one the cell shows the
        // dash.
        const std::optional<Value> doctor = queryScalar(
            db,
            "SELECT d.name FROM crm_complaints c JOIN doctors d ON d.id = c.doctor_id WHERE c.category = ? "
            "AND c.opened_at >= ? AND c.opened_at < ? GROUP BY d.id ORDER BY COUNT(*) DESC, d.name LIMIT 1",
            {v[0], from, end});
        // The rate is the complaints resolved in time over all resolved ones. One resolved without
        // a due date is in the base but not among those in time: 10 resolved, 7 in time and 1
        // without a date give 70.
        rows.push_back({crmLabel(kCrmReportCategories, v[0].toText()), v[1], v[2], v[3],
                        percentOf(crmNumber(v[4]), crmNumber(v[3])), v[5], v[6],
                        doctor && !doctor->isNull() ? *doctor : Value(kCrmNoneMark)});
    }
    return rows;
}

DatasetRows loyaltyAndReferrals(DataGateway& db, const std::string& from, const std::string& to) {
    // Redeemed and expired moves are stored as negative points, so the sums are negated to show
    // positive figures: an "expire" move of -30 appears as 30. Earned takes positive moves of any
    // reason, so it already contains the referral points. A negative "adjust" move shows only in
    // the balance, which runs over the whole ledger and not just the period, so the columns need
    // not add up to it.
    return crmReportRows(
        db,
        "WITH moved AS (SELECT patient_id, SUM(CASE WHEN points > 0 THEN points ELSE 0 END) AS earned, "
        "SUM(CASE WHEN reason = 'referral' THEN points ELSE 0 END) AS referral, "
        "-SUM(CASE WHEN reason = 'redeem' THEN points ELSE 0 END) AS redeemed, "
        "-SUM(CASE WHEN reason = 'expire' THEN points ELSE 0 END) AS expired FROM crm_loyalty "
        "WHERE created_at >= ? AND created_at < ? GROUP BY patient_id HAVING SUM(points <> 0) > 0) "
        "SELECT p.name, p.file_no, m.earned, m.referral, m.redeemed, m.expired, "
        "(SELECT SUM(points) FROM crm_loyalty l WHERE l.patient_id = p.id), "
        "(SELECT COUNT(*) FROM patients r WHERE r.referred_by = p.id) "
        "FROM moved m JOIN patients p ON p.id = m.patient_id ORDER BY m.earned DESC, p.id LIMIT 1000",
        {from, crmPeriodEnd(to)});
}

using CrmLoader = std::function<DatasetRows(DataGateway&, const std::string&, const std::string&)>;

}  // namespace

// The spans of these five functions point into constants that live as long as the program, so a
// caller may keep them.
std::span<const CrmCode> crmReportComplaintCategories() { return kCrmReportCategories; }
std::span<const CrmCode> crmReportLostReasons() { return kCrmReportLostReasons; }
std::span<const CrmCode> crmReportAppointmentSources() { return kCrmReportApptSources; }
std::span<const CrmCode> crmReportChannels() { return kCrmReportChannels; }
std::span<const CrmCode> crmReportWeekdays() { return kCrmReportWeekdays; }

int periodDayCount(std::string_view from, std::string_view to) {
    const std::optional<DateTime> a = parseIsoDateTime(from.substr(0, std::min<std::size_t>(10, from.size())));
    const std::optional<DateTime> b = parseIsoDateTime(to.substr(0, std::min<std::size_t>(10, to.size())));
    if (!a || !b) return 0;
    // Both ends count: January 1 to January 31 is 31 days, and a single day is 1. A reversed or
    // unreadable period gives 0, which leaves sourceReturn with no share of the monthly cost.
    const std::int64_t days = daysFromCivil(b->year, b->month, b->day) - daysFromCivil(a->year, a->month, a->day) + 1;
    return days > 0 ? static_cast<int>(days) : 0;
}

std::vector<DatasetReport> crmReports(const CrmReportEnv& env) {
    // Every loader tests the right before its first read, so a report of a user without it reads nothing.
    const auto guarded = [allowed = env.allowed](CrmLoader loader) -> CrmLoader {
        // The permission function and the loader are copied into the closure, so a report goes on
        // working after the env it was built from is gone.
        return [allowed, loader = std::move(loader)](DataGateway& db, const std::string& from, const std::string& to) {
            // A missing permission function refuses as well, so an env that was not filled in
            // opens no report.
            if (!allowed || !allowed(kCrmReportsRight)) throw BusinessRuleError(missingPermissionText(kCrmReportsRight));
            return loader(db, from, to);
        };
    };
    // The clock is asked when the report is loaded and not when the list is built, so a list kept
    // past midnight still counts overdue tasks by the right day.
    const auto today = [clock = env.today] { return clock ? clock() : todayIsoDate(); };
    const std::string sales = "المبيعات", marketing = "التسويق", retention = "الاستبقاء", satisfaction = "الرضا والولاء";
    const auto firstContact = crmColumn("متوسط ساعات أول تواصل", K::hours);
    // Each loader returns its cells by position, so the columns here must match its rows in number
    // and order, including the percentages it inserts after the query.
    return {
        {"funnel", "قمع التحويل حسب المصدر", sales,
         {crmColumn("المصدر", K::text), crmColumn("المسجلون", K::integer, true), crmColumn("تم التواصل", K::integer, true),
          crmColumn("مهتم", K::integer, true), crmColumn("حُجز", K::integer, true), crmColumn("حضر", K::integer, true),
          crmColumn("خسارة", K::integer, true), crmColumn("نسبة التحويل", K::pct), firstContact},
         guarded(funnelBySource)},
        {"source_roi", "المصادر: التكلفة والعائد", sales,
         {crmColumn("المصدر", K::text), crmColumn("المسجلون", K::integer, true), crmColumn("حضروا", K::integer, true),
          crmColumn("مرضى جدد", K::integer, true), crmColumn("التكلفة", K::money, true), crmColumn("تكلفة المسجل", K::money),
          crmColumn("تكلفة المريض المكتسب", K::money), crmColumn("الإيراد", K::money, true), crmColumn("العائد ROI", K::pct)},
         guarded(sourceReturn)},
        {"staff", "أداء الموظفين في المتابعة", sales,
         {crmColumn("الموظف", K::text), crmColumn("المسندون", K::integer, true), crmColumn("تواصل معهم", K::integer, true),
          firstContact, crmColumn("حضروا", K::integer, true), crmColumn("نسبة التحويل", K::pct),
          crmColumn("مهام منجزة", K::integer, true), crmColumn("مهام متأخرة", K::integer, true),
          crmColumn("اتصالات", K::integer, true)},
         guarded([today](DataGateway& db, const std::string& from, const std::string& to) {
             // staffFollowUp needs the current day as a fourth argument, so this lambda supplies
             // it and fits the loader to the common signature.
             return staffFollowUp(db, from, to, today());
         })},
        {"lost_reasons", "أسباب خسارة المحتملين", sales,
         {crmColumn("السبب", K::text), crmColumn("العدد", K::integer, true), crmColumn("النسبة", K::pct), firstContact,
          crmColumn("لم يُتواصل معهم", K::integer, true)},
         guarded(lostReasons)},
        {"campaigns", "نتائج الحملات", marketing,
         {crmColumn("الحملة", K::text), crmColumn("القناة", K::text), crmColumn("تاريخ الإطلاق", K::text),
          crmColumn("المستلمون", K::integer, true), crmColumn("أُرسلت", K::integer, true), crmColumn("فشلت", K::integer, true),
          crmColumn("تفاعلوا", K::integer, true), crmColumn("حجزوا", K::integer, true), crmColumn("حضروا", K::integer, true),
          crmColumn("الإيراد", K::money, true), crmColumn("التكلفة", K::money, true), crmColumn("العائد ROI", K::pct)},
         guarded(campaignResults)},
        {"new_vs_returning", "المرضى الجدد والعائدون شهرياً", marketing,
         {crmColumn("الشهر", K::text), crmColumn("مرضى جدد", K::integer, true), crmColumn("مرضى عائدون", K::integer, true),
          crmColumn("الزيارات", K::integer, true), crmColumn("نسبة الجدد", K::pct), crmColumn("أعلى مصدر للجدد", K::text)},
         guarded(newAndReturning)},
        {"lapsed", "المرضى المنقطعون (لا زيارة منذ ١٨٠ يوماً حتى نهاية الفترة)", retention,
         {crmColumn("المريض", K::text), crmColumn("رقم الملف", K::text), crmColumn("الجوال", K::text),
          crmColumn("آخر زيارة", K::text), crmColumn("أيام الانقطاع", K::integer), crmColumn("الزيارات", K::integer),
          crmColumn("إجمالي الإنفاق", K::money, true), crmColumn("آخر طبيب", K::text), crmColumn("يقبل الرسائل", K::text)},
         guarded(lapsedPatients)},
        {"recalls", "الالتزام بالاستدعاءات", retention,
         {crmColumn("القاعدة", K::text), crmColumn("المستحق", K::integer, true), crmColumn("تم التواصل", K::integer, true),
          crmColumn("عادوا", K::integer, true), crmColumn("نسبة العودة", K::pct), crmColumn("مفتوحة", K::integer, true)},
         guarded(recallFollowUp)},
        {"no_show", "عدم الحضور حسب الطبيب والمصدر", retention,
         {crmColumn("الطبيب", K::text), crmColumn("مصدر الموعد", K::text), crmColumn("المواعيد", K::integer, true),
          crmColumn("لم يحضر", K::integer, true), crmColumn("أُلغي", K::integer, true), crmColumn("نسبة عدم الحضور", K::pct),
          crmColumn("أكثر يوم غياباً", K::text)},
         guarded(noShowByDoctor)},
        {"cohort", "الاستبقاء بالمجموعات (عودة مرضى كل شهر)", retention,
         {crmColumn("شهر أول زيارة", K::text), crmColumn("مرضى جدد", K::integer, true), crmColumn("عادوا خلال ٣ أشهر", K::pct),
          crmColumn("عادوا خلال ٦ أشهر", K::pct), crmColumn("عادوا خلال ١٢ شهراً", K::pct)},
         guarded(retentionCohorts)},
        {"ltv", "قيمة المريض — أعلى المرضى إنفاقاً", retention,
         {crmColumn("المريض", K::text), crmColumn("رقم الملف", K::text), crmColumn("أول زيارة", K::text),
          crmColumn("الزيارات", K::integer), crmColumn("إنفاق الفترة", K::money, true),
          crmColumn("الإنفاق الكلي (LTV)", K::money, true), crmColumn("متوسط الزيارة", K::money), crmColumn("المصدر", K::text)},
         guarded(lifetimeValue)},
        {"nps", "الرضا وصافي المروّجين حسب الطبيب", satisfaction,
         {crmColumn("الطبيب", K::text), crmColumn("التقييمات", K::integer, true), crmColumn("مروّجون", K::integer, true),
          crmColumn("محايدون", K::integer, true), crmColumn("منتقدون", K::integer, true), crmColumn("صافي المروّجين", K::hours),
          crmColumn("الطبيب /٥", K::hours), crmColumn("الاستقبال /٥", K::hours), crmColumn("الانتظار /٥", K::hours),
          crmColumn("النظافة /٥", K::hours)},
         guarded(satisfactionByDoctor)},
        {"complaints", "الشكاوى: التصنيف والالتزام بالمهلة", satisfaction,
         {crmColumn("التصنيف", K::text), crmColumn("الشكاوى", K::integer, true), crmColumn("مفتوحة", K::integer, true),
          crmColumn("محلولة", K::integer, true), crmColumn("حُلّت في المهلة", K::pct), crmColumn("متوسط ساعات الحل", K::hours),
          crmColumn("رضا بعد الحل /٥", K::hours), crmColumn("أكثر طبيب", K::text)},
         guarded(complaintsByCategory)},
        {"loyalty", "نقاط الولاء والإحالات", satisfaction,
         {crmColumn("المريض", K::text), crmColumn("رقم الملف", K::text), crmColumn("نقاط مكتسبة", K::integer, true),
          crmColumn("منها إحالات", K::integer, true), crmColumn("مستبدلة", K::integer, true), crmColumn("منتهية", K::integer, true),
          crmColumn("الرصيد الحالي", K::integer, true), crmColumn("مرضى أحالهم", K::integer, true)},
         guarded(loyaltyAndReferrals)},
    };
}

}  // namespace tesvar
