#pragma once

#include <filesystem>

namespace tesvar {

// Moves every file of `source` (recursively) into `destination`, keeping relative names; returns the
// number of files moved. A file is moved only when nothing exists under its name at the destination: by
// renaming it, or, across volumes, by copying it to the name + ".part", renaming that when its length
// matches and deleting the original. A source folder left empty is removed. A missing source gives 0.
// File-system errors other than a failed rename propagate (std::filesystem::filesystem_error).
int moveFolderContents(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace tesvar
