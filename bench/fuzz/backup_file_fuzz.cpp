// libFuzzer target for the backup reader (see scripts/fuzz). The first byte picks whether the rest is
// opened without a password or with the password "fuzz"; an encrypted file whose iteration count would take
// more than a moment is skipped, since the count itself is bounded by the reader. A refusal is the reader's
// BackupFileException; any other exception, or more output than its cap, stops the run.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "company/backup/backup_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const tesvar::BackupBytes file(data + 1, data + size);
    std::optional<std::string> password;
    if (data[0] & 1) {
        password = "fuzz";
        if (file.size() >= 11) {
            const std::uint32_t iterations = (std::uint32_t{file[7]} << 24) | (std::uint32_t{file[8]} << 16) |
                                             (std::uint32_t{file[9]} << 8) | std::uint32_t{file[10]};
            if (iterations > 2000) return 0;
        }
    }
    constexpr std::uint64_t cap = 4u << 20;
    try {
        const tesvar::BackupBytes database = tesvar::unpackBackup(file, password, cap);
        if (database.size() > cap) std::abort();
    } catch (const tesvar::BackupFileException&) {
    }
    return 0;
}
