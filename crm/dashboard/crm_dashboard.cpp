/*
 * Works out the dashboard's figures and funnel for a period and turns single figures into text.
 * loadCrmDashboard is the full path: it checks the right, runs the overdue complaints step, then
 * reads the figures and the pipeline leads. crmFunnelBars shapes those leads into bars, and
 * CrmDashboardState holds the period and accepts only the newest load's result.
 */
#include "crm/dashboard/crm_dashboard.h"

#include <array>
#include <cstdio>
#include <utility>

#include "core/format/numbers.h"
#include "crm/leads/lead_pipeline.h"
#include "crm/store/care_stores.h"
#include "crm/store/crm_records.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

namespace {

// The order here is the order of the bars. A stage missing from this table gets no bar and is left
// out of the total behind the shares.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kCrmFunnelStages = {{{"new", "جديد"},
                                                                                          {"contacted", "تم التواصل"},
                                                                                          {"interested", "مهتم"},
                                                                                          {"booked", "حُجز موعد"},
                                                                                          {"visited", "حضر"},
                                                                                          {"lost", "خسارة"}}};

}  // namespace

CrmDashboardFigures crmDashboardFigures(const CrmContext& context, std::string_view start, std::string_view end) {
    context.requirePermission(kCrmDashboardRight);
    DataGateway& db = context.db();
    // Timestamps are tested from `from` up to but not including the day after the end. A period
    // ending on the 14th so takes 23:59 that day and leaves out 00:00 on the 15th.
    const std::string from(start), to(end), until = leadDayAfter(end);
    const std::string today = context.today(), now = context.nowIso();
    CrmDashboardFigures f;
    const auto count = [&db](std::string_view sql, const Args& args) {
        return static_cast<double>(queryInt(db, sql, args));
    };

    f["leads"] = count("SELECT COUNT(*) FROM leads WHERE received_at >= ? AND received_at < ?", {from, until});
    // Both counts go by the day the lead was received, so this is the part of the period's leads
    // that stand at "visited" now, whenever the visit took place.
    f["conversion"] = percentOf(
        count("SELECT COUNT(*) FROM leads WHERE stage = 'visited' AND received_at >= ? AND received_at < ?", {from, until}),
        f["leads"]);
    // julianday counts in days, so half a day times 24 is 12 hours. Leads not yet contacted are
    // left out and do not pull the average towards 0.
    f["response_hours"] = queryDouble(
        db,
        "SELECT AVG((julianday(first_contact_at) - julianday(received_at)) * 24) FROM leads "
        "WHERE COALESCE(first_contact_at, '') <> '' AND received_at >= ? AND received_at < ?",
        {from, until});
    // Counts over all time, not the period. A null or empty stage is taken as "new".
    f["uncontacted"] = count(
        "SELECT COUNT(*) FROM leads WHERE COALESCE(NULLIF(stage, ''), 'new') = 'new' AND COALESCE(first_contact_at, '') = ''", {});
    f["new_patients"] = count("SELECT COUNT(*) FROM patients WHERE created_at >= ? AND created_at < ?", {from, until});
    // Tasks due before today are included, so tasks_overdue is a part of this figure and the two
    // must not be added.
    f["tasks_today"] = count("SELECT COUNT(*) FROM crm_tasks WHERE status = 'open' AND due_date <= ?", {today});
    f["tasks_overdue"] = count("SELECT COUNT(*) FROM crm_tasks WHERE status = 'open' AND due_date < ?", {today});
    f["complaints_open"] =
        count("SELECT COUNT(*) FROM crm_complaints WHERE status IN ('open', 'in_progress', 'escalated')", {});
    f["complaints_late"] = count(
        "SELECT COUNT(*) FROM crm_complaints WHERE status IN ('open', 'in_progress', 'escalated') AND due_at < ?", {now});

    std::vector<int> answers;
    for (const Row& r : db.query("SELECT nps FROM crm_feedback WHERE nps IS NOT NULL AND created_at >= ? AND created_at < ?",
                                 {from, until}))
        answers.push_back(static_cast<int>(toIntOrZero(r.values()[0])));
    f["nps"] = npsScore(answers);
    // Kept beside the score, which alone does not say how many answers it rests on.
    f["nps_count"] = static_cast<double>(answers.size());

    // The period applies to when the campaign was sent, not to when the revenue came in. A
    // recipient still queued counts once it has a sending time.
    f["campaign_revenue"] = queryDouble(
        db,
        "SELECT SUM(r.revenue) FROM crm_campaign_recipients r JOIN crm_campaigns c ON c.id = r.campaign_id "
        "WHERE c.status = 'sent' AND c.sent_at >= ? AND c.sent_at < ? AND (r.status = 'sent' OR "
        "(r.status = 'queued' AND r.sent_at IS NOT NULL))",
        {from, until});
    // Both counts over the period's appointments dated before today: today's no-shows wait for the day's end.
    f["no_show_rate"] = percentOf(
        count("SELECT COUNT(*) FROM appointments WHERE status = 'no_show' AND appt_date BETWEEN ? AND ? AND appt_date < ?",
              {from, to, today}),
        count("SELECT COUNT(*) FROM appointments WHERE status <> 'cancelled' AND appt_date BETWEEN ? AND ? AND appt_date < ?",
              {from, to, today}));
    return f;
}

std::string dashboardFigureText(const CrmDashboardFigures& figures, std::string_view key, int decimals) {
    const auto found = figures.find(std::string(key));
    const double value = roundTo(found == figures.end() ? 0.0 : found->second, decimals);
    char text[64];
    // A key not in the map prints as 0. The last test removes the sign of a negative zero: -0.04
    // at one decimal would otherwise read "-0.0".
    std::snprintf(text, sizeof text, "%.*f", decimals < 0 ? 0 : decimals, value == 0 ? 0.0 : value);
    return text;
}

// Each known stage gets a bar even without leads. Shares are parts of 1, so 3 leads of 12 give
// 0.25; with no leads they stay 0 and nothing is divided by zero.
std::vector<CrmFunnelBar> crmFunnelBars(const PipelineLeads& funnel) {
    std::vector<CrmFunnelBar> bars;
    std::int64_t total = 0;
    for (const auto& [stage, label] : kCrmFunnelStages) {
        CrmFunnelBar bar{std::string(stage), std::string(label), 0, 0, crmStageColor(stage)};
        for (const auto& [column, leads] : funnel)
            if (column == stage) bar.count = static_cast<std::int64_t>(leads.size());
        total += bar.count;
        bars.push_back(std::move(bar));
    }
    if (total > 0)
        for (CrmFunnelBar& bar : bars) bar.share = static_cast<double>(bar.count) / static_cast<double>(total);
    return bars;
}

CrmDashboardData loadCrmDashboard(const CrmContext& context, std::string_view start, std::string_view end) {
    context.requirePermission(kCrmDashboardRight);
    context.db();  // no company database: stop before anything runs
    // Its result is not used. It runs before the figures so that the complaint counts are read
    // after it.
    ComplaintStore(context).overdueComplaints();
    CrmDashboardData data;
    data.figures = crmDashboardFigures(context, start, end);
    PipelineFilter filter;
    filter.from = std::string(start);
    filter.to = std::string(end);
    data.funnel = LeadListStore(context).listPipelineLeads(filter);
    return data;
}

// The first eight characters are the year and month with their dashes, so adding "01" starts the
// period on the first of today's month.
CrmDashboardState::CrmDashboardState(const std::string& today) : start_(today.substr(0, 8) + "01"), end_(today) {}

// An outdated ticket changes nothing and answers false. The latest load without data answers true
// but keeps the earlier figures.
bool CrmDashboardState::finishLoad(LatestLoad::Ticket ticket, std::optional<CrmDashboardData> data) {
    if (!loads_.isLatest(ticket)) return false;
    if (data) data_ = std::move(*data);
    return true;
}

}  // namespace tesvar
