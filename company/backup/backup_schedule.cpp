/*
 * Decides from the device preferences whether a Drive backup is due, and runs the daily one. Both
 * rules read the schedule and the linked account through the service; the daily rule also weighs
 * the times and outcome that backupToDrive() records after each run. The check keeps no state of
 * its own, so a restart of the program does not change the decision.
 */
#include "company/backup/backup_schedule.h"

#include "company/backup/backup_service.h"
#include "company/backup/snapshot.h"

namespace tesvar {

std::string_view cloudScheduleName(CloudSchedule schedule) {
    switch (schedule) {
    case CloudSchedule::manual: return "manual";
    case CloudSchedule::daily: return "daily";
    case CloudSchedule::onClose: return "onClose";
    case CloudSchedule::both: return "both";
    }
    return "daily";
}

std::string cloudScheduleText(CloudSchedule schedule) {
    return "CloudSchedule." + std::string(cloudScheduleName(schedule));
}

// Only the bare names match: the cloudScheduleText() form, such as "CloudSchedule.manual", would
// read as daily.
CloudSchedule readCloudSchedule(const BackupPreferences& preferences) {
    const std::string name = preferences.text("gdrive.schedule").value_or("");
    for (CloudSchedule s : {CloudSchedule::manual, CloudSchedule::daily, CloudSchedule::onClose, CloudSchedule::both})
        if (name == cloudScheduleName(s)) return s;
    return CloudSchedule::daily;
}

bool isDailyDriveBackupDue(BackupService& service) {
    BackupPreferences& prefs = service.preferences();
    const CloudSchedule schedule = readCloudSchedule(prefs);
    if (schedule != CloudSchedule::daily && schedule != CloudSchedule::both) return false;
    if (prefs.text("gdrive.email").value_or("").empty()) return false;
    const auto now = service.now();
    // A time ahead of the clock (the clock was set back) has not passed yet: less than any limit.
    if (const auto okAt = prefs.time("gdrive.last_ok_at"); okAt && now - *okAt < std::chrono::hours(24)) return false;
    // Past this line the last attempt failed or was never recorded, so a failure is retried
    // hourly, not at each check.
    if (prefs.flag("gdrive.last_ok")) return true;
    const auto lastAt = prefs.time("gdrive.last_at");
    if (!lastAt) return true;
    return now - *lastAt >= std::chrono::hours(1);
}

// The last success plays no part here, so each close is due.
bool isCloseBackupDue(BackupService& service) {
    BackupPreferences& prefs = service.preferences();
    const CloudSchedule schedule = readCloudSchedule(prefs);
    if (schedule != CloudSchedule::onClose && schedule != CloudSchedule::both) return false;
    return !prefs.text("gdrive.email").value_or("").empty();
}

bool runScheduledBackupCheck(const ScheduledBackupContext& context) noexcept {
    try {
        if (!context.ready || !context.ready()) return false;
        if (!context.service) return false;
        const std::shared_ptr<BackupService> service = context.service();
        if (!service || service->busy()) return false;
        if (!isDailyDriveBackupDue(*service)) return false;
        // Made only once a backup is due, so most checks never ask for a source.
        std::unique_ptr<SnapshotSource> source = context.source ? context.source() : nullptr;
        if (!source) return false;
        // If another operation took busy since the test above, this throws BackupBusyException and
        // the check returns false.
        service->backupToDrive(*source);
        return true;
    } catch (...) {
        // Recorded as the last result by the backup run; the check itself stays silent.
        return false;
    }
}

}  // namespace tesvar
