#pragma once
// The backup file (".tesvarbak"): a whole SQLite company database, compressed with gzip and, when the user
// switched encryption on, sealed with AES-256-GCM under a key derived from the backup password.
//
// Layout: "TSVBK1", one flags byte (bit 0: encrypted), then either the gzip stream (plain) or the PBKDF2
// iteration count (4 bytes, big-endian), a 16-byte salt, a 12-byte nonce, the ciphertext of the gzip stream
// and the 16-byte tag (encrypted). The first 39 bytes of an encrypted file are the associated data, so a
// change to any of them fails the tag.
//
// A backup file is outside input. The reader takes an iteration count only between 1,000 and 10,000,000 (a
// crafted count could otherwise keep a worker busy for hours), inflates as a stream with an output cap (a
// gzip bomb stops at the cap), counts bytes after the gzip stream as damage, and inflates nothing before the
// tag has verified. The file variants stream through files, so no whole database is held in memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tesvar {

// The failure of packing, unpacking or checking a backup file; its message is for the user.
class BackupFileException : public std::runtime_error {
public:
    explicit BackupFileException(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr char kBackupMagic[] = "TSVBK1";
inline constexpr std::size_t kBackupPrefixSize = 7;
inline constexpr std::size_t kBackupHeaderSize = 39;
inline constexpr std::size_t kBackupTagSize = 16;
inline constexpr std::uint32_t kBackupIterations = 150000;
inline constexpr std::uint32_t kMinBackupIterations = 1000;
inline constexpr std::uint32_t kMaxBackupIterations = 10000000;
// The inflated size a reader accepts when the caller knows no better (the largest database it may restore).
inline constexpr std::uint64_t kDefaultMaxUnpackedBytes = std::uint64_t{64} << 30;

// A restored company database leaves this much free space beside what it declares.
inline constexpr std::uint64_t kBackupFreeSpaceMargin = std::uint64_t{64} << 20;

inline constexpr const char* kNoRoomForBackupText = "لا تتّسع مساحة القرص لقاعدة هذه النسخة — لم يتغيّر شيء";
inline constexpr const char* kNotABackupText = "ليس ملف نسخة احتياطية من تسفار";
inline constexpr const char* kEncryptedNeedsPasswordText = "النسخة مشفّرة — أدخل كلمة مرور التشفير";
inline constexpr const char* kDamagedBackupText = "ملف النسخة ناقص أو تالف";
inline constexpr const char* kWrongPasswordText = "كلمة مرور التشفير غير صحيحة، أو الملف تالف";

using BackupBytes = std::vector<std::uint8_t>;

struct PackOptions {
    // None or empty: a plain file.
    std::optional<std::string> password;
    // Only tests and benchmarks write another count; every file of the program carries 150,000.
    std::uint32_t iterations = kBackupIterations;
};

// The 32-byte AES key: PBKDF2-HMAC-SHA-256 of the UTF-8 password exactly as typed.
BackupBytes deriveBackupKey(std::string_view password, const std::uint8_t* salt16, std::uint32_t iterations);

// Fails with kNotABackupText unless the bytes are longer than 6 and begin with the magic.
void checkBackupMagic(const std::uint8_t* data, std::size_t size);

BackupBytes packBackup(const BackupBytes& database, const PackOptions& options = {});
// `maxOutput`: more inflated bytes than this count as damage.
BackupBytes unpackBackup(const BackupBytes& file, const std::optional<std::string>& password,
                         std::uint64_t maxOutput = kDefaultMaxUnpackedBytes);

// The same conversions between files. The output is created new (O_EXCL, O_NOFOLLOW, mode 0600) and flushed
// to disk; on failure it is removed. Return the size of what was written.
std::uint64_t packBackupFile(const std::filesystem::path& database, const std::filesystem::path& output,
                             const PackOptions& options = {});
// An encrypted file is first opened into a work file beside `output` ("<output>.gz"), which is inflated only
// after its tag verified and is removed in every outcome.
std::uint64_t unpackBackupFile(const std::filesystem::path& file, const std::filesystem::path& output,
                               const std::optional<std::string>& password,
                               std::uint64_t maxOutput = kDefaultMaxUnpackedBytes);

// The same for a backup that holds a company database (a restore). No ratio of packed to inflated size tells a
// bomb from a company that once held far more (its freed pages, zeroed, pack a thousand to one), so what is
// written is bounded instead: besides `maxOutput`, by the size its database's SQLite header declares (page
// count times page size; a stream that does not begin with a SQLite header is refused after its first bytes),
// by the free space (a declared size the output's file system cannot hold with kBackupFreeSpaceMargin to spare
// is refused with kNoRoomForBackupText before anything is written), and by the pages of zeros a real file can
// hold: hardly more than its header's freelist, so a forged header over a run of zeros is refused as damaged
// after a sixty-fourth of the stream at most.
std::uint64_t unpackDatabaseBackupFile(const std::filesystem::path& file, const std::filesystem::path& output,
                                       const std::optional<std::string>& password,
                                       std::uint64_t maxOutput = kDefaultMaxUnpackedBytes);

}  // namespace tesvar
