#pragma once
// What the patient's CRM file reads in one load, on a worker (the facts, the timeline, the source choices and
// whether the patient refuses marketing), and the icon of each kind of timeline entry.

#include <cstdint>
#include <string_view>
#include <vector>

#include "crm/store/crm_context.h"
#include "crm/store/crm_records.h"
#include "database/gateway/sql_value.h"

namespace tesvar {

struct Patient360Data {
    Row facts;
    std::vector<TimelineEntry> timeline;
    Rows sources;
    bool refusesMarketing = false;
};

Patient360Data loadPatient360(const CrmContext& context, std::int64_t patientId);

// The icon of a timeline entry by its kind; "info-circle" for a kind not listed.
std::string_view patientTimelineIcon(std::string_view kind);

}  // namespace tesvar
