#pragma once
// The font aliases of printing (assets/fontconfig/print-font-aliases.conf): the Windows families the designers
// offer stand for Noto Sans Arabic, so the table plan and shrink-to-fit count the same lines everywhere.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tesvar {

// The alias rules as shipped (compiled into the program).
std::string_view printFontAliasRules();
// Writes a fontconfig file into `folder` that includes the system configuration and then the alias rules,
// and points fontconfig at it (FONTCONFIG_FILE), unless the environment already names a configuration.
// Must run before the first QGuiApplication; returns the file written, none when nothing was changed.
std::optional<std::filesystem::path> installPrintFontAliases(const std::filesystem::path& folder);

}  // namespace tesvar
