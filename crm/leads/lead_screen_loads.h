#pragma once
// What the leads board and the lead's details dialog read in one load, on a worker, so that the views hold no
// queries: the board by stage with the source and user choices, and one lead with its activities, tasks and
// the same choices. A lead removed meanwhile comes back with no lead row.

#include <cstdint>
#include <optional>
#include <vector>

#include "crm/leads/lead_list.h"
#include "crm/store/crm_context.h"
#include "crm/store/crm_records.h"
#include "database/gateway/data_gateway.h"

namespace tesvar {

struct PipelineLoad {
    PipelineLeads board;
    Rows sources, users;
};

struct LeadDetailsLoad {
    std::optional<Row> lead;  // none when the lead is gone
    Rows activities, users, sources;
    std::vector<CrmTask> tasks;
};

PipelineLoad loadPipeline(const CrmContext& context, const PipelineFilter& filter);
LeadDetailsLoad loadLeadDetails(const CrmContext& context, std::int64_t leadId);

}  // namespace tesvar
