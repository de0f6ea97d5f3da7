#pragma once
// Campaigns, their recipients and what they brought, the message templates and the lead sources.
//
// A launch sends a draft once: the change to "sent" is one conditional UPDATE, and only the computer whose
// UPDATE changed the row goes on, so two computers (or a double press) launching one draft send it once.
// Right after it, every recipient row is written in one transaction ("queued" for a usable number,
// "skipped" otherwise), and only then do the messages go out, one by one. A row whose message was never
// tried is "queued" with no sent_at; each message first claims its row by setting sent_at where it is
// still empty, so a sending cut short loses nobody and sends nobody twice: launching the campaign again
// sends exactly the rows that were never tried.
//
// Attribution measures, for every recipient, what followed within the campaign's window (appointment,
// visit and bills of a patient; the first sale, reservation or Umrah booking of a contact; any incoming
// contact) and writes it back in one batch per campaign.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crm/campaigns/audience_criteria.h"
#include "crm/campaigns/audience_store.h"
#include "crm/store/crm_context.h"

namespace tesvar {

inline constexpr std::string_view kCampaignNameRequired = "اسم الحملة مطلوب";
inline constexpr std::string_view kCampaignBodyRequired = "نص الرسالة مطلوب";
inline constexpr std::string_view kCampaignSegmentRequired = "اختر شريحة";
inline constexpr std::string_view kCampaignChannelUnknown = "قناة غير معروفة";
inline constexpr std::string_view kCampaignLaunchedNoEdit = "لا تُعدّل حملةٌ أُطلقت";
inline constexpr std::string_view kCampaignMissing = "الحملة غير موجودة";
inline constexpr std::string_view kCampaignAlreadyLaunched = "أُطلقت هذه الحملة من قبل";
inline constexpr std::string_view kCampaignNoRecipients = "لا مستلمين في هذه الشريحة";
// The start of the refusal of a launch whose channel cannot send; what is missing follows.
inline constexpr std::string_view kCampaignChannelNotReady = "لا تُطلق الحملة: ";
inline constexpr std::string_view kSourceNameRequired = "اسم المصدر مطلوب";
inline constexpr std::string_view kTemplateNameBodyRequired = "اسم القالب ونصه مطلوبان";

const CodeLabels& campaignStatusLabels();
const CodeLabels& campaignChannelLabels();
const CodeLabels& recipientStatusLabels();
const CodeLabels& crmSourceKindLabels();
const CodeLabels& crmTemplateKindLabels();

// The first word of a name: trimmed and cut at the first run of white space; empty for an empty name.
std::string firstWord(std::string_view name);

// The message of one recipient: {name} the first word, {full_name}, {clinic}, {offer}, then the member's
// facts; filled in one pass, so a value is never read as a placeholder.
std::string fillCampaignMessage(std::string_view body, const AudienceMember& member, std::string_view companyName,
                                const std::optional<std::string>& offer);

// How the messages of a launch travel. Each answers whether the message was accepted (SMS) or handed over
// (WhatsApp); a failure is an answer of no, never an exception. channelProblem, when given, says what keeps a
// channel from sending at all (its set-up incomplete); a launch asks it before it writes anything.
struct CampaignDelivery {
    std::function<bool(const std::string& mobile, const std::string& text, std::int64_t recipientId)> sms;
    std::function<bool(const std::string& text, const std::string& kind, const std::string& mobile)> whatsapp;
    std::function<std::optional<std::string>(const std::string& channel)> channelProblem;
};

// Hands a text to the process's WhatsApp outbox; a refused number or an empty text answers no.
bool enqueueCrmWhatsApp(const std::string& text, const std::string& kind, const std::string& mobile,
                        const std::string& countryCode);

struct CampaignDraft {
    std::string name, channel = "sms";
    std::optional<std::int64_t> segmentId;
    std::string body;
    std::optional<std::string> offer;
    std::optional<std::int64_t> sourceId;
    double cost = 0;
    std::int64_t attrDays = 30;
};

struct CampaignPreview {
    std::int64_t count = 0;
    std::string sample;
};

struct CampaignSendResult {
    int sent = 0, failed = 0, skipped = 0;
    bool operator==(const CampaignSendResult&) const = default;
};
// "أُرسلت 7 · فشلت 3 · تُخطّيت 2".
std::string campaignSendResultText(const CampaignSendResult& result);

struct ContactAttribution {
    std::optional<std::string> bookedRef;
    bool responded = false;
    double revenue = 0;
};

struct CampaignResultCounts {
    std::int64_t n = 0, sent = 0, failed = 0, queued = 0, responded = 0, booked = 0, visited = 0;
    double revenue = 0, cost = 0;
};
// (revenue - cost) × 100 / cost; none when the cost is 0.
std::optional<double> campaignReturnOnCost(const CampaignResultCounts& counts);

class CampaignStore {
public:
    // Throws DbException "لا يوجد اتصال بقاعدة البيانات" when no company database is open.
    explicit CampaignStore(CrmContext context);

    // Every column plus segment_name, source_name, recipients and pending (rows never tried); newest first.
    Rows listCrmCampaigns();
    Rows listActiveCrmTemplates();
    std::optional<Row> getCampaign(std::int64_t id);
    std::optional<std::string> activeTemplateBody(std::string_view kind);

    // Lead sources by name; only the active ones when asked.
    Rows listCrmSources(bool activeOnly = false);
    // Saves need "crm.campaigns".
    std::int64_t saveCrmSource(std::string_view name, std::string_view kind, std::string_view matchKeys, double monthlyCost,
                               bool active, std::optional<std::int64_t> id = std::nullopt);
    std::int64_t saveCrmTemplate(std::string_view name, std::string_view kind, std::string_view body,
                                 std::optional<std::int64_t> id = std::nullopt);
    void deactivateCrmTemplate(std::int64_t id);

    // BusinessRuleError with the save messages in their order; "لا تُعدّل حملةٌ أُطلقت" for a campaign that
    // is no longer a draft. Needs "crm.campaigns".
    std::int64_t saveCampaign(const CampaignDraft& draft, std::optional<std::int64_t> userId,
                              std::optional<std::int64_t> campaignId = std::nullopt);
    AudienceCriteria campaignCriteria(const Row& campaign);
    // A draft: its audience's size and the first member's message; a launched campaign with rows never tried:
    // their number and the first one's message.
    CampaignPreview previewCampaign(std::int64_t campaignId, std::string_view companyName);
    // Launches a draft, or sends the never-tried rows of a launched one. "الحملة غير موجودة", "أُطلقت هذه
    // الحملة من قبل", "لا مستلمين في هذه الشريحة", or the delivery's channel problem, each before anything is
    // written. Needs "crm.campaigns".
    CampaignSendResult sendCampaign(std::int64_t campaignId, const CampaignDelivery& delivery, std::string_view companyName);
    // Only a draft becomes "cancelled". Needs "crm.campaigns".
    void markCampaignCancelled(std::int64_t campaignId);

    void runCampaignAttribution();
    void attributeCampaign(std::int64_t campaignId);
    ContactAttribution attributeContactRecipient(std::string_view contactType, std::int64_t contactId,
                                                 std::string_view sentAt, std::string_view sentDate,
                                                 std::string_view windowEnd);

    CampaignResultCounts campaignResultCounts(std::int64_t campaignId);
    Rows listCampaignRecipients(std::int64_t campaignId);
    // Needs "crm.campaigns".
    void updateCampaignCost(std::int64_t campaignId, double cost);

private:
    DataGateway& db() const { return *context_.gateway; }
    CrmContext context_;
};

}  // namespace tesvar
