#pragma once
// Opening a file or a link with the desktop's default handler, without a shell. Only web, mail and phone
// links, and files in the application's own export and work folders or just chosen by the user, are
// opened; executables and desktop entries never are, whatever a stored path or link says.

#include <filesystem>
#include <string_view>
#include <vector>

namespace tesvar {

enum class OpenDecision { openLink, openFile, refuse };

// The decision for a target: "http", "https", "mailto" and "tel" links open as links; a "file:" link or an
// absolute path opens when it exists inside one of `allowedFolders` or is one of `chosenFiles`, and is not
// executable (any execute bit, a "#!" or ELF start) or a ".desktop" file. Everything else is refused.
OpenDecision decideOpenTarget(std::string_view target, const std::vector<std::filesystem::path>& allowedFolders,
                              const std::vector<std::filesystem::path>& chosenFiles);

// Remembers a file the user has just chosen in a file dialog, so it may be opened.
void rememberUserChosenFile(const std::filesystem::path& file);

// Opens the target when decideOpenTarget allows it with the application's documents folder, its private
// work folder and the remembered files; true when the desktop accepted it.
bool openWithShell(std::string_view target);

}  // namespace tesvar
