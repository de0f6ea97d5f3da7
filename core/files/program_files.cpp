/*
 * Locates assets and helper programs from the folder of the running executable. Each lookup tries
 * the path beside the program, then the installed one, and falls back to the first even when it
 * does not exist, so callers must still handle a missing result.
 */
#include "core/files/program_files.h"

#include <system_error>

namespace tesvar {
namespace fs = std::filesystem;

namespace {

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool isFolder(const fs::path& p) {
    std::error_code error;
    return fs::is_directory(p, error);
}

bool isFile(const fs::path& p) {
    std::error_code error;
    return fs::is_regular_file(p, error);
}

// /usr/bin → /usr: the installed prefix is the program folder's parent.
fs::path installedPrefix(const fs::path& programFolder) { return programFolder.parent_path(); }

}  // namespace

fs::path runningProgramFolder() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return self.parent_path();
}

fs::path programAssetsFolder(const fs::path& programFolder) {
    const fs::path beside = programFolder / "assets";
    if (isFolder(beside)) return beside;
    // /usr/bin gives /usr/share/tesvar. Pass the folder without a trailing slash: the parent of
    // "/usr/bin/" is /usr/bin.
    const fs::path installed = installedPrefix(programFolder) / "share" / "tesvar";
    if (isFolder(installed)) return installed;
    return beside;
}

fs::path programAssetsFolder() { return programAssetsFolder(runningProgramFolder()); }

fs::path helperProgramPath(const fs::path& programFolder, std::string_view name) {
    const fs::path beside = programFolder / std::string(name);
    if (isFile(beside)) return beside;
    const fs::path installed = installedPrefix(programFolder) / "lib" / "tesvar" / std::string(name);
    if (isFile(installed)) return installed;
    return beside;
}

fs::path helperProgramPath(std::string_view name) { return helperProgramPath(runningProgramFolder(), name); }

}  // namespace tesvar
