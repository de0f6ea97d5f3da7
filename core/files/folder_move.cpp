/*
 * Merges one folder's contents into another, recursing into subfolders and leaving in the source
 * whatever collides with an existing name. The result counts moved entries other than folders, so
 * a repeated run counts only what it moves itself.
 */
#include "core/files/folder_move.h"

#include <vector>

namespace tesvar {
namespace fs = std::filesystem;

int moveFolderContents(const fs::path& source, const fs::path& destination) {
    if (!fs::exists(fs::symlink_status(source)) || !fs::is_directory(fs::symlink_status(source))) return 0;
    fs::create_directories(destination);
    std::vector<fs::directory_entry> entries;
    // The listing is completed first, because it is unspecified whether a directory iterator sees
    // entries added or removed while it runs.
    for (const auto& e : fs::directory_iterator(source)) entries.push_back(e);
    int moved = 0;
    for (const auto& entry : entries) {
        const fs::path target = destination / entry.path().filename();
        const auto status = entry.symlink_status();
        if (fs::is_directory(status)) {
            if (fs::exists(fs::symlink_status(target)) && !fs::is_directory(fs::symlink_status(target))) continue;
            moved += moveFolderContents(entry.path(), target);
            continue;
        }
        if (fs::exists(fs::symlink_status(target))) continue;
        std::error_code renameError;
        fs::rename(entry.path(), target, renameError);
        if (!renameError) {
            ++moved;
            continue;
        }
        // Another volume: copy beside the target, keep it only when complete.
        const fs::path part = fs::path(target.string() + ".part");
        fs::copy_file(entry.path(), part, fs::copy_options::overwrite_existing);
        if (fs::file_size(part) == fs::file_size(entry.path())) {
            fs::rename(part, target);
            fs::remove(entry.path());
            ++moved;
        } else {
            fs::remove(part);
        }
    }
    // Skipped entries keep the source folder in place; the recursive calls remove emptied
    // subfolders in the same way.
    if (fs::is_empty(source)) fs::remove(source);
    return moved;
}

}  // namespace tesvar
