#pragma once
// The SMS sender of campaigns and of the automatic follow-up run: one message through the company's SMS
// gateway client, journalled under the kind "campaign". A campaign sends to thousands of numbers and the
// hourly run must go on after a refusal, so a send never throws: any failure, incomplete settings
// included, answers false, and nothing is written to the program log.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "company/messaging/sms_gateway.h"
#include "crm/store/crm_context.h"

namespace tesvar {

// The provider key that the authorisation header names is not held on this device.
inline constexpr std::string_view kSmsProblemKeyMissing = "مفتاح مزوّد الرسائل";

struct CampaignSmsSender {
    SmsSender sms;
    std::optional<std::int64_t> userId;

    // The sender over the open company's gateway; DbException "لا يوجد اتصال بقاعدة البيانات" without one.
    // Tests hand in a transport that trusts their own authority.
    static CampaignSmsSender forContext(const CrmContext& context, SmsTransport transport = {});
};

// True only when the gateway accepted the message.
bool sendCampaignSms(const CampaignSmsSender& sender, std::string_view mobile, std::string_view text,
                     std::optional<std::int64_t> refId = std::nullopt) noexcept;

// What keeps the channel from sending a campaign at all, before anything is written: for "sms" the gateway
// settings' problems, and an authorisation header that needs a provider key this device does not hold, as
// "لا تُطلق الحملة: إعداد الرسائل ناقص: " and the problems joined by "، ". None when the channel can send,
// and for the WhatsApp channel, whose messages wait in the outbox until it is linked.
std::optional<std::string> campaignChannelProblem(const CampaignSmsSender& sender, std::string_view channel);

}  // namespace tesvar
