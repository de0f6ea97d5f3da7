/*
 * Builds an SMS sender from the CRM context, sends single campaign messages through it, and
 * reports beforehand what the SMS settings lack. The sender made by forContext is handed to both
 * other functions, which treat an absent gateway differently: sending answers false, while the
 * channel check throws.
 */
#include "crm/setup/campaign_sms.h"

#include <vector>

#include "core/errors/errors.h"
#include "crm/campaigns/campaign_store.h"

namespace tesvar {

CampaignSmsSender CampaignSmsSender::forContext(const CrmContext& context, SmsTransport transport) {
    // The result is not used: the call is here to throw when no database is open, before a sender
    // is built.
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

std::optional<std::string> campaignChannelProblem(const CampaignSmsSender& sender, std::string_view channel) {
    if (channel != "sms") return std::nullopt;
    if (!sender.sms.gateway) throw DbException("لا يوجد اتصال بقاعدة البيانات");
    const SmsSettings settings = loadSmsSettings(*sender.sms.gateway);
    const std::string key = sender.sms.providerKey ? sender.sms.providerKey() : smsProviderKey();
    std::vector<std::string> problems = smsSettingsProblems(settings, key);
    // An empty key adds this problem only when the header text contains {key}; a header without
    // that mark does not.
    if (smsAuthHeader(settings).find("{key}") != std::string::npos && key.empty())
        problems.emplace_back(kSmsProblemKeyMissing);
    if (problems.empty()) return std::nullopt;
    std::string text = std::string(kCampaignChannelNotReady) + std::string(kSmsIncompletePrefix);
    for (std::size_t i = 0; i < problems.size(); ++i) text += (i ? "، " : "") + problems[i];
    return text;
}

}  // namespace tesvar
