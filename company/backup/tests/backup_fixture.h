/*
 * Builds a BackupService whose surroundings a test changes through the fixture's public members.
 * The service reads the time through a lambda that returns `now`, so assigning to that member
 * moves its clock at once. A new fixture has no linked account: tests that need one call link()
 * first, then pass source() to a backup run.
 */
#pragma once
// A backup service over an in-process Drive, a memory secret store, device preferences in a temporary
// folder, a clock the test sets, and a small company file.

#include <ctime>
#include <filesystem>
#include <memory>

#include "company/backup/backup_service.h"
#include "company/backup/snapshot.h"
#include "company/backup/tests/fake_drive.h"
#include "core/secrets/secret_store.h"
#include "core/testing/temp_folder.h"
#include "database/gateway/local_database.h"

namespace tesvar::testing {

// A local wall-clock time.
inline std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // Minus one makes mktime work out daylight saving for that date, so 9 means nine on the local
    // clock in summer and winter.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

struct BackupFixture {
    // Members are built in declaration order: the preferences and the company path need this
    // folder, and the service needs the secrets and the drive. Moving a member above one it uses
    // would read it unbuilt.
    TempFolder folder;
    MemorySecretStore secrets;
    std::shared_ptr<FakeDrive> drive = std::make_shared<FakeDrive>();
    std::chrono::system_clock::time_point now = localTime(2025, 3, 5, 14, 7, 9);
    std::shared_ptr<BackupService> service = std::make_shared<BackupService>(
        BackupPreferences(DevicePreferences(folder.path() / "preferences.json")), secrets, std::make_shared<FakeAuth>(),
        drive, [this] { return now; });
    std::string companyPath = folder.file("company.db");
    std::shared_ptr<LocalDatabase> company = [this] {
        auto db = std::make_shared<LocalDatabase>(companyPath);
        db->open();
        db->execute("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
        db->execute("CREATE TABLE audit_log (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL, user_id INTEGER, "
                    "action TEXT NOT NULL, entity TEXT, entity_id INTEGER, details TEXT)");
        db->execute("INSERT INTO items (name) VALUES ('شاي'), ('قهوة')");
        return db;
    }();

    BackupPreferences& prefs() { return service->preferences(); }
    void link() {
        prefs().setText("gdrive.email", "owner@example.com");
        secrets.writeSecret("gdrive.refresh_token", "refresh-token-9f8e7d");
    }
    FileSnapshotSource source() { return FileSnapshotSource(companyPath, company); }
};

// Work files of the backups left in the work folder.
inline std::size_t workFilesLeft() {
    // Counts entries of any kind. The folder must exist, because directory_iterator throws on a
    // missing one.
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(cloudWorkFolder())) {
        (void)e;
        ++n;
    }
    return n;
}

}  // namespace tesvar::testing
