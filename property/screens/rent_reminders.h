#pragma once
// The rent reminders put in the WhatsApp outbox: each tenant's number in the company's country form, a
// number on the opt-out list skipped and counted, a message already queued or sent within the day not
// queued again (so a second press on one day adds nothing).

#include <cstdint>
#include <vector>

#include "property/boards/rent_forms.h"

namespace tesvar {

class WhatsAppOutbox;

struct RemindersQueued {
    int queued = 0;     // rows the outbox holds for this run, new or found within the day
    int optedOut = 0;   // reminders left out because the number asked for no messages
};

// Stops at the first number the outbox refuses ("رقم غير صالح: …"); the reminders before it stay queued.
RemindersQueued queueRentReminders(const PropertyContext& context, WhatsAppOutbox& outbox,
                                   const std::vector<RentReminder>& reminders);

}  // namespace tesvar
