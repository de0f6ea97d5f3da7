#pragma once
// The program's side of the backups: the scheduled Drive backup check on the shell's scheduler, and the two
// backup steps of the close prompt (the local copy before closing, the Drive backup at close).

#include <functional>
#include <optional>
#include <string>

#include "company/backup/backup_schedule.h"
#include "company/backup/local_backup.h"

namespace tesvar {

class AppState;
class StartupTasks;

// Runs a job off the UI thread (the shared worker pool in the program, inline in tests).
using BackupJobRunner = std::function<void(std::function<void()>)>;

// The check's view of the state: ready at stage ready, the process-wide service, the open company's source.
ScheduledBackupContext scheduledBackupContext(AppState& state);

// Registers the two timers of the check on the shell's scheduler: once 120 seconds from now, then every
// 900 seconds; they stop with the shell. A check runs through `background`, so an upload never holds the
// UI thread; a check that finds the service busy skips its turn.
void startAutoBackupTimers(StartupTasks& tasks, ScheduledBackupContext context, BackupJobRunner background);

// The shell's backup duty (ShellDuties::startAutoBackupTimers): the timers over the state, the checks on the
// shared worker pool.
std::function<void(StartupTasks&)> autoBackupDuty(AppState& state);

}  // namespace tesvar
