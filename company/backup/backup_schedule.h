#pragma once
// Scheduled Drive backups of this computer: once a day while the program runs, when it is closed, both, or
// only on demand (device preference gdrive.schedule). Two timers of the shell's scheduler run the check:
// once 120 seconds after the home shell opens, then every 900 seconds (app/start/backup_duties.h).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tesvar {

class BackupPreferences;
class BackupService;
class SnapshotSource;

enum class CloudSchedule { manual, daily, onClose, both };

// "manual", "daily", "onClose", "both".
std::string_view cloudScheduleName(CloudSchedule schedule);
// "CloudSchedule." and the name.
std::string cloudScheduleText(CloudSchedule schedule);
// gdrive.schedule by name; missing or unknown reads as daily.
CloudSchedule readCloudSchedule(const BackupPreferences& preferences);

// Due when the schedule is daily or both, an account is linked (gdrive.email), the last success (if any) is
// 24 hours or more ago, and either the last attempt succeeded, there was none, or it is an hour or more ago.
// A time in the future counts as not yet passed.
bool isDailyDriveBackupDue(BackupService& service);
// Due when the schedule is onClose or both and an account is linked.
bool isCloseBackupDue(BackupService& service);

inline constexpr std::chrono::seconds kFirstBackupCheck{120};
inline constexpr std::chrono::seconds kBackupCheckPeriod{900};

// What one check needs from the program.
struct ScheduledBackupContext {
    // The shell is at its ready stage (a user is signed in and the database is open).
    std::function<bool()> ready;
    std::function<std::shared_ptr<BackupService>()> service;
    // The snapshot source of the open company, or none.
    std::function<std::unique_ptr<SnapshotSource>()> source;
};

// One check: nothing before the ready stage or while the service is busy; a backup when the daily rule says
// it is due. Never throws and shows nothing; a failed backup is in the last-result preferences. True when a
// backup ran to its end.
bool runScheduledBackupCheck(const ScheduledBackupContext& context) noexcept;

}  // namespace tesvar
