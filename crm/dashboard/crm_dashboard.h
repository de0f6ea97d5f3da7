#pragma once
// The CRM dashboard's plain side: the figures of a period, the funnel of the period's leads by stage, the
// load that escalates late complaints first, how a figure is written and the screen state that keeps only
// the newest load's answer. No widgets here.
//
// Periods are bound as `>= start AND < the day after end` on the time stamps (and BETWEEN on plain dates),
// which selects the same rows as comparing their first ten characters and lets the indexes serve them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/leads/lead_list.h"
#include "crm/store/crm_context.h"
#include "ui/widgets/state/latest_load.h"

namespace tesvar {

inline constexpr std::string_view kCrmDashboardRight = "crm.view";
inline constexpr std::string_view kCrmDashboardTitle = "لوحة علاقات العملاء";

// Figure key → number: leads, conversion, response_hours, uncontacted, new_patients, tasks_today,
// tasks_overdue, complaints_open, complaints_late, nps, nps_count, campaign_revenue, no_show_rate.
using CrmDashboardFigures = std::map<std::string, double>;

// The figures of the period (dates "yyyy-MM-dd", both included) with the context's today and now. Ratios go
// through `percentOf`. The no-show rate counts both its no-shows and its appointments among the period's
// appointments dated before today, so a day still running never lifts it above 100 %. Needs "crm.view".
CrmDashboardFigures crmDashboardFigures(const CrmContext& context, std::string_view start, std::string_view end);

// The figure with exactly that many decimals (halves away from zero), no thousands separators; a missing
// figure counts as 0.
std::string dashboardFigureText(const CrmDashboardFigures& figures, std::string_view key, int decimals = 0);

// One bar of the funnel: a stage, its label, its count and its share of the six counts (0 when all are 0:
// no bar), coloured like the pipeline board.
struct CrmFunnelBar {
    std::string stage, label;
    std::int64_t count = 0;
    double share = 0;
    std::uint32_t color = 0;
};
// The six stages in funnel order: "جديد", "تم التواصل", "مهتم", "حُجز موعد", "حضر", "خسارة".
std::vector<CrmFunnelBar> crmFunnelBars(const PipelineLeads& funnel);

struct CrmDashboardData {
    CrmDashboardFigures figures;
    PipelineLeads funnel;
};

// The dashboard's load: the late complaints are escalated first (each one once, atomically), then the
// figures and the period's leads by stage are read. Throws DbException "لا يوجد اتصال بقاعدة البيانات"
// without an open company database; needs "crm.view".
CrmDashboardData loadCrmDashboard(const CrmContext& context, std::string_view start, std::string_view end);

// The screen's state: the period (the first of the current month to today), the shown figures and funnel
// (empty before the first load) and the load tickets. Only the newest load may replace what is shown; a
// failed load leaves the previous figures.
class CrmDashboardState {
public:
    explicit CrmDashboardState(const std::string& today);

    const std::string& start() const { return start_; }
    const std::string& end() const { return end_; }
    void setStart(std::string start) { start_ = std::move(start); }
    void setEnd(std::string end) { end_ = std::move(end); }
    const CrmDashboardFigures& figures() const { return data_.figures; }
    const PipelineLeads& funnel() const { return data_.funnel; }

    LatestLoad::Ticket beginLoad() { return loads_.begin(); }
    // Applies the answer of that load when it is the newest and it succeeded; false when it was dropped.
    bool finishLoad(LatestLoad::Ticket ticket, std::optional<CrmDashboardData> data);

private:
    std::string start_, end_;
    CrmDashboardData data_;
    LatestLoad loads_;
};

}  // namespace tesvar
