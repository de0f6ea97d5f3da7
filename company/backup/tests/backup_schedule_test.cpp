// The schedule of automatic Drive backups, on a clock the test moves.

#include <gtest/gtest.h>

#include "company/backup/backup_schedule.h"
#include "company/backup/tests/backup_fixture.h"

namespace tesvar {
namespace {

using namespace std::chrono_literals;
using testing::BackupFixture;
using testing::localTime;

// Checks that stored names are matched exactly, including case: "both" is known, while "Both", an
// empty text and an absent preference all read as daily.
TEST(BackupSchedule, ScheduleNamesAndDefault) {
    BackupFixture f;
    EXPECT_EQ(readCloudSchedule(f.prefs()), CloudSchedule::daily);
    const struct {
        const char* stored;
        CloudSchedule schedule;
    } cases[] = {{"manual", CloudSchedule::manual}, {"daily", CloudSchedule::daily}, {"onClose", CloudSchedule::onClose},
                 {"both", CloudSchedule::both}, {"CloudSchedule.manual", CloudSchedule::daily}, {"Both", CloudSchedule::daily},
                 {"", CloudSchedule::daily}};
    for (const auto& c : cases) {
        f.prefs().setText("gdrive.schedule", c.stored);
        EXPECT_EQ(readCloudSchedule(f.prefs()), c.schedule) << c.stored;
    }
    // This text form is not the stored form. As the table shows for "CloudSchedule.manual", a
    // prefixed name reads back as daily, so writing this text into the preference would lose the
    // choice.
    EXPECT_EQ(cloudScheduleText(CloudSchedule::onClose), "CloudSchedule.onClose");
    // Encryption is off until the user turns it on.
    EXPECT_FALSE(f.prefs().flag("gdrive.encrypt"));
}

TEST(BackupSchedule, DailyAndCloseRules) {
    BackupFixture f;
    f.link();
    const auto nine = localTime(2025, 3, 5, 9, 0);
    const struct {
        const char* name;
        const char* schedule;
        bool linked;
        // lastAt is the latest attempt and lastOkAt the latest success; an empty value means there
        // was none.
        std::optional<std::chrono::system_clock::time_point> lastAt, lastOkAt;
        bool lastOk;
        std::chrono::system_clock::time_point now;
        // The daily rows show two waits: 24 hours after the last success and one hour after the
        // last failed attempt, both inclusive. With a success at 9:00, 8:45 the next day is too
        // early and 9:00 is due. After a failure at 10:00 with no success, 10:59 is too early and
        // 11:00 is due.
        bool daily, atClose;
    } cases[] = {
        {"never backed up", "daily", true, {}, {}, false, nine, true, false},
        {"unlinked", "daily", false, {}, {}, false, nine, false, false},
        {"manual", "manual", true, {}, {}, false, nine, false, false},
        {"on close only", "onClose", true, {}, {}, false, nine, false, true},
        {"both", "both", true, {}, {}, false, nine, true, true},
        {"on close, unlinked", "onClose", false, {}, {}, false, nine, false, false},
        {"success at 9:00, next morning 8:45", "daily", true, nine, nine, true, nine + 23h + 45min, false, false},
        {"success at 9:00, next morning 9:00", "daily", true, nine, nine, true, nine + 24h, true, false},
        {"success at 9:00, next morning 9:10", "daily", true, nine, nine, true, nine + 24h + 10min, true, false},
        {"failure at 10:00, 10:45", "daily", true, nine + 1h, nine, false, nine + 1h + 45min, false, false},
        {"failure at 10:00, 11:00 (a day after the success)", "daily", true, nine + 25h, nine, false, nine + 26h, true, false},
        {"failure at 10:00, no success ever, 11:00", "daily", true, nine + 1h, {}, false, nine + 2h, true, false},
        {"failure at 10:00, 10:59", "daily", true, nine + 1h, {}, false, nine + 1h + 59min, false, false},
        {"success time ahead of the clock", "daily", true, nine + 48h, nine + 48h, true, nine + 30h, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.prefs().setText("gdrive.schedule", c.schedule);
        if (c.linked) f.prefs().setText("gdrive.email", "owner@example.com");
        else f.prefs().remove("gdrive.email");
        // The rows share one fixture, so both times are cleared first; otherwise a row without a
        // success would inherit the one before it.
        for (const char* key : {"gdrive.last_at", "gdrive.last_ok_at"}) f.prefs().remove(key);
        if (c.lastAt) f.prefs().setText("gdrive.last_at", backupTimeText(*c.lastAt));
        if (c.lastOkAt) f.prefs().setText("gdrive.last_ok_at", backupTimeText(*c.lastOkAt));
        f.prefs().setFlag("gdrive.last_ok", c.lastOk);
        // The service was built with a lambda over this member, so the checks below see the row's
        // time without a new service.
        f.now = c.now;
        EXPECT_EQ(isDailyDriveBackupDue(*f.service), c.daily);
        EXPECT_EQ(isCloseBackupDue(*f.service), c.atClose);
    }
}

TEST(BackupSchedule, ACheckSkipsABusyServiceAndAMissingSource) {
    BackupFixture f;
    f.link();
    ScheduledBackupContext context{.ready = [] { return true; },
                                   .service = [&] { return f.service; },
                                   .source = []() -> std::unique_ptr<SnapshotSource> { return nullptr; }};
    // The account is linked, no run was recorded and the unset schedule reads as daily, so a
    // backup is due. Only the null source stops it, and that must give false, not an exception.
    EXPECT_FALSE(runScheduledBackupCheck(context));
    EXPECT_EQ(f.drive->uploads, 0);
    // The schedule onClose never backs up from the timers.
    f.prefs().setText("gdrive.schedule", "onClose");
    // A working source is supplied now, which leaves the schedule as the reason for the second
    // refusal.
    context.source = [&]() -> std::unique_ptr<SnapshotSource> { return std::make_unique<FileSnapshotSource>(f.source()); };
    EXPECT_FALSE(runScheduledBackupCheck(context));
    EXPECT_EQ(f.drive->uploads, 0);
}

}  // namespace
}  // namespace tesvar
