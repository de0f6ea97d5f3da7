/*
 * Gathers in one call what the leads board or a lead's dialog shows; the reads follow one another
 * with no transaction opened here, so the parts of one load may stem from slightly different
 * moments.
 */
#include "crm/leads/lead_screen_loads.h"

#include "crm/store/crm_store.h"

namespace tesvar {

PipelineLoad loadPipeline(const CrmContext& context, const PipelineFilter& filter) {
    PipelineLoad out;
    out.board = LeadListStore(context).listPipelineLeads(filter);
    CrmStore store(context);
    out.sources = store.listCrmSourceNames();
    out.users = store.listActiveUserNames();
    return out;
}

LeadDetailsLoad loadLeadDetails(const CrmContext& context, std::int64_t leadId) {
    LeadDetailsLoad out;
    const Rows lead = context.db().query("SELECT * FROM leads WHERE id = ?", {leadId});
    // Returning here leaves `lead` disengaged and every list empty, so a caller has to test `lead`
    // before showing the rest.
    if (lead.empty()) return out;
    out.lead = lead.front();
    CrmStore store(context);
    out.activities = store.listCrmActivities({.leadId = leadId});
    out.tasks = store.listCrmTasks({.leadId = leadId});
    out.users = store.listActiveUserNames();
    out.sources = store.listCrmSourceNames();
    return out;
}

}  // namespace tesvar
