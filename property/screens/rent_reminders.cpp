/*
 * Turns a list of rent reminders into WhatsApp outbox rows: the opt-out set is read once, then
 * each reminder is either counted as left out or enqueued, in list order.
 */
#include "property/screens/rent_reminders.h"

#include <chrono>

#include "company/messaging/mobile_optouts.h"
#include "company/messaging/whatsapp_outbox.h"

namespace tesvar {

RemindersQueued queueRentReminders(const PropertyContext& context, WhatsAppOutbox& outbox,
                                   const std::vector<RentReminder>& reminders) {
    const std::string country = context.settingOr("company.phone_country", "966");
    const std::set<std::string> optedOut = optedOutMobiles(requirePropertyGateway(context), country);
    RemindersQueued out;
    for (const RentReminder& reminder : reminders) {
        // The mobile is normalized with the same country as the opt-out set, so a number typed in
        // local form can still match.
        if (optedOut.contains(normalizeMobileIntl(reminder.mobile, country))) {
            ++out.optedOut;
            continue;
        }
        WhatsAppMessage message;
        message.body = reminder.text;
        message.kind = "property";
        message.number = reminder.mobile;
        message.countryCode = country;
        message.name = reminder.name;
        message.dedupeWindow = std::chrono::hours(24);
        enqueueWhatsApp(outbox, message);
        ++out.queued;
    }
    return out;
}

}  // namespace tesvar
