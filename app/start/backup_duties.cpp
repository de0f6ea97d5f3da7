/*
 * Connects the scheduled backup check to the application state and the shell's scheduler.
 * autoBackupDuty returns a function that, once given the scheduler, builds the context and
 * registers two timers for the same check. Each firing posts the check to the shared worker pool.
 */
#include "app/start/backup_duties.h"

#include <memory>

#include "app/start/startup_tasks.h"
#include "app/state/app_state.h"
#include "company/backup/backup_service.h"
#include "company/backup/snapshot.h"
#include "ui/widgets/state/action_runner_core.h"

namespace tesvar {

ScheduledBackupContext scheduledBackupContext(AppState& state) {
    // The stage is read anew whenever the callback runs. The state is held by reference, so it
    // must outlive the timers and their queued jobs.
    return {.ready = [&state] { return state.stage() == AppStage::ready; },
            .service = [] { return backupService(); },
            .source = [&state] { return snapshotSourceFor(state); }};
}

void startAutoBackupTimers(StartupTasks& tasks, ScheduledBackupContext context, BackupJobRunner background) {
    // Shared ownership keeps the context alive for a job that is still queued after its timer is
    // gone.
    auto shared = std::make_shared<const ScheduledBackupContext>(std::move(context));
    auto check = [shared, background] {
        auto run = [shared] { runScheduledBackupCheck(*shared); };
        if (background) background(run);
        else run();
    };
    tasks.every("AutoBackup", kBackupCheckPeriod, check);
    tasks.after("AutoBackupFirst", kFirstBackupCheck, check);
}

std::function<void(StartupTasks&)> autoBackupDuty(AppState& state) {
    return [&state](StartupTasks& tasks) {
        startAutoBackupTimers(tasks, scheduledBackupContext(state),
                              [](std::function<void()> job) { WorkerPool::shared().post(std::move(job)); });
    };
}

}  // namespace tesvar
