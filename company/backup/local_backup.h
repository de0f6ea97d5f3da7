#pragma once
// Local backup copies: the whole company database as a backup file (".tesvarbak", gzip) in a folder of the
// user's choice, made from the backup screen and before closing the program; and the Drive backup that runs
// at close when the schedule asks for it.
//
// The copy is taken through SQLite (never a byte copy of the live file) into a private work file, packed
// as "<name>.part" beside its place (mode 0600), flushed and renamed, so a copy that fails never replaces a
// good backup of the same name.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "company/profiles/database_profile.h"

namespace tesvar {

class BackupService;
class CompanyHost;

// "backup.dir" for a file profile or none; "backup.dir@" + the normalised device code for a server profile.
std::string backupFolderSettingKey(const std::optional<DatabaseProfile>& profile, std::string_view deviceCode);
std::string backupFolderSettingKey(CompanyHost& host);
// The text, trimmed, is not empty and names an existing folder.
bool backupFolderExists(std::string_view folder);
// The company's name made safe for a file name (path separators, reserved and control characters become
// "_", blanks and dots trimmed from both ends, at most 80 bytes of whole UTF-8 characters; "Tesvar" when
// nothing is left), "_", local yyyy-MM-dd_HH-mm and ".tesvarbak".
std::string localBackupFileName(std::string_view companyName, std::chrono::system_clock::time_point moment);

// What a local backup needs of the screen it runs for.
struct LocalBackupHooks {
    // Whether the screen is still shown (toasts only then). Empty: shown.
    std::function<bool()> screenShown;
    // A toast (Arabic text, error flag).
    std::function<void(const std::string&, bool)> toast;
    // The save-file dialog with the suggested name; the chosen path, none when cancelled.
    std::function<std::optional<std::string>(const std::string& suggestedName)> chooseSavePath;
    // Local time now. Empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
};

// A backup of the open company database, named after the company ("company.name"): the path of the new
// file, or none when the user cancelled or the copy failed (the failure has then been shown). Without an open gateway fails with DbException
// "لا يوجد اتصال بقاعدة البيانات".
std::optional<std::string> backupNow(CompanyHost& host, const LocalBackupHooks& hooks);
// backupNow in two steps, for a copy made off the UI thread. On the UI thread: the checks and the place of the
// copy (the save dialog when no folder is set), with their toasts; the copy to make, or none when there is
// nothing to copy or the user cancelled. The copy then runs on any thread, holding what it needs: the path
// of the new copy, or it throws (localBackupFailureText is what the user reads). Without an open gateway
// planning fails with DbException "لا يوجد اتصال بقاعدة البيانات".
std::optional<std::function<std::string()>> planLocalBackup(CompanyHost& host, const LocalBackupHooks& hooks);
std::string localBackupFailureText(const std::exception& error);

// The Drive backup at close: when the schedule asks for one and the service is free, one run of at most
// `limit`; true when it completed. Never throws and shows nothing.
bool backupToDriveAtClose(CompanyHost& host, const std::shared_ptr<BackupService>& service,
                          std::chrono::milliseconds limit = std::chrono::seconds(180));

}  // namespace tesvar
