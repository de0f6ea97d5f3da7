// The patient 360 figures and timeline of CrmStore: one query per figure and per source, one sort.
#include <algorithm>
#include <array>
#include <span>

#include "core/errors/errors.h"
#include "core/format/numbers.h"
#include "crm/contacts/contact_file_store.h"
#include "crm/store/crm_store.h"
#include "database/gateway/data_gateway.h"
#include "health/clinic/patient_store.h"
#include "health/reception/appointment_service.h"

namespace tesvar {

namespace {

// Lets a caller ask whether a code belongs to a vocabulary before it takes a label from it; the
// match is exact, on the code half of each pair.
bool patient360HasLabel(std::span<const CrmCode> vocabulary, std::string_view code) {
    return std::any_of(vocabulary.begin(), vocabulary.end(), [&](const CrmCode& c) { return c.first == code; });
}

// A row with extra named values after its own columns.
Row patient360Extend(const Row& row, const std::vector<std::pair<std::string, Value>>& extra) {
    // The column list is copied first, so the added names do not reach the list the source row
    // holds. Names and values are then appended in step, because a value belongs to the column at
    // the same position.
    auto columns = std::make_shared<Row::Columns>(row.columns());
    std::vector<Value> values = row.values();
    for (const auto& [name, value] : extra) {
        columns->push_back(name);
        values.push_back(value);
    }
    return Row(std::move(columns), std::move(values));
}

}  // namespace

// Returns the patient's own row with the figures appended as extra named columns. patientFileTiles
// and patientFileChips read them by these names, so a rename has to be made on both sides. An
// unknown patient throws before any figure is worked out.
Row CrmStore::patient360Facts(std::int64_t patientId) {
    // The left joins keep a patient who has no source or no referrer; the joined names are then
    // null.
    const Rows rows = db().query(
        "SELECT p.*, s.name AS source_name, r.name AS referrer_name, r.file_no AS referrer_file FROM patients p "
        "LEFT JOIN crm_sources s ON s.id = p.source_id LEFT JOIN patients r ON r.id = p.referred_by WHERE p.id = ?",
        {patientId});
    if (rows.empty()) throw BusinessRuleError(std::string(kPatientMissing));
    // An aggregate without GROUP BY gives one row even when no visit matches, so front() below
    // needs no check: n is 0 and both dates are null.
    const Rows visits = db().query(
        "SELECT COUNT(*) AS n, MIN(visit_date) AS first, MAX(visit_date) AS last FROM visits "
        "WHERE patient_id = ? AND status <> 'cancelled'",
        {patientId});
    const Value one = Value(patientId);
    // A query without a row becomes a null value here. The counts and sums turn null into 0 below,
    // as SUM over no rows is null, while last_nps stays null so that "no rating" differs from a
    // rating of 0.
    const auto scalar = [&](std::string_view sql) -> Value { return queryScalar(db(), sql, {one}).value_or(Value()); };
    const std::string today = context_.today();
    // Only the date is compared with today, so a booked appointment at 09:00 today is still the
    // next one at noon. The order by date and time makes the single row the earliest.
    const Rows next = db().query(
        "SELECT appt_date || ' ' || start_time AS at FROM appointments WHERE patient_id = ? AND appt_date >= ? "
        "AND status IN ('booked', 'confirmed') ORDER BY appt_date, start_time LIMIT 1",
        {patientId, today});
    // The balance comes from the clinic's PatientStore and is not derived from the spend figure,
    // which sums gross amounts of bills that are not cancelled.
    const double outstanding = PatientStore(context_.healthContext()).patientOutstandingBalance(patientId);
    return patient360Extend(
        rows.front(),
        {{"visits", visits.front().integer("n")},
         {"first_visit", visits.front()["first"]},
         {"last_visit", visits.front()["last"]},
         {"spend", toDoubleOrZero(scalar("SELECT SUM(gross) FROM clinic_bills WHERE patient_id = ? AND status <> 'cancelled'"))},
         {"outstanding", outstanding},
         {"points", toDoubleOrZero(scalar("SELECT SUM(points) FROM crm_loyalty WHERE patient_id = ?"))},
         {"referrals", toIntOrZero(scalar("SELECT COUNT(*) FROM patients WHERE referred_by = ?"))},
         {"no_shows", toIntOrZero(scalar("SELECT COUNT(*) FROM appointments WHERE patient_id = ? AND status = 'no_show'"))},
         {"next_appt", next.empty() ? Value() : next.front()["at"]},
         {"open_tasks", toIntOrZero(scalar("SELECT COUNT(*) FROM crm_tasks WHERE patient_id = ? AND status = 'open'"))},
         {"open_complaints",
          toIntOrZero(scalar("SELECT COUNT(*) FROM crm_complaints WHERE patient_id = ? "
                             "AND status IN ('open', 'in_progress', 'escalated')"))},
         {"last_nps", scalar("SELECT nps FROM crm_feedback WHERE patient_id = ? AND nps IS NOT NULL "
                             "ORDER BY created_at DESC, id DESC LIMIT 1")}});
}

// Each source appends entries of time, kind, title and detail, and one sort at the end orders them
// all. The kind strings are the codes that patientTimelineFilters and patientTimelineIcon match,
// so a new kind needs an icon there and, if it is to be filtered, a filter.
std::vector<TimelineEntry> CrmStore::patientTimeline(std::int64_t patientId) {
    std::vector<TimelineEntry> entries;
    const Args one{patientId};
    // A visit without a start time falls back to its date. Cancelled visits are listed too,
    // although patient360Facts leaves them out of its count, so the list can be longer than the
    // figure.
    for (const Row& r : db().query("SELECT COALESCE(v.started_at, v.visit_date) AS at, v.visit_no, d.name AS doctor "
                                   "FROM visits v LEFT JOIN doctors d ON d.id = v.doctor_id WHERE v.patient_id = ?",
                                   one))
        entries.push_back({r.text("at"), "visit", "زيارة " + r.text("visit_no"), r.text("doctor")});
    // Date and time are joined with 'T' to sort as text beside the other timestamps; the next
    // appointment in patient360Facts uses a space because it is shown as it stands.
    for (const Row& r : db().query("SELECT a.appt_date || 'T' || a.start_time AS at, a.status, d.name AS doctor "
                                   "FROM appointments a LEFT JOIN doctors d ON d.id = a.doctor_id WHERE a.patient_id = ?",
                                   one))
        entries.push_back({r.text("at"), "appointment", "موعد — " + appointmentStatusLabel(r.text("status")),
                           r.text("doctor")});
    for (const Row& r : db().query("SELECT COALESCE(created_at, bill_date) AS at, bill_no, gross FROM clinic_bills "
                                   "WHERE patient_id = ? AND status <> 'cancelled'",
                                   one))
        entries.push_back({r.text("at"), "bill", "فاتورة " + r.text("bill_no"), formatAmount(r["gross"])});
    CrmActivityFilter mine;
    mine.patientId = patientId;
    for (const Row& r : listCrmActivities(mine)) {
        const std::string outcome = r.text("outcome");
        std::string result = outcome;
        // An outcome may be a contact outcome or a lead stage, and the first vocabulary wins if
        // both hold the code. A code in neither is shown as stored.
        if (patient360HasLabel(outcomeLabels(), outcome)) result = crmLabel(outcomeLabels(), outcome);
        else if (patient360HasLabel(leadStageLabels(), outcome)) result = crmLabel(leadStageLabels(), outcome);
        std::string detail;
        // The separator goes in only between parts that have text: with no outcome, a note "A" and
        // a user "B" give "A — B".
        for (const std::string& part : {result, r.text("note"), r.text("user_name")}) {
            if (part.empty()) continue;
            if (!detail.empty()) detail += " — ";
            detail += part;
        }
        entries.push_back({r.text("at"), "activity", crmLabel(activityKindLabels(), r.text("kind")), detail});
    }
    // Feedback may carry a comment without a score; its title then shows a dash in place of the
    // number, "—/10".
    for (const Row& r : db().query("SELECT created_at, nps, comment FROM crm_feedback WHERE patient_id = ?", one))
        entries.push_back({r.text("created_at"), "feedback",
                           "تقييم " + (r["nps"].isNull() ? std::string("—") : r.text("nps")) + "/10", r.text("comment")});
    for (const Row& r : db().query("SELECT opened_at, ticket_no, status, subject FROM crm_complaints WHERE patient_id = ?", one))
        entries.push_back({r.text("opened_at"), "complaint",
                           "شكوى " + r.text("ticket_no") + " — " + crmLabel(complaintStatusLabels(), r.text("status")),
                           r.text("subject")});
    for (const Row& r : db().query("SELECT created_at, points, reason FROM crm_loyalty WHERE patient_id = ?", one))
        entries.push_back({r.text("created_at"), "loyalty", loyaltyTimelineTitle(r.number("points")),
                           crmLabel(loyaltyReasonLabels(), r.text("reason"))});
    for (const Row& r : db().query("SELECT received_at, source, service FROM leads WHERE patient_id = ?", one)) {
        const std::string source = r.text("source");
        entries.push_back({r.text("received_at"), "lead", "تسجيل من " + (source.empty() ? std::string("الموقع") : source),
                           r.text("service")});
    }
    // Only recipients the campaign was sent to count as an event. The left join keeps the entry
    // even when its campaign row is gone.
    for (const Row& r : db().query("SELECT rc.sent_at, c.name FROM crm_campaign_recipients rc "
                                   "LEFT JOIN crm_campaigns c ON c.id = rc.campaign_id "
                                   "WHERE rc.patient_id = ? AND rc.status = 'sent'",
                                   one))
        entries.push_back({r.text("sent_at"), "campaign", "حملة: " + r.text("name"), ""});
    // Newest first, comparing the times as text, which works because they run from year down to
    // minute. A bare date sorts after the timed entries of its day, being a prefix of them.
    // Entries with equal times keep the order of the sources above, visits before appointments
    // before bills.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TimelineEntry& a, const TimelineEntry& b) { return a.at > b.at; });
    return entries;
}

}  // namespace tesvar
