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
#include "company/messaging/sms_gateway.h"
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

// The filters the segment editor shows for an audience (as servedAudience gives it): the patients' and the
// leads' forms are their own; every other audience has a block of its dealings under `heading`.
enum class SegmentFormKind { patients, leads, dealings };
struct SegmentAudienceFields {
    SegmentFormKind kind = SegmentFormKind::dealings;
    std::string heading;        // the dealings block's heading
    bool dealings = false;      // last dealing before / within, how often, never dealt
    bool minSpend = false;
    bool leaseEnd = false;      // a contract ending within some days
    bool balance = false;       // owes a balance
    bool person = false;        // gender, age, birthday month, nationality; otherwise the cities on their own
    bool personCities = false;  // the cities among the person's fields
    bool sources = false;       // the lead sources
};
SegmentAudienceFields segmentAudienceFields(std::string_view audience);

// The icon of a campaign's channel: the SMS one or WhatsApp's.
std::string campaignChannelIcon(std::string_view channel);
// A campaign sent on a channel whose messages wait in the WhatsApp outbox, whose worker then sends them.
bool campaignSendsThroughOutbox(std::string_view channel);

// The colour role of a campaign's shown status: sent in green, cancelled in grey, undelivered in red, else the
// module colour.
enum class CampaignTone { sent, cancelled, undelivered, other };
CampaignTone campaignStatusTone(std::string_view shownStatus);
// A template offered as a campaign body: of the kinds campaign, other, inactive or recall.
bool templateOfferedForCampaigns(std::string_view kind);

// A campaign's results: its counts after attribution, and its recipients.
struct CampaignResults {
    CampaignResultCounts counts;
    Rows recipients;
};

class MarketingHubState {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit MarketingHubState(CrmContext context, std::function<bool(std::string_view module)> moduleOn = {});

    // The four lists and every segment's audience size.
    void reload();

    bool mayChange() const { return context_.allowed("crm.campaigns"); }
    // The tool row's hint that campaigns go by text message only, while the WhatsApp module is off; none
    // while it is on, since campaigns then go by WhatsApp too.
    std::optional<std::string> channelHint() const;
    std::int64_t segmentSize(const Row& segment) const;
    std::vector<std::string> offered() const;
    const CrmContext& context() const { return context_; }
    std::string companyName() const;

    Rows campaigns, segments, templates, sources;
    std::map<std::int64_t, std::int64_t> sizes;

    // The writes and reads of the hub's editors and rows, run on a worker over a copy of the context; each store
    // tests the rights again. A cost that cannot be read is 0, attribution days that cannot be read are 30.
    static std::vector<std::pair<std::int64_t, std::string>> serviceChoices(const CrmContext& context);
    static std::int64_t countAudience(const CrmContext& context, const AudienceCriteria& criteria);
    static void saveSource(const CrmContext& context, std::string_view name, std::string_view kind, std::string_view matchKeys,
                           std::string_view costText, bool active, std::optional<std::int64_t> id);
    static void saveTemplate(const CrmContext& context, std::string_view name, std::string_view kind, std::string_view body,
                             std::optional<std::int64_t> id);
    static void deactivateTemplate(const CrmContext& context, std::int64_t id);
    static void saveSegment(const CrmContext& context, const SegmentForm& form, std::optional<std::int64_t> id);
    static void deleteSegment(const CrmContext& context, std::int64_t id);
    // The first 300 members of a stored segment's criteria.
    static std::vector<AudienceMember> previewSegment(const CrmContext& context, const std::optional<std::string>& criteriaJson);
    static void addPresets(const CrmContext& context, const std::vector<std::string>& offered, int month);
    static void saveCampaign(const CrmContext& context, CampaignDraft draft, std::string_view costText, std::string_view attrDaysText,
                             std::optional<std::int64_t> id);
    static CampaignPreview previewCampaign(const CrmContext& context, std::int64_t id, std::string_view companyName);
    static CampaignSendResult sendCampaign(const CrmContext& context, std::int64_t id, const CampaignDelivery& delivery,
                                           std::string_view companyName);
    // How the company's launches travel: SMS through its gateway settings, WhatsApp through the process's outbox,
    // and the check that refuses a launch on a channel that is not set up. Tests hand in their own transport.
    static CampaignDelivery companyDelivery(const CrmContext& context, SmsTransport transport = {},
                                            std::function<std::string()> providerKey = {});
    static void cancelCampaign(const CrmContext& context, std::int64_t id);
    static CampaignResults campaignResults(const CrmContext& context, std::int64_t id);

    CampaignStore& campaignStore() { return campaigns_; }
    AudienceStore& audienceStore() { return audiences_; }

private:
    CrmContext context_;
    std::function<bool(std::string_view)> moduleOn_;
    CampaignStore campaigns_;
    AudienceStore audiences_;
};

}  // namespace tesvar
