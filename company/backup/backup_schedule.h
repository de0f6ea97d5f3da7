#pragma once
// Scheduled Drive backups of this computer: once a day while the program runs, when it is closed, both, or
// only on demand (device preference gdrive.schedule). Two timers run the check: once 120 seconds after the
// home shell opens, then every 900 seconds. The timers here are plain state driven by the caller's clock,
// so the shell's scheduler ticks them and tests move time by hand.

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

// The periodic and the one-shot timer of the check.
class AutoBackupTimers {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // (Re)starts both: the one-shot after 120 s, the periodic every 900 s.
    void start(TimePoint now);
    void stop();
    bool running() const { return periodic_.has_value(); }
    // True when at least one timer came due by `now` since the last call (timers that came due several
    // times count once); each due timer is moved on.
    bool fire(TimePoint now);
    // When the next timer is due; none when stopped.
    std::optional<TimePoint> nextDue() const;

private:
    std::optional<TimePoint> oneShot_;
    std::optional<TimePoint> periodic_;
};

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

// The timers and the context of the latest home shell.
class AutoBackupSchedule {
public:
    // Remembers the context and restarts both timers.
    void startAutoBackupTimers(ScheduledBackupContext context, AutoBackupTimers::TimePoint now);
    // Runs the check when a timer came due by `now`; true when a backup ran to its end.
    bool tick(AutoBackupTimers::TimePoint now);
    const AutoBackupTimers& timers() const { return timers_; }

private:
    std::optional<ScheduledBackupContext> context_;
    AutoBackupTimers timers_;
};

}  // namespace tesvar
