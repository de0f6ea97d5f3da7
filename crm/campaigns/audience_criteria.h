#pragma once
// Who a campaign or a segment addresses: one of six audiences and the filters that narrow it, its stored
// JSON form (crm_segments.criteria, crm_campaigns.criteria) and the one statement that finds its people.
//
// The statement is assembled from fixed fragments only; every value of the criteria travels as an argument
// in step with its "?", so a tag or a city typed as "%' OR 1=1 --" is just a text that matches nobody.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/gateway/sql_value.h"

namespace tesvar {

struct AudienceCriteria {
    std::string audience = "patients";  // patients, leads, customers, guests, tenants, pilgrims
    std::optional<std::int64_t> lastVisitOlder, lastVisitWithin;
    bool neverVisited = false;
    std::optional<std::int64_t> minVisits, maxVisits;
    std::optional<double> minSpend;
    std::vector<std::int64_t> serviceIds;
    std::optional<std::string> specialty;
    std::vector<std::int64_t> doctorIds;
    std::optional<std::string> gender;
    std::optional<std::int64_t> ageMin, ageMax;
    std::vector<std::string> cities;
    std::optional<std::string> nationality;
    std::vector<std::int64_t> payerIds;
    std::optional<bool> insured;
    bool hasBalance = false;
    bool noUpcoming = false;
    std::vector<std::string> tags;
    std::vector<std::int64_t> sourceIds;
    std::optional<std::int64_t> birthdayMonth;
    std::vector<std::string> leadStages;
    std::optional<std::int64_t> leadWithinDays;
    std::optional<std::string> leadModule;
    std::optional<std::int64_t> leaseEndWithin;

    bool operator==(const AudienceCriteria&) const = default;
};

// The audience key the queries serve: one of the five others, else "patients".
std::string servedAudience(std::string_view audience);

// Compact JSON, keys in the order of the struct; flags only when true, lists only when not empty.
std::string audienceCriteriaToJson(const AudienceCriteria& criteria);
// No text reads as "{}"; text that is not a JSON object reads as an empty object (the patients audience
// without filters). A text key or "insured" of another JSON type, or a list key that is no list, throws
// nlohmann::json::type_error.
AudienceCriteria audienceCriteriaFromJson(const std::optional<std::string>& text);

// The criteria with only the filters the chosen audience applies, so what is stored (and described) is what
// the query does.
AudienceCriteria criteriaForAudience(const AudienceCriteria& criteria);

// Today's month and day, `years` earlier; a day missing in that year rolls into the next month (29 February
// becomes 1 March).
std::string birthDateForAge(std::string_view today, std::int64_t years);

struct AudienceQuery {
    std::string sql;
    Args args;
};
// One statement per audience; `today` is the local date ("yyyy-MM-dd") every bound is counted from.
AudienceQuery buildAudienceQuery(const AudienceCriteria& criteria, std::string_view today);

// The six audiences in the editor's order with their labels, and the module each needs ("" for leads).
struct AudienceInfo {
    std::string_view key, label, module;
};
const std::vector<AudienceInfo>& audienceLabels();
std::string audienceLabel(std::string_view key);
// The audiences whose module is on, in the table's order; leads always.
std::vector<std::string> offeredAudiences(const std::function<bool(std::string_view module)>& moduleOn);

// One description text per set filter, in the summary's order.
std::vector<std::string> segmentCriteriaSummary(const AudienceCriteria& criteria);

// The parts between "," and "،", trimmed, empty parts dropped.
std::vector<std::string> splitListText(std::string_view text);

// Code → label tables of the editors.
using CodeLabels = std::vector<std::pair<std::string_view, std::string_view>>;
const CodeLabels& crmLeadModuleLabels();
const CodeLabels& crmLeadStageLabels();
std::string labelOfCode(const CodeLabels& table, std::string_view code);

}  // namespace tesvar
