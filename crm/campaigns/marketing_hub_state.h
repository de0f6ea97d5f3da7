#pragma once
// The marketing hub's state: its four lists (campaigns, segments, active templates, lead sources) and the
// audience size of every segment, the texts its rows and dialogs show, the segment editor's form, and the
// actions behind its buttons. The widgets only draw what this gives and forward the presses; every action
// that writes asks the store, which tests "crm.campaigns" again.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/campaigns/audience_criteria.h"
#include "crm/campaigns/audience_store.h"
#include "crm/campaigns/campaign_store.h"
#include "crm/store/crm_context.h"

namespace tesvar {

// The interface language's form of a fixed text; empty: the Arabic as it stands.
using HubTranslate = std::function<std::string(const std::string&)>;

// 150 → "150.0", 0 → "0.0": the number as the cost fields show it.
std::string decimalWithFraction(double value);

// "إعلانات مدفوعة · شهرياً 1,500.00 · snap,snapchat".
std::string sourceRowSubtitle(const Row& source, const HubTranslate& t = {});
// "الشريحة: … · المصدر: … · التكلفة … · أُطلقت yyyy-MM-dd HH:mm إلى N".
std::string campaignRowSubtitle(const Row& campaign, const HubTranslate& t = {});
// "بالانتظار · حجز 2025-06-20 · حضر · 250.00".
std::string recipientRowSubtitle(const Row& recipient, const HubTranslate& t = {});
// "<name> — 300+" when the preview holds exactly the limit.
std::string audiencePreviewTitle(std::string_view name, std::size_t members, std::size_t limit = 300);
// The question before a launch.
std::string campaignLaunchConfirmation(std::string_view name, std::int64_t count, std::string_view channel,
                                       std::string_view sample, bool whatsAppReady, const HubTranslate& t = {});

// The status a campaign row shows: a launched campaign whose messages reached nobody (all failed or skipped,
// or no channel took them) is "undelivered", one whose sending has not handed any over yet "sending"; else
// its stored status. A row without the delivered count keeps its stored status.
std::string campaignShownStatus(const Row& campaign);

// What a campaign row offers.
struct CampaignRowActions {
    bool edit = false, cancel = false, launch = false, results = false;
};
CampaignRowActions campaignRowActions(const Row& campaign, bool mayChange);

// One figure of the results.
struct ResultTile {
    enum class Tone { purple, red, green };
    std::string caption, value;
    std::optional<std::string> second;
    Tone tone = Tone::purple;
};
std::vector<ResultTile> campaignResultTiles(const CampaignResultCounts& counts);

// The segment editor's form: texts as typed, kept across changes of the audience.
struct SegmentForm {
    std::string name;
    std::string audience = "patients";
    std::string lastVisitOlder, lastVisitWithin, minVisits, maxVisits, minSpend, ageMin, ageMax, cities, tags,
        nationality, birthdayMonth, leadWithinDays, leaseEndWithin;
    bool neverVisited = false, hasBalance = false, noUpcoming = false;
    std::string gender, insured;  // "" | male | female ; "" | yes | no
    std::optional<std::string> leadModule;
    std::vector<std::int64_t> services, sources;
    std::vector<std::string> leadStages;
    std::vector<std::string> offeredAudiences;
    std::optional<std::int64_t> count;
};
// The form of a stored segment (none: a new one) with the audiences offered now; a stored audience that is
// no longer offered is offered last.
SegmentForm segmentFormFor(const std::optional<Row>& segment, std::vector<std::string> offered);
// The criteria of the form: the whole form is read, then only the filters of the chosen audience are kept.
AudienceCriteria segmentFormCriteria(const SegmentForm& form);

class MarketingHubState {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit MarketingHubState(CrmContext context, std::function<bool(std::string_view module)> moduleOn = {});

    // The four lists and every segment's audience size.
    void reload();

    bool mayChange() const { return context_.allowed("crm.campaigns"); }
    std::int64_t segmentSize(const Row& segment) const;
    std::vector<std::string> offered() const;
    const CrmContext& context() const { return context_; }
    std::string companyName() const;

    Rows campaigns, segments, templates, sources;
    std::map<std::int64_t, std::int64_t> sizes;

    CampaignStore& campaignStore() { return campaigns_; }
    AudienceStore& audienceStore() { return audiences_; }

private:
    CrmContext context_;
    std::function<bool(std::string_view)> moduleOn_;
    CampaignStore campaigns_;
    AudienceStore audiences_;
};

}  // namespace tesvar
