#pragma once
// Where the running program finds its own read-only files and helper programs, in a build tree and once
// installed alike.
//
// A build tree keeps them beside the program: <folder>/assets/… and <folder>/<helper>. An installed program
// follows the file-system layout of the distribution: /usr/bin/tesvar reads /usr/share/tesvar/… and starts
// /usr/lib/tesvar/<helper>. The build tree's layout wins where both could apply, so a build never reads
// files of an older installed copy.

#include <filesystem>
#include <string>
#include <string_view>

namespace tesvar {

// The folder of this process's own executable (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path runningProgramFolder();

// The read-only files of a program in `programFolder`: "assets" beside it when that folder exists, else
// "../share/tesvar" of it when that exists, else "assets" beside it (so a message names the build layout).
std::filesystem::path programAssetsFolder(const std::filesystem::path& programFolder);
std::filesystem::path programAssetsFolder();

// A helper program by its file name: beside the program when it is there, else "../lib/tesvar/<name>" when
// that is there, else beside the program.
std::filesystem::path helperProgramPath(const std::filesystem::path& programFolder, std::string_view name);
std::filesystem::path helperProgramPath(std::string_view name);

}  // namespace tesvar
