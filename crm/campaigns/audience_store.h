#pragma once
// The people of an audience and the saved segments. A member has a usable mobile, appears once per phone
// number and is not on the opt-out list. Numbers are compared in normalizeMobileIntl's form with the
// company's country code (company.phone_country, "966" when unset), so "0501234567" and "966501234567" are
// one member and one opt-out covers both.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/campaigns/audience_criteria.h"
#include "crm/store/crm_context.h"

namespace tesvar {

inline constexpr std::string_view kSegmentNameRequired = "اسم الشريحة مطلوب";

struct AudienceMember {
    std::optional<std::int64_t> patientId, leadId;
    std::optional<std::string> contactType;  // customer, guest, tenant, pilgrim
    std::optional<std::int64_t> contactId;
    std::string name, mobile;  // the mobile as stored, trimmed
    std::vector<std::pair<std::string, std::string>> facts;  // in the audience's order
    std::string fact(std::string_view key) const;
};

// The company's country code for local numbers.
std::string crmPhoneCountry(const CrmContext& context);

class AudienceStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit AudienceStore(CrmContext context);

    std::vector<AudienceMember> buildAudience(const AudienceCriteria& criteria, std::optional<std::size_t> limit = std::nullopt);
    std::int64_t countAudience(const AudienceCriteria& criteria);

    Rows listCrmSegments();
    // The criteria of the segment, or none when there is no such segment.
    std::optional<AudienceCriteria> segmentCriteria(std::int64_t segmentId);
    // Stores only the filters the audience applies. BusinessRuleError "اسم الشريحة مطلوب"; needs
    // "crm.campaigns".
    std::int64_t saveCrmSegment(const AudienceCriteria& criteria, std::string_view name,
                                std::optional<std::int64_t> id = std::nullopt);
    // Needs "crm.campaigns".
    void deleteCrmSegment(std::int64_t id);

private:
    DataGateway& db() const { return *context_.gateway; }
    CrmContext context_;
};

// The ready-made segments for these offered audiences, in their order; the birthday one takes `month`.
struct PresetSegment {
    std::string name;
    AudienceCriteria criteria;
};
std::vector<PresetSegment> presetSegments(const std::vector<std::string>& offered, int month);
// Saves the presets whose name no segment has yet; the number added. Needs "crm.campaigns".
int addPresetSegments(AudienceStore& store, const std::vector<std::string>& offered, int month);

}  // namespace tesvar
