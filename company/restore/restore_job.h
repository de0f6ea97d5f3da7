#pragma once
// Replacing a company file by a backup copy, in steps that never leave a half-restored company.
//
// The chosen file is outside input: a backup file (".tesvarbak", not encrypted) is unpacked into a private
// work file first, with the reader's checks; the database is opened read-only with the defensive settings and copied through
// SQLite (VACUUM INTO, so the content of its "-wal" comes along) into "<db>.restoring"; the staged copy must
// pass "PRAGMA quick_check" and carry a decimal app_meta.schema_version no newer than this program. Any
// failure removes the staged copy and leaves the company file untouched. Only then is the company file
// moved aside ("<db>.before-restore" and its side files) and the staged copy renamed into place; every
// rename is flushed together with its folder.
//
// On this system a rename succeeds on an open file, and a program that holds it open would go on writing
// into the moved-away file. Every open connection of a company file holds a shared lock on "<db>.inuse"
// (LocalDatabase::Options::inUseLock); the swap takes it exclusively first, 10 tries 300 ms apart.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tesvar {

// A restore that failed: its text is the message for the user.
class RestoreException : public std::runtime_error {
public:
    explicit RestoreException(const std::string& message) : std::runtime_error(message) {}
};

namespace restore_texts {
inline constexpr const char* kNotDatabase = "الملف المختار ليس نسخة احتياطية — اختر ملف النسخة (.tesvarbak أو .db)";
inline constexpr const char* kDamaged = "الملف المختار تالف — لم يتغيّر شيء";
inline constexpr const char* kNotTesvar = "الملف المختار ليس نسخةً من تسفار";
// Followed by the object in words and kForeignSchemaEnd.
inline constexpr const char* kForeignSchema = "النسخة تحمل في قاعدتها ما لا يصنعه تسفار: ";
inline constexpr const char* kForeignSchemaEnd = " — رُفضت كاملةً ولم يتغيّر شيء";
inline constexpr const char* kNewer = "النسخة من إصدارٍ أحدث من هذا البرنامج — حدّث البرنامج أوّلاً ثمّ استعدها";
inline constexpr const char* kInUse =
    "ملف القاعدة مفتوحٌ في نافذة تسفار أخرى أو على جهازٍ آخر — أغلقها وأعد الاستعادة. لم يتغيّر شيء";
inline constexpr const char* kSwapFailed = "تعذّر وضع النسخة مكان القاعدة — أُعيدت القاعدة كما كانت";
inline constexpr const char* kOpenFailed = "تعذّر فتح النسخة — أُعيدت القاعدة كما كانت";
inline constexpr const char* kSafetyMoveFailed = "تعذّر نقل نسخة الأمان";
inline constexpr const char* kAdminOnly = "استعادةُ قاعدة المنشأة للمدير وحده";
inline constexpr const char* kFailedPrefix = "تعذّرت الاستعادة: ";
inline constexpr const char* kRestored = "تمت الاستعادة — سجّل الدخول من جديد";
}  // namespace restore_texts

// The safety copy of a replaced file on this computer: "restore" in the archive folder, named by the file's
// base name, "-", 8 hexadecimal digits of the SHA-256 of the normalised path, its extension and
// ".before-restore".
std::filesystem::path restoreSafetyCopyPath(const std::string& dbPath);

// Checks a database file that is to become a company file: "PRAGMA quick_check" answers ok, every object of
// its schema is one the program's own schema code makes for the file's versions (foreignSchemaObject), and
// app_meta.schema_version is a decimal integer not above `newestSchema`. Opened read-only with the
// defensive settings, so nothing in the file runs while it is checked. Fails with RestoreException
// (kDamaged, kForeignSchema…, kNotTesvar or kNewer).
void checkRestoreCandidate(const std::filesystem::path& file, int newestSchema);

// Rename, flushing the folder (both folders when they differ) afterwards. std::system_error on failure.
void renameDurably(const std::filesystem::path& from, const std::filesystem::path& to);

// Rename; across file systems a copy whose length must equal the source's (kSafetyMoveFailed otherwise),
// then the source goes. Other rename errors pass on.
void moveFileSafely(const std::filesystem::path& from, const std::filesystem::path& to);

struct RestoreJobOptions {
    // The newest schema version this program opens.
    int newestSchema = 0;  // 0: the program's own (kCoreSchemaVersion)
    int attempts = 10;
    std::chrono::milliseconds interval{300};
    // Waits between two attempts; a real sleep unless a test counts instead.
    std::function<void(std::chrono::milliseconds)> pause;
};

class RestoreJob {
public:
    explicit RestoreJob(std::string dbPath, RestoreJobOptions options = {});

    const std::string& dbPath() const noexcept { return dbPath_; }
    std::string stagedPath() const { return dbPath_ + ".restoring"; }
    const std::vector<std::pair<std::string, std::string>>& moved() const noexcept { return moved_; }

    // Stages a copy of the chosen file as "<db>.restoring" and checks it; on failure nothing stays.
    void stage(const std::filesystem::path& chosen);
    // Moves the company file aside and the staged copy into place, under the exclusive in-use lock.
    void swapIn();
    // Puts the moved-aside files back (the restored ones removed) and discards the staged copy.
    void rollBack();
    // Removes the staged copy.
    void discard() noexcept;
    // Moves "<db>.before-restore" and its side files to `safety`; none when there was nothing to keep.
    std::optional<std::filesystem::path> keepSafetyCopy(const std::filesystem::path& safety);

private:
    void moveAside();
    void undoMoves() noexcept;

    std::string dbPath_;
    RestoreJobOptions options_;
    std::vector<std::pair<std::string, std::string>> moved_;
};

}  // namespace tesvar
