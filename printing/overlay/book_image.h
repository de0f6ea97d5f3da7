#pragma once
// The picture of the blank invoice book, shown faintly under the fields in the designer and the preview and
// never printed. It is kept in the company's media store, so every machine that opens the company sees it;
// the template keeps only the stored name in ovl_bg_path.

#include <filesystem>
#include <optional>
#include <string>

#include "core/files/app_folders.h"
#include "printing/templates/print_template.h"

namespace tesvar {

class DataGateway;

inline constexpr int kBookImageLargestSide = 2400;

// Stores the picked picture (its longer side shrunk to 2 400 pixels, a new name beginning "bg_") and sets
// ovl_bg_path to that name. On any failure returns the toast "تعذّر حفظ الصورة: " + the reason and leaves
// ovl_bg_path as it was.
std::optional<std::string> storeBookImage(PrintTemplate& t, DataGateway* gateway, const std::filesystem::path& picked);

// The local file to show for ovl_bg_path: a stored name through the media cache, an older file path only
// inside the company's own picture folders; none when there is nothing to show.
std::optional<std::filesystem::path> bookImagePath(DataGateway* gateway, const DatabaseLocation& location, const PrintTemplate& t);

}  // namespace tesvar
