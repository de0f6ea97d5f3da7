#include "crm/setup/campaign_sms.h"

namespace tesvar {

CampaignSmsSender CampaignSmsSender::forContext(const CrmContext& context, SmsTransport transport) {
    context.db();
    return {.sms = {.gateway = context.gateway, .transport = std::move(transport)}, .userId = context.userId};
}

bool sendCampaignSms(const CampaignSmsSender& sender, std::string_view mobile, std::string_view text,
                     std::optional<std::int64_t> refId) noexcept {
    try {
        if (!sender.sms.gateway) return false;
        return sendSms(sender.sms, mobile, text, "campaign", {.refId = refId, .userId = sender.userId});
    } catch (...) {
        // Refused settings, a journal that could not be written, a lost link: the message did not go.
        return false;
    }
}

}  // namespace tesvar
