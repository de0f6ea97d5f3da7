/*
 * Puts a picked picture into the media store, writes its stored name into the template, and later
 * turns that name back into a local file to show.
 */
#include "printing/overlay/book_image.h"

#include <exception>

#include "core/errors/errors.h"
#include "database/media/media_store.h"

namespace tesvar {

std::optional<std::string> storeBookImage(PrintTemplate& t, DataGateway* gateway, const std::filesystem::path& picked) {
    try {
        const std::string name = storeImageFile(gateway, picked, kBookImageLargestSide, "bg_");
        if (gateway) {
            MediaStore store(*gateway);
            cachedMediaPath(store, name);  // this machine shows it at once
        }
        // Set last: an exception from storing or caching skips this line, so the template keeps
        // its earlier picture.
        t.setOption("ovl_bg_path", name);
        return std::nullopt;
    } catch (const DbException& e) {
        return "تعذّر حفظ الصورة: " + e.message();
    } catch (const std::exception& e) {
        return "تعذّر حفظ الصورة: " + std::string(e.what());
    }
}

std::optional<std::filesystem::path> bookImagePath(DataGateway* gateway, const DatabaseLocation& location, const PrintTemplate& t) {
    // An empty reference means no picture was chosen, and the media lookup is not asked.
    const std::string reference = t.getOptionText("ovl_bg_path");
    if (reference.empty()) return std::nullopt;
    return resolveMediaPath(gateway, location, reference);
}

}  // namespace tesvar
