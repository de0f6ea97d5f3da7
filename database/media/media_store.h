#pragma once
// The media store: pictures and small files of the company (item pictures, logos, template backgrounds,
// radiology images) kept inside the company database in `media_files`, so every machine that opens the
// database sees them. Records keep only the stored name. Views need a local file, so each machine keeps a
// cache folder ("media" in the application folder) with one file per stored content, named by its SHA-256.
//
// Database content is outside input here: a row's digest names a cache file only when it is exactly 64
// lower-case hexadecimal digits, the cache file's extension comes only from the known media types, and a
// file is written under a unique temporary name and checked before it is renamed into place. Old file
// references are followed only into the application's own picture folders, and only for files whose bytes
// are what their extension says.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/app_folders.h"

namespace tesvar {

class DataGateway;

inline constexpr std::size_t kMaxMediaBytes = 10'485'760;

// A short-lived view of the media of one open database.
class MediaStore {
public:
    explicit MediaStore(DataGateway& gateway) : gateway_(&gateway) {}
    DataGateway& gateway() const noexcept { return *gateway_; }

private:
    DataGateway* gateway_;
};

// Stores the content under the name (replacing a row of that name) and returns the name. Throws
// MediaFileException "الملف فارغ" / "الملف أكبر من 10 م.ب", ValidationError for a name that is not one plain
// file name, and the gateway's DbException.
std::string saveMediaBytes(MediaStore& store, std::string_view name, const std::vector<std::uint8_t>& content);
// Removes the stored content of the name and forgets its cached path; the cache file itself stays (it is
// named by its digest and may serve another name). Throws the gateway's DbException.
void deleteMediaFile(MediaStore& store, std::string_view name);
// The content, or none when there is no row or its data does not decode. Never throws.
std::optional<std::vector<std::uint8_t>> readMediaBytes(MediaStore& store, std::string_view name);
// The local cache file of a stored name, refreshed from the database when missing or changed; none when
// there is no such content. Never throws.
std::optional<std::filesystem::path> cachedMediaPath(MediaStore& store, std::string_view name);
// A local path to show for a reference (a stored name, or an old file path of an older database); none
// when nothing is found. An old file is imported into the store on first use. `gateway` may be null (no
// database open): then only the old-path lookup runs. Never throws.
std::optional<std::filesystem::path> resolveMediaPath(DataGateway* gateway, const DatabaseLocation& location,
                                                      std::string_view reference);
// Reads a picked file, shrinks a picture for the largest side and stores it under a new name made from
// the prefix; returns the name.
std::string mediaFileImport(MediaStore& store, const std::filesystem::path& picked, int largestSide,
                            std::string_view prefix);
// mediaFileImport on the open database; DbException "لا يوجد اتصال بقاعدة البيانات" without one.
std::string storeImageFile(DataGateway* gateway, const std::filesystem::path& picked, int largestSide = 800,
                           std::string_view prefix = {});
// The local path of the company logo for printing: none when `showLogo` (setting print.show_logo) is off
// or `companyLogo` (setting company.logo) is empty; falls back to the older copy in app_meta, looked up at
// most once every 10 minutes while it is missing. Never throws.
std::optional<std::filesystem::path> loadPrintLogoPath(DataGateway* gateway, const DatabaseLocation& location,
                                                       bool showLogo, std::string_view companyLogo);

// Empties the process-wide path cache when the store is used with another gateway than the last one.
void resetMediaCacheOnDatabaseChange(const DataGateway* gateway);

// The old-path lookup alone: an absolute path inside one of the profile's picture folders, or a plain file
// name found in one of them, whose bytes match its extension.
std::optional<std::filesystem::path> findLegacyMediaFile(const DatabaseLocation& location, std::string_view reference);

// True for exactly 64 lower-case hexadecimal digits.
bool isSha256Hex(std::string_view text) noexcept;

}  // namespace tesvar
