#include "property/screens/property_shell_duties.h"

#include <memory>

#include "access/settings/settings_store.h"
#include "company/opening/company_session.h"
#include "core/log/program_log.h"
#include "einvoice/queue/zatca_queue.h"
#include "property/common/property_context.h"
#include "property/jobs/property_jobs.h"
#include "ui/shell/shell_duties.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

void addPropertyShellDuties(ShellDuties& duties, CompanySession& session, const ShellDutyHost&) {
    // The property step of the 15-minute automation, after the hotel's: leases ended, plans run, due rent
    // invoiced, on a worker of its own run; a tick that comes while the last property run goes on does
    // nothing.
    duties.runPropertyHotelAutomation = [before = std::move(duties.runPropertyHotelAutomation), &session,
                                         propertyRunner = std::make_shared<PropertyJobRunner>()](
                                            bool hotelOn, bool propertyOn, bool autoInvoice) {
        if (before) before(hotelOn, propertyOn, autoInvoice);
        const auto gateway = session.settingsStore().gateway();
        if (!gateway || !propertyOn || propertyRunner->running()) return;
        const auto snapshot = session.settingsStore().snapshot();
        PropertyContext context = propertyContextFor(session);
        context.einvoice = std::make_shared<ZatcaQueue>(gateway, *snapshot);
        context.einvoiceFailed = [](std::int64_t invoiceId, const std::string& failure) {
            logWarning("the e-invoice of rent invoice " + std::to_string(invoiceId) + " was not prepared: " + failure);
        };
        WorkerPool::shared().post([propertyRunner, context = std::move(context), autoInvoice] {
            propertyRunner->tick(context, autoInvoice, [](const std::string& line) { logInfo(line); });
        });
    };
}

}  // namespace tesvar
