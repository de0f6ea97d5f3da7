/*
 * Builds the callback that starts a CRM automation run on the worker pool. Each call tests the
 * gateway and the module, claims a shared flag, prepares the context on the calling thread and
 * posts the job, which clears the flag at its end.
 */
#include "app/start/crm_automation_duty.h"

#include <atomic>
#include <memory>
#include <string>

#include "access/auth/session_view.h"
#include "access/modules/module_catalogue.h"
#include "access/settings/settings_store.h"
#include "app/start/whatsapp_duties.h"
#include "crm/automations/crm_automations.h"
#include "crm/store/crm_context.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

namespace {

bool crmDutyModuleOn(const SettingsMap& settings, std::string_view key) {
    // A key the catalogue does not list counts as off.
    for (const ModuleInfo& m : moduleCatalogue())
        if (m.key == key) return isModuleOn(settings, m.module);
    return false;
}

}  // namespace

std::function<void()> crmAutomationDuty(SessionView& session, SettingsStore& settings) {
    // Owned by the callback and by each posted job, so the flag outlives whichever goes first.
    auto running = std::make_shared<std::atomic<bool>>(false);
    return [&session, &settings, running] {
        if (!settings.gateway()) return;
        const auto snapshot = settings.snapshot();
        if (!crmDutyModuleOn(*snapshot, "crm")) return;
        // exchange returns the old value, making test and claim one atomic step. It follows the
        // two checks above so that their early returns have no claim to undo.
        if (running->exchange(true)) return;
        CrmContext context;
        try {
            context = CrmContext::forSession(session);
        } catch (const std::exception&) {
            // No job will be posted to give the claim back, and without this every later tick
            // would stop at the flag.
            running->store(false);
            return;
        }
        context.userId.reset();  // the run writes as the system
        SettingsStore* store = &settings;
        // The job owns its context and shares the snapshot, but holds the settings store by plain
        // pointer, so the store must outlive it.
        WorkerPool::shared().post([context = std::move(context), snapshot, running, store] {
            CrmAutomationServices services =
                standardCrmAutomationServices(context, [snapshot](std::string_view key) { return crmDutyModuleOn(*snapshot, key); });
            services.triggerOutboxWorker = [store] { kickOutboxWorker(*store); };
            runCrmAutomations(context, services);  // quiet: the next hour tries again
            running->store(false);
        });
    };
}

}  // namespace tesvar
