#pragma once
// File reads and writes that never follow a planted symbolic link and never leave a half-written file under
// its final name.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tesvar {

// Writes the bytes to a new temporary file beside `path` (O_EXCL, O_NOFOLLOW, the given mode), flushes it,
// renames it over `path` and flushes the folder. On any failure the old file is untouched and
// std::system_error is thrown.
void writeFileAtomically(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size,
                         unsigned mode = 0600);
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// The whole content of a regular file, opened without following a link; none when it does not exist, is
// not a regular file, cannot be read or holds more than `maxSize` bytes.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path,
                                                       std::size_t maxSize = 64u * 1024 * 1024);

// Creates the folder and its missing parents with the given mode (existing folders keep theirs).
void createFolders(const std::filesystem::path& folder, unsigned mode = 0700);

// Flushes a folder's entries (after a rename into it).
void syncFolder(const std::filesystem::path& folder) noexcept;

}  // namespace tesvar
