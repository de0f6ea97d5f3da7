#pragma once
// The CRM's hourly run: follow-up tasks (recalls, birthdays, missed appointments, lapsed patients, leads
// nobody contacted, lease renewals, customers who stopped buying, thanks after a stay or a trip), the
// automatic messages the set-up switches on, the loyalty programme, the re-measuring of recent campaigns and
// the complaint escalation. It runs as the system: no right is asked for.
//
// Repeated runs on unchanged data add nothing: every task carries a dedupe key that exists once, and the
// contact log stops a second birthday greeting or survey. Every automatic message skips a patient whose
// consent is 0 and a number on the opt-out list, the rule the audiences follow; names are cut to their first
// word one way, and every contact the pass logs carries the pass's start time.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "company/messaging/sms_gateway.h"
#include "crm/store/crm_context.h"

namespace tesvar {

class CrmStore;

// What the run hands on to other parts of the program; an empty slot is a step not taken.
struct CrmAutomationServices {
    // Whether a module ("clinic", "property", "hotel", "umrah", "crm") is switched on.
    std::function<bool(std::string_view module)> moduleOn;
    // An SMS of the campaign kind; false on any failure.
    std::function<bool(const std::string& mobile, const std::string& text, std::int64_t refId)> sms;
    // A WhatsApp hand-over to the outbox (text, kind, number); false when refused.
    std::function<bool(const std::string& text, const std::string& kind, const std::string& mobile)> whatsApp;
    // Starts the outbox worker; called once after a run that handed messages over.
    std::function<void()> triggerOutboxWorker;
    // Points for paid bills and referrals, then expiry; called only when crm.loyalty is "1".
    std::function<void(const CrmContext&)> loyaltyRun;
    // Late complaints become escalated with one follow-up task each.
    std::function<void(const CrmContext&)> escalateComplaints;
};

struct AutomationRunResult {
    std::map<std::string, int> tasksByKind;
    int messagesSent = 0;
    int whatsAppHandedOver = 0;
    std::int64_t tasksCreated = 0;
};

// The program's services over the context: SMS through the campaign sender (journalled as "campaign"),
// WhatsApp through the process's outbox with the company's country code, the loyalty upkeep and the
// complaint escalation. `transport` is how the SMS requests travel (tests trust their own authority).
CrmAutomationServices standardCrmAutomationServices(const CrmContext& context,
                                                    std::function<bool(std::string_view module)> moduleOn,
                                                    const SmsTransport& transport = {});

// The follow-up pass (clinic, lead and contact automations) on the context's clock.
AutomationRunResult runFollowUpAutomations(const CrmContext& context, const CrmAutomationServices& services);
// The contact pass alone: tasks created per kind.
std::map<std::string, int> runContactAutomations(const CrmContext& context, CrmStore& store,
                                                 const std::function<bool(std::string_view)>& moduleOn);

// The whole run; never throws. The first error ends it silently (the next hour tries again). Nothing at all
// runs with the crm module off. The pass's result when it ran to its end.
std::optional<AutomationRunResult> runCrmAutomations(const CrmContext& context, const CrmAutomationServices& services);

}  // namespace tesvar
